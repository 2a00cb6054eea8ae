// The DB.NOMICS data window: the series bundle it keeps made into a
// one-series dataset, listed, plotted, or added to the dataset with its
// "data" line recorded.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "dbnomics_data.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "library.h"
#include "newseries_name.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

struct dset_free {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dset_holder = std::unique_ptr<dataset_record, dset_free>;

const char *bundle_text(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    return sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_string(b, key, &err) : nullptr;
}

// "provider/dataset/series", empty when a part is missing.
std::string full_code(const sikvo_bundle *b)
{
    const char *p = bundle_text(b, "provider_code"), *d = bundle_text(b, "dataset_code");
    const char *s = bundle_text(b, "series_code");
    return p && d && s ? std::string(p) + "/" + d + "/" + s : "";
}

int write_series_file(const char *path, const sikvo_array *period, const sikvo_matrix *value, int T)
{
    FILE *fp = sikvo_fopen(path, "w");
    if (fp == nullptr) return ERR_FILE_OPEN;
    fputs("obs dbnomics_data\n", fp);
    int n = std::min(T, std::min(sikvo_array_get_length(period), value->rows * value->cols));
    char num[G_ASCII_DTOSTR_BUF_SIZE];
    for (int t = 0; t < n; t++) {
        const char *label = (const char *) sikvo_array_get_data(period, t);
        double x = value->val[t];
        if (std::isfinite(x)) {
            fprintf(fp, "%s %s\n", label, g_ascii_formatd(num, sizeof num, "%.12g", x));
        } else {
            fprintf(fp, "%s NA\n", label);
        }
    }
    fclose(fp);
    return 0;
}

// The one-series dataset of a first import: it becomes the dataset.
void make_it_the_dataset(dataset_record *dbset, const char *vname, const std::string &code)
{
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = dbset;
    lib_command_strcpy("open dbnomics");
    record_command_verbatim();
    if (!code.empty()) lib_command_sprintf("data %s --name=%s", code.c_str(), vname);
    else lib_command_sprintf("data %s", vname);
    record_command_verbatim();
    data_status |= GUI_DATA | 0x20;
    register_data(8);
}

int add_to_open_dataset(dataset_record *dbset, const char *vname, const char *descrip,
                        const std::string &code)
{
    int v = current_series_index(dataset, vname);
    if (v > 0 && yes_no_dialog("sikvo", _("There is already a variable of this name\n"
                                          "in the dataset.  OK to overwrite it?"),
                               nullptr) != SIKVO_YES) {
        return 0;
    }
    if (check_db_import_conversion(dbset->pd, dataset) != 0) {
        warnbox(_("Sorry, can't handle this frequency conversion"));
        return 0;
    }
    int err = db_range_check(dbset->pd, dbset->stobs, dbset->endobs, vname, dataset);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    bool added = v <= 0;
    if (added) {
        if (dataset_add_series(dataset, 1) != 0) {
            nomem();
            return ERR_NO_MEMORY;
        }
        v = dataset->v - 1;
    }
    char stobs[OBSLEN];
    g_strlcpy(stobs, dbset->stobs, sizeof stobs);
    err = transcribe_db_data(dataset, v, dbset->Z[1], dbset->pd, dbset->n, stobs, COMPACT_AVG);
    if (err) {
        if (added) dataset_drop_last_variables(dataset, 1);
        gui_errmsg(err);
        return err;
    }
    g_strlcpy(dataset->varname[v], vname, VNAMELEN);
    if (descrip != nullptr && *descrip) series_set_label(dataset, v, descrip);
    lib_command_strcpy("open dbnomics");
    record_command_verbatim();
    if (!code.empty()) lib_command_sprintf("data %s --name=%s", code.c_str(), vname);
    else lib_command_sprintf("data %s", vname);
    record_command_verbatim();
    register_data(8);
    return 0;
}

} // namespace

int prep_dbnomics_series(const sikvo_bundle *b, dataset_record *dset)
{
    int err = 0;
    int T = sikvo_bundle_has_key(b, "T") ? sikvo_bundle_get_int(b, "T", &err) : 0;
    const sikvo_array *period = sikvo_bundle_has_key(b, "period")
                                    ? sikvo_bundle_get_array(b, "period", &err) : nullptr;
    const sikvo_matrix *value = sikvo_bundle_has_key(b, "value")
                                    ? sikvo_bundle_get_matrix(b, "value", &err) : nullptr;
    if (err) return err;
    if (period == nullptr || value == nullptr || T < 1) return ERR_BAD_DATA;
    std::string path = std::string(sikvo_dotdir()) + "dnomics_tmp.txt";
    if (write_series_file(path.c_str(), period, value, T) != 0) return ERR_FILE_OPEN;
    err = import_csv(path.c_str(), dset, OPT_NONE, nullptr);
    const char *code = bundle_text(b, "series_code");
    if (!err && code != nullptr && dset->v > 1) series_set_display_name(dset, 1, code);
    sikvo_remove(path.c_str());
    return err;
}

int show_dbnomics_data(windata_t *vwin, int plot)
{
    auto *b = (sikvo_bundle *) vwin->data;
    dset_holder dbset(datainfo_new());
    int err = dbset ? prep_dbnomics_series(b, dbset.get()) : ERR_NO_MEMORY;
    if (err) {
        gui_errmsg(err);
        return err;
    }
    if (plot) {
        int list[] = {1, 1};
        err = gnuplot(list, nullptr, dbset.get(), OPT_T | OPT_O);
        gui_graph_handler(err);
        return err;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return ERR_NO_MEMORY;
    dbnomics_print_series(b, prn);
    const char *code = bundle_text(b, "series_code");
    gchar *title = g_strdup_printf("sikvo: %s", code ? code : "DB.NOMICS");
    view_buffer(prn, 60, 400, title, PRINT, nullptr);
    g_free(title);
    return 0;
}

int add_dbnomics_data(windata_t *vwin)
{
    auto *b = (sikvo_bundle *) vwin->data;
    dataset_record *raw = datainfo_new();
    if (raw == nullptr) {
        nomem();
        return ERR_NO_MEMORY;
    }
    dset_holder dbset(raw);
    int err = prep_dbnomics_series(b, dbset.get());
    if (err) {
        gui_errmsg(err);
        return err;
    }
    std::string code = full_code(b);
    const char *sname = bundle_text(b, "series_name");
    char vname[VNAMELEN] = "";
    sikvo_normalize_varname(vname, bundle_text(b, "series_code") ? bundle_text(b, "series_code") : "dbnomics", 0, 0);
    char *descrip = !code.empty() && sname ? g_strdup_printf("%s: %s", code.c_str(), sname) : nullptr;
    int cancel = 0;
    name_new_series_dialog(vname, &descrip, vwin, &cancel);
    if (cancel) {
        g_free(descrip);
        return 0;
    }
    g_strlcpy(dbset->varname[1], vname, VNAMELEN);
    if (descrip != nullptr) series_set_label(dbset.get(), 1, descrip);
    series_set_display_name(dbset.get(), 1, "");
    if (data_status == 0) {
        make_it_the_dataset(dbset.release(), vname, code);
    } else {
        err = add_to_open_dataset(dbset.get(), vname, descrip, code);
    }
    g_free(descrip);
    return err;
}
