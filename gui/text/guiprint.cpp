// TeX and RTF writers of statistics tables (summaries, correlation and
// covariance matrices, coefficient intervals) and the cells they share
// with the writers of fitted values and forecasts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "guiprint.h"

namespace {

// The significant digits in force for one printing, restored afterwards.
struct digits_setting {
    int saved;
    // The old setting is read in the initialiser, before the body replaces it.
    explicit digits_setting(int d) : saved(get_sikvo_digits()) { set_sikvo_digits(d); }
    ~digits_setting() { set_sikvo_digits(saved); }
    // A copy would restore the setting a second time, perhaps after someone else had changed it.
    digits_setting(const digits_setting &) = delete;
    digits_setting &operator=(const digits_setting &) = delete;
};

const char *undefined() { return _("undefined"); }

// ---- summary statistics ----

struct summary_block {
    // One group of four columns in a full summary. Each writer fills the heads for its own format
    // and leaves the others empty. A NULL in vals marks the column that takes its numbers from
    // misscount.
    const char *tex_heads[4];
    const char *rtf_heads[4];
    const double *const *vals;  // four value arrays, NULL for the missing count
};

// Opens the center environment that the calling writer closes after its table. For a single
// variable the title names it and gives its count of observations, so the table needs no name
// column.
void summary_tex_title(const Summary *s, const dataset_record *dset, PRN *prn, bool single)
{
    pputs(prn, "\\begin{center}\n");
    pprintf(prn, _("Summary Statistics, using the observations %s--%s"),
            obs_label_string(dset, s->t1).c_str(), obs_label_string(dset, s->t2).c_str());
    pputs(prn, "\\\\\n");
    if (single) {
        pprintf(prn, _("for the variable %s (%d valid observations)"),
                tex_escaped(dset->varname[s->list[1]]).c_str(), s->n);
        pputs(prn, "\\\\[8pt]\n\n");
    } else if (summary_has_missing_values(s)) {
        pprintf(prn, "%s\\\\[8pt]\n\n", _("(missing values were skipped)"));
    } else {
        pputs(prn, "\n\\vspace{8pt}\n\n");
    }
}

// A number takes two columns, right and left aligned, joined by the decimal character, so the
// points line up. With names and two pairs the result is {lr@{.}lr@{.}l}. Heads and "undefined"
// therefore have to span two columns.
void tex_tabular_spec(PRN *prn, bool names, int pairs)
{
    char d = get_local_decpoint();
    pprintf(prn, "\\begin{tabular}{%s", names ? "l" : "");
    for (int i = 0; i < pairs; i++) {
        pprintf(prn, "r@{%c}l", d);
    }
    pputs(prn, "}\n");
}

void tex_pair_heads(PRN *prn, const char *const *heads, int n)
{
    // There are five lead strings, so n must not exceed 5. The first has no ampersand, as the
    // caller has already written one if there is a name column.
    static const char *lead[] = {" ", "\n & ", "\n  & ", "\n   & ", "\n    & "};
    for (int i = 0; i < n; i++) {
        pprintf(prn, "%s\\multicolumn{2}{c}{%s}", lead[i], heads[i]);
    }
    pputs(prn, " \\\\[1ex]\n");
}

void tex_simple_summary(const Summary *s, const dataset_record *dset, PRN *prn)
{
    summary_tex_title(s, dset, prn, false);
    tex_tabular_spec(prn, true, 5);
    const char *heads[] = {_("Mean"), _("Median"), _("S.D."), _("Min"), _("Max")};
    pprintf(prn, "%s &", _("Variable"));
    tex_pair_heads(prn, heads, 5);
    // list[0] is the number of variables and their ids start at list[1], while the statistics
    // start at index 0. With the list 2, 5, 7, the row for i = 0 pairs variable 5 with mean[0].
    for (int i = 0; i < s->list[0]; i++) {
        pprintf(prn, "%s & ", tex_escaped(dset->varname[s->list[i + 1]]).c_str());
        const double v[] = {s->mean[i], s->median[i], s->sd[i], s->low[i], s->high[i]};
        for (int j = 0; j < 5; j++) {
            printf_tex(v[j], prn, j == 4);
        }
        pputc(prn, '\n');
    }
    pputs(prn, "\\end{tabular}\n\\end{center}\n");
}

// Twelve statistics are too wide for one row, so the table stacks three blocks of four, each with
// its own heads and one row per variable, within a single tabular.
void tex_full_summary(const Summary *s, const dataset_record *dset, PRN *prn)
{
    const int nv = s->list[0];
    const bool single = nv == 1;
    summary_tex_title(s, dset, prn, single);
    tex_tabular_spec(prn, !single, 4);
    const double *b1[] = {s->mean, s->median, s->low, s->high};
    const double *b2[] = {s->sd, s->cv, s->skew, s->xkurt};
    const double *b3[] = {s->perc05, s->perc95, s->iqr, nullptr};
    const summary_block blocks[] = {
        {{_("Mean"), _("Median"), _("Minimum"), _("Maximum")}, {}, b1},
        {{_("Std.\\ Dev."), _("C.V."), _("Skewness"), _("Ex.\\ kurtosis")}, {}, b2},
        {{_("5\\% perc."), _("95\\% perc."), _("IQ Range"), _("Missing obs.")}, {}, b3},
    };
    for (int b = 0; b < 3; b++) {
        if (!single) {
            pprintf(prn, b == 0 ? "%s &" : "%s & ", _("Variable"));
        }
        tex_pair_heads(prn, blocks[b].tex_heads, 4);
        for (int i = 0; i < nv; i++) {
            if (!single) {
                pprintf(prn, "%s & ", tex_escaped(dset->varname[s->list[i + 1]]).c_str());
            }
            for (int j = 0; j < 4; j++) {
                // The count of missing values is an integer without a decimal point, so it spans
                // both columns of the pair. It is the last of its row and must end that row
                // itself, as printf_tex does for the other blocks.
                if (blocks[b].vals[j] == nullptr) {
                    pprintf(prn, "\\multicolumn{2}{c}{%d}\\\\", s->misscount[i]);
                } else {
                    printf_tex(blocks[b].vals[j][i], prn, j == 3);
                }
            }
            // The last cell has just written the row's double backslash. The [10pt] must follow it
            // directly to be read as its optional argument, which adds space between the blocks.
            pputs(prn, b < 2 && i == nv - 1 ? "[10pt]\n\n" : "\n");
        }
    }
    pputs(prn, "\\end{tabular}\n\\end{center}\n");
}

// Opens the document group; the writers open a second group for the table, and their final "}}"
// closes both.
void rtf_summary_title(const Summary *s, const dataset_record *dset, PRN *prn, bool single)
{
    pputs(prn, "{\\rtf1\\par\n\\qc ");
    pprintf(prn, _("Summary Statistics, using the observations %s - %s"),
            rtf_escape(obs_label_string(dset, s->t1).c_str()).c_str(),
            rtf_escape(obs_label_string(dset, s->t2).c_str()).c_str());
    pputs(prn, "\\par\n");
    if (single) {
        pprintf(prn, _("for the variable %s (%d valid observations)"),
                rtf_escape(dset->varname[s->list[1]]).c_str(), s->n);
        pputs(prn, "\\par\n\n");
    } else if (summary_has_missing_values(s)) {
        pprintf(prn, "%s\\par\n\n", _("(missing values were skipped)"));
    }
}

// Finishes the row as well, so the caller must have written the row's start and, if there is one,
// the cell over the names.
void rtf_heads(PRN *prn, const char *const *heads, int n)
{
    for (int i = 0; i < n; i++) {
        pprintf(prn, " \\qc %s\\cell", heads[i]);
    }
    pputs(prn, " \\intbl \\row\n");
}

void rtf_simple_summary(const Summary *s, const dataset_record *dset, PRN *prn)
{
    rtf_summary_title(s, dset, prn, false);
    pprintf(prn, "{\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262\\cellx1600\\cellx2800\\cellx4000"
                 "\\cellx5200\\cellx6400\\cellx7200\n\\intbl \\qc %s\\cell",
            _("Variable"));
    const char *heads[] = {_("Mean"), _("Median"), _("S.D."), _("Min"), _("Max")};
    rtf_heads(prn, heads, 5);
    // Each variable's row opens with \intbl and its name cell; the fifth number, printed with last
    // set, closes it.
    for (int i = 0; i < s->list[0]; i++) {
        pprintf(prn, "\\intbl \\qc %s\\cell ", rtf_escape(dset->varname[s->list[i + 1]]).c_str());
        const double v[] = {s->mean[i], s->median[i], s->sd[i], s->low[i], s->high[i]};
        for (int j = 0; j < 5; j++) {
            printf_rtf(v[j], prn, j == 4);
        }
    }
    pputs(prn, "}}\n");
}

void rtf_full_summary(const Summary *s, const dataset_record *dset, PRN *prn)
{
    const int nv = s->list[0];
    const bool single = nv == 1;
    rtf_summary_title(s, dset, prn, single);
    // The row definition must match the cells that follow: four cell edges for a single variable,
    // five when a name column comes first. The start of the first head row is included here, which
    // is why the loop below adds one only for later blocks.
    if (single) {
        pputs(prn, "{\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262\\cellx2000\\cellx4000"
                   "\\cellx6000\\cellx8000\n\\intbl ");
    } else {
        pprintf(prn, "{\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262\\cellx1600\\cellx3200"
                     "\\cellx4800\\cellx6400\\cellx8000\n\\intbl \\qc %s\\cell",
                _("Variable"));
    }
    const double *b1[] = {s->mean, s->median, s->low, s->high};
    const double *b2[] = {s->sd, s->cv, s->skew, s->xkurt};
    const double *b3[] = {s->perc05, s->perc95, s->iqr, nullptr};
    const summary_block blocks[] = {
        {{}, {_("Mean"), _("Median"), _("Minimum"), _("Maximum")}, b1},
        {{}, {_("Std. Dev."), _("C.V."), _("Skewness"), _("Ex. kurtosis")}, b2},
        {{}, {_("5% Perc."), _("95% Perc."), _("IQ range"), _("Missing obs.")}, b3},
    };
    for (int b = 0; b < 3; b++) {
        if (b > 0) {
            // each row needs its table mark; the name column heads with "Variable"
            if (single) {
                pputs(prn, "\\intbl ");
            } else {
                pprintf(prn, "\\intbl \\qc %s\\cell", _("Variable"));
            }
        }
        rtf_heads(prn, blocks[b].rtf_heads, 4);
        for (int i = 0; i < nv; i++) {
            if (single) {
                pputs(prn, "\\intbl ");
            } else {
                pprintf(prn, "\\intbl \\qc %s\\cell ",
                        rtf_escape(dset->varname[s->list[i + 1]]).c_str());
            }
            for (int j = 0; j < 4; j++) {
                // As in the TeX writer, the NULL column prints the missing count and has to end
                // the row.
                if (blocks[b].vals[j] == nullptr) {
                    pprintf(prn, "\\qc %d\\cell\\intbl \\row\n", s->misscount[i]);
                } else {
                    printf_rtf(blocks[b].vals[j][i], prn, j == 3);
                }
            }
        }
    }
    pputs(prn, "}}\n");
}

// ---- correlation and covariance matrices ----

struct vm_block {
    int first;  // the block's first column
    int n;      // its number of columns
    int pad;    // empty cells in front of a short last RTF block
};

// Cuts the m columns into groups of at most five. For m = 7 this gives {0, 5, 0} and {5, 2, 3}:
// the second block starts at column 5, has two columns and needs three empty cells to fill an RTF
// row. For m = 5 or fewer there is one block without padding, and for m = 0 none.
std::vector<vm_block> vmatrix_blocks(int m)
{
    std::vector<vm_block> out;
    for (int b = 0; b <= m / 5 && 5 * b < m; b++) {
        int n = std::min(5, m - 5 * b);
        out.push_back({5 * b, n, m > 5 ? 5 - n : 0});
    }
    return out;
}

double vm_value(const VMatrix *v, int i, int j)
{
    // Both writers ask only for j >= i, the diagonal and the part above it; ijton turns the pair
    // into an index into vec.
    return v->vec[ijton(i, j, v->dim)];
}

// Falls back on the length of the sample range when no count is stored: t1 = 0 and t2 = 19 give
// 20.
int vmatrix_n(const VMatrix *v)
{
    return v->n > 0 ? v->n : v->t2 - v->t1 + 1;
}

// Every cell ends with an ampersand, which also suits the last number, since the variable's name
// follows it in the final column.
void tex_vm_value(const VMatrix *v, int i, int j, PRN *prn)
{
    double x = vm_value(v, i, j);
    if (v->ci == CORR) {
        tex_outxx(x, prn);
    } else {
        char buf[64];
        pprintf(prn, "%s & ", tex_sprint_double_digits(x, buf, 5));
    }
}

// Prints the part of the upper triangle that lies in the block's columns, with the row names on
// the right. Rows above the block are full; the block's own rows form a triangle. For the second
// block of m = 7, rows 0 to 4 show columns 5 and 6, row 5 shows both too, and row 6 has one blank
// and then column 6.
void tex_vm_block(const VMatrix *v, const vm_block &b, PRN *prn)
{
    pputs(prn, "\\begin{tabular}{");
    for (int j = 0; j < b.n; j++) {
        pputc(prn, 'r');
    }
    pputs(prn, "l}\n");
    for (int j = 0; j < b.n; j++) {
        std::string name = tex_escaped(v->names[b.first + j]);
        bool last = j == b.n - 1;
        if (v->ci == CORR) {
            pprintf(prn, last ? "%s &\\\\\n" : "%s & ", name.c_str());
        } else {
            pprintf(prn, last ? "\\multicolumn{1}{c}{%s} &\\\\\n" : "\\multicolumn{1}{c}{%s} &\n",
                    name.c_str());
        }
    }
    for (int i = 0; i < b.first; i++) {
        for (int j = 0; j < b.n; j++) {
            tex_vm_value(v, i, b.first + j, prn);
        }
        pprintf(prn, "%s\\\\\n", tex_escaped(v->names[i]).c_str());
    }
    for (int r = 0; r < b.n; r++) {
        // One empty cell for each column left of the diagonal keeps the numbers under their heads.
        for (int k = 0; k < r; k++) {
            pputs(prn, " & ");
        }
        for (int j = r; j < b.n; j++) {
            tex_vm_value(v, b.first + r, b.first + j, prn);
        }
        pprintf(prn, "%s\\\\\n", tex_escaped(v->names[b.first + r]).c_str());
    }
    pputs(prn, "\\end{tabular}\n\n");
}

void tex_vmatrix(const VMatrix *v, const dataset_record *dset, PRN *prn)
{
    if (v->ci == CORR) {
        pputs(prn, "\\begin{center}\n");
        pprintf(prn, _("Correlation coefficients, using the observations %s--%s"),
                tex_escaped(obs_label_string(dset, v->t1).c_str()).c_str(),
                tex_escaped(obs_label_string(dset, v->t2).c_str()).c_str());
        pputs(prn, "\\\\\n");
        if (v->missing) {
            pprintf(prn, "%s\\\\\n", _("(missing values were skipped)"));
        }
        // The same n goes into the critical value and into the text, so the two agree.
        int n = vmatrix_n(v);
        pprintf(prn, _("5\\%% critical value (two-tailed) = %.4f for n = %d"), rhocrit(n, 0.05), n);
        pputs(prn, "\\\\\n");
    } else {
        pprintf(prn, "\\begin{center}\n%s\\\\\n", _("Coefficient covariance matrix"));
    }
    pputs(prn, "\\vspace{8pt}\n");
    // Each block is a tabular of its own within the one center environment.
    for (const vm_block &b : vmatrix_blocks(v->dim)) {
        tex_vm_block(v, b, prn);
    }
    pputs(prn, "\\end{center}\n");
}

void rtf_vm_value(const VMatrix *v, int i, int j, PRN *prn)
{
    if (v->ci == CORR) {
        rtf_outxx(vm_value(v, i, j), prn);
    } else {
        // Covariances follow the digits setting in force, while the TeX version asks for five
        // digits.
        printf_rtf(vm_value(v, i, j), prn, 0);
    }
}

// Defines a row of equal cells and starts it. \cellx gives the right edge of a cell, not its
// width, hence the multiples: three cells have edges at 1400, 2800 and 4200.
void rtf_row_def(int edges, PRN *prn)
{
    pputs(prn, "\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262");
    for (int k = 1; k <= edges; k++) {
        pprintf(prn, "\\cellx%d", 1400 * k);
    }
    pputs(prn, "\n\\intbl ");
}

void rtf_cells(int n, PRN *prn)
{
    for (int k = 0; k < n; k++) {
        pputs(prn, "\\cell ");
    }
}

void rtf_vm_block(const VMatrix *v, const vm_block &b, PRN *prn)
{
    const int m = v->dim;
    // Every row must fill the cells defined here, the last one being for the name. With m > 5 that
    // is pad + n + 1 = 6 for each block; for m = 7 the second block has 3 + 2 + 1.
    rtf_row_def(m > 5 ? 6 : m + 1, prn);
    rtf_cells(b.pad, prn);
    for (int j = 0; j < b.n; j++) {
        // The extra \cell after the last head is the empty cell above the row names.
        pprintf(prn, "%s\\cell %s", rtf_escape(v->names[b.first + j]).c_str(),
                j == b.n - 1 ? "\\cell \\intbl \\row\n" : "");
    }
    for (int i = 0; i < b.first; i++) {
        pputs(prn, "\\intbl ");
        rtf_cells(b.pad, prn);
        for (int j = 0; j < b.n; j++) {
            rtf_vm_value(v, i, b.first + j, prn);
        }
        pprintf(prn, "\\ql %s\\cell \\intbl \\row\n", rtf_escape(v->names[i]).c_str());
    }
    for (int r = 0; r < b.n; r++) {
        pputs(prn, "\\intbl ");
        // The padding pushes a short block to the right, and r further cells stand in for the part
        // below the diagonal.
        rtf_cells(b.pad + r, prn);
        for (int j = r; j < b.n; j++) {
            rtf_vm_value(v, b.first + r, b.first + j, prn);
        }
        pprintf(prn, "\\ql %s\\cell \\intbl \\row\n", rtf_escape(v->names[b.first + r]).c_str());
    }
}

void rtf_vmatrix(const VMatrix *v, const dataset_record *dset, PRN *prn)
{
    if (v->ci == CORR) {
        pputs(prn, "{\\rtf1\\par\n\\qc ");
        pprintf(prn, _("Correlation coefficients, using the observations %s - %s"),
                rtf_escape(obs_label_string(dset, v->t1).c_str()).c_str(),
                rtf_escape(obs_label_string(dset, v->t2).c_str()).c_str());
        pputs(prn, "\\par\n");
        if (v->missing) {
            pprintf(prn, "%s\\par\n", _("(missing values were skipped)"));
        }
        int n = vmatrix_n(v);
        pprintf(prn, _("5%% critical value (two-tailed) = %.4f for n = %d"), rhocrit(n, 0.05), n);
        pputs(prn, "\\par\n\\par\n{");
    } else {
        pprintf(prn, "{\\rtf1\\par\n\\qc %s\\par\n\\par\n{", _("Coefficient covariance matrix"));
    }
    const int m = v->dim;
    int b = 0;
    for (const vm_block &blk : vmatrix_blocks(m)) {
        rtf_vm_block(v, blk, prn);
        // An empty row separates the blocks. With m = 7 the test is 0 < 1 after the first block,
        // which adds one, and 1 < 1 after the second, which doesn't.
        if (b++ < m / 5) {
            rtf_row_def(std::min(m, 5) + 1, prn);
            // Fills the row just defined: n + pad + 1 equals min(m, 5) + 1 for every block.
            rtf_cells(blk.n + blk.pad + 1, prn);
            pputs(prn, "\\intbl \\row\n");
        }
    }
    pputs(prn, "}}\n");
}

// ---- confidence intervals of coefficients ----

struct interval_row {
    double b, se, lo, hi;
};

// maxerr is the critical value times the standard error, so dividing by t gives the error back: h
// = 0.98 and t = 1.96 give 0.5. For odds ratios the estimate and both limits are exponentiated,
// and the error is scaled by exp(b). With b = 0 that is 1, 0.5 and the limits 0.375 and 2.664. A
// NaN in maxerr carries over to the error and limits.
interval_row interval_for(const CoeffIntervals *cf, int i)
{
    const double b = cf->coeff[i], h = cf->maxerr[i], c = cf->t;
    if (cf->opt & OPT_O) {
        return {exp(b), exp(b) * h / c, exp(b - h), exp(b + h)};
    }
    return {b, h / c, b - h, b + h};
}

// Writes one pair of columns and the ampersand after it. The test is for NaN alone, so an infinite
// value goes on to tex_rl_double.
void tex_pair_or_undefined(double x, PRN *prn)
{
    char buf[64];
    if (std::isnan(x)) {
        pprintf(prn, "\\multicolumn{2}{c}{%s} & ", undefined());
    } else {
        pprintf(prn, "%s & ", tex_rl_double(x, buf));
    }
}

void tex_confints(const CoeffIntervals *cf, PRN *prn)
{
    const bool se = (cf->opt & OPT_E) != 0;
    // The level in percent: an alpha of 0.05 gives 95, while the line above the table shows alpha
    // / 2, or 0.025, for one tail.
    const double level = (1 - cf->alpha) * 100;
    const char d = get_local_decpoint();
    // Zero degrees of freedom stands for the normal distribution, so the critical value is
    // labelled z and not t.
    if (cf->df == 0) {
        pprintf(prn, "$z(%g) = %.3f$\n\n", cf->alpha / 2, cf->t);
    } else {
        pprintf(prn, "$t(%d, %g) = %.3f$\n\n", cf->df, cf->alpha / 2, cf->t);
    }
    gchar *ilabel = g_strdup_printf(_("%g\\%% confidence interval"), level);
    const char *clabel = (cf->opt & OPT_O) ? _("odds ratio") : _("coefficient");
    if (se) {
        // One column for the name and a pair each for the estimate, the error and the two limits.
        // The error's pair must be present or absent together in this line, the heads and the
        // rows.
        pprintf(prn, "\\begin{center}\n\\begin{tabular}{rr@{%c}lr@{%c}lr@{%c}lr@{%c}l}\n", d, d, d, d);
        // The %% prints a single percent sign, which in TeX starts a comment and so hides the line
        // break after it.
        pprintf(prn, " & \\multicolumn{2}{c}{%s}%%\n & \\multicolumn{2}{c}{%s}%%\n"
                     "  & \\multicolumn{4}{c}{%s}\\\\[1ex]\n",
                clabel, _("std. error"), ilabel);
    } else {
        pprintf(prn, "\\begin{center}\n\\begin{tabular}{rr@{%c}lr@{%c}lr@{%c}l}\n", d, d, d);
        pprintf(prn, " & \\multicolumn{2}{c}{%s}%%\n  & \\multicolumn{4}{c}{%s}\\\\[1ex]\n",
                clabel, ilabel);
    }
    g_free(ilabel);
    for (int i = 0; i < cf->ncoeff; i++) {
        interval_row r = interval_for(cf, i);
        pprintf(prn, " %s & ", tex_escaped(cf->names[i]).c_str());
        tex_pair_or_undefined(r.b, prn);
        if (se) {
            tex_pair_or_undefined(r.se, prn);
        }
        // Without a valid margin neither limit exists, so one "undefined" spans both pairs.
        if (std::isnan(cf->maxerr[i])) {
            pprintf(prn, "\\multicolumn{4}{c}{%s}", undefined());
        } else {
            char lo[64], hi[64];
            pprintf(prn, "%s & %s", tex_rl_double(r.lo, lo), tex_rl_double(r.hi, hi));
        }
        pputs(prn, "\\\\\n");
    }
    pputs(prn, "\\end{tabular}\n\\end{center}\n");
}

void rtf_confints(const CoeffIntervals *cf, PRN *prn)
{
    const bool se = (cf->opt & OPT_E) != 0;
    const double level = (1 - cf->alpha) * 100;
    if (cf->df == 0) {
        pprintf(prn, "{\\rtf1\\par\n\\qc z(%g) = %.3f\\par\n\\par\n", cf->alpha / 2, cf->t);
    } else {
        pprintf(prn, "{\\rtf1\\par\n\\qc t(%d, %g) = %.3f\\par\n\\par\n", cf->df, cf->alpha / 2,
                cf->t);
    }
    gchar *ilabel = g_strdup_printf(_("%g%% confidence interval"), level);
    const char *clabel = (cf->opt & OPT_O) ? _("odds ratio") : _("coefficient");
    // Four cells with standard errors and three without; the interval takes one wide cell here,
    // unlike the two pairs in TeX.
    if (se) {
        pputs(prn, "{\\trowd \\trgaph60\\trleft-30\\trrh262\\cellx2400\\cellx4000\\cellx5600"
                   "\\cellx8800\n\\intbl ");
        pprintf(prn, " \\qc \\cell \\qc %s\\cell \\qc %s\\cell \\qc %s\\cell \\intbl \\row\n",
                clabel, _("std. error"), ilabel);
    } else {
        pputs(prn, "{\\trowd \\trgaph60\\trleft-30\\trrh262\\cellx2400\\cellx4000\\cellx7200\n"
                   "\\intbl ");
        pprintf(prn, " \\qc \\cell \\qc %s\\cell \\qc %s\\cell \\intbl \\row\n", clabel, ilabel);
    }
    g_free(ilabel);
    const int dig = get_sikvo_digits();
    for (int i = 0; i < cf->ncoeff; i++) {
        interval_row r = interval_for(cf, i);
        pprintf(prn, "\\intbl \\qc %s\\cell", rtf_escape(cf->names[i]).c_str());
        printf_rtf(r.b, prn, 0);
        if (se) {
            printf_rtf(r.se, prn, 0);
        }
        if (std::isnan(cf->maxerr[i])) {
            pprintf(prn, "\\qc %s\\cell ", undefined());
        } else {
            // The # flag keeps trailing zeros, so that both limits show the same number of
            // significant digits: with five, 0.02 and 1.98 appear as [0.020000, 1.9800].
            pprintf(prn, "\\qc [%#.*g, %#.*g]\\cell ", dig, r.lo, dig, r.hi);
        }
        pputs(prn, " \\intbl \\row\n");
    }
    pputs(prn, "}}\n");
}

} // namespace

// ---- cells ----

std::string tex_escaped(const char *s)
{
    // A null name is treated as empty. The escaped copy is allocated for the caller, so it is
    // released here once its text is in the string.
    char *e = tex_escape_new(s != nullptr ? s : "");
    std::string out = e != nullptr ? e : "";
    free(e);
    return out;
}

std::string obs_label_string(const dataset_record *dset, int t)
{
    // The label is copied into the returned string before buf goes out of scope.
    char buf[OBSLEN];
    return ntolabel(buf, t, dset);
}

// Backslash and braces are control characters in RTF and would break the grouping of the document,
// so each gets a backslash in front: "a{b" becomes "a\{b". A null string gives an empty result.
std::string rtf_escape(const char *s)
{
    std::string out;
    for (const char *p = s != nullptr ? s : ""; *p; p++) {
        if (*p == '\\' || *p == '{' || *p == '}') {
            out += '\\';
        }
        out += *p;
    }
    return out;
}

// Writes one number over its pair of columns, then an ampersand or, if last is set, the double
// backslash that ends the row. The caller must add neither.
void printf_tex(double x, PRN *prn, int last)
{
    if (!std::isfinite(x)) {
        pprintf(prn, last ? "\\multicolumn{2}{c}{%s}\\\\" : "\\multicolumn{2}{c}{%s} & ",
                undefined());
        return;
    }
    char buf[64];
    pprintf(prn, last ? "%s\\\\" : "%s & ", tex_rl_double(x, buf));
}

void printf_rtf(double x, PRN *prn, int last)
{
    if (!std::isfinite(x)) {
        pprintf(prn, last ? "\\qc %s\\cell\\intbl \\row\n" : "\\qc %s\\cell", undefined());
        return;
    }
    // Cells that aren't last leave the row open; the last one also writes \row, so a row printed
    // without last set has to be closed by its writer.
    pprintf(prn, last ? "\\qc %#.*g\\cell \\intbl \\row\n" : "\\qc %#.*g\\cell",
            get_sikvo_digits(), x);
}

// For correlations, with four fixed decimals. Math mode turns the hyphen of a negative number into
// a proper minus sign.
void tex_outxx(double x, PRN *prn)
{
    if (std::isfinite(x)) {
        pprintf(prn, "$%.4f$ & ", x);
    } else {
        pprintf(prn, "%s & ", undefined());
    }
}

// Has no last flag because the name cell that follows in the matrix rows closes them.
void rtf_outxx(double x, PRN *prn)
{
    if (std::isfinite(x)) {
        pprintf(prn, "\\qc %.4f\\cell ", x);
    } else {
        pprintf(prn, "\\qc %s\\cell ", undefined());
    }
}

// The sign is set apart in math mode and the number printed without it: -1.5 with two decimals
// becomes "$-$1.50 & ". Without a known number of decimals, %g picks the form.
void tex_print_x(double x, int decimals, PRN *prn)
{
    if (x < 0) {
        pputs(prn, "$-$");
    }
    if (decimals == PMAX_NOT_AVAILABLE) {
        pprintf(prn, "%g", fabs(x));
    } else {
        pprintf(prn, "%.*f", decimals, fabs(x));
    }
    pputs(prn, " & ");
}

// buf belongs to the caller and must be large enough for the result. A fixed number of decimals is
// used only if one is known and the value is finite.
char *texprint_fcast_x(double x, int decimals, char *buf)
{
    if (decimals == PMAX_NOT_AVAILABLE || !std::isfinite(x)) {
        return tex_rl_double(x, buf);
    }
    return tex_rl_float(x, buf, decimals);
}

// Starts a table row with the observation's own marker if the dataset has them, or else with the
// label made from its index; the caller supplies the remaining cells.
void rtf_print_obs_marker(int t, const dataset_record *dset, PRN *prn)
{
    const char *label = nullptr;
    // Declared outside the branch because label may point into it until the line is printed.
    char buf[OBSLEN];
    if (dset->S != nullptr && dset->markers) {
        label = dset->S[t];
    } else {
        label = ntolabel(buf, t, dset);
    }
    pprintf(prn, "\\intbl \\ql %s\\cell", rtf_escape(label).c_str());
}

// ---- the table writers ----

void special_print_summary(const Summary *summ, const dataset_record *dset, PRN *prn)
{
    if (summ == nullptr || !(tex_format(prn) || rtf_format(prn))) {
        return;
    }
    const bool simple = (summ->opt & OPT_S) != 0;
    // A simple table uses three digits and a full one at most five: a setting of 6 becomes 5, and
    // 4 stays. printf_rtf reads this setting, and the destructor puts the old one back on return.
    digits_setting digits(simple ? 3 : std::min(get_sikvo_digits(), 5));
    if (tex_format(prn)) {
        simple ? tex_simple_summary(summ, dset, prn) : tex_full_summary(summ, dset, prn);
    } else {
        simple ? rtf_simple_summary(summ, dset, prn) : rtf_full_summary(summ, dset, prn);
    }
}

// Prints nothing for a null matrix or when prn is in neither format. The digits setting is left as
// the user has it.
void special_print_vmatrix(const VMatrix *vmat, const dataset_record *dset, PRN *prn)
{
    if (vmat == nullptr) {
        return;
    }
    if (tex_format(prn)) {
        tex_vmatrix(vmat, dset, prn);
    } else if (rtf_format(prn)) {
        rtf_vmatrix(vmat, dset, prn);
    }
}

// The choice between coefficients and odds ratios, and whether errors are shown, travels in
// cf->opt, so both writers present the same figures.
void special_print_confints(const CoeffIntervals *cf, PRN *prn)
{
    if (cf == nullptr) {
        return;
    }
    if (tex_format(prn)) {
        tex_confints(cf, prn);
    } else if (rtf_format(prn)) {
        rtf_confints(cf, prn);
    }
}
