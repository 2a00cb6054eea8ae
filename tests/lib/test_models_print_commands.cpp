// The commands that print a model for other programs: eqnprint, tabprint
// (TeX, RTF, CSV by the output file's name) and modprint, to the screen
// and to files.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <glib.h>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Runs model-printing commands as script lines and checks what reaches the screen and the working
// directory. SetUp loads the Longley table and fits one OLS model quietly, so each test starts
// with a current model for eqnprint and tabprint to pick up. script() returns an error code, out()
// gives the text printed by the latest script, and file() reads back what an --output option
// wrote. Matrices and strings defined in one script call remain for later calls in the same test,
// which the modprint test depends on.
struct PrintCommands : dataset_script_fixture {
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/longley-results.txt");

    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        // The --output names are resolved against this directory, so it has to exist before a test
        // writes. The call also succeeds when the directory is already there.
        g_mkdir_with_parents(sikvo_workdir(), 0700);
        d.reset(mt::load_table("models/longley.txt").release());
        // The 0 in the list is the constant. With it first, the coefficients run const,
        // GNP_deflator and so on to Year at index 6, the order the reference vector uses.
        ASSERT_EQ(script("ols Employed 0 GNP_deflator GNP Unemployed Armed_Forces Population Year --quiet\n"),
                  0) << sikvo_errmsg_get();
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
    // The name is appended as it is, so the working directory string must end in a separator.
    std::string path(const char *name) { return std::string(sikvo_workdir()) + name; }
    // A file that can't be read yields a marker text rather than an error, so the caller's
    // comparison fails and shows the reason.
    std::string file(const char *name)
    {
        gchar *text = nullptr;
        if (!g_file_get_contents(path(name).c_str(), &text, nullptr, nullptr)) return "(no file)";
        std::string s = text;
        g_free(text);
        return s;
    }
};

TEST_F(PrintCommands, EquationAndTableGoToTheScreenOrAFile)
{
    struct Case {
        const char *line;
        const char *file;      // nullptr: printed on the screen
        const char *starts;    // the text begins so
        const char *has;       // and holds this
    };
    // The suffix of the output name picks the format, and TAB.CSV in capitals shows that its case
    // doesn't matter.
    const Case cases[] = {
        {"eqnprint", nullptr, "%% OLS\n\\begin{center}\n$\n\\widehat{\\rm Employed} = ",
         "(standard errors in parentheses)"},
        {"eqnprint --t-ratios", nullptr, "%% OLS", "($t$-ratios in parentheses)"},
        {"tabprint", nullptr, "\\begin{center}\nModel 1: OLS", "\\texttt{Armed\\_Forces}"},
        {"eqnprint --complete --output=eq.tex", "eq.tex", "\\documentclass[11pt]{article}",
         "\\widehat{\\rm Employed}"},
        {"tabprint --output=tab.rtf", "tab.rtf", "{\\rtf1", "Armed_Forces"},
        {"tabprint --output=TAB.CSV", "TAB.CSV", "\"Model 1: OLS", "\n,coefficient,std. error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(std::string(c.line) + "\n"), 0) << sikvo_errmsg_get();
        std::string text = c.file ? file(c.file) : out();
        // compare() over the prefix length is zero only if the text begins with it; a shorter text
        // gives nonzero.
        EXPECT_EQ(text.compare(0, strlen(c.starts), c.starts), 0) << text;
        EXPECT_NE(text.find(c.has), std::string::npos) << text;
        if (c.file) {
            // Exact equality proves that none of the model's text also went to the screen.
            EXPECT_EQ(out(), "Model printed to " + path(c.file) + "\n");
        }
    }
    // The closing line is 15 characters long: 14 for the TeX command and one for the newline.
    EXPECT_EQ(file("eq.tex").substr(file("eq.tex").size() - 15), "\\end{document}\n");

    // the CSV table carries the coefficients at full precision
    std::istringstream csv(file("TAB.CSV"));
    const std::vector<double> &b = ref["coeff"];
    int rows = 0;
    for (std::string l; std::getline(csv, l);) {
        // Adding 5 skips the name and its comma, and strtod stops at the next comma, so just the
        // coefficient is read and not the standard error after it.
        if (l.rfind("Year,", 0) == 0) {
            mt::expect_rel(strtod(l.c_str() + 5, nullptr), b[6], 1e-9, "Year");
            rows++;
        } else if (l.rfind("const,", 0) == 0) {
            mt::expect_rel(strtod(l.c_str() + 6, nullptr), b[0], 1e-9, "const");
            rows++;
        }
    }
    // The comparisons above run only for rows that are found; the count makes a missing or
    // repeated row fail.
    EXPECT_EQ(rows, 2);
}

// Writes one name twice, then tries a path that can't be created.
TEST_F(PrintCommands, OutputFilesAreReplacedWholeOrNotAtAll)
{
    ASSERT_EQ(script("tabprint --output=again.tex\n"), 0) << sikvo_errmsg_get();
    ASSERT_EQ(script("eqnprint --output=again.tex\n"), 0) << sikvo_errmsg_get();
    // The TeX table begins with a center environment, so an OLS comment at position 0 shows that
    // the second command replaced the first one's text and didn't append to it.
    EXPECT_EQ(file("again.tex").rfind("%% OLS", 0), 0u) << file("again.tex");
    // no temporary file is left beside it
    GDir *dir = g_dir_open(sikvo_workdir(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    int n = 0;
    // Only the first nine characters are compared, so a leftover such as again.tex with a further
    // suffix would be counted too and make n 2.
    for (const char *e; (e = g_dir_read_name(dir)) != nullptr;) n += strncmp(e, "again.tex", 9) == 0;
    g_dir_close(dir);
    EXPECT_EQ(n, 1);

    // Nothing can be created under /proc, whatever the user's rights, so the write has to fail.
    // The message must name the path, and the screen must stay empty.
    EXPECT_NE(script("tabprint --output=/proc/no/such/place.tex\n"), 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "/proc/no/such/place.tex"), nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(out(), "");
    sikvo_error_clear();
}

// Each row of cs holds an estimate and its standard error, from which modprint derives z and the
// p-value: 1.5 / 0.5 = 3 and -2 / 1 = -2. The four names in nm serve the two rows of cs first and
// then the two values of add.
TEST_F(PrintCommands, ModprintTabulatesAMatrix)
{
    ASSERT_EQ(script("matrix cs = {1.5, 0.5; -2, 1}\nmatrix add = {3.25; 40}\n"
                     "string nm = \"alpha, beta, F stat, N\"\n"
                     "modprint cs nm add\n"), 0) << sikvo_errmsg_get();
    // z = 3 and -2: two-sided normal p-values
    EXPECT_NE(out().find("  alpha                   1.5            0.5     3.0000     0.0027 ***\n"),
              std::string::npos) << out();
    // 0.0455 lies between 0.01 and 0.05 and earns two stars, where 0.0027 above earns three.
    EXPECT_NE(out().find("  beta                     -2              1    -2.0000     0.0455 **\n"),
              std::string::npos) << out();
    EXPECT_NE(out().find("F stat                       3.25   N                              40\n"),
              std::string::npos) << out();

    ASSERT_EQ(script("modprint cs \"a,b\" --output=mp.csv\n"), 0) << sikvo_errmsg_get();
    // Here the names are a literal string, and the CSV form keeps the p-value unrounded where the
    // screen shows four decimals.
    EXPECT_NE(file("mp.csv").find("a,1.5,0.5,3,0.0026997960632601"), std::string::npos) << file("mp.csv");

    ASSERT_EQ(script("modprint cs nm add --output=mp.tex\n"), 0) << sikvo_errmsg_get();
    EXPECT_NE(file("mp.tex").find("\\texttt{alpha} & 1.5 & 0.5 & 3.0000 & 0.0027 \\\\\n"), std::string::npos)
        << file("mp.tex");
    // In TeX a minus sign is set in math mode, for the estimate and for z alike.
    EXPECT_NE(file("mp.tex").find("\\texttt{beta} & $-$2 & 1 & $-$2.0000 & 0.0455 \\\\\n"), std::string::npos)
        << file("mp.tex");
    EXPECT_NE(file("mp.tex").find("F stat & 3.25 \\\\\nN & 40 \\\\\n"), std::string::npos) << file("mp.tex");

    struct Bad { const char *line; const char *message; };
    // cs and nm are still defined from the scripts above. Without add, the four names in nm face
    // only the two rows of cs, so a list that was right before is now refused.
    const Bad bad[] = {
        {"modprint cs \"a,b,c\"", "3 names are given for 2 values"},
        {"modprint cs nm", "4 names are given for 2 values"},
        {"matrix three = {1, 2, 3}\nmodprint three \"a\"", "two columns"},
        {"modprint nosuch nm", "nosuch is not a matrix"},
        {"modprint cs", "a string of names"},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(script(std::string(c.line) + "\n"), 0);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.message), nullptr) << sikvo_errmsg_get();
        sikvo_error_clear();
    }
}

} // namespace
