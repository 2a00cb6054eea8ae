// The sample data files of the installation read as the datasets they
// were made from.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "temp_home.h"

namespace {


// The table names each file with the facts a full read must yield, and the loop loads every row
// into a dataset of its own.
TEST(SampleData, EachFileHasItsShapeAndValues)
{
    struct Case {
        const char *file;
        int structure, pd, n, nseries;
        const char *stobs, *endobs;
        const char *series;
        int t;
        double value;   // from R's datasets package
    };
    const Case cases[] = {
        {"longley.sdx", TIME_SERIES, 1, 16, 6, "1947", "1962", "employed", 0, 60.323},
        {"mtcars.sdx", CROSS_SECTION, 1, 32, 11, "1", "32", "mpg", 0, 21.0},
        {"ukgas.sdx", TIME_SERIES, 4, 108, 1, "1960:1", "1986:4", "gas", 0, 160.1},
        {"airpass.sdx", TIME_SERIES, 12, 144, 1, "1949:01", "1960:12", "passengers", 143, 432},
        {"orange.sdx", STACKED_TIME_SERIES, 7, 35, 3, "1:1", "5:7", "circumference", 6, 145},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        char path[MAXLEN];
        // The same buffer goes to the reader below, so whatever path detect_filetype leaves in it
        // is the one opened.
        snprintf(path, sizeof path, "%s", c.file);
        ASSERT_EQ(detect_filetype(path, OPT_P), SIKVO_XML_DATA) << path;
        dataset_record *d = datainfo_new();
        ASSERT_EQ(sikvo_read_sdx(path, d, OPT_B, nullptr), 0) << sikvo_errmsg_get();
        EXPECT_EQ(d->structure, c.structure);
        EXPECT_EQ(d->pd, c.pd);
        EXPECT_EQ(d->n, c.n);
        // v also counts the constant, series 0, so the 6 series of longley.sdx make v 7.
        EXPECT_EQ(d->v - 1, c.nseries);
        EXPECT_STREQ(d->stobs, c.stobs);
        EXPECT_STREQ(d->endobs, c.endobs);
        int i = current_series_index(d, c.series);
        // A negative index would be used on Z in the next line, so this has to stop the test.
        ASSERT_GT(i, 0);
        // t counts from 0: 143 is the last of 144 months, and 6 is the seventh and last period of
        // unit 1 in orange.sdx.
        EXPECT_EQ(d->Z[i][c.t], c.value);
        EXPECT_NE(d->descrip, nullptr);
        destroy_dataset(d);
    }
}

TEST(SampleData, CarsHaveTheirNamesAsMarkers)
{
    char path[MAXLEN] = "mtcars.sdx";
    detect_filetype(path, OPT_P);
    dataset_record *d = datainfo_new();
    ASSERT_EQ(sikvo_read_sdx(path, d, 0, nullptr), 0);
    // S is null in a dataset without markers, so it is checked before S[0] is read.
    ASSERT_NE(d->S, nullptr);
    EXPECT_STREQ(d->S[0], "Mazda RX4");
    EXPECT_STREQ(series_get_label(d, current_series_index(d, "wt")), "Weight (1000 lbs)");
    destroy_dataset(d);
}

} // namespace
