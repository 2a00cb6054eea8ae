// The high-frequency plot of a MIDAS list: its series put back in time
// order, several values per observation of the dataset; and the hfplot
// command.
#include <math.h>
#include <string.h>

#include <string>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "plot_internal.h"

using namespace plotutil;

int hf_plot(const int *list, const char *literal, const dataset_record *dset, sikvo_opt opt)
{
    int err = check_list(list, dset, 2);
    if (err) return err;
    if (!sikvo_is_midas_list(list, dset)) {
        sikvo_errmsg_set("hfplot: the list is not a MIDAS list");
        return ERR_INVALID_ARG;
    }
    std::vector<std::string> lines;
    err = literal_commands(literal, lines);
    if (err) return err;
    // the first series of the list holds the last period of each observation
    const int m = list[0], n = dset->t2 - dset->t1 + 1;
    const int pd = is_time_series(dset) && dset->pd > 0 ? dset->pd : 1;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    err = alloc_data(spec.get(), n * m, 2);
    for (int t = 0; !err && t < n; t++) {
        const int s = dset->t1 + t;
        for (int p = 0; p < m; p++) {
            const int row = t * m + p;
            const double x = is_time_series(dset) ? time_x(dset, s) + p / (double) (pd * m) : s + 1 + p / (double) m;
            sikvo_matrix_set(spec->data, row, 0, x);
            sikvo_matrix_set(spec->data, row, 1, dset->Z[list[m - p]][s]);
        }
    }
    // the set's name: its first member's up to the last underscore
    std::string name = dset->varname[list[1]];
    size_t cut = name.rfind('_');
    if (cut != std::string::npos && cut > 0) name.erase(cut);
    if (!err) err = add_item(spec.get(), 2, name.c_str(), (opt & OPT_O) ? GP_STYLE_LINES : GP_STYLE_POINTS);
    if (!err) err = set_literal_lines(spec.get(), lines);
    if (err) return err;
    if (is_time_series(dset)) {
        spec->flags |= GPT_TS;
        spec->frequency = pd * m;
    }
    spec->key_spec = GP_KEY_NONE;
    plotspec_set_title(spec.get(), 2, name.c_str());
    return write_plot(spec.get());
}

namespace {

int hfplot_handler(exec_state *s, dataset_record *dset)
{
    return hf_plot(s->cmd->list, nullptr, dset, s->cmd->opt);
}

const sikvo_option_word hfplot_opts[] = {{OPT_O, "with-lines", OPTV_NONE}};

struct hfplot_registrar {
    hfplot_registrar()
    {
        sikvo_register_command(HFPLOT, hfplot_handler);
        sikvo_register_options(HFPLOT, hfplot_opts, G_N_ELEMENTS(hfplot_opts));
    }
};

const hfplot_registrar registrar;

} // namespace
