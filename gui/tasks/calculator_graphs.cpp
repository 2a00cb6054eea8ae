// Distribution graphs: a new plot of a density or probability function,
// one more curve added to an open distribution plot, the normal and
// logistic CDFs, and the plot of a formula typed by the user.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "calculator_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gpt_control.h"
#include "helpfiles.h"
#include "library.h"
#include "sikvo.h"
#include "sikvo/codes.h"
#include "sikvo/plot.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"

namespace {

// Families of curves, by calculator distribution code; their parameter
// names number the curves of a plot.
enum { FAM_DF, FAM_N, FAM_P, FAM_LAMBDA, FAM_MU, FAM_S, FAM_SHP, FAM_SCL, N_FAM };

// Indexed by the FAM_ constants. scan_plot searches a plot for these names, while parameter_lines
// and make_plot_line write them out literally, so a renaming has to be made in all three places.
const char *const fam_names[N_FAM] = {"df", "n", "p", "lambda", "mu", "s", "shp", "scl"};

// The reciprocal of the beta function, shared by the t and F densities. Working with lgamma and
// taking exp at the end avoids overflow in the separate gamma values.
const char *const DEF_BINV = "Binv(p,q)=exp(lgamma(p+q)-lgamma(p)-lgamma(q))";
const char *const DEF_STUD = "stud(x,m)=Binv(0.5*m,0.5)/sqrt(m)*(1.0+(x*x)/m)**(-0.5*(m+1.0))";
// Below zero the value is 0.0/0.0, which gnuplot treats as undefined, so no line is drawn there.
// The other densities on the positive axis use the same device.
const char *const DEF_CHI = "chi(x,m)=x<0?0.0/0.0:x**(0.5*m-1.0)*exp(-0.5*x)/gamma(0.5*m)/2**(0.5*m)";
// The same density as chi, computed as the exponential of a sum of logs, because gamma(0.5*m) and
// 2**(0.5*m) become huge when m is large.
const char *const DEF_BIGCHI =
    "bigchi(x,m)=x<0?0.0/0.0:exp((0.5*m-1.0)*log(x)-0.5*x-lgamma(0.5*m)-m*0.5*log(2.0))";
const char *const DEF_F =
    "f(x,m,n)=x<0?0.0/0.0:Binv(0.5*m,0.5*n)*(m/n)**(0.5*m)*x**(0.5*m-1.0)/(1.0+m/n*x)**(0.5*(m+n))";
const char *const DEF_NORMAL = "normal(x,mu,s)=1/(s*sqrt(2*pi))*exp(-(x-mu)**2/(2*s*s))";
const char *const DEF_GAMMA = "gdens(x,shp,scl)=x<0?0.0/0.0:1.0/(gamma(shp)*(scl**shp))*(x**(shp-1.0))*exp(-(x/scl))";
// The binomial coefficient is built from lgamma values, so large trial counts do not overflow.
// Outside 0 to n the probability is 0.
const char *const DEF_BINOM =
    "binom(k,n,p)=k<0||k>n?0.0:exp(lgamma(n+1)-lgamma(n-k+1)-lgamma(k+1)+k*log(p)+(n-k)*log(1.0-p))";
// The normal density under another name, left undefined below zero; it stands in for the binomial
// when use_alt_form says so.
const char *const DEF_BIGBIN = "bigbin(x,mu,s)=x<0?0.0/0.0:1/(s*sqrt(2*pi))*exp(-(x-mu)**2/(2*s*s))";
// The factorial operator of gnuplot is applied to int(k), as it wants a whole number.
const char *const DEF_POISSON = "poisson(z,k)=k<0?0.0/0.0:exp(-z)*(z**k)/(int(k))!";
const char *const DEF_WEIBULL = "weibull(x,shp,scl)=x<0?0.0/0.0:(shp/scl)*(x/scl)**(shp-1.0)*exp(-(x/scl)**shp)";


// Picks the second form of a curve: chi-square from 70 degrees of freedom, and the binomial when
// both expected counts exceed 8. With p = 0.5, 20 trials give 10 and 10 and so the normal
// approximation, while 16 trials give 8 and 8 and keep the exact form.
bool use_alt_form(int code, const double *parms)
{
    if (code == CALC_DIST_CHISQ) return parms[0] > 69;
    if (code == CALC_DIST_BINOMIAL) {
        int n = (int) parms[1];
        return parms[0] * n > 8 && (1 - parms[0]) * n > 8;
    }
    return false;
}

// The marker that identifies a curve inside a plot. marker_code and page_from_plot read it back,
// so the text is not translated and its layout must match theirs. The binomial is written with the
// trials first, the reverse of the parameter vector.
std::string dist_comment_line(int code, const double *p)
{
    switch (code) {
    case CALC_DIST_NORMAL: return string_printf("# N(%g,%g)", p[0], p[1]);
    case CALC_DIST_T: return string_printf("# t(%d)", (int) p[0]);
    case CALC_DIST_CHISQ: return string_printf("# chi-square(%d)", (int) p[0]);
    case CALC_DIST_F: return string_printf("# F(%d,%d)", (int) p[0], (int) p[1]);
    case CALC_DIST_GAMMA: return string_printf("# Gamma(%g,%g)", p[0], p[1]);
    case CALC_DIST_BINOMIAL: return string_printf("# Binomial(%d,%g)", (int) p[1], p[0]);
    case CALC_DIST_POISSON: return string_printf("# Poisson(%g)", p[0]);
    default: return string_printf("# Weibull(%g,%g)", p[0], p[1]);
    }
}

std::string dist_graph_title(int code, const double *p)
{
    switch (code) {
    // The title shows the variance, while the marker shows the standard deviation: mean 0 and
    // deviation 2 read "N(0, 4)" here and "# N(0,2)" there.
    case CALC_DIST_NORMAL: return string_printf(_("N(%g, %g)"), p[0], p[1] * p[1]);
    case CALC_DIST_T: return string_printf(_("t(%d)"), (int) p[0]);
    case CALC_DIST_CHISQ: return string_printf(_("Chi-square(%d)"), (int) p[0]);
    case CALC_DIST_F: return string_printf(_("F(%d, %d)"), (int) p[0], (int) p[1]);
    case CALC_DIST_GAMMA: return string_printf(_("Gamma(%g, %g)"), p[0], p[1]);
    case CALC_DIST_BINOMIAL: return string_printf(_("Binomial(%d, %g)"), (int) p[1], p[0]);
    case CALC_DIST_POISSON: return string_printf(_("Poisson(%g)"), p[0]);
    default: return string_printf(_("Weibull(%g, %g)"), p[0], p[1]);
    }
}

// The curve numbers of the families a distribution's parameters use.
struct curve_ids {
    int id[N_FAM] = {};
};

// Builds the "x,y" pair of a parametric curve in t, naming the numbered parameters instead of
// their values. With all numbers at 1 the normal becomes "t,normal(t,mu1,s1)".
std::string make_plot_line(int code, bool alt, const curve_ids &c)
{
    const int *i = c.id;
    switch (code) {
    case CALC_DIST_NORMAL: return string_printf("t,normal(t,mu%d,s%d)", i[FAM_MU], i[FAM_S]);
    case CALC_DIST_T: return string_printf("t,stud(t,df%d)", i[FAM_DF]);
    case CALC_DIST_CHISQ: return string_printf("t,%s(t,df%d)", alt ? "bigchi" : "chi", i[FAM_DF]);
    // F takes two consecutive numbers of the df family, the given one and the next.
    case CALC_DIST_F: return string_printf("t,f(t,df%d,df%d)", i[FAM_DF], i[FAM_DF] + 1);
    case CALC_DIST_GAMMA: return string_printf("t,gdens(t,shp%d,scl%d)", i[FAM_SHP], i[FAM_SCL]);
    case CALC_DIST_BINOMIAL:
        if (alt) {
            // The approximation uses mean n*p and standard deviation sqrt(n*p*(1-p)), worked out
            // by gnuplot from the same n and p parameters as the exact form.
            return string_printf("int(t),bigbin(int(t)+.5,n%d*p%d,sqrt(n%d*p%d*(1-p%d)))", i[FAM_N], i[FAM_P], i[FAM_N],
                       i[FAM_P], i[FAM_P]);
        }
        return string_printf("int(t),binom(int(t),n%d,p%d)", i[FAM_N], i[FAM_P]);
    // int(t) holds the curve to whole numbers, as the distribution is discrete.
    case CALC_DIST_POISSON: return string_printf("int(t),poisson(lambda%d,int(t))", i[FAM_LAMBDA]);
    default: return string_printf("t,weibull(t,shp%d,scl%d)", i[FAM_SHP], i[FAM_SCL]);
    }
}

// The parameter lines of a new curve with the given numbers.
std::vector<std::string> parameter_lines(int code, const double *p, const curve_ids &c)
{
    const int *i = c.id;
    switch (code) {
    case CALC_DIST_NORMAL: return {string_printf("mu%d=%g", i[FAM_MU], p[0]), string_printf("s%d=%g", i[FAM_S], p[1])};
    case CALC_DIST_T:
    // The decimal point matters: gnuplot divides whole numbers as integers, so in the F definition
    // m/n with 5 and 10 would be 0, whereas 5.0/10.0 is 0.5.
    case CALC_DIST_CHISQ: return {string_printf("df%d=%.1f", i[FAM_DF], p[0])};
    case CALC_DIST_F: return {string_printf("df%d=%.1f", i[FAM_DF], p[0]), string_printf("df%d=%.1f", i[FAM_DF] + 1, p[1])};
    case CALC_DIST_BINOMIAL: return {string_printf("n%d=%d", i[FAM_N], (int) p[1]), string_printf("p%d=%g", i[FAM_P], p[0])};
    case CALC_DIST_POISSON: return {string_printf("lambda%d=%g", i[FAM_LAMBDA], p[0])};
    // %f also forces a decimal point, needed by shp/scl in the Weibull definition: shape 2 is
    // written as 2.000000.
    default: return {string_printf("shp%d=%f", i[FAM_SHP], p[0]), string_printf("scl%d=%f", i[FAM_SCL], p[1])};
    }
}

// The definitions a new plot of the distribution needs.
std::vector<const char *> definitions(int code, bool alt)
{
    switch (code) {
    case CALC_DIST_NORMAL: return {DEF_NORMAL};
    case CALC_DIST_T: return {DEF_BINV, DEF_STUD};
    case CALC_DIST_CHISQ: return {alt ? DEF_BIGCHI : DEF_CHI};
    case CALC_DIST_F: return {DEF_BINV, DEF_F};
    case CALC_DIST_GAMMA: return {DEF_GAMMA};
    case CALC_DIST_BINOMIAL: return {alt ? DEF_BIGBIN : DEF_BINOM};
    case CALC_DIST_POISSON: return {DEF_POISSON};
    default: return {DEF_WEIBULL};
    }
}

// Chooses the range of t over which a curve is drawn. The left end is 0 unless a case sets it; the
// right end is mostly the critical value that leaves a small tail probability, so the axis stops
// where the curve is almost flat.
void dist_xmin_xmax(int code, const double *p, bool alt, double *xmin, double *xmax)
{
    *xmin = 0;
    switch (code) {
    // 4.5 deviations either side: mean 10 and deviation 2 give 1 to 19.
    case CALC_DIST_NORMAL:
        *xmin = p[0] - 4.5 * p[1];
        *xmax = p[0] + 4.5 * p[1];
        break;
    case CALC_DIST_T:
        *xmin = -4.5;
        *xmax = 4.5;
        break;
    case CALC_DIST_CHISQ: *xmax = sikvo_get_critval(D_CHISQ, p, 0.005); break;
    // With few degrees of freedom in total the tail is long, so a larger tail probability is cut
    // off to keep the axis from stretching.
    case CALC_DIST_F: *xmax = sikvo_get_critval(D_SNEDECOR, p, p[0] + p[1] < 16 ? 0.009 : 0.005); break;
    case CALC_DIST_GAMMA: *xmax = sikvo_get_critval(D_GAMMA, p, 0.001); break;
    case CALC_DIST_BINOMIAL:
        if (alt) {
            // Four deviations around the mean, not going below 0: 100 trials at p = 0.5 have mean
            // 50 and deviation 5, giving 30 to 70.
            double n = (int) p[1], m = n * p[0], s = sqrt(m * (1 - p[0]));
            *xmin = std::max(0.0, m - 4 * s);
            *xmax = m + 4 * s;
        } else {
            *xmax = sikvo_get_critval(D_BINOMIAL, p, 0.001);
        }
        break;
    case CALC_DIST_POISSON: *xmax = sikvo_get_critval(D_POISSON, p, 0.0015); break;
    default: *xmax = sikvo_get_critval(D_WEIBULL, p, 0.0004); break;
    }
}

// The cast applies before the division, so this is integer division: a range of 40 gives a step of
// 3 and a range of 12 gives 1. Adding 1 keeps the step from being 0 on short ranges.
int xtics_step(double xmin, double xmax) { return (int) trunc(xmax - xmin) / 20 + 1; }

bool discrete(int code) { return code == CALC_DIST_BINOMIAL || code == CALC_DIST_POISSON; }

// Writes a complete plot file for a single curve: settings, then the counted block of marker,
// parameters and definitions, then the plot command. scan_plot later reads that block when another
// curve is added.
void new_dist_plot(int code, const double *p)
{
    int err = 0;
    FILE *fp = open_plot_input_file(PT_PROB_DIST, 0, &err);
    if (err || fp == nullptr) return;
    bool alt = use_alt_form(code, p);
    print_keypos_string(6, fp);
    fputs("set parametric\n", fp);
    // From here to the matching pop, numbers are written with a decimal point whatever the user's
    // locale, as gnuplot requires. There must be no return in between.
    sikvo_push_c_numeric_locale();
    double xmin = 0, xmax = 0;
    dist_xmin_xmax(code, p, alt, &xmin, &xmax);
    fprintf(fp, "set trange [%g:%g]\n", xmin, xmax);
    if (code == CALC_DIST_NORMAL) {
        // The peak of the density is 1/(s*sqrt(2*pi)), and a tenth is added as headroom: a
        // deviation of 1 gives about 0.399 and an upper limit of about 0.439.
        fprintf(fp, "set yrange [0:%g]\n", 1.1 / (p[1] * sqrt(2 * M_PI)));
    } else if (code == CALC_DIST_T) {
        // A t density stays below the normal peak of about 0.399, so one fixed limit fits all
        // degrees of freedom.
        fputs("set yrange [0:.50]\n", fp);
    } else if (discrete(code)) {
        fprintf(fp, "set xtics %d\n", xtics_step(xmin, xmax));
    }
    curve_ids ids;
    // The first curve of a plot uses number 1 in each family; for F the second parameter is then
    // df2.
    for (int &i : ids.id) i = 1;
    std::vector<std::string> lines = {dist_comment_line(code, p)};
    for (const std::string &s : parameter_lines(code, p, ids)) lines.push_back(s);
    for (const char *d : definitions(code, alt)) lines.push_back(d);
    // The count has to equal the number of lines that follow, which is why they are gathered first
    // and written afterwards.
    fprintf(fp, "# literal lines = %d\n", (int) lines.size());
    for (const std::string &s : lines) fprintf(fp, "%s\n", s.c_str());
    fputs("plot \\\n", fp);
    fprintf(fp, discrete(code) ? "%s title \"%s\" w linespoints\n" : "%s title \"%s\" w lines\n",
            make_plot_line(code, alt, ids).c_str(), dist_graph_title(code, p).c_str());
    sikvo_pop_c_numeric_locale();
    gui_graph_handler(finalize_plot_input_file(fp));
}

// What an open plot already holds.
struct plot_scan {
    bool same = false;           // the curve asked for is drawn already
    bool defined[10] = {};       // a marker of the distribution was found
    // The second forms have their own function names, so they are tracked apart from the exact
    // ones in defined.
    bool bigchi = false, bigbin = false;
    // The highest number in use per family, or 0 when there is none, so that the next free number
    // is always one more.
    int highest[N_FAM] = {};
};

// Reads a marker line back into a distribution code and its numbers, or returns -1 for another
// kind of comment. The numbers need a locale with a decimal point, which the caller
// dist_graph_callback sets.
int marker_code(const char *s, double *a, double *b)
{
    static const struct {
        const char *form;
        int code, n;
    } forms[] = {{"# N(%lf,%lf)", CALC_DIST_NORMAL, 2},     {"# t(%lf)", CALC_DIST_T, 1},
                 {"# chi-square(%lf)", CALC_DIST_CHISQ, 1}, {"# F(%lf,%lf)", CALC_DIST_F, 2},
                 {"# Binomial(%lf,%lf)", CALC_DIST_BINOMIAL, 2}, {"# Poisson(%lf)", CALC_DIST_POISSON, 1},
                 {"# Weibull(%lf,%lf)", CALC_DIST_WEIBULL, 2}, {"# Gamma(%lf,%lf)", CALC_DIST_GAMMA, 2}};
    // The words "# standard" carry no numbers and stand for mean 0 and deviation 1.
    if (strncmp(s, "# standard", 10) == 0) {
        *a = 0;
        *b = 1;
        return CALC_DIST_NORMAL;
    }
    for (const auto &f : forms) {
        *b = 0;
        // sscanf must have read exactly as many numbers as the form has, so a line that only
        // begins like a marker is not accepted.
        if (sscanf(s, f.form, a, b) == f.n) return f.code;
    }
    return -1;
}

// The marker's parameters as the page's vector.
void marker_parms(int code, double a, double b, double *p)
{
    // "# Binomial(20,0.5)" arrives as a = 20 and b = 0.5 and has to be turned round to match the
    // order of the entries.
    if (code == CALC_DIST_BINOMIAL) {
        p[0] = b;  // probability
        p[1] = a;  // trials
    } else {
        p[0] = a;
        p[1] = b;
    }
}

// Goes through the literal lines once to learn whether the wanted curve is there, which functions
// are defined and which parameter numbers are taken. Marker lines answer the first two questions
// and "name=value" lines the third.
plot_scan scan_plot(const plotspec *spec, int code, const double *parms)
{
    plot_scan ps;
    for (int i = 0; i < spec->n_literal_lines; i++) {
        const char *s = spec->literal_lines[i];
        if (s == nullptr) continue;
        if (*s == '#') {
            double a = 0, b = 0, mp[2];
            int mc = marker_code(s, &a, &b);
            if (mc < 0) continue;
            marker_parms(mc, a, b, mp);
            // For the one-parameter distributions the second number is left out of the comparison,
            // as it means nothing there.
            int np = (mc == CALC_DIST_T || mc == CALC_DIST_CHISQ || mc == CALC_DIST_POISSON) ? 1 : 2;
            if (mc == code && mp[0] == parms[0] && (np == 1 || mp[1] == parms[1])) ps.same = true;
            // The marker does not say which form was drawn, so the choice is repeated from its
            // parameters. A change of the limits in use_alt_form would thus misjudge plots written
            // under the old limits.
            if (use_alt_form(mc, mp)) {
                (mc == CALC_DIST_CHISQ ? ps.bigchi : ps.bigbin) = true;
            } else {
                ps.defined[mc] = true;
            }
            continue;
        }
        for (int f = 0; f < N_FAM; f++) {
            size_t len = strlen(fam_names[f]);
            int k = 0;
            char eq = 0;
            // Demands a number and an equals sign right after the name: "df2=10.0" gives 2 for df.
            // Definitions do not pass, since in "poisson(z,k)=" no digit follows the p, and
            // "shp1=" is not taken for the s family.
            if (strncmp(s, fam_names[f], len) == 0 && sscanf(s + len, "%d%c", &k, &eq) == 2 && eq == '=') {
                ps.highest[f] = std::max(ps.highest[f], k);
            }
        }
    }
    return ps;
}

// Lists the functions that the new curve needs and the plot does not define yet.
std::vector<const char *> missing_definitions(int code, bool alt, const plot_scan &ps)
{
    std::vector<const char *> out;
    switch (code) {
    case CALC_DIST_T:
        if (!ps.defined[CALC_DIST_T]) {
            // Binv is shared, so it is added only if neither a t nor an F curve has brought it in
            // already.
            if (!ps.defined[CALC_DIST_F]) out.push_back(DEF_BINV);
            out.push_back(DEF_STUD);
        }
        break;
    case CALC_DIST_F:
        if (!ps.defined[CALC_DIST_F]) {
            if (!ps.defined[CALC_DIST_T]) out.push_back(DEF_BINV);
            out.push_back(DEF_F);
        }
        break;
    case CALC_DIST_CHISQ:
        if (alt ? !ps.bigchi : !ps.defined[CALC_DIST_CHISQ]) out.push_back(alt ? DEF_BIGCHI : DEF_CHI);
        break;
    case CALC_DIST_BINOMIAL:
        if (alt ? !ps.bigbin : !ps.defined[CALC_DIST_BINOMIAL]) out.push_back(alt ? DEF_BIGBIN : DEF_BINOM);
        break;
    default:
        // The remaining distributions have a single form, so their full list from definitions is
        // used.
        if (!ps.defined[code]) out = definitions(code, false);
        break;
    }
    return out;
}

curve_ids next_ids(const plot_scan &ps)
{
    curve_ids c;
    // After an F curve with df1 and df2 the highest df is 2, so the next curve starts at df3 and
    // does not change the parameters of the earlier one.
    for (int f = 0; f < N_FAM; f++) c.id[f] = ps.highest[f] + 1;
    return c;
}

// Adjusts the axes so that the added curve fits beside the old ones. The t range is only ever
// enlarged.
void widen_ranges(plotspec *spec, int code, const double *p, bool alt)
{
    double xmin = 0, xmax = 0;
    dist_xmin_xmax(code, p, alt, &xmin, &xmax);
    double *t = spec->ranges[3];
    // A left end of exactly 0 is kept, even if the new curve reaches below it.
    if (t[0] != 0 && xmin < t[0]) t[0] = xmin;
    if (xmax > t[1]) t[1] = xmax;
    double *y = spec->ranges[1];
    if (code == CALC_DIST_NORMAL) {
        double top = 1 / (p[1] * sqrt(2 * M_PI));
        // The limit is raised only if one is set and the new peak exceeds it: a deviation of 0.5
        // peaks at about 0.798, so a limit of 0.439 becomes about 0.838.
        if (std::isfinite(y[1]) && y[1] < top) y[1] = 1.05 * top;
    } else if (code != CALC_DIST_T) {
        // NaN removes the fixed limits, since the peak of these distributions is not worked out
        // here; the isfinite test above then leaves the axis alone for later normal curves.
        y[0] = y[1] = NAN;
    }
    if (code == CALC_DIST_BINOMIAL && alt) {
        // Uses the widened range, not the range of the new curve alone.
        snprintf(spec->x_tics, sizeof spec->x_tics, "%d", xtics_step(t[0], t[1]));
    }
    spec->samples = 200;
}

int add_literal(plotspec *spec, const std::string &s)
{
    return strings_array_add(&spec->literal_lines, &spec->n_literal_lines, s.c_str());
}

// Adds a curve to an open plot by editing its spec and redrawing it; returns 0 or an error code.
// Text and formula share the numbers in ids, which ties the curve to its own parameters.
int add_dist_curve(png_plot *plot, int code, const double *p)
{
    plotspec *spec = plot_get_spec(plot);
    if (spec == nullptr) return 0;
    // Must come before the new marker is added, or the curve would be found as already drawn.
    plot_scan ps = scan_plot(spec, code, p);
    if (ps.same) return 0;
    bool alt = use_alt_form(code, p);
    widen_ranges(spec, code, p, alt);
    curve_ids ids = next_ids(ps);
    int err = add_literal(spec, dist_comment_line(code, p));
    for (const std::string &s : parameter_lines(code, p, ids)) {
        // After the first error the remaining additions are skipped and that error is returned.
        if (!err) err = add_literal(spec, s);
    }
    for (const char *d : missing_definitions(code, alt, ps)) {
        if (!err) err = add_literal(spec, d);
    }
    if (!err) err = plotspec_add_line(spec);
    if (err) return err;
    // plotspec_add_line puts the new line at the end, so this is the one to fill in.
    gp_line *line = &spec->lines[spec->n_lines - 1];
    line->style = discrete(code) ? GP_STYLE_LINESPOINTS : GP_STYLE_LINES;
    gp_line_set_title(line, dist_graph_title(code, p).c_str());
    gp_line_set_formula(line, make_plot_line(code, alt, ids).c_str());
    redisplay_edited_plot(plot);
    return 0;
}

// --- the CDF dialog ---

GtkWidget *cdf_dialog = nullptr;

// Choosing a radio button emits "toggled" for the one switched off as well, so only the active
// button passes its number to the dialog.
void set_cdf_opt(GtkToggleButton *b, GtkWidget *dlg)
{
    if (gtk_toggle_button_get_active(b)) {
        g_object_set_data(G_OBJECT(dlg), "opt", g_object_get_data(G_OBJECT(b), "opt"));
    }
}

void do_plot_cdf(GtkWidget *, GtkWidget *dlg)
{
    // 0 is the normal, 1 the logistic and 2 both. Data not yet set reads as null and thus as 0,
    // which agrees with the button that is active at the start.
    int opt = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dlg), "opt"));
    int err = 0;
    FILE *fp = open_plot_input_file(PT_CURVE, 0, &err);
    if (err || fp == nullptr) return;
    print_keypos_string(5, fp);
    sikvo_push_c_numeric_locale();
    const char *normdef = "normcdf(x)=0.5+0.5*erf(x/sqrt(2.0))";
    const char *logdef = "logcdf(x)=1.0/(1+exp(-x))";
    // Counts this header's followers: two lines for a single curve, and three when both
    // definitions are written.
    fprintf(fp, "# literal lines = %d\n", opt == 2 ? 3 : 2);
    if (opt != 1) fprintf(fp, "%s\n", normdef);
    if (opt != 0) fprintf(fp, "%s\n", logdef);
    fputs("set zeroaxis\n", fp);
    // The logistic curve approaches 0 and 1 more slowly, so plots that include it run from -6 to 6
    // instead of -4 to 4.
    fprintf(fp, "set xrange [%g:%g]\n", opt == 0 ? -4.0 : -6.0, opt == 0 ? 4.0 : 6.0);
    fputs("plot \\\n", fp);
    if (opt == 0) fprintf(fp, "normcdf(x) title \"%s\" w lines\n", _("normal CDF"));
    if (opt == 1) fprintf(fp, "logcdf(x) title \"%s\" w lines\n", _("logistic CDF"));
    if (opt == 2) {
        fprintf(fp, "normcdf(x) title \"%s\" w lines , \\\n", _("normal CDF"));
        fprintf(fp, "logcdf(x) title \"%s\" w lines\n", _("logistic CDF"));
    }
    sikvo_pop_c_numeric_locale();
    gui_graph_handler(finalize_plot_input_file(fp));
    gtk_widget_destroy(dlg);
}

void open_cdf_dialog(GtkWidget *parent)
{
    if (cdf_dialog != nullptr) {
        gtk_window_present(GTK_WINDOW(cdf_dialog));
        return;
    }
    cdf_dialog = sikvo_dialog_new(_("sikvo: plot CDF"), parent, 0);
    // gtk_widget_destroyed sets the pointer back to null when the dialog closes, which is what the
    // test at the top depends on.
    g_signal_connect(G_OBJECT(cdf_dialog), "destroy", G_CALLBACK(gtk_widget_destroyed), &cdf_dialog);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(cdf_dialog));
    GtkWidget *first = nullptr;
    const char *labels[] = {N_("standard normal"), N_("logistic"), N_("both CDFs")};
    for (int i = 0; i < 3; i++) {
        GtkWidget *b = first == nullptr ? gtk_radio_button_new_with_label(nullptr, _(labels[i]))
                                        : gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), _(labels[i]));
        if (first == nullptr) first = b;
        g_object_set_data(G_OBJECT(b), "opt", GINT_TO_POINTER(i));
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_cdf_opt), cdf_dialog);
        gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(first), TRUE);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(cdf_dialog));
    cancel_delete_button(bbox, cdf_dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(do_plot_cdf), cdf_dialog);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(cdf_dialog);
}

// --- the curve dialog ---

struct plotter_info {
    GtkWidget *dlg = nullptr;
    GtkWidget *entry = nullptr;
    std::string formula;
    double xmin = 0, xmax = 0;
};

// One instance for the whole run, so the formula and limits outlive the dialog and are offered
// again when it is next opened.
plotter_info plotter;

// Turns the typed formula into gnuplot syntax and plots it over the chosen x range.
void do_plot_curve(GtkWidget *, plotter_info *p)
{
    gchar *text = get_genr_string(p->entry, nullptr);
    if (text == nullptr || *text == '\0') {
        g_free(text);
        return;
    }
    std::string s = text;
    g_free(text);
    s.erase(0, s.find_first_not_of(' '));
    // Removes a leading "y =", so "y = x^2" leaves " x^2". A y that is not followed by an equals
    // sign is part of the formula and stays.
    if (!s.empty() && (s[0] == 'y' || s[0] == 'Y')) {
        size_t q = s.find_first_not_of(' ', 1);
        if (q != std::string::npos && s[q] == '=') s = s.substr(q + 1);
    }
    std::string f;
    for (char c : s) {
        // gnuplot writes powers as **, so x^2 becomes x**2.
        if (c == '^') {
            f += "**";
        } else {
            f += c;
        }
    }
    // Stored before the plot file is opened, so the text is remembered even if plotting fails.
    p->formula = f;
    int err = 0;
    FILE *fp = open_plot_input_file(PT_CURVE, 0, &err);
    if (err || fp == nullptr) return;
    print_keypos_string(6, fp);
    sikvo_push_c_numeric_locale();
    fprintf(fp, "set xrange [%g:%g]\n", p->xmin, p->xmax);
    fputs("plot \\\n", fp);
    // If the user has given a style or title, the formula is written as it stands; otherwise a
    // plain line without a key entry is asked for.
    bool styled = f.find(" with ") != std::string::npos || f.find(" w ") != std::string::npos
                  || f.find("title ") != std::string::npos;
    fprintf(fp, styled ? "%s\n" : "%s notitle w lines\n", f.c_str());
    sikvo_pop_c_numeric_locale();
    err = finalize_plot_input_file(fp);
    gui_graph_handler(err);
    // On an error the dialog stays open, so the formula can be corrected.
    if (!err) gtk_widget_destroy(p->dlg);
}

// Makes a whole-number spin button tied to *target, which must outlive the widget; both callers'
// targets are fields of the static plotter. The starting value is set before the handler is
// connected, so it does not count as a change.
GtkWidget *limit_spin(double value, double lo, double hi, double *target)
{
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi, 1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_double_from_spin), target);
    return spin;
}

} // namespace

// The OK action of both graph modes: reads the current page and either opens the CDF dialog, adds
// a curve to cw->plot or starts a new plot.
void dist_graph_callback(GtkWidget *, calculator_window *cw)
{
    int page = calc_current_page(cw);
    if (page < 0 || page >= (int) cw->dpages.size()) return;
    int code = calc_page_dist(cw->mode, page);
    const dist_page &dp = cw->dpages[page];
    if (code == CALC_DIST_NORMAL && dp.cdf && cw->mode == CALC_DIST_GRAPHS) {
        open_cdf_dialog(cw->window);
        return;
    }
    double parms[2];
    // A non-zero result means that the entries gave no usable parameters, and nothing is drawn.
    if (get_dist_entry_vector(&dp, code, parms, nullptr)) return;
    if (cw->mode == CALC_DIST_GRAPH_ADD && cw->plot != nullptr) {
        // add_dist_curve both reads numbers from the old lines and writes new ones, so the whole
        // call runs with a decimal point. new_dist_plot sets the locale for itself.
        sikvo_push_c_numeric_locale();
        int err = add_dist_curve(cw->plot, code, parms);
        sikvo_pop_c_numeric_locale();
        if (err) gui_errmsg(err);
    } else {
        new_dist_plot(code, parms);
    }
}

void plot_curve_dialog(void)
{
    if (plotter.dlg != nullptr) {
        gtk_window_present(GTK_WINDOW(plotter.dlg));
        return;
    }
    // Both limits are 0 before first use, which gives the default range of 0 to 10; later the last
    // values are kept.
    if (plotter.xmin == 0 && plotter.xmax == 0) plotter.xmax = 10;
    plotter.dlg = sikvo_dialog_new(_("sikvo: plot a curve"), nullptr, 0);
    g_signal_connect(G_OBJECT(plotter.dlg), "destroy", G_CALLBACK(gtk_widget_destroyed), &plotter.dlg);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(plotter.dlg));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("formula")), FALSE, FALSE, 0);
    plotter.entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(plotter.entry), 32);
    gtk_entry_set_text(GTK_ENTRY(plotter.entry), plotter.formula.c_str());
    // Enter in the formula field presses the default button, which is the OK button once it has
    // grabbed that role below.
    gtk_entry_set_activates_default(GTK_ENTRY(plotter.entry), TRUE);
    gtk_box_pack_start(GTK_BOX(hbox), plotter.entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("x minimum")), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), limit_spin(plotter.xmin, -100, 100, &plotter.xmin), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new("  "), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("x maximum")), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), limit_spin(plotter.xmax, -100, 1000, &plotter.xmax), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(plotter.dlg));
    cancel_delete_button(bbox, plotter.dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(do_plot_curve), &plotter);
    gtk_widget_grab_default(ok);
    context_help_button(bbox, CURVE);
    gtk_widget_show_all(plotter.dlg);
}
