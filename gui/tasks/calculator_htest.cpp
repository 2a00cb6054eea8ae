// The test calculator: tests of a mean, a variance and a proportion, and
// of two of each, from summary statistics typed in or taken from series.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "calculator_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "sikvo.h"
#include "viewers.h"
#include "sikvo/codes.h"
#include "sikvo/dataset.h"
#include "sikvo/describe.h"
#include "sikvo/plot.h"
#include "sikvo/print.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"

namespace {

// Covers the one-sample and two-sample forms. Pages of this kind give each sample three slots
// (mean, standard deviation, size), while the other kinds give it two.
bool is_mean_test(int type) { return type == TEST_MEAN || type == TEST_TWO_MEANS; }
bool is_var_test(int type) { return type == TEST_VARIANCE || type == TEST_TWO_VARIANCES; }

// A condition x(y op value) on the chooser's text.
struct condition {
    // Stays -1 when there is no condition, and populate_stats tests for that before it restricts
    // anything. chooser_series sets it last, after the operator and value have parsed.
    int y = -1;
    int op = 0;
    double val = 0;
};

// Empties the slots that populate_stats would fill for one sample, starting at pos. The
// hypothesised value is left alone: on the two-means page pos 3 clears slots 3 to 5 and leaves the
// H0 difference in slot 6.
void clear_slots(GtkWidget *chooser, test_page *page, int pos)
{
    for (int i = 0; i < (is_mean_test(page->type) ? 3 : 2); i++) {
        if (page->w[pos + i] != nullptr) gtk_entry_set_text(GTK_ENTRY(page->w[pos + i]), "");
    }
    // Selects the whole chooser text, so that the next thing typed replaces the name that failed.
    GtkWidget *e = gtk_bin_get_child(GTK_BIN(chooser));
    gtk_editable_select_region(GTK_EDITABLE(e), 0, -1);
}

// Reads "op value" after the restricting series' name; false when the
// text is no condition.
bool read_condition(const char *s, condition *c)
{
    // The first match wins, so each two-character operator must stand before its one-character
    // prefix. If "=" came before "==", the text "==3" would leave "=3" behind, which does not
    // parse as a number.
    static const struct {
        const char *text;
        int op;
    } ops[] = {{"!=", 21}, {">=", 22}, {"<=", 23}, {"==", 61}, {"=", 61}, {">", 62}, {"<", 60}};
    // Zero is no code in the table, so it can serve as the mark for "no operator found".
    c->op = 0;
    for (const auto &o : ops) {
        if (strncmp(s, o.text, strlen(o.text)) == 0) {
            c->op = o.op;
            s += strlen(o.text);
            break;
        }
    }
    if (c->op == 0) return false;
    while (*s == ' ') s++;
    // TRUE and FALSE are matched as prefixes and become 1 and 0, which lets a condition on a 0/1
    // series be written in words. Text after the word, such as the closing parenthesis, is not
    // looked at.
    if (strncmp(s, "TRUE", 4) == 0) {
        c->val = 1;
    } else if (strncmp(s, "FALSE", 5) == 0) {
        c->val = 0;
    } else {
        // The number is read with a decimal point whatever the user's locale. sscanf stops at the
        // first character that cannot belong to it, so "3)" gives 3. The locale is popped before
        // the result is tested, so the failure return leaves it balanced too.
        sikvo_push_c_numeric_locale();
        int got = sscanf(s, "%lf", &c->val);
        sikvo_pop_c_numeric_locale();
        if (got != 1) return false;
    }
    return true;
}

// The series of the chooser's text and its condition; -1 when the text
// names none (an unknown series in a condition has been reported).
int chooser_series(const std::string &text, condition *c)
{
    size_t paren = text.find('(');
    // Without a parenthesis the whole text is one series name, and c keeps its defaults. The
    // caller still has to check the index against both ends of the range.
    if (paren == std::string::npos) return series_index(dataset, text.c_str());
    std::string x = text.substr(0, paren);
    std::string rest = text.substr(paren + 1);
    // Splits the restricting name from its condition. For "price(size > 3)" x is "price", rest is
    // "size > 3)" and end is 5, so y starts as "size " and read_condition gets "> 3)".
    size_t end = rest.find_first_of("=<>!");
    if (end == std::string::npos) return -1;
    std::string y = rest.substr(0, end);
    // Drops the blanks before the operator. If the name is all blanks, find_last_not_of gives
    // npos, adding 1 wraps to 0, and the name becomes empty.
    y.erase(y.find_last_not_of(' ') + 1);
    int vx = series_index(dataset, x.c_str());
    int vy = series_index(dataset, y.c_str());
    if (vx < 0 || vx >= dataset->v || vy < 0 || vy >= dataset->v) {
        gui_errmsg(ERR_UNKNOWN_SERIES);
        return -1;
    }
    if (!read_condition(rest.c_str() + end, c)) return -1;
    c->y = vy;
    return vx;
}

// Writes a number into an entry as text, which the tests later read back. Statistics are therefore
// rounded to ten significant digits on the way; sample sizes are written as plain integers.
void set_slot(test_page *page, int slot, double x, bool integer = false)
{
    gchar *s = integer ? g_strdup_printf("%d", (int) x) : g_strdup_printf("%.10g", x);
    gtk_entry_set_text(GTK_ENTRY(page->w[slot]), s);
    g_free(s);
}

// --- the sampling-distribution graph ---

void write_htest_literals(FILE *fp, int code, const double *parms)
{
    // The number in each "literal lines" header is the count of lines that follow it in that case,
    // including the comment that names the distribution. Adding or removing a line means changing
    // the number: the t case writes a comment, df, Binv and stud, which makes 4.
    switch (code) {
    case 1:
        fputs("# literal lines = 2\n", fp);
        fprintf(fp, "# N(%g,%g)\n", 0.0, 1.0);
        fputs("normal(x)=1/(sqrt(2*pi))*exp(-(x)**2/2)\n", fp);
        break;
    case 2:
        fputs("# literal lines = 4\n", fp);
        fprintf(fp, "# t(%d)\n", (int) parms[0]);
        fprintf(fp, "df=%.1f\n", parms[0]);
        fputs("Binv(p,q)=exp(lgamma(p+q)-lgamma(p)-lgamma(q))\n", fp);
        fputs("stud(x,m)=Binv(0.5*m,0.5)/sqrt(m)*(1.0+(x*x)/m)**(-0.5*(m+1.0))\n", fp);
        break;
    case 3:
        fputs("# literal lines = 3\n", fp);
        fprintf(fp, "# chi-square(%d)\n", (int) parms[0]);
        fprintf(fp, "df=%.1f\n", parms[0]);
        // Above 69 degrees of freedom the density is built from logarithms, so the large powers
        // and gamma values are never formed on their own. write_htest_plot_line must use the same
        // limit, or it would call a function that was not defined. The 0.0/0.0 is undefined in
        // gnuplot and leaves negative x undrawn.
        fputs(parms[0] > 69 ? "bigchi(x,m)=x<0?0.0/0.0:exp((0.5*m-1.0)*log(x)-0.5*x-lgamma(0.5*m)-m*0.5*log(2.0))\n"
                            : "chi(x,m)=x<0?0.0/0.0:x**(0.5*m-1.0)*exp(-0.5*x)/gamma(0.5*m)/2**(0.5*m)\n",
              fp);
        break;
    default:
        fputs("# literal lines = 5\n", fp);
        fprintf(fp, "# F(%d,%d)\n", (int) parms[0], (int) parms[1]);
        // The degrees of freedom are written with a decimal so that gnuplot treats them as reals.
        // As integers, m/n in the density would be cut to a whole number: 5/8 would give 0.
        fprintf(fp, "dfn=%.1f\n", parms[0]);
        fprintf(fp, "dfd=%.1f\n", parms[1]);
        fputs("Binv(p,q)=exp(lgamma(p+q)-lgamma(p)-lgamma(q))\n", fp);
        fputs("f(x,m,n)=x<0?0.0/0.0:Binv(0.5*m,0.5*n)*(m/n)**(0.5*m)*x**(0.5*m-1.0)/(1.0+m/n*x)**(0.5*(m+n))\n", fp);
        break;
    }
}

// Plots the curve defined by write_htest_literals, so it has to come after it in the file. The
// second plot element takes its data from '-', that is, from the lines right after this command,
// which htest_graph supplies.
void write_htest_plot_line(FILE *fp, int code, const double *parms)
{
    fputs("plot \\\n", fp);
    gchar *title = nullptr;
    switch (code) {
    case 1:
        fputs("normal(x)", fp);
        // Copied to the heap although it is constant, because the g_free below is shared by all
        // the cases.
        title = g_strdup(_("Gaussian sampling distribution"));
        break;
    case 2:
        fputs("stud(x,df)", fp);
        title = g_strdup_printf(_("t(%d) sampling distribution"), (int) parms[0]);
        break;
    case 3:
        fprintf(fp, "%s(x,df)", parms[0] > 69 ? "bigchi" : "chi");
        title = g_strdup_printf(_("Chi-square(%d) sampling distribution"), (int) parms[0]);
        break;
    default:
        fputs("f(x,dfn,dfd)", fp);
        title = g_strdup_printf(_("F(%d, %d) sampling distribution"), (int) parms[0], (int) parms[1]);
        break;
    }
    fprintf(fp, " title \"%s\" w lines , \\\n", title);
    g_free(title);
    fprintf(fp, "'-' using 1:2 title \"%s\" w impulses\n", _("test statistic"));
}

// --- printing the tests ---

void print_pvalues(PRN *prn, double p2, double p1)
{
    pprintf(prn, _("Two-tailed p-value = %.4g\n(one-tailed = %.4g)\n"), p2, p1);
}

// Reads a page's entries with one running success flag. A test can fetch all its inputs in a row
// and check ok once, before it prints anything; h_test looks at the same flag to decide whether
// there is output to show.
struct reading {
    test_page *page;
    bool ok = true;
    double get(int slot, int kind)
    {
        // After a failure the remaining entries are not read at all. The zeros returned are
        // placeholders, and a test must not compute with them.
        if (!ok) return 0;
        double x = entry_get_numeric_value(page->w[slot], kind);
        // The two integer kinds signal bad input with -1, the others with NaN. A real value of -1,
        // such as a negative mean, is therefore accepted.
        ok = (kind == ENTRY_INT_POS || kind == ENTRY_INT_NONNEG) ? x != -1 : !std::isnan(x);
        return x;
    }
};

// Accepts a null widget and reports it as unchecked, so an empty check box slot counts as "off".
bool check_active(GtkWidget *w) { return w != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

void test_mean(reading &r, PRN *prn, bool graph)
{
    double mean = r.get(0, ENTRY_REAL), s = r.get(1, ENTRY_REAL_POS);
    int n = (int) r.get(2, ENTRY_INT_POS);
    double M0 = r.get(3, ENTRY_REAL);
    if (!r.ok) return;
    pprintf(prn, _("Null hypothesis: population mean = %g\n"), M0);
    pprintf(prn, _("Sample size: n = %d\n"), n);
    pprintf(prn, _("Sample mean = %g, std. deviation = %g\n"), mean, s);
    // With mean 52, s 10, n 25 and M0 50, the standard error is 10/5 = 2 and the statistic is 1.
    // It is the same number in both branches; they differ in the distribution it is referred to.
    double se = s / sqrt((double) n), stat = (mean - M0) / se, p = 0;
    double parms[2] = {0, 0};
    // Slot 9 holds the check box saying that the standard deviation is the population value. If it
    // is ticked the statistic is treated as normal, otherwise as t with n - 1 degrees of freedom.
    if (check_active(r.page->w[9])) {
        pprintf(prn, _("Test statistic: z = (%g - %g)/%g = %g\n"), mean, M0, se, stat);
        p = normal_pvalue_2(stat);
        if (graph) htest_graph(1, stat, parms);
    } else {
        pprintf(prn, _("Test statistic: t(%d) = (%g - %g)/%g = %g\n"), n - 1, mean, M0, se, stat);
        p = student_pvalue_2(n - 1, stat);
        parms[0] = n - 1;
        if (graph) htest_graph(2, stat, parms);
    }
    print_pvalues(prn, p, p / 2);
}

void test_variance(reading &r, PRN *prn, bool graph)
{
    double s2 = r.get(0, ENTRY_REAL_POS);
    int n = (int) r.get(1, ENTRY_INT_POS);
    double V0 = r.get(2, ENTRY_REAL_POS);
    if (!r.ok) return;
    pprintf(prn, _("Null hypothesis: population variance = %g\n"), V0);
    pprintf(prn, _("Sample size: n = %d\n"), n);
    pprintf(prn, _("Sample variance = %g\n"), s2);
    // With n 21, s2 6 and V0 4 the statistic is 20 * 6 / 4 = 30, on 20 degrees of freedom.
    double stat = (n - 1) * s2 / V0;
    pprintf(prn, _("Test statistic: chi-square(%d) = %d * %g/%g = %g\n"), n - 1, n - 1, s2, V0, stat);
    // Takes the tail on the side where the sample fell: the lower one when the sample variance is
    // below the hypothesised value, otherwise the upper one.
    double q = s2 < V0 ? chisq_cdf(n - 1, stat) : chisq_cdf_comp(n - 1, stat);
    print_pvalues(prn, 2 * q, q);
    double parms[2] = {(double) (n - 1), 0};
    if (graph) htest_graph(3, stat, parms);
}

void test_proportion(reading &r, PRN *prn, bool graph)
{
    double p = r.get(0, ENTRY_PROB);
    int n = (int) r.get(1, ENTRY_INT_POS);
    double P0 = r.get(2, ENTRY_PROB);
    if (!r.ok) return;
    // The standard error uses the hypothesised proportion, not the sample one, since the
    // distribution is the one that holds under the null. With n 100, P0 0.5 and p 0.56 it is 0.05
    // and z is 1.2. A P0 of 0 or 1 would make it zero, but proportion_test_justified has already
    // turned those away.
    double se = sqrt(P0 * (1 - P0) / n), z = (p - P0) / se;
    pprintf(prn, _("Null hypothesis: population proportion = %g\n"), P0);
    pprintf(prn, _("Sample size: n = %d\n"), n);
    pprintf(prn, _("Sample proportion = %g\n"), p);
    pprintf(prn, _("Test statistic: z = (%g - %g)/%g = %g\n"), p, P0, se, z);
    double pv = normal_pvalue_2(z);
    print_pvalues(prn, pv, pv / 2);
    double parms[2] = {0, 0};
    if (graph) htest_graph(1, z, parms);
}

void print_sample_mean(PRN *prn, int k, int n, double m, double s)
{
    // Each sample has a complete format string of its own, so translators see whole phrases.
    pprintf(prn, k == 1 ? _("Sample 1:\n n = %d, mean = %g, s.d. = %g\n") : _("Sample 2:\n n = %d, mean = %g, s.d. = %g\n"),
            n, m, s);
    double se = s / sqrt((double) n), c = tcrit95(n - 1);
    pprintf(prn, _(" standard error of mean = %g\n"), se);
    pprintf(prn, _(" 95%% confidence interval for mean: %g to %g\n"), m - c * se, m + c * se);
    pputc(prn, '\n');
}

void test_two_means(reading &r, PRN *prn, bool graph)
{
    double M1 = r.get(0, ENTRY_REAL), S1 = r.get(1, ENTRY_REAL_POS);
    int N1 = (int) r.get(2, ENTRY_INT_POS);
    double M2 = r.get(3, ENTRY_REAL), S2 = r.get(4, ENTRY_REAL_POS);
    int N2 = (int) r.get(5, ENTRY_INT_POS);
    double D0 = r.get(6, ENTRY_REAL);
    if (!r.ok) return;
    pprintf(prn, _("Null hypothesis: Difference of means = %g\n"), D0);
    pputc(prn, '\n');
    print_sample_mean(prn, 1, N1, M1, S1);
    print_sample_mean(prn, 2, N2, M2, S2);
    bool common = check_active(r.page->w[9]);
    int df = 0;
    double se = 0;
    if (common) {
        // Pools the two variances, weighted by their degrees of freedom. With N1 10, S1 2, N2 12
        // and S2 3, df is 20, v is (9*4 + 11*9)/20 = 6.75 and se is sqrt(0.675 + 0.5625), about
        // 1.11.
        df = N1 + N2 - 2;
        double v = ((N1 - 1) * S1 * S1 + (N2 - 1) * S2 * S2) / df;
        se = sqrt(v / N1 + v / N2);
    } else {
        // Without a common variance each sample contributes its own, and the degrees of freedom
        // come from Satterthwaite's approximation.
        se = sqrt(S1 * S1 / N1 + S2 * S2 / N2);
        df = satterthwaite_df(S1 * S1, N1, S2 * S2, N2);
    }
    double t = (M1 - M2 - D0) / se;
    // Three formats keep the printed formula readable: a zero difference is left out, and a
    // negative one is put in parentheses, as in "- (-2)".
    if (D0 > 0) {
        pprintf(prn, _("Test statistic: t(%d) = (%g - %g - %g)/%g = %g\n"), df, M1, M2, D0, se, t);
    } else if (D0 < 0) {
        pprintf(prn, _("Test statistic: t(%d) = [(%g - %g) - (%g)]/%g = %g\n"), df, M1, M2, D0, se, t);
    } else {
        pprintf(prn, _("Test statistic: t(%d) = (%g - %g)/%g = %g\n"), df, M1, M2, se, t);
    }
    double p = student_pvalue_2(df, fabs(t));
    print_pvalues(prn, p, p / 2);
    if (graph) {
        double parms[2] = {(double) (N1 + N2 - 2), 0};
        htest_graph(common ? 2 : 1, t, parms);
    }
}

void test_two_variances(reading &r, PRN *prn, bool graph)
{
    double V1 = r.get(0, ENTRY_REAL_POS);
    int N1 = (int) r.get(1, ENTRY_INT_POS);
    double V2 = r.get(2, ENTRY_REAL_POS);
    int N2 = (int) r.get(3, ENTRY_INT_POS);
    if (!r.ok) return;
    pputs(prn, _("Null hypothesis: The population variances are equal\n"));
    pprintf(prn, _("Sample 1:\n n = %d, variance = %g\n"), N1, V1);
    pprintf(prn, _("Sample 2:\n n = %d, variance = %g\n"), N2, V2);
    double F = 0, parms[2];
    // The larger variance goes on top, so F is at least 1 and the upper tail is the one wanted.
    // The degrees of freedom must be swapped along with it: V1 4 with N1 11 against V2 9 with N2
    // 21 gives F(20, 10) = 2.25. Equal variances take the second branch with F = 1.
    if (V1 > V2) {
        F = V1 / V2;
        parms[0] = N1 - 1;
        parms[1] = N2 - 1;
    } else {
        F = V2 / V1;
        parms[0] = N2 - 1;
        parms[1] = N1 - 1;
    }
    pprintf(prn, _("Test statistic: F(%d, %d) = %g\n"), (int) parms[0], (int) parms[1], F);
    double q = snedecor_cdf_comp(parms[0], parms[1], F);
    print_pvalues(prn, 2 * q, q);
    if (graph) htest_graph(4, F, parms);
}

void test_two_proportions(reading &r, PRN *prn, bool graph)
{
    double P1 = r.get(0, ENTRY_PROB);
    int N1 = (int) r.get(1, ENTRY_INT_POS);
    double P2 = r.get(2, ENTRY_PROB);
    int N2 = (int) r.get(3, ENTRY_INT_POS);
    if (!r.ok) return;
    pputs(prn, _("Null hypothesis: the population proportions are equal\n"));
    pputc(prn, '\n');
    pprintf(prn, _("Sample 1:\n n = %d, proportion = %g\n"), N1, P1);
    pputc(prn, '\n');
    pprintf(prn, _("Sample 2:\n n = %d, proportion = %g\n"), N2, P2);
    pputc(prn, '\n');
    // Under the null both samples share one proportion, so it is estimated from the two together,
    // weighted by size. For 0.4 and 0.5 with 100 cases each, p is 0.45, se about 0.070 and z about
    // -1.42.
    double p = (N1 * P1 + N2 * P2) / (N1 + N2);
    double se = sqrt(p * (1 - p) * (1.0 / N1 + 1.0 / N2)), z = (P1 - P2) / se;
    pprintf(prn, _("Test statistic: z = (%g - %g) / %g = %g\n"), P1, P2, se, z);
    double pv = normal_pvalue_2(z);
    print_pvalues(prn, pv, pv / 2);
    double parms[2] = {0, 0};
    if (graph) htest_graph(1, z, parms);
}

// The proportion test needs expected counts of at least 5 on both sides.
bool proportion_test_justified(test_page *page)
{
    // Uses a reading of its own, separate from the one h_test makes later, so the entries are read
    // again for the test itself.
    reading r{page};
    r.get(0, ENTRY_PROB);
    double n = r.get(1, ENTRY_INT_POS), P0 = r.get(2, ENTRY_PROB);
    if (!r.ok) return false;
    // A count of exactly 5 passes. With P0 0.2, n = 20 expects 4 successes and is refused, while n
    // = 30 expects 6 and 24 and goes ahead.
    if (n * P0 < 5 || n * (1 - P0) < 5) {
        infobox(_("The assumption of a normal sampling distribution\nis not justified here.  Abandoning the test."));
        return false;
    }
    return true;
}

// Builds one page and fixes its slot numbers. The test functions read the entries by these numbers
// and populate_stats fills them by offset, so a layout change has to be made in all three places.
void make_test_page(calculator_window *cw, int type)
{
    // Indexed by test type, so the order must follow the values of the TEST_ constants. N_ only
    // marks the strings for translation; the lookup is done by _ when the tab is made.
    static const char *tabs[] = {N_("mean"), N_("variance"), N_("proportion"),
                                 N_("2 means"), N_("2 variances"), N_("2 proportions")};
    test_page *page = &cw->tpages[type];
    GtkWidget *table = calc_page_table(cw->notebook, _(tabs[type]));
    int rows = 0;
    int nser = n_ok_series(), ndum = n_ok_dummies();
    switch (type) {
    case TEST_MEAN:
        // A chooser is offered when there are enough usable series: one for a single sample, two
        // for a comparison. Proportions count dummy series instead. Without a chooser the
        // statistics are typed in.
        if (nser > 0) add_test_combo(table, &rows, page, 0);
        test_entry(table, &rows, _("sample mean"), page, 0);
        test_entry(table, &rows, _("std. deviation"), page, 1);
        test_entry(table, &rows, _("sample size"), page, 2);
        test_entry(table, &rows, _("H0: mean ="), page, 3);
        add_test_check(table, &rows, _("Assume standard deviation is population value"), page, 0);
        break;
    case TEST_VARIANCE:
        if (nser > 0) add_test_combo(table, &rows, page, 0);
        test_entry(table, &rows, _("sample variance"), page, 0);
        test_entry(table, &rows, _("sample size"), page, 1);
        test_entry(table, &rows, _("H0: variance ="), page, 2);
        break;
    case TEST_PROPORTION:
        if (ndum > 0) add_test_combo(table, &rows, page, 0);
        test_entry(table, &rows, _("sample proportion"), page, 0);
        test_entry(table, &rows, _("sample size"), page, 1);
        test_entry(table, &rows, _("H0: proportion ="), page, 2);
        break;
    case TEST_TWO_MEANS:
        if (nser > 1) add_test_combo(table, &rows, page, 0);
        test_entry(table, &rows, _("mean of sample 1"), page, 0);
        test_entry(table, &rows, _("std. deviation, sample 1"), page, 1);
        test_entry(table, &rows, _("size of sample 1"), page, 2);
        // The final 3 is the first slot of the second sample, matching the entries added just
        // below.
        if (nser > 1) add_test_combo(table, &rows, page, 3);
        test_entry(table, &rows, _("mean of sample 2"), page, 3);
        test_entry(table, &rows, _("std. deviation, sample 2"), page, 4);
        test_entry(table, &rows, _("size of sample 2"), page, 5);
        test_entry(table, &rows, _("H0: Difference of means ="), page, 6);
        // Starts with the usual hypothesis of no difference, so this entry need not be filled in
        // by hand.
        gtk_entry_set_text(GTK_ENTRY(page->w[6]), "0");
        add_test_check(table, &rows, _("Assume common population standard deviation"), page, 1);
        break;
    case TEST_TWO_VARIANCES:
        if (nser > 1) add_test_combo(table, &rows, page, 0);
        test_entry(table, &rows, _("variance of sample 1"), page, 0);
        test_entry(table, &rows, _("size of sample 1"), page, 1);
        if (nser > 1) add_test_combo(table, &rows, page, 2);
        test_entry(table, &rows, _("variance of sample 2"), page, 2);
        test_entry(table, &rows, _("size of sample 2"), page, 3);
        add_test_label(table, &rows, _("H0: Ratio of variances = 1"));
        break;
    default:
        if (ndum > 1) add_test_combo(table, &rows, page, 0);
        test_entry(table, &rows, _("proportion, sample 1"), page, 0);
        test_entry(table, &rows, _("size of sample 1"), page, 1);
        if (ndum > 1) add_test_combo(table, &rows, page, 2);
        test_entry(table, &rows, _("proportion, sample 2"), page, 2);
        test_entry(table, &rows, _("size of sample 2"), page, 3);
        add_test_label(table, &rows, _("H0: Difference of proportions = 0"));
        break;
    }
    GtkWidget *graph = gtk_check_button_new_with_label(_("Show graph of sampling distribution"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(graph), TRUE);
    gtk_grid_attach(GTK_GRID(table), graph, 0, rows++, 2, 1);
    // Slot 13 is where h_test looks for this box on each page, well clear of the entries, which
    // use slots 0 to 6 at most.
    page->w[13] = graph;
}

} // namespace

void make_test_pages(calculator_window *cw)
{
    // The page index doubles as the test type, so n_pages must not exceed the number of tab
    // labels.
    for (int i = 0; i < cw->n_pages; i++) make_test_page(cw, i);
}

// Fills one sample's slots from the series named in the chooser, over the current sample range.
// The chooser carries what is needed as object data: its page, its first slot and the text handled
// last.
void populate_stats(GtkWidget *chooser)
{
    if (!gtk_widget_get_sensitive(chooser) || dataset == nullptr) return;
    auto *page = (test_page *) g_object_get_data(G_OBJECT(chooser), "test");
    int pos = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chooser), "pos"));
    auto *last = (std::string *) g_object_get_data(G_OBJECT(chooser), "pbuf");
    std::string text = gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(chooser))));
    // Skips text that was already handled. The text is stored before it is parsed, so a name that
    // failed is not tried, or reported, a second time until the text changes.
    if (text.empty() || text == *last) return;
    *last = text;
    condition c;
    int v = chooser_series(text, &c);
    if (v < 0 || v >= dataset->v) {
        clear_slots(chooser, page, pos);
        return;
    }
    const double *x = dataset->Z[v];
    const double *y = c.y >= 0 ? dataset->Z[c.y] : nullptr;
    int t1 = dataset->t1, t2 = dataset->t2;
    // Both ends of the range count, hence the + 1. The loop then takes off observations that are
    // not finite or fail the condition: a range of 0 to 99 with 3 missing values leaves n = 97.
    int n = t2 - t1 + 1;
    for (int t = t1; t <= t2; t++) {
        if (!std::isfinite(x[t]) || (y != nullptr && !eval_ytest(y[t], c.op, c.val))) n--;
    }
    if (n == 0) {
        errbox_printf(_("Data missing for variable '%s'"), dataset->varname[v]);
        return;
    }
    auto mean = [&] { return y ? sikvo_restricted_mean(t1, t2, x, y, c.op, c.val) : sikvo_mean(t1, t2, x); };
    if (is_mean_test(page->type)) {
        set_slot(page, pos, mean());
        set_slot(page, pos + 1,
                 y ? sikvo_restricted_stddev(t1, t2, x, y, c.op, c.val) : sikvo_stddev(t1, t2, x));
        set_slot(page, pos + 2, n, true);
    } else if (is_var_test(page->type)) {
        set_slot(page, pos,
                 y ? sikvo_restricted_variance(t1, t2, x, y, c.op, c.val) : sikvo_variance(t1, t2, x));
        set_slot(page, pos + 1, n, true);
    } else {
        // The mean of a 0/1 series is its share of ones, so the same lambda yields the sample
        // proportion.
        set_slot(page, pos, mean());
        set_slot(page, pos + 1, n, true);
    }
}

// Runs the test on one page and shows the result. The proportion check comes before the print
// buffer is opened, so giving up there leaves nothing to release.
void h_test(GtkWidget *, test_page *page)
{
    if (page->type == TEST_PROPORTION && !proportion_test_justified(page)) return;
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    // The graph is drawn inside the test function, so it is handled before the text window is
    // opened.
    bool graph = check_active(page->w[13]);
    reading r{page};
    switch (page->type) {
    case TEST_MEAN: test_mean(r, prn, graph); break;
    case TEST_VARIANCE: test_variance(r, prn, graph); break;
    case TEST_PROPORTION: test_proportion(r, prn, graph); break;
    case TEST_TWO_MEANS: test_two_means(r, prn, graph); break;
    case TEST_TWO_VARIANCES: test_two_variances(r, prn, graph); break;
    default: test_two_proportions(r, prn, graph); break;
    }
    // An entry could not be read, so the test returned without printing; the empty buffer is
    // destroyed here instead of being handed to the viewer.
    if (!r.ok) {
        sikvo_print_destroy(prn);
        return;
    }
    view_buffer(prn, 78, 340, _("sikvo: hypothesis test"), HTEST_OUTPUT, nullptr);
}

void h_test_global(GtkWidget *w, calculator_window *cw)
{
    int page = calc_current_page(cw);
    // Guards against a page index outside the vector before taking the address of its element.
    if (page >= 0 && page < (int) cw->tpages.size()) h_test(w, &cw->tpages[page]);
}

// Writes a gnuplot script with the density curve and a vertical line at the statistic. The codes
// are 1 for normal, 2 for t, 3 for chi-square and 4 for F; parms holds the degrees of freedom,
// which the normal curve ignores.
void htest_graph(int code, double x, const double *parms)
{
    int err = 0;
    FILE *fp = open_plot_input_file(PT_HTEST, 0, &err);
    if (err || fp == nullptr) return;
    print_keypos_string(6, fp);
    // gnuplot needs decimal points, so the numbers are written in the C locale up to the matching
    // pop. The early return above comes before the push, which keeps the two paired.
    sikvo_push_c_numeric_locale();
    double height = 0;
    if (code == 1 || code == 2) {
        // The range is symmetric and at least 3.5 wide on each side, growing so that the statistic
        // stays inside: 2 gives 3.5, -4.2 gives 4.7.
        double r = fabs(x) > 3.5 ? fabs(x) + 0.5 : 3.5;
        fprintf(fp, "set xrange [%.3f:%.3f]\n", -r, r);
        fputs("set yrange [0:.50]\n", fp);
        fprintf(fp, "set xlabel \"%s\"\n", _("Standard errors"));
        height = 0.25;
    } else {
        double c = 0;
        if (code == 3) {
            c = sikvo_get_critval(D_CHISQ, parms, 0.005);
        } else {
            // With few degrees of freedom in total the F distribution has a long upper tail, so a
            // larger tail probability is used to keep the axis from stretching too far.
            c = sikvo_get_critval(D_SNEDECOR, parms, parms[0] + parms[1] < 16 ? 0.009 : 0.005);
        }
        // A statistic beyond the critical value widens the axis to keep its line in view: with c
        // 18 and x 20 the axis ends at 22, and the line is 1/22 high.
        if (x > c) c = 1.1 * x;
        fprintf(fp, "set xrange [0:%.3f]\n", c);
        height = 1.0 / c;
    }
    write_htest_literals(fp, code, parms);
    write_htest_plot_line(fp, code, parms);
    // The single data point for the '-' element of the plot command, so it must follow that
    // command directly. The "e" line ends the inline data.
    fprintf(fp, "%g %g\n", x, height);
    fputs("e\n", fp);
    sikvo_pop_c_numeric_locale();
    gui_graph_handler(finalize_plot_input_file(fp));
}
