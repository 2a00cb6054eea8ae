// Models in TeX: a tabular layout and the equation form.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "models_internal.h"
#include "sikvo/modelprint.h"

// dst must have room for the longest case, 16 characters per input character plus the terminator,
// and must not overlap src because the output grows. Null src gives an empty string; a_b becomes
// a\_b.
char *tex_escape(char *dst, const char *src)
{
    char *p = dst;
    for (; src != nullptr && *src; src++) {
        // strchr would also match a terminating zero, but the loop condition has already excluded
        // it.
        if (strchr("_$%&#{}", *src)) {
            *p++ = '\\';
            *p++ = *src;
        } else if (*src == '^' || *src == '~' || *src == '\\') {
            // \^ and \~ are accent commands in TeX, so the empty braces keep them from landing on
            // the next character. A double backslash would be a line break, hence the named
            // command.
            const char *w = (*src == '^') ? "\\^{}" : (*src == '~') ? "\\~{}" : "\\textbackslash{}";
            size_t n = strlen(w);
            memcpy(p, w, n);
            p += n;
        } else {
            *p++ = *src;
        }
    }
    *p = '\0';
    return dst;
}

char *tex_escape_new(const char *src)
{
    size_t n = src ? strlen(src) : 0;
    // The longest replacement, \textbackslash{}, is 16 characters, so three input characters
    // reserve 49 bytes. The caller releases the result with free.
    char *dst = (char *) malloc(16 * n + 1);
    return dst ? tex_escape(dst, src) : nullptr;
}

namespace {

std::string esc(const std::string &s)
{
    char *e = tex_escape_new(s.c_str());
    // The text is copied so that the buffer can be freed at once; a failed allocation yields an
    // empty string.
    std::string out = e ? e : "";
    free(e);
    return out;
}

// A number for TeX, with a proper minus sign.
std::string tnum(double x, const char *fmt = "%.6g")
{
    if (!std::isfinite(x)) return "\\mbox{NA}";
    char buf[64];
    snprintf(buf, sizeof buf, fmt, std::fabs(x));
    // The number is formatted without its sign and a math-mode minus is put in front, since a
    // plain hyphen prints too short in text: -0.5 becomes $-$0.5.
    return (x < 0 ? "$-$" : "") + std::string(buf);
}

std::string mnum(double x, const char *fmt = "%.6g")
{
    char buf[64];
    snprintf(buf, sizeof buf, fmt, std::fabs(x));
    return buf;
}

void tex_heading(const MODEL *pmod, const dataset_record *dset, PRN *prn)
{
    // Two buffers are needed because both labels are used in the same pprintf call.
    char a[OBSLEN], b[OBSLEN];
    model_obs_label(dset, pmod->t1, a);
    model_obs_label(dset, pmod->t2, b);
    pputs(prn, "\\begin{center}\n");
    if (pmod->ID > 0) pprintf(prn, "Model %d: ", pmod->ID);
    pprintf(prn, "%s, using observations %s--%s ($T$ = %d)\\\\\n", esc(estimator_string(pmod, prn)).c_str(),
            esc(a).c_str(), esc(b).c_str(), pmod->nobs);
    const int incomplete = models::model_incomplete_count(pmod);
    if (incomplete > 0) pprintf(prn, "Missing or incomplete observations dropped: %d\\\\\n", incomplete);
    pprintf(prn, "Dependent variable: \\texttt{%s}\\\\\n",
            esc(sikvo_model_get_depvar_name(pmod, dset)).c_str());
    pputs(prn, "\\end{center}\n\n");
}

struct tex_row {
    // Callers escape the name when they build the row; tex_tables prints it as it is, so escaping
    // there would double it.
    std::string name;   // escaped
    double b, se;
    double p;
};

struct tex_stat {
    std::string label;  // TeX
    double x;
};

// The number formats of the four coefficient columns (coefficient,
// standard error, t-ratio, p-value): the custom ones when set, where an
// empty format hides its column.
struct tex_columns {
    // Custom entries point into the storage of tex_format.cpp, so they follow later calls to
    // set_tex_param_format and are best fetched anew for each table.
    const char *fmt[4];
};

tex_columns current_columns()
{
    if (!tex_using_custom_tabular()) return {{"%.6g", "%.6g", "%.4f", "%.4g"}};
    return {{tex_column_format(0), tex_column_format(1), tex_column_format(2), tex_column_format(3)}};
}

// The coefficients, then the statistics that are known, in two tabulars.
void tex_tables(const std::vector<tex_row> &rows, bool z, const std::vector<tex_stat> &stats, PRN *prn)
{
    const tex_columns cols = current_columns();
    const std::string stat = std::string("$") + (z ? "z" : "t\\mbox{-ratio}") + "$";
    const std::string heads[4] = {"Coefficient", "Std.\\ Error", stat, "p-value"};
    pputs(prn, "\\begin{center}\n\\begin{tabular}{l");
    // The column specification, the headings and the cells all skip empty formats by the same
    // test, so their counts agree. Custom formats "%.3f||%.2f|%.4f" hide the standard error and
    // give lrrr.
    for (const char *f : cols.fmt) {
        if (*f) pputc(prn, 'r');
    }
    // ruled above and below, with the heads set off, as tables in papers are
    pputs(prn, "}\n\\hline\n ");
    for (int c = 0; c < 4; c++) {
        // The multicolumn centres each heading over a column that is otherwise right-aligned.
        if (*cols.fmt[c]) pprintf(prn, " & \\multicolumn{1}{c}{%s}", heads[c].c_str());
    }
    pputs(prn, " \\\\\n\\hline\n");
    for (const tex_row &r : rows) {
        // The order must match heads and the formats. A zero standard error makes the ratio
        // infinite or NaN, which tnum prints as NA.
        const double vals[4] = {r.b, r.se, r.b / r.se, r.p};
        pprintf(prn, "\\texttt{%s}", r.name.c_str());
        for (int c = 0; c < 4; c++) {
            if (*cols.fmt[c]) pprintf(prn, " & %s", tnum(vals[c], cols.fmt[c]).c_str());
        }
        pputs(prn, " \\\\\n");
    }
    pputs(prn, "\\hline\n\\end{tabular}\n\n\\vspace{1ex}\n\\begin{tabular}{lr}\n");
    for (const tex_stat &st : stats) {
        // Statistics an estimator does not supply are stored as NaN and their rows left out;
        // ivreg, for example, does this for the log-likelihood and the criteria.
        if (std::isfinite(st.x)) pprintf(prn, "%s & %s \\\\\n", st.label.c_str(), tnum(st.x).c_str());
    }
    pputs(prn, "\\end{tabular}\n\\end{center}\n");
}

void tex_tabular(const MODEL *pmod, const dataset_record *dset, PRN *prn)
{
    tex_heading(pmod, dset, prn);
    std::vector<tex_row> rows;
    char name[VNAMELEN];
    for (int i = 0; i < pmod->ncoeff; i++) {
        sikvo_model_get_param_name(pmod, dset, i, name);
        double t = pmod->coeff[i] / pmod->sderr[i];
        rows.push_back({esc(name), pmod->coeff[i], pmod->sderr[i], coeff_pval(pmod->ci, t, pmod->dfd)});
    }
    // These labels already contain TeX such as $R^2$ and so are not escaped. reports_z affects
    // only the heading of the ratio column.
    tex_tables(rows, models::reports_z(pmod->ci),
               {{"Mean dependent var", pmod->ybar}, {"S.D. dependent var", pmod->sdy},
                {"Sum squared resid", pmod->ess}, {"S.E. of regression", pmod->sigma},
                {"$R^2$", pmod->rsq}, {"Adjusted $R^2$", pmod->adjrsq},
                {"Log-likelihood", pmod->lnL}, {"Akaike criterion", pmod->criteria[0]},
                {"Schwarz criterion", pmod->criteria[1]}, {"Hannan--Quinn", pmod->criteria[2]}},
               prn);
}

void tex_equation(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    const bool tstats = (opt & OPT_T) != 0;
    // The four percent signs print as two, which makes the first line a TeX comment; the estimator
    // name there needs no escaping.
    pprintf(prn, "%%%% %s\n\\begin{center}\n$\n\\widehat{\\rm %s} = ", estimator_string(pmod, prn),
            esc(sikvo_model_get_depvar_name(pmod, dset)).c_str());
    char name[VNAMELEN];
    for (int i = 0; i < pmod->ncoeff; i++) {
        sikvo_model_get_param_name(pmod, dset, i, name);
        double b = pmod->coeff[i], se = pmod->sderr[i];
        double below = tstats ? b / se : se;
        // The sign serves as the operator between terms, because mnum prints magnitudes only.
        // Coefficients 2, -0.5 and 3 come out as 2, -0.5, +3, with no leading plus.
        const char *sign = (b < 0) ? "-" : (i > 0 ? "+" : "");
        pprintf(prn, "%s\\underset{(%s)}{%s}", sign, mnum(below, tstats ? "%.3f" : "%.4g").c_str(),
                mnum(b).c_str());
        // The constant stands as a bare number; other coefficients are followed by their
        // variable's name.
        if (strcmp(name, "const") != 0) pprintf(prn, "\\,\\mbox{%s}", esc(name).c_str());
        pputc(prn, '\n');
    }
    pputs(prn, "$\n\\end{center}\n\\begin{center}\n");
    pprintf(prn, "$T = %d \\quad \\bar{R}^2 = %s", pmod->nobs, mnum(pmod->adjrsq, "%.4f").c_str());
    // The F statistic is left out when it is not finite, as after ivreg, which sets it to NaN.
    if (std::isfinite(pmod->fstt)) {
        pprintf(prn, " \\quad F(%d,%d) = %s", pmod->dfn, pmod->dfd, mnum(pmod->fstt, "%.5g").c_str());
    }
    pprintf(prn, " \\quad \\hat{\\sigma} = %s$\\\\\n", mnum(pmod->sigma, "%.5g").c_str());
    pprintf(prn, "(%s in parentheses)\n\\end{center}\n",
            tstats ? "$t$-ratios" : "standard errors");
}

} // namespace

void models::tex_print_coeff_table(int k, const char *const *names, const double *b, const double *se,
                           int nstats, const char *const *statnames, const double *stats, PRN *prn)
{
    std::vector<tex_row> rows;
    for (int i = 0; i < k; i++) {
        // P-values come from the normal distribution, which is why tex_tables is told below to
        // head the ratio column with z.
        rows.push_back({esc(names[i]), b[i], se[i], models::normal_pvalue_2(b[i] / se[i])});
    }
    std::vector<tex_stat> st;
    // Unlike the labels in tex_tabular, these names are taken as plain text and escaped.
    for (int j = 0; j < nstats; j++) st.push_back({esc(statnames[j]), stats[j]});
    tex_tables(rows, true, st, prn);
}

int tex_print_model(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    // Both layouts read coeff and sderr without further checks, so a failed or empty model has to
    // be stopped here.
    if (pmod == nullptr || pmod->errcode || pmod->coeff == nullptr || pmod->sderr == nullptr) {
        sikvo_errmsg_set("There is no model to print");
        return ERR_INVALID_ARG;
    }
    if (prn == nullptr) return 0;
    // The printer's format flag picks the layout; opt matters only to the equation form, where
    // OPT_T puts t-ratios in place of standard errors.
    if (prn_format(prn) & FORMAT_EQN) {
        tex_equation(pmod, dset, opt, prn);
    } else {
        tex_tabular(pmod, dset, prn);
    }
    return 0;
}
