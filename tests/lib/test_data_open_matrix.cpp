// "open file --matrix=name": delimited numbers become a named matrix with
// the column names, and the dataset in place is not touched.
#include <cmath>
#include <fstream>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

using OpenMatrixTest = dataset_script_fixture;

// Writes the text under the test home directory and returns the full path. The stream is a
// temporary, closed by the end of its statement, so the file is complete when a script opens it.
std::string file(const char *name, const char *text)
{
    std::string p = std::string(test_home_dir()) + "/" + name;
    std::ofstream(p) << text;
    return p;
}

TEST_F(OpenMatrixTest, NumbersBecomeANamedMatrix)
{
    std::string p = file("m.csv", "a,b,c\n1,2.5,3\n4,NA,6\n");
    // The dataset has seven rows and the file only two, so the checks on d at the end would notice
    // if the file had replaced the data.
    ASSERT_EQ(script("nulldata 7\nseries x = 1\nopen \"" + p + "\" --matrix=M\n"), 0)
        << sikvo_errmsg_get();
    const sikvo_matrix *m = get_matrix_by_name("M");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rows, 2);
    ASSERT_EQ(m->cols, 3);
    EXPECT_EQ(sikvo_matrix_get(m, 0, 1), 2.5);
    EXPECT_EQ(sikvo_matrix_get(m, 1, 0), 4.0);
    // NA in the file counts as a number that is missing, not as text that would make the column
    // unusable.
    EXPECT_TRUE(std::isnan(sikvo_matrix_get(m, 1, 1)));
    const char **names = sikvo_matrix_get_colnames(m);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[2], "c");
    EXPECT_EQ(d->n, 7);
    EXPECT_GT(current_series_index(d.get(), "x"), 0);
}

TEST_F(OpenMatrixTest, RefusesWhatIsNotANumericTable)
{
    struct Case {
        const char *what, *file, *text, *opts;
    };
    // A null text means that no file is written, which leaves a path to nothing for the last case.
    const Case cases[] = {
        {"a text column", "t.csv", "a,name\n1,x\n2,y\n", "--matrix=M"},
        {"a native file", "n.sdx", "<?xml version=\"1.0\"?>\n<sikvodata/>\n", "--matrix=M"},
        {"a bad name", "g.csv", "a\n1\n", "--matrix=2M"},
        {"no file", "none.csv", nullptr, "--matrix=M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = c.text ? file(c.file, c.text) : std::string(test_home_dir()) + "/" + c.file;
        ASSERT_EQ(script("nulldata 3\n"), 0);
        EXPECT_NE(script("open \"" + p + "\" " + c.opts + "\n"), 0);
        // A refused open must not leave a partly filled matrix under the name.
        EXPECT_EQ(get_matrix_by_name("M"), nullptr);
        EXPECT_EQ(d->n, 3);
    }
}

} // namespace
