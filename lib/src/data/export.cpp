// Writing data for other programs: delimited text (CSV, R), Octave,
// JMulTi, PcGive, databases and maps, besides the native formats.
#include <cmath>
#include <string>
#include <vector>

#include "data_internal.h"
#include "db_internal.h"
#include "sikvo/database.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// A null list selects series 1 to v-1 except hidden ones. An explicit list holds its count in
// list[0], and entries outside 1..v-1 are dropped without an error, while hidden series, repeats
// and order are kept. With v = 5, the list {3, 2, 0, 9} gives just series 2. The result can be
// empty, which the caller must check.
std::vector<int> export_list(const int *list, const dataset_record *d)
{
    std::vector<int> vars;
    if (list == nullptr) {
        for (int i = 1; i < d->v; i++) {
            if (!series_is_hidden(d, i)) vars.push_back(i);
        }
    } else {
        for (int k = 1; k <= list[0]; k++) {
            if (list[k] > 0 && list[k] < d->v) vars.push_back(list[k]);
        }
    }
    return vars;
}

// Renders the table into a memory buffer through the column printer, then writes it out in one go.
// The printer takes its delimiter, decimal character and missing-value string from program-wide
// settings, so the R variant changes those for the duration of the call.
int write_delimited(const char *fname, const std::vector<int> &vars, const dataset_record *d,
                    sikvo_opt opt, bool r_style)
{
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    if (prn == nullptr) return err ? err : ERR_NO_MEMORY;
    std::vector<int> list(vars.size() + 1);
    list[0] = (int) vars.size();
    for (size_t k = 0; k < vars.size(); k++) list[k + 1] = vars[k];
    // The settings are read before the R branch alters them; the missing-value string is held as a
    // copy of its own.
    char delim = get_data_export_delimiter();
    int dec = get_data_export_decpoint();
    std::string na = get_csv_na_write_string();
    if (r_style) {
        // R reads a blank-separated table with "NA" and a point.
        set_data_export_delimiter(' ');
        set_data_export_decimal_comma(0);
        set_csv_na_write_string("NA");
    }
    sikvo_print_set_format(prn, FORMAT_CSV);
    // Only OPT_X is passed on to the printer; the other option bits are dropped here.
    err = print_data_in_columns(list.data(), nullptr, d, opt & OPT_X, prn);
    // Restoring comes before the error test, so a failed print also leaves the user's settings as
    // they were. The decimal getter yields a character but the setter takes a flag, hence the
    // comparison with ','.
    set_data_export_delimiter(delim);
    set_data_export_decimal_comma(dec == ',');
    set_csv_na_write_string(na.c_str());
    if (!err) {
        // The text belongs to prn, so prn may be destroyed only after the write.
        const char *text = sikvo_print_get_buffer(prn);
        err = sikvo_write_file_atomic(fname, text, strlen(text));
    }
    sikvo_print_destroy(prn);
    return err;
}

// Writes one matrix named X, without series names. The row and column counts in the header must
// match the loops below: t1 = 4, t2 = 13 and two series give 10 rows and 2 columns.
int write_octave(const char *fname, const std::vector<int> &vars, const dataset_record *d)
{
    std::string out = "# name: X\n# type: matrix\n# rows: " + std::to_string(d->t2 - d->t1 + 1)
                      + "\n# columns: " + std::to_string(vars.size()) + "\n";
    char buf[64];
    for (int t = d->t1; t <= d->t2; t++) {
        for (size_t k = 0; k < vars.size(); k++) {
            double x = d->Z[vars[k]][t];
            if (std::isnan(x)) {
                out += " NaN";
            } else {
                format_exact(buf, sizeof buf, x);
                out += ' ';
                out += buf;
            }
        }
        out += '\n';
    }
    return sikvo_write_file_atomic(fname, out.data(), out.size());
}

// The start of the data as the JMulTi date line ("" for undated data);
// false for data the format cannot date.
bool jmulti_date(const dataset_record *d, std::string &line)
{
    line.clear();
    if (d->structure == CROSS_SECTION) return true;
    if (d->structure != TIME_SERIES || (d->pd != 1 && d->pd != 4 && d->pd != 12)) return false;
    char obs[OBSLEN];
    ntolabel(obs, d->t1, d);
    int year = 0, sub = -1;
    split_major_minor(obs, &year, &sub);
    // Quarterly data starting in 1990:2 give "<1990 Q2>", monthly data "<1990 M2>", and annual
    // data just "<1990>".
    line = "<" + std::to_string(year);
    if (d->pd != 1) line += std::string(d->pd == 4 ? " Q" : " M") + std::to_string(sub);
    line += ">\n";
    return true;
}

int write_jmulti(const char *fname, const std::vector<int> &vars, const dataset_record *d)
{
    std::string out;
    // On success out already holds the date line, or nothing for undated data, and the names and
    // values are appended to it.
    if (!jmulti_date(d, out)) {
        sikvo_errmsg_set("JMulTi data files hold annual, quarterly, monthly or undated data only");
        return ERR_INVALID_ARG;
    }
    for (size_t k = 0; k < vars.size(); k++) out += (k ? " " : "") + std::string(d->varname[vars[k]]);
    out += '\n';
    char buf[64];
    for (int t = d->t1; t <= d->t2; t++) {
        for (size_t k = 0; k < vars.size(); k++) {
            double x = d->Z[vars[k]][t];
            if (std::isnan(x)) snprintf(buf, sizeof buf, "NaN");
            else format_exact(buf, sizeof buf, x);
            out += (k ? " " : "") + std::string(buf);
        }
        out += '\n';
    }
    return sikvo_write_file_atomic(fname, out.data(), out.size());
}

} // namespace

// Format options are tested first, in a fixed order, and the first match wins; the file name's
// suffix counts only when none of them is set. Delimited text is the fallback for any other name.
int gui_write_data(const char *fname, const int *list, const dataset_record *dset, sikvo_opt opt)
{
    if (fname == nullptr || dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    std::vector<int> vars = export_list(list, dset);
    if (vars.empty()) {
        sikvo_errmsg_set("No series to save");
        return ERR_NO_DATA;
    }
    if (opt & OPT_M) return write_octave(fname, vars, dset);
    if (opt & OPT_R) return write_delimited(fname, vars, dset, 0, true);
    if (opt & OPT_G) return write_pcgive_data(fname, vars, dset);
    if (opt & OPT_J) return write_jmulti(fname, vars, dset);
    if (opt & OPT_D) {
        // The database writer takes a count-first list, so the vector starts with one element
        // holding the number of series.
        std::vector<int> dblist(1, (int) vars.size());
        dblist.insert(dblist.end(), vars.begin(), vars.end());
        return write_db_data(fname, dblist.data(), opt & OPT_F, dset);
    }
    if (has_native_data_suffix(fname) || (opt & OPT_Z)) {
        // The native writer gets the caller's original list, possibly null, not the filtered vars.
        return sikvo_write_sdx(fname, list, dset, opt, 0);
    }
    if (has_suffix(fname, ".dta")) return write_stata_data(fname, vars, dset);
    if (has_suffix(fname, ".geojson")) return write_map_data(fname, vars, dset);
    return write_delimited(fname, vars, dset, opt, false);
}
