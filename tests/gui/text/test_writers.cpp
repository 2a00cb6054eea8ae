// The TeX, RTF and CSV forms of rich output windows (a model, a forecast,
// summary statistics, a correlation matrix), copied to the clipboard and
// compared with the expected text; the TeX forms typeset by pdflatex.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "text/output_test_util.h"
#include "dialogs.h"
#include "guiprint.h"
#include "temp_home.h"
#include "textutil.h"

namespace {

// Set SIKVO_WRITE_GOLDEN=1 to write the expected files afresh (then read
// them before committing).
bool writing_golden(void)
{
    // Just the presence of the variable counts, so setting it to 0 or to nothing also turns
    // writing on.
    return g_getenv("SIKVO_WRITE_GOLDEN") != nullptr;
}

// Reading and writing share this path, so a run that writes replaces the very files that later
// runs compare with.
std::string golden_path(const std::string &name)
{
    return test_fixture_path("output/") + name;
}

// A 7 x 7 correlation matrix with element (i, j) = 1 - |i - j| / 10.
VMatrix *corr7(void)
{
    auto *v = (VMatrix *) calloc(1, sizeof(VMatrix));
    // Fields not set here stay zero from calloc.
    v->ci = CORR;
    v->dim = 7;
    v->t1 = 0;
    v->t2 = 9;
    // Agrees with the range set above: observations 0 to 9 are 10.
    v->n = 10;
    v->names = (char **) calloc(7, sizeof(char *));
    // A symmetric matrix is stored as one triangle with its diagonal: 7 * 8 / 2 = 28 values.
    v->vec = (double *) calloc(28, sizeof(double));
    for (int i = 0; i < 7; i++) {
        // Gives v1_a to v7_g. The underscore is special in TeX, so the names also exercise
        // escaping.
        v->names[i] = g_strdup_printf("v%d_%c", i + 1, 'a' + i);
        for (int j = i; j < 7; j++) {
            // Starting j at i visits each pair once. The diagonal is 1, and the farthest pair (0,
            // 6) is 1 - 6 / 10 = 0.4.
            v->vec[ijton(i, j, 7)] = 1 - (j - i) / 10.0;
        }
    }
    return v;
}

// One window for each kind of output, built in an order that matters: the dataset comes first,
// then the model estimated on it, then the forecast made from that model. There is no destructor,
// so the windows stay open until the program ends.
struct Windows {
    MODEL *ols = nullptr;
    windata_t *model = nullptr, *fcast = nullptr, *summary = nullptr, *summary1 = nullptr,
              *simple = nullptr, *corr = nullptr;

    Windows()
    {
        output_test_dataset();
        // Estimates on observations 0 to 7, which leaves 8 and 9 for the forecast below.
        ols = output_test_ols(0, 7);
        model = output_test_model_window(ols);
        int err = 0;
        FITRESID *fr = get_forecast(ols, 8, 9, 3, dataset, OPT_S, &err);
        EXPECT_EQ(err, 0);
        // Set after the forecast is made and before its window is created, so the output is
        // written with this value.
        fr->alpha = 0.05;
        fcast = output_test_window(FCAST, fr);
        // Lists carry their length in element 0: {2, 1, 2} is the two series 1 and 2, and {1, 1}
        // is series 1 alone.
        int both[] = {2, 1, 2}, one[] = {1, 1};
        summary = output_test_window(SUMMARY, get_summary(both, dataset, OPT_NONE, nullptr, &err));
        summary1 = output_test_window(SUMMARY, get_summary(one, dataset, OPT_NONE, nullptr, &err));
        simple = output_test_window(SUMMARY, get_summary(both, dataset, OPT_S, nullptr, &err));
        corr = output_test_window(CORR, corr7());
    }
};

// A static inside the function is built at the first call, not at program start, so GTK and the
// library can be set up before it. All tests then share the same windows.
Windows &windows(void)
{
    static Windows w;
    return w;
}

struct golden_case {
    const char *file;
    // A function rather than a pointer, so listing the cases does not itself build the windows;
    // one is looked up when a test calls this.
    std::function<windata_t *()> window;
    guint fmt;
    const char *target;  // clipboard target, NULL for text
    bool crlf;           // the clipboard text has CRLF line ends
};

// Delimited text on the clipboard has CRLF line ends on Windows only.
#ifdef _WIN32
const bool csv_crlf = true;
#else
const bool csv_crlf = false;
#endif

std::vector<golden_case> golden_cases(void)
{
    return {
        {"ols.tex", [] { return windows().model; }, FORMAT_TEX, nullptr, false},
        {"ols_eqn.tex", [] { return windows().model; }, FORMAT_TEX | FORMAT_EQN, nullptr, false},
        {"ols.rtf", [] { return windows().model; }, FORMAT_RTF, "text/rtf", true},
        {"ols.csv", [] { return windows().model; }, FORMAT_CSV, nullptr, csv_crlf},
        {"fcast.tex", [] { return windows().fcast; }, FORMAT_TEX, nullptr, false},
        {"fcast.rtf", [] { return windows().fcast; }, FORMAT_RTF, "text/rtf", true},
        {"fcast.csv", [] { return windows().fcast; }, FORMAT_CSV, nullptr, csv_crlf},
        {"summary.tex", [] { return windows().summary; }, FORMAT_TEX, nullptr, false},
        {"summary.rtf", [] { return windows().summary; }, FORMAT_RTF, "text/rtf", true},
        {"summary1.tex", [] { return windows().summary1; }, FORMAT_TEX, nullptr, false},
        {"summary1.rtf", [] { return windows().summary1; }, FORMAT_RTF, "text/rtf", true},
        {"summary_simple.tex", [] { return windows().simple; }, FORMAT_TEX, nullptr, false},
        {"summary_simple.rtf", [] { return windows().simple; }, FORMAT_RTF, "text/rtf", true},
        {"corr7.tex", [] { return windows().corr; }, FORMAT_TEX, nullptr, false},
        {"corr7.rtf", [] { return windows().corr; }, FORMAT_RTF, "text/rtf", true},
    };
}

// One bare "\n" is enough for false, so text with mixed line ends counts as not CRLF. Text without
// any line end gives true.
bool all_line_ends_crlf(const std::string &s)
{
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    }
    return true;
}

// Braces balance (escaped ones aside) and nothing but ASCII is left.
bool rtf_well_formed(const std::string &s)
{
    int depth = 0;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char) s[i];
        if (c > 127) return false;
        if (c == '\\') {
            i++;
        } else if (c == '{') {
            depth++;
        } else if (c == '}' && --depth < 0) {
            return false;
        }
    }
    // rfind with position 0 can match at the very start alone, which makes it a test for the
    // prefix.
    return depth == 0 && s.rfind("{\\rtf1", 0) == 0;
}

struct Writers : ::testing::Test {
    // Builds the shared windows before the test body; later calls reuse them.
    void SetUp() override { windows(); }
};

TEST_F(Writers, CopiesOfRichWindowsAreTheExpectedText)
{
    for (const golden_case &c : golden_cases()) {
        // Without this, a copy that does nothing could pass with the text left by the case before.
        clear_clipboard();
        window_copy(c.window(), c.fmt);
        std::string got = clipboard_content(c.target ? c.target : "UTF8_STRING");
        ASSERT_FALSE(got.empty()) << c.file;
        // Must come before the carriage returns are stripped below. The stored files have bare
        // line feeds, so one set of files serves every platform.
        EXPECT_EQ(all_line_ends_crlf(got), c.crlf) << c.file;
        if (c.target != nullptr) {
            EXPECT_TRUE(rtf_well_formed(got)) << c.file;
        }
        got = without_cr(got);
        if (writing_golden()) {
            write_file(golden_path(c.file), got);
        }
        // When golden files are being written, this reads back what was just written, so it then
        // checks the write and not the content.
        EXPECT_EQ(got, file_text(golden_path(c.file))) << c.file;
    }
}

// Every TeX form in one document, which pdflatex must typeset.
TEST_F(Writers, TeXFormsTypesetWithoutError)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    sikvo_print_set_format(prn, FORMAT_TEX);
    for (const golden_case &c : golden_cases()) {
        if (g_str_has_suffix(c.file, ".tex")) {
            // Takes the stored files, not fresh copies from the windows. This test therefore shows
            // that the expected text is valid TeX, while the test above ties it to the program's
            // output.
            pputs(prn, file_text(golden_path(c.file)).c_str());
            // \clearpage places pending floats and starts a new page, so one form does not run
            // into the next.
            pputs(prn, "\n\\clearpage\n");
        }
    }
    std::string dir = std::string(test_home_dir()) + "/typeset";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string base = dir + "/forms";
    ASSERT_EQ(save_latex(prn, (base + ".tex").c_str()), 0);
    sikvo_print_destroy(prn);
    // The name goes in without an extension; the .pdf, .log and .aux files appear beside it under
    // the same base.
    int err = latex_compile(base.c_str());
    EXPECT_EQ(err, 0) << file_text(base + ".log");
    EXPECT_TRUE(file_exists(base + ".pdf"));
    EXPECT_FALSE(file_exists(base + ".log"));  // kept only when the run failed
    EXPECT_FALSE(file_exists(base + ".aux"));
}

// The piece after the last "\n" is kept even when empty, so "a\n" gives "a" and "", and an empty
// string gives one empty line.
std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> out;
    size_t a = 0;
    for (size_t b; (b = s.find('\n', a)) != std::string::npos; a = b + 1) {
        out.push_back(s.substr(a, b - a));
    }
    out.push_back(s.substr(a));
    return out;
}

TEST(PlainTextWriters, EquationTermsFiveToALineWithErrorsBelowTheirDigits)
{
    output_test_dataset();
    // y_1 on the constant and six functions of x: seven coefficients
    destroy_dataset(dataset);
    // Eight series: the constant as series 0, then employed and x1 to x6 as series 1 to 7.
    dataset = create_new_dataset(8, 16, 0);
    const char *names[] = {"employed", "x1", "x2", "x3", "x4", "x5", "x6"};
    for (int v = 1; v < 8; v++) {
        g_strlcpy(dataset->varname[v], names[v - 1], VNAMELEN);
        for (int t = 0; t < 16; t++) {
            double x = t + 1;
            // The first value is the dependent variable. Its sin(3 * x) is not among the
            // regressors, so the fit leaves residuals. Since x starts at 1, log(x) and 1 / x are
            // finite.
            const double vals[] = {3 + 0.5 * x + sin(3 * x), x, sqrt(x), log(x), sin(x), cos(x),
                                   1 / x};
            dataset->Z[v][t] = vals[v - 1];
        }
    }
    simple_set_obs(dataset, 1, "1950", OPT_T);
    // Element 0 is the count of 8, then the dependent series 1, the constant 0 and the six
    // regressors.
    std::vector<int> list = {8, 1, 0, 2, 3, 4, 5, 6, 7};
    MODEL m = lsq(list.data(), dataset, OLS, OPT_NONE);
    ASSERT_EQ(m.errcode, 0);
    ASSERT_TRUE(text_equation_ok(&m));
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    ASSERT_EQ(text_print_equation(&m, dataset, OPT_NONE, prn), 0);
    std::vector<std::string> l = lines_of(sikvo_print_get_buffer(prn));
    // The lines are copies, so the printer can go before they are checked.
    sikvo_print_destroy(prn);
    // "", terms, errors, "", terms, errors, "", "T = ...", "(standard errors ...)"
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1].rfind("^employed = ", 0), 0u) << l[1];
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4].rfind("  ", 0), 0u) << l[4];
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7].rfind("T = 16, R-squared = ", 0), 0u) << l[7];
    EXPECT_EQ(l[8], "(standard errors in parentheses)");
    auto count = [](const std::string &s, char c) { return std::count(s.begin(), s.end(), c); };
    // The constant is printed without "*", so five coefficients show four. The remaining two of
    // the seven stand on the next line of terms, each with its own.
    EXPECT_EQ(count(l[1], '*'), 4);  // the constant and four terms
    EXPECT_EQ(count(l[4], '*'), 2);
    // each "(" stands one column before the digits of its coefficient
    for (int k : {1, 4}) {
        std::vector<size_t> digits;
        const std::string &t = l[k];
        // On the first line the leading coefficient has no " + " or " - " before it, so its column
        // is taken from the prefix: 12 characters, hence digits at column 12 and "(" at column 11.
        // The second line has no such term.
        size_t first = k == 1 ? strlen("^employed = ") : std::string::npos;
        if (first != std::string::npos) digits.push_back(first);
        // Written as p + 2 < size, because size - 2 would wrap round to a huge number on a very
        // short line.
        for (size_t p = 0; p + 2 < t.size(); p++) {
            if (t[p] == ' ' && (t[p + 1] == '+' || t[p + 1] == '-') && t[p + 2] == ' ') {
                // A joining sign takes three columns, " + " or " - ", so the digits start at p +
                // 3.
                digits.push_back(p + 3);
            }
        }
        std::vector<size_t> parens;
        for (size_t p = 0; p < l[k + 1].size(); p++) {
            if (l[k + 1][p] == '(') parens.push_back(p);
        }
        // Stops here if the counts differ, as the loop below indexes both vectors together.
        ASSERT_EQ(parens.size(), digits.size()) << t << "\n" << l[k + 1];
        for (size_t i = 0; i < parens.size(); i++) {
            EXPECT_EQ(parens[i] + 1, digits[i]) << t << "\n" << l[k + 1];
        }
    }
    clear_model(&m);
    // The dataset is global and was replaced in this test, so the standard one is put back for the
    // tests that follow.
    output_test_dataset();
}

TEST(PlainTextWriters, FittedValuesSkipMissingEndsOfTheFirstSeries)
{
    output_test_dataset();
    const double nan = NAN;
    // Gaps at both ends and one inside. The end ones shorten the printed range, and the one at
    // index 4 stays within it.
    dataset->Z[2][0] = nan;
    dataset->Z[2][4] = nan;
    dataset->Z[2][9] = nan;
    std::vector<double> fitted(10, 0.5);
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    ASSERT_EQ(text_print_x_y_fitted(2, 1, fitted.data(), dataset, prn), 0);
    std::vector<std::string> l = lines_of(sikvo_print_get_buffer(prn));
    sikvo_print_destroy(prn);
    // Index 0 is 2001, so dropping indexes 0 and 9 leaves 1 to 8, which is 2002 to 2009.
    EXPECT_EQ(l[0], "Model estimation range: 2002 - 2009");
    EXPECT_EQ(l[2], "                x          y_1       fitted");
    EXPECT_EQ(l[4], "2002            2          4.2          0.5");
    // Rows start at l[4] with 2002, so index 4, the year 2005, is l[7]. The row keeps its place
    // and shows just the date, although y_1 and the fitted value exist.
    EXPECT_EQ(l[7], "2005");  // missing inside the range: an empty line
    EXPECT_EQ(l[11], "2009            9         11.2          0.5");
    EXPECT_EQ(l[12], "");
    // Replaces the dataset with the gaps, which later tests would otherwise see.
    output_test_dataset();
}

} // namespace
