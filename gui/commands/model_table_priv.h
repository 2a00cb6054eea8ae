// The model table's store and display settings, shared by its store and
// its printers.
#ifndef MODEL_TABLE_PRIV_H
#define MODEL_TABLE_PRIV_H

#include <string>
#include <vector>

#include "sikvo/libsikvo.h"

struct modeltab_prefs {
    int colheads = 0;     // 0 "(1)", 1 Roman numerals, 2 letters, 3 model names
    int use_tstats = 0;   // t-statistics instead of standard errors
    int do_pvals = 0;
    int do_asts = 1;
    int figs = 4;
    char fmt = 'g';       // 'g' significant figures, 'f' decimal places
    bool operator==(const modeltab_prefs &o) const
    {
        return colheads == o.colheads && use_tstats == o.use_tstats && do_pvals == o.do_pvals &&
               do_asts == o.do_asts && figs == o.figs && fmt == o.fmt;
    }
};

struct modeltab_state {
    std::vector<MODEL *> models;      // one per slot; a slot is empty only while reloading
    std::vector<std::string> pnames;  // every coefficient name, in order of first appearance
    int depvarnum = 0;
    modeltab_prefs prefs;
};

extern modeltab_state modeltab;

int make_full_param_list(void);
int plain_print_model_table(PRN *prn);
int tex_print_model_table(PRN *prn);
int rtf_print_model_table(PRN *prn);

#endif
