// The numerical-accuracy suite: the public reference data sets installed
// under the data folder are estimated with the library's own OLS and
// summary statistics, and each result is compared with its certified
// value as a log relative error (the number of correct digits).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/describe.h"
#include "sikvo/estimators.h"
#include "sikvo/model.h"
#include "sikvo/print.h"

namespace {

// Digits a double can hold: a result equal to its certified value counts
// as this many correct digits.
const double FULL_DIGITS = 15.0;

struct certified {
    double value = 0;
    std::string label;
};

// Column 0 of rows is the response or the single series, and any further columns are regressors. A
// power above 1 means that one x column is expanded into its powers. coef and sderr grow together,
// so equal indices belong to the same coefficient.
struct reference_set {
    std::string name, type, file;
    bool constant = true;
    int power = 1;
    double expect = 0;  // the fewest correct digits this set should give
    std::vector<certified> coef, sderr;
    certified resid_sd{0, "residual SD"}, rsq{0, "R-squared"};
    certified mean{0, "mean"}, sd{0, "standard deviation"}, autocorr{0, "lag-1 autocorrelation"};
    std::vector<std::vector<double>> rows;
};

// Owns the dataset, so each return path of the estimation frees it. Copying is disabled because
// two holders would destroy the same dataset twice.
struct dataset_holder {
    dataset_record *d;
    explicit dataset_holder(dataset_record *p) : d(p) {}
    ~dataset_holder() { if (d != nullptr) destroy_dataset(d); }
    dataset_holder(const dataset_holder &) = delete;
    dataset_holder &operator=(const dataset_holder &) = delete;
};

bool parse_number(const char *s, double *x)
{
    // g_ascii_strtod expects a decimal point in any locale. The whole word must be consumed, so
    // "1.5x" is refused, and so is an empty word, for which end stays at s.
    char *end = nullptr;
    *x = g_ascii_strtod(s, &end);
    return end != s && *end == '\0';
}

// One "key value..." line of a set's header; false when it is malformed.
bool header_line(reference_set &rs, gchar **w, int n)
{
    // w[0] must exist, which read_set ensures by skipping blank lines. A known key with the wrong
    // number of words or an unreadable number falls through to the final else, just like an
    // unknown key.
    std::string key = w[0];
    double a = 0, b = 0;
    if (key == "set" && n == 2) rs.name = w[1];
    else if (key == "type" && n == 2) rs.type = w[1];
    else if (key == "constant" && n == 2) rs.constant = strcmp(w[1], "0") != 0;
    else if (key == "power" && n == 2 && parse_number(w[1], &a) && a >= 1) rs.power = (int) a;
    else if (key == "expect" && n == 2 && parse_number(w[1], &a)) rs.expect = a;
    else if (key == "coef" && n == 3 && parse_number(w[1], &a) && parse_number(w[2], &b)) {
        // The label comes from the number of coefficients read so far, so the first is B0. Their
        // order in the file must be the order in which the regression returns them.
        int k = (int) rs.coef.size();
        rs.coef.push_back({a, "B" + std::to_string(k)});
        rs.sderr.push_back({b, "SE(B" + std::to_string(k) + ")"});
    } else if (key == "residual_sd" && n == 2 && parse_number(w[1], &a)) rs.resid_sd.value = a;
    else if (key == "rsquared" && n == 2 && parse_number(w[1], &a)) rs.rsq.value = a;
    else if (key == "mean" && n == 2 && parse_number(w[1], &a)) rs.mean.value = a;
    else if (key == "sd" && n == 2 && parse_number(w[1], &a)) rs.sd.value = a;
    else if (key == "autocorr" && n == 2 && parse_number(w[1], &a)) rs.autocorr.value = a;
    else return false;
    return true;
}

bool data_line(reference_set &rs, gchar **w, int n, size_t ncols)
{
    // A row that is short or long is an error, so later code can index the columns without
    // checking.
    if ((size_t) n != ncols) return false;
    std::vector<double> row(ncols);
    for (int i = 0; i < n; i++) {
        if (!parse_number(w[i], &row[i])) return false;
    }
    rs.rows.push_back(row);
    return true;
}

// Reads one set; its problem in *why when the file is not a set.
bool read_set(const std::string &path, reference_set &rs, std::string *why)
{
    gchar *text = nullptr;
    if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) {
        *why = "cannot be read";
        return false;
    }
    gchar **lines = g_strsplit(text, "\n", -1);
    g_free(text);
    // Zero while the header is being read. The "data" line sets it, and from then on every line is
    // taken as a row of numbers.
    size_t ncols = 0;
    int lineno = 0;
    bool ok = true;
    for (gchar **l = lines; *l != nullptr && ok; l++) {
        lineno++;
        gchar *line = g_strstrip(*l);
        if (*line == '\0' || *line == '#') continue;
        // Splitting yields an empty string between neighbouring separators, so "a", two spaces and
        // "b" give three pieces. The loop below frees the empty pieces and moves the others
        // forward, leaving n words.
        gchar **w = g_strsplit_set(line, " \t", -1);
        int n = 0;
        for (gchar **p = w; *p != nullptr; p++) {
            if (**p != '\0') w[n++] = *p;
            else g_free(*p);
        }
        // The new terminator hides the leftover pointers beyond n, so g_strfreev does not free a
        // moved word twice.
        w[n] = nullptr;
        // A line "data y x" has three words and sets ncols to 2: the names are counted but not
        // kept.
        if (ncols > 0) ok = data_line(rs, w, n, ncols);
        else if (strcmp(w[0], "data") == 0 && n >= 2) ncols = (size_t) n - 1;
        else ok = header_line(rs, w, n);
        g_strfreev(w);
        if (!ok) *why = "line " + std::to_string(lineno) + " is not understood";
    }
    g_strfreev(lines);
    // These checks run after parsing because header lines may come in any order, so a missing
    // entry shows up only at the end.
    if (ok && (rs.name.empty() || rs.rows.empty())) {
        *why = "holds no named set with data";
        ok = false;
    }
    // Two columns are the minimum for a regression: the response and one regressor.
    if (ok && rs.type == "regression" && (ncols < 2 || rs.coef.empty())) {
        *why = "is a regression without regressors or certified coefficients";
        ok = false;
    }
    if (ok && rs.type != "regression" && rs.type != "univariate") {
        *why = "has an unknown type";
        ok = false;
    }
    return ok;
}

double log_relative_error(double est, double cert)
{
    if (!std::isfinite(est)) return 0;
    // An estimate of 100.001 against a certified 100 has relative error 0.00001, hence 5 digits. A
    // certified zero has no relative error, so the absolute error is used instead.
    double err = cert == 0 ? std::fabs(est) : std::fabs(est - cert) / std::fabs(cert);
    if (err == 0) return FULL_DIGITS;
    // Clamped to the range 0 to FULL_DIGITS: an estimate of 3 for a certified 1 would otherwise
    // score below zero.
    return std::max(0.0, std::min(FULL_DIGITS, -std::log10(err)));
}

struct comparison {
    std::string label;
    double estimate, certified, lre;
};

// Regressors: the given columns, or the powers of the one x column.
std::vector<comparison> estimate_regression(const reference_set &rs, std::string *why)
{
    const int n = (int) rs.rows.size();
    // A set with power 3 gets the regressors x, x^2 and x^3 from its single x column; otherwise
    // the columns after the response are used as they are.
    const int nx = rs.power > 1 ? rs.power : (int) rs.rows[0].size() - 1;
    // Two more series than regressors: number 0 is what the list uses for the constant, number 1
    // is the response, and the regressors start at 2.
    dataset_holder d(create_new_dataset(nx + 2, n, 0));
    if (d.d == nullptr) {
        *why = "out of memory";
        return {};
    }
    // The leading 0 is a placeholder for the list's length, filled in once the list is complete.
    // With a constant and two regressors the result is 4, 1, 0, 2, 3. The constant goes ahead of
    // the regressors so that it lines up with B0.
    std::vector<int> list = {0, 1};
    if (rs.constant) list.push_back(0);
    for (int t = 0; t < n; t++) {
        d.d->Z[1][t] = rs.rows[t][0];
        for (int j = 0; j < nx; j++) {
            d.d->Z[j + 2][t] = rs.power > 1 ? std::pow(rs.rows[t][1], j + 1) : rs.rows[t][j + 1];
        }
    }
    for (int j = 0; j < nx; j++) list.push_back(j + 2);
    list[0] = (int) list.size() - 1;
    MODEL m = lsq(list.data(), d.d, OLS, OPT_NONE);
    std::vector<comparison> out;
    // The count is checked before the loops below index coef and sderr by coefficient number. An
    // empty result tells report_set that estimation failed, with the reason in why.
    if (m.errcode != 0 || m.ncoeff != (int) rs.coef.size()) {
        *why = m.errcode ? sikvo_errmsg_get() : "the estimate has another number of coefficients";
        clear_model(&m);
        return out;
    }
    auto add = [&out](const certified &c, double est) {
        out.push_back({c.label, est, c.value, log_relative_error(est, c.value)});
    };
    for (int i = 0; i < m.ncoeff; i++) add(rs.coef[i], m.coeff[i]);
    for (int i = 0; i < m.ncoeff; i++) add(rs.sderr[i], m.sderr[i]);
    add(rs.resid_sd, m.sigma);
    add(rs.rsq, m.rsq);
    clear_model(&m);
    return out;
}

// The lag-1 autocorrelation about the sample mean, as the reference
// defines it (the correlogram refuses the shortest of these series).
double lag1_autocorrelation(const double *y, int n, double mean)
{
    double num = 0, den = 0;
    // The denominator sums n squares but the numerator n - 1 products. For 1, 2, 4, 5 the
    // deviations are -2, -1, 1, 2, so the result is (2 - 1 + 2) / 10 = 0.3. A constant series
    // gives NAN, which scores 0 digits.
    for (int t = 0; t < n; t++) {
        den += (y[t] - mean) * (y[t] - mean);
        if (t > 0) num += (y[t] - mean) * (y[t - 1] - mean);
    }
    return den > 0 ? num / den : NAN;
}

std::vector<comparison> estimate_univariate(const reference_set &rs)
{
    const int n = (int) rs.rows.size();
    std::vector<double> y(n);
    for (int t = 0; t < n; t++) y[t] = rs.rows[t][0];
    // The library's own mean is both a tested result and the centre for the autocorrelation, so an
    // error in it affects both scores.
    const double mean = sikvo_mean(0, n - 1, y.data());
    std::vector<comparison> out;
    auto add = [&out](const certified &c, double est) {
        out.push_back({c.label, est, c.value, log_relative_error(est, c.value)});
    };
    add(rs.mean, mean);
    add(rs.sd, sikvo_stddev(0, n - 1, y.data()));
    add(rs.autocorr, lag1_autocorrelation(y.data(), n, mean));
    return out;
}

// One set's report; true when every result has the expected accuracy.
bool report_set(const reference_set &rs, int verbose, PRN *prn)
{
    std::string why;
    std::vector<comparison> res = rs.type == "regression" ? estimate_regression(rs, &why)
                                                          : estimate_univariate(rs);
    if (res.empty()) {
        pprintf(prn, "%-10s estimation failed: %s\n", rs.name.c_str(), why.c_str());
        return false;
    }
    // The worst result decides: digits of 12, 9.2 and 7.9 fail an expectation of 8. A set without
    // an "expect" line keeps 0 and passes once it can be estimated, since scores are never
    // negative.
    double least = FULL_DIGITS;
    for (const comparison &c : res) least = std::min(least, c.lre);
    bool ok = least >= rs.expect;
    pprintf(prn, "%-10s %s (fewest correct digits %.1f, expected at least %g)\n", rs.name.c_str(),
            ok ? "passed" : "BELOW EXPECTED ACCURACY", least, rs.expect);
    if (verbose == 0) return ok;
    for (const comparison &c : res) {
        if (verbose > 1) {
            pprintf(prn, "  %-22s LRE %4.1f   estimate %#.15g   certified %#.15g\n", c.label.c_str(), c.lre,
                    c.estimate, c.certified);
        } else {
            pprintf(prn, "  %-22s LRE %4.1f\n", c.label.c_str(), c.lre);
        }
    }
    pputc(prn, '\n');
    return ok;
}

std::vector<std::string> set_files(const std::string &dir)
{
    std::vector<std::string> files;
    GDir *gd = g_dir_open(dir.c_str(), 0, nullptr);
    // A folder that cannot be opened looks the same as one without .txt files; run_nist_tests
    // turns both into an error.
    if (gd == nullptr) return files;
    while (const char *name = g_dir_read_name(gd)) {
        if (g_str_has_suffix(name, ".txt")) files.push_back(dir + G_DIR_SEPARATOR_S + name);
    }
    g_dir_close(gd);
    // Directory order is not defined, so sorting keeps the report's order the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

void run_sets(const std::vector<std::string> &files, int verbose, PRN *prn)
{
    pputs(prn, "Accuracy on the NIST Statistical Reference Datasets\n");
    pputs(prn, "(LRE: log relative error, the number of correct significant digits)\n\n");
    std::vector<std::string> below;
    int run = 0;
    for (const std::string &f : files) {
        reference_set rs;
        std::string why;
        gchar *base = g_path_get_basename(f.c_str());
        // A file that cannot be used does not stop the suite. It is listed with the sets below
        // expectation under its file name, because rs.name may not have been read.
        if (!read_set(f, rs, &why)) {
            pprintf(prn, "%s: skipped, the file %s\n", base, why.c_str());
            below.push_back(base);
        } else {
            run++;
            if (!report_set(rs, verbose, prn)) below.push_back(rs.name);
        }
        g_free(base);
    }
    pprintf(prn, "\n%d data sets estimated. ", run);
    if (below.empty()) {
        pputs(prn, "All reached their expected accuracy.\n");
    } else {
        pputs(prn, "Below their expected accuracy:");
        for (const std::string &s : below) pprintf(prn, " %s", s.c_str());
        pputc(prn, '\n');
    }
}

} // namespace

// The suite over the sets in datadir's "nist" folder, its report written
// to outfile; verbose 0 one line a set, 1 each result's digits, 2 the
// estimates and certified values too.
int run_nist_tests(const char *datadir, const char *outfile, int verbose)
{
    if (datadir == nullptr || outfile == nullptr) return ERR_INVALID_ARG;
    std::string dir = std::string(datadir);
    // Either form of the folder works, with or without a closing separator. An empty datadir leads
    // to "nist" relative to the current directory.
    if (!dir.empty() && dir.back() != G_DIR_SEPARATOR) dir += G_DIR_SEPARATOR_S;
    dir += "nist";
    std::vector<std::string> files = set_files(dir);
    // Tested before the output is opened, so a missing data folder does not create or overwrite
    // outfile.
    if (files.empty()) {
        sikvo_errmsg_sprintf("No NIST reference data sets were found in %s", dir.c_str());
        return ERR_FILE_OPEN;
    }
    int err = 0;
    PRN *prn = sikvo_print_new_with_filename(outfile, &err);
    if (prn == nullptr) return err ? err : ERR_FILE_OPEN;
    run_sets(files, verbose, prn);
    sikvo_print_destroy(prn);
    // Zero means that the report was written. Sets below their expected accuracy are named in the
    // report and do not change the return value.
    return 0;
}

namespace {

// The constant exists for its initializer, which registers the function during static
// initialization without any explicit call. The pointer is stored without its type, so whoever
// looks it up must cast it back to exactly the signature of run_nist_tests.
const bool registered = [] {
    register_builtin_plugin("run_nist_tests", reinterpret_cast<void *>(run_nist_tests));
    return true;
}();

} // namespace
