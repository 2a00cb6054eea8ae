// The join command: keys, dates, filters and aggregations over a small
// file, and joins that must fail leaving the dataset as it was.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

const double M = NAN;

// Rows for ids 1..4 of the dataset: id 2 twice, id 4 never, id 5 only here.
const char *k_outer =
    "id,grp,val,yr\n"
    "1,1,10,2001\n"
    "2,1,20,2002\n"
    "2,2,25,2002\n"
    "3,2,30,2003\n"
    "5,1,50,2005\n";

// Seven months make two full quarters and a third that holds July alone.
const char *k_monthly =
    "date,x\n"
    "2020:01,1\n2020:02,2\n2020:03,3\n2020:04,4\n2020:05,5\n2020:06,6\n2020:07,7\n";

struct JoinTest : dataset_script_fixture {
    void SetUp() override
    {
        script_fixture::SetUp();
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // script reads it.
        std::ofstream(path("outer.csv")) << k_outer;
        std::ofstream(path("monthly.csv")) << k_monthly;
    }
    std::string path(const char *name) { return std::string(test_home_dir()) + "/" + name; }

    // A dataset of four observations with id = 1..4.
    void ids() { ASSERT_EQ(script("nulldata 4\ngenr index\nseries id = index\n"), 0); }
};

// An ASSERT failing in here leaves only this function, and the calling test goes on. The size
// check comes first so that the loop can't read past the end of got; a series that does not exist
// arrives as an empty vector and fails there.
void expect_values(const std::vector<double> &got, const std::vector<double> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); t++) {
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(got[t])) << "obs " << t + 1 << ": " << got[t];
        } else {
            EXPECT_DOUBLE_EQ(got[t], want[t]) << "obs " << t + 1;
        }
    }
}

TEST_F(JoinTest, KeysAggregationsAndFilters)
{
    struct Case {
        const char *opts;
        std::vector<double> want;
    };
    // Id 2 matches 20 and 25, which gives the mean 22.5 and the sum 45. seq:2 asks for a second
    // match, which only id 2 has, while seq:-1 counts from the end. Without a match the result is
    // missing, but a count is 0. Filters act before matching: grp==2 leaves one row for id 2, so
    // no aggregation is needed. With --okey=id,grp both columns must equal the dataset's id, so
    // only rows 1,1 and 2,2 match; with --okey=grp alone, three rows have group 1 and two have
    // group 2.
    const Case cases[] = {
        {"--data=val --ikey=id --aggr=avg", {10, 22.5, 30, M}},
        {"--data=val --ikey=id --aggr=sum", {10, 45, 30, M}},
        {"--data=val --ikey=id --aggr=min", {10, 20, 30, M}},
        {"--data=val --ikey=id --aggr=max", {10, 25, 30, M}},
        {"--data=val --ikey=id --aggr=seq:2", {M, 25, M, M}},
        {"--data=val --ikey=id --aggr=seq:-1", {10, 25, 30, M}},
        {"--ikey=id --aggr=count", {1, 2, 1, 0}},
        {"--data=val --ikey=id --filter=\"grp==2\"", {M, 25, 30, M}},
        {"--data=val --ikey=id --filter=\"val<25 && id>1\"", {M, 20, M, M}},
        {"--data=yr --ikey=id", {2001, 2002, 2003, M}},   // equal duplicates need no aggregation
        {"--data=val --ikey=id,id --okey=id,grp --aggr=max", {10, 25, M, M}},
        {"--data=val --ikey=id --okey=grp --aggr=count", {3, 2, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opts);
        // A fresh dataset for each case, so that no y from the case before can supply values where
        // nothing matches.
        ids();
        ASSERT_EQ(script(std::string("join \"") + path("outer.csv") + "\" y " + c.opts + "\n"), 0)
            << sikvo_errmsg_get();
        expect_values(series("y"), c.want);
    }
}

// Filters that compare a string-valued column of the file with a string,
// on either side; and spreading several matches into numbered series,
// the k-th series holding what seq:k gives.
TEST_F(JoinTest, StringFiltersAndSpread)
{
    std::ofstream(path("cities.csv")) << "id,city,val\n1,Oslo,10\n2,Rome,20\n2,Oslo,25\n3,Bern,30\n2,Bern,27\n";
    struct Case {
        const char *filter;
        std::vector<double> want;
    };
    // Id 2 has rows for Rome, Oslo and Bern, and the largest value that passes the filter is kept.
    // Without Oslo and below 28 that is 27 out of 20 and 27, and Bern's 30 is shut out for id 3.
    // Less-than follows the alphabet, so only Bern comes before Oslo. A city found nowhere is no
    // error: the join succeeds with missing values throughout.
    const Case cases[] = {
        {"city==\"Oslo\"", {10, 25, M, M}},
        {"\"Oslo\"==city", {10, 25, M, M}},
        {"city!=\"Oslo\" && val<28", {M, 27, M, M}},
        {"city<\"Oslo\"", {M, 27, 30, M}},
        {"city==\"Paris\"", {M, M, M, M}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        ids();
        std::string quoted;   // the filter inside the option's quotes
        for (const char *p = c.filter; *p; p++) quoted += *p == '"' ? std::string("\\\"") : std::string(1, *p);
        ASSERT_EQ(script(std::string("join \"") + path("cities.csv") + "\" y --data=val --ikey=id --aggr=max "
                         "--filter=\"" + quoted + "\"\n"), 0)
            << sikvo_errmsg_get();
        expect_values(series("y"), c.want);
    }
    ids();
    ASSERT_EQ(script(std::string("join \"") + path("cities.csv") + "\" v --data=val --ikey=id --aggr=spread\n"), 0)
        << sikvo_errmsg_get();
    // The greatest number of matches, three for id 2, sets how many series are made. Its values
    // 20, 25 and 27 appear in file order, and ids with a single match have a value in v1 only.
    // Neither a fourth series nor a plain v may exist.
    expect_values(series("v1"), {10, 20, 30, M});
    expect_values(series("v2"), {M, 25, M, M});
    expect_values(series("v3"), {M, 27, M, M});
    EXPECT_TRUE(series("v4").empty());
    EXPECT_TRUE(series("v").empty());
}

TEST_F(JoinTest, ExistingSeriesKeepsItsValuesWhereNothingMatches)
{
    ids();
    // Observation 4 keeps 100 + 4 = 104: the file has no id 4, and the observation also lies
    // outside the sample 1 to 3 in force during the join. The full sample is set again before the
    // values are read.
    ASSERT_EQ(script("series y = 100 + id\nsmpl 1 3\njoin \"" + path("outer.csv") +
                     "\" y --data=val --ikey=id --aggr=max\nsmpl --full\n"),
              0) << sikvo_errmsg_get();
    expect_values(series("y"), {10, 25, 30, 104});
}

TEST_F(JoinTest, TimeSeriesMatchByDateAtTheirOwnFrequency)
{
    struct Case {
        const char *opts;
        std::vector<double> want;
    };
    // No key and no --data are given: rows are matched by date, and the column is the one that has
    // the new series' name. The quarters receive 1, 2, 3, then 4, 5, 6, then July's 7 alone, so
    // the last quarter averages 7 and counts 1.
    const Case cases[] = {
        {"--aggr=avg", {2, 5, 7}},
        {"--aggr=sum", {6, 15, 7}},
        {"--aggr=seq:1", {1, 4, 7}},
        {"--aggr=count", {3, 3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opts);
        ASSERT_EQ(script("nulldata 3\nsetobs 4 2020:1 --time-series\n"), 0);
        ASSERT_EQ(script(std::string("join \"") + path("monthly.csv") + "\" x " + c.opts + "\n"), 0)
            << sikvo_errmsg_get();
        expect_values(series("x"), c.want);
    }
    // Monthly into monthly: one row each, the months beyond the file missing.
    ASSERT_EQ(script("nulldata 9\nsetobs 12 2020:02 --time-series\njoin \"" +
                     path("monthly.csv") + "\" x\n"), 0) << sikvo_errmsg_get();
    // The dataset runs from 2020:02 to 2020:10. The file's January row finds no observation, and
    // August to October find no row.
    expect_values(series("x"), {2, 3, 4, 5, 6, 7, M, M, M});
}

TEST_F(JoinTest, NativeFileJoinsRowByRow)
{
    // The source has as many rows as the dataset that ids() makes, which is what lets the joins
    // below work without a key. A missing value in the file must come through as missing.
    Dset src(create_new_dataset(3, 4, 0));
    strcpy(src->varname[1], "a");
    strcpy(src->varname[2], "b");
    for (int t = 0; t < 4; t++) {
        src->Z[1][t] = 1.5 * t;
        src->Z[2][t] = (t == 2) ? M : 7.0 - t;
    }
    ASSERT_EQ(sikvo_write_sdx(path("src.sdx").c_str(), nullptr, src.get(), OPT_NONE, 0), 0);
    ids();
    // The first join takes the column called b because the new series has that name; the second
    // names its column with --data and stores it as twice.
    ASSERT_EQ(script("join \"" + path("src.sdx") + "\" b\njoin \"" + path("src.sdx") +
                     "\" twice --data=a\n"), 0) << sikvo_errmsg_get();
    expect_values(series("b"), {7, 6, M, 4});
    expect_values(series("twice"), {0, 1.5, 3, 4.5});
}

TEST_F(JoinTest, FailuresNameTheProblemAndLeaveTheDataset)
{
    struct Case {
        const char *line;
        const char *message;
    };
    // Each line serves as a format string for snprintf, so a new case needs exactly one %s and
    // must double any other percent sign. The first case fails because id 2 has two different
    // values, 20 and 25, and no aggregation chooses between them.
    const Case cases[] = {
        {"join \"%s\" y --data=val --ikey=id", "several rows"},
        {"join \"%s\" y --data=nosuch --ikey=id --aggr=max", "no series 'nosuch'"},
        {"join \"%s\" y --data=val --ikey=nosuch --aggr=max", "no series 'nosuch'"},
        {"join \"%s\" y --data=val --ikey=id --okey=nosuch --aggr=max", "no series 'nosuch'"},
        {"join \"%s\" y --data=val --ikey=id --aggr=seq:x", "seq:1"},
        {"join \"%s\" y --data=val --ikey=id --aggr=median", "unknown aggregation"},
        {"join \"%s\" y --data=val --ikey=id --aggr=max --filter=\"nosuch>1\"", "filter"},
        {"join \"%s\" y --data=val --okey=id", "inner key"},
        {"join \"%s\" y --data=val", "a key is needed"},  // 5 rows, 4 observations
        {"join \"%s\" 2y --data=val --ikey=id --aggr=max", "not a valid series name"},
        {"join \"%s.missing\" y --data=val --ikey=id", "Couldn't open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ids();
        char line[1024];
        snprintf(line, sizeof line, c.line, path("outer.csv").c_str());
        EXPECT_NE(script(std::string(line) + "\n"), 0);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.message), nullptr) << sikvo_errmsg_get();
        // The constant, index and id make three series. A failed join must leave no y behind, not
        // even when the fault shows only after the file has been read.
        EXPECT_EQ(d->v, 3);
        EXPECT_EQ(d->n, 4);
    }
}

TEST_F(JoinTest, VerboseReportsWhatMatched)
{
    ids();
    ASSERT_EQ(script("join \"" + path("outer.csv") +
                     "\" y --data=val --ikey=id --aggr=avg --filter=\"grp==1\" --verbose\n"), 0);
    // The counts come from different stages. The file has four columns and five rows; grp==1 keeps
    // the rows with ids 1, 2 and 5; of those only 1 and 2 occur among the dataset's four
    // observations.
    std::string out = sikvo_print_get_buffer(prn);
    EXPECT_NE(out.find("4 series, 5 rows"), std::string::npos) << out;
    EXPECT_NE(out.find("3 rows kept"), std::string::npos) << out;
    EXPECT_NE(out.find("with a match: 2 of 4"), std::string::npos) << out;
}

TEST(JoinRecord, CommandLineRoundTrips)
{
    // The line is parsed and recorded but not run, so the file need not exist. It holds the
    // awkward spellings: a path with a space, an outer key list whose first name is empty, and a
    // filter with spaces inside its quotes.
    const char *line = "join \"/tmp/a b.csv\" y --data=val --ikey=id,grp --okey=,g2 "
                       "--filter=\"x > 1\" --aggr=seq:2 --no-header --verbose";
    sikvo_cmd cmd;
    sikvo_cmd_init(&cmd);
    ASSERT_EQ(parse_gui_command(line, &cmd, nullptr), 0) << sikvo_errmsg_get();
    EXPECT_EQ(cmd.ci, JOIN);
    EXPECT_STREQ(cmd.param, "/tmp/a b.csv");
    EXPECT_STREQ(cmd.parm2, "y");
    EXPECT_EQ(cmd.opt, OPT_D | OPT_I | OPT_O | OPT_F | OPT_A | OPT_H | OPT_V);
    EXPECT_STREQ(get_optval_string(JOIN, OPT_O), ",g2");
    EXPECT_STREQ(get_optval_string(JOIN, OPT_F), "x > 1");
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    ASSERT_EQ(sikvo_record_command(&cmd, line, prn), 0);
    // The recorded text must equal the line character for character, so a change in option order
    // or quoting on the writing side shows up here.
    EXPECT_STREQ(sikvo_print_get_buffer(prn), (std::string(line) + "\n").c_str());
    sikvo_print_destroy(prn);
    sikvo_cmd_free(&cmd);
}

// A daily series merged by its dates: days the five-day week lacks and
// days outside the sample find no observation; a series that exists keeps
// its values where no day matched.
TEST_F(JoinTest, DailySeriesMergesByTimeKey)
{
    // The dataset covers Monday 1 to Friday 5 January 2024. The rows for the 2nd and 4th match,
    // the 6th is a Saturday, and the 9th lies past the end.
    std::ofstream(path("iso.csv")) << "obs,v\n2024-01-02,2\n2024-01-04,4\n2024-01-06,6\n2024-01-09,9\n";
    std::ofstream(path("dmy.csv")) << "day,v\n02/01/2024,2\n04/01/2024,4\n";
    std::ofstream(path("bad.csv")) << "obs,v\n2024-01-02,2\n2024-13-45,4\n";
    const char *daily = "nulldata 5\nsetobs 5 2024-01-01 --time-series\n";
    const char *names[] = {"v"};
    struct Case {
        const char *name;
        const char *setup;   // after the daily dataset
        const char *file;
        const char *tkey;
        int err;
        std::vector<double> want;   // v afterwards, empty: no such series
    };
    // The time key is a column name, a comma and a date format. In bad.csv the first row fits and
    // the second does not; the whole join must fail then, without leaving a v that holds the first
    // value.
    const Case cases[] = {
        {"new series", "", "iso.csv", "obs,%Y-%m-%d", 0, {M, 2, M, 4, M}},
        {"existing series", "series v = 100\n", "iso.csv", "obs,%Y-%m-%d", 0, {100, 2, 100, 4, 100}},
        {"date column with its own format", "", "dmy.csv", "day,%d/%m/%Y", 0, {M, 2, M, 4, M}},
        {"date that does not fit", "", "bad.csv", "obs,%Y-%m-%d", ERR_BAD_DATA, {}},
        {"key without a format", "", "iso.csv", "obs", ERR_INVALID_ARG, {}},
        {"column the file lacks", "", "iso.csv", "when,%Y-%m-%d", ERR_UNKNOWN_SERIES, {}},
        {"undated dataset", "setobs 1 1 --cross-section\n", "iso.csv", "obs,%Y-%m-%d", ERR_BAD_DATA, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(script(std::string(daily) + c.setup), 0) << sikvo_errmsg_get();
        // Counted after the set-up commands, since some of them add series of their own.
        const int v0 = d->v;
        // The library function is called directly, not through a script, so that the key string
        // goes in as written and the exact error code can be compared.
        int err = sikvo_join_data(path(c.file).c_str(), names, 1, d.get(), c.tkey, OPT_K, nullptr);
        EXPECT_EQ(err, c.err) << sikvo_errmsg_get();
        if (c.want.empty()) {
            EXPECT_EQ(d->v, v0);
            EXPECT_TRUE(series("v").empty());
        } else {
            expect_values(series("v"), c.want);
        }
    }
}

} // namespace
