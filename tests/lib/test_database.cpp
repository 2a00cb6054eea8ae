// Databases: series stored with "store --database" (and "--pcgive") and
// fetched back with "data", frequency conversion on the way in, deleting
// series, and index or data files that must be refused.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

const double M = NAN;

struct DatabaseTest : dataset_script_fixture {
    void TearDown() override
    {
        set_db_name(nullptr, 0, nullptr);
        dataset_script_fixture::TearDown();
    }
    std::string path(const std::string &name) { return std::string(test_home_dir()) + "/" + name; }
    std::string slurp(const std::string &name)
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the script and fails the test with the core's message.
    void ok(const std::string &text)
    {
        ASSERT_EQ(script(text), 0) << sikvo_errmsg_get() << "\n" << sikvo_print_get_buffer(prn);
    }
};

void expect_values(const std::vector<double> &got, const std::vector<double> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); t++) {
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(got[t])) << "obs " << t + 1 << ": " << got[t];
        } else {
            EXPECT_NEAR(got[t], want[t], 1e-5 * (1 + std::fabs(want[t]))) << "obs " << t + 1;
        }
    }
}

// Stored and fetched back into data of the same structure, the values
// come back (in single precision, for the native format), missing values
// included, and the series keeps its description.
TEST_F(DatabaseTest, RoundTripsByStructure)
{
    struct Case {
        const char *setup, *store_opt, *open_suffix, *index_line;
    };
    const Case cases[] = {
        {"nulldata 6\nsetobs 4 1990:2", "--database", "bin", "Q 1990:2 - 1991:3 n = 6"},
        {"nulldata 6\nsetobs 12 2001:11", "--database", "bin", "M 2001:11 - 2002:04 n = 6"},
        {"nulldata 6\nsetobs 1 1960", "--database", "bin", "A 1960 - 1965 n = 6"},
        {"nulldata 6", "--database", "bin", "U 1 - 6 n = 6"},
        {"nulldata 6\nsetobs 4 1990:2", "--pcgive", "bn7", ">x 1990 2 1991 3 4 0"},
        {"nulldata 6\nsetobs 1 1960", "--pcgive", "bn7", ">x 1960 1 1965 1 1 0"},
        {"nulldata 6", "--pcgive", "bn7", ">x 1 1 6 1 1 0"},
    };
    const std::vector<double> x = {1.5, -2.25, M, 4e6, 0.1, 7};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " " + c.store_opt);
        std::string ext = c.open_suffix;
        std::string base = path("rt");
        remove((base + ".bin").c_str());
        remove((base + ".idx").c_str());
        ok(std::string(c.setup) + "\nseries x = NA\nseries y = 2\n"
           "x[1] = 1.5\nx[2] = -2.25\nx[4] = 4e6\nx[5] = 0.1\nx[6] = 7\n"
           "setinfo x --description=\"the x series\"\n"
           "store \"" + base + "." + ext + "\" x y " + c.store_opt + "\n");
        std::string index = slurp(ext == "bin" ? "rt.idx" : "rt.in7");
        EXPECT_NE(index.find(c.index_line), std::string::npos) << index;
        ok(std::string(c.setup) + "\nopen \"" + base + "." + ext + "\"\ndata x y\n");
        expect_values(series("x"), x);
        expect_values(series("y"), std::vector<double>(6, 2.0));
        int v = current_series_index(d.get(), "x");
        ASSERT_GT(v, 0);
        EXPECT_STREQ(series_get_label(d.get(), v), "the x series");
    }
}

// Missing values at either end are not stored; the first series fetched
// with no data open makes a dataset of its own range.
TEST_F(DatabaseTest, FetchWithoutDataMakesTheDataset)
{
    ok("nulldata 8\nsetobs 4 2000:1\nseries x = NA\nx[3] = 3\nx[4] = 4\nx[6] = 6\n"
       "store \"" + path("ends.bin") + "\" x --database\n");
    EXPECT_NE(slurp("ends.idx").find("Q 2000:3 - 2001:2 n = 4"), std::string::npos) << slurp("ends.idx");
    d.reset(datainfo_new());
    ok("open \"" + path("ends.bin") + "\"\ndata x\n");
    EXPECT_EQ(d->pd, 4);
    EXPECT_STREQ(d->stobs, "2000:3");
    EXPECT_EQ(d->n, 4);
    expect_values(series("x"), {3, 4, M, 6});
}

// Monthly values 1..12 of 2001 (and 13..15 of 2002) fetched into
// quarterly, annual or monthly data, by each compaction method; quarterly
// values fetched into monthly data are repeated and remember their
// frequency.
TEST_F(DatabaseTest, ConvertsFrequencyOnFetch)
{
    ok("nulldata 15\nsetobs 12 2001:01\nseries m = obs\nstore \"" + path("mon.bin") + "\" m --database\n"
       "nulldata 3\nsetobs 4 2001:1\nseries q = obs * 10\nstore \"" + path("mon.bin") + "\" q --database\n");
    struct Case {
        const char *setup, *fetch;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"nulldata 6\nsetobs 4 2000:4", "data m", {M, 2, 5, 8, 11, 14}},
        {"nulldata 6\nsetobs 4 2000:4", "data m --compact=sum", {M, 6, 15, 24, 33, 42}},
        {"nulldata 6\nsetobs 4 2000:4", "data m --compact=first", {M, 1, 4, 7, 10, 13}},
        {"nulldata 6\nsetobs 4 2000:4", "data m --compact=last", {M, 3, 6, 9, 12, 15}},
        {"nulldata 3\nsetobs 1 2000", "data m --compact=sum", {M, 78, M}},
        {"nulldata 4\nsetobs 12 2001:02", "data m", {2, 3, 4, 5}},
        {"nulldata 7\nsetobs 12 2001:01", "data q", {10, 10, 10, 20, 20, 20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fetch);
        ok(std::string(c.setup) + "\nopen \"" + path("mon.bin") + "\" --quiet\n" + c.fetch + "\n");
        const char *name = strstr(c.fetch, " q") ? "q" : "m";
        expect_values(series(name), c.want);
    }
    EXPECT_EQ(series_get_orig_pd(d.get(), current_series_index(d.get(), "q")), 4);
}

// Spreading puts each month of a quarter into a series of its own, the
// latest month first, as one MIDAS set.
TEST_F(DatabaseTest, SpreadMakesAMidasSet)
{
    ok("nulldata 9\nsetobs 12 2001:01\nseries m = obs\nstore \"" + path("sp.bin") + "\" m --database\n"
       "nulldata 3\nsetobs 4 2001:1\nopen \"" + path("sp.bin") + "\"\ndata m --compact=spread\n");
    expect_values(series("m_m3"), {3, 6, 9});
    expect_values(series("m_m2"), {2, 5, 8});
    expect_values(series("m_m1"), {1, 4, 7});
    int list[] = {3, current_series_index(d.get(), "m_m3"), current_series_index(d.get(), "m_m2"),
                  current_series_index(d.get(), "m_m1")};
    EXPECT_TRUE(sikvo_is_midas_list(list, d.get()));
}

// Data fetched from a remote source arrive as a dataset of their own and
// are spread the same way; data of no higher frequency are refused and the
// dataset keeps its series.
TEST_F(DatabaseTest, FetchedDataSpreadIntoAMidasSet)
{
    ok("nulldata 3\nsetobs 4 2001:1\n");
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> m(create_new_dataset(2, 6, 0), destroy_dataset);
    strcpy(m->varname[1], "ip");
    for (int t = 0; t < 6; t++) m->Z[1][t] = 10.0 + t;
    ASSERT_EQ(simple_set_obs(m.get(), 12, "2001:04", OPT_T), 0);
    series_set_label(m.get(), 1, "industrial production");
    PRN *out = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    ASSERT_EQ(lib_spread_dbnomics_data(d.get(), m.get(), out), 0) << sikvo_errmsg_get();
    EXPECT_NE(std::string(sikvo_print_get_buffer(out)).find("ip: spread into 3 series"), std::string::npos);
    sikvo_print_destroy(out);
    expect_values(series("ip_m3"), {M, 12, 15});
    expect_values(series("ip_m1"), {M, 10, 13});
    EXPECT_STREQ(series_get_label(d.get(), current_series_index(d.get(), "ip_m1")), "industrial production");

    const int nv = d->v;
    ASSERT_EQ(simple_set_obs(m.get(), 1, "2001", OPT_T), 0);
    EXPECT_NE(lib_spread_dbnomics_data(d.get(), m.get(), nullptr), 0);
    EXPECT_EQ(d->v, nv);
}

TEST(RatsDatabase, ListingAndReadingFailWithAMessage)
{
    EXPECT_EQ(read_rats_db("x.rat", nullptr), nullptr);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("RATS databases"), std::string::npos);
    series_info si{};
    EXPECT_NE(get_rats_db_data("x.rat", &si, nullptr), 0);
}

// A series of a name already stored is refused (and the files stay as
// they were) unless overwriting is asked for; new names are added, and
// deleting leaves the other series readable.
TEST_F(DatabaseTest, OverwriteAppendAndDelete)
{
    std::string db = "\"" + path("ow.bin") + "\"";
    ok("nulldata 3\nseries a = 1\nseries b = 2\nstore " + db + " a b --database\n");
    std::string idx = slurp("ow.idx"), bin = slurp("ow.bin");
    ok("series a = 10\nseries c = 3\n");
    EXPECT_EQ(script("store " + db + " a --database\n"), ERR_DB_EXISTS);
    EXPECT_EQ(slurp("ow.idx"), idx);
    EXPECT_EQ(slurp("ow.bin"), bin);
    ok("store " + db + " a c --database --overwrite\n");
    ok("open " + db + "\ndelete b --db\nnulldata 3\ndata a c\n");
    expect_values(series("a"), {10, 10, 10});
    expect_values(series("c"), {3, 3, 3});
    EXPECT_NE(script("data b\n"), 0);
    EXPECT_EQ(slurp("ow.idx").rfind("# ow", 0), 0u) << slurp("ow.idx");
    int first[] = {1, 0};
    ASSERT_EQ(db_delete_series_by_number(first, path("ow").c_str()), 0);
    dbwrapper *dw = read_native_db_index(path("ow.bin").c_str());
    ASSERT_NE(dw, nullptr);
    ASSERT_EQ(dw->nv, 1);
    EXPECT_STREQ(dw->sinfo[0].varname, "c");
    dbwrapper_destroy(dw);
}

// Index and data files that do not fit together, a database that is not
// open, unknown series and data the series cannot reach: an error, and
// the dataset as it was.
TEST_F(DatabaseTest, BadDatabasesAndFetchesAreRefused)
{
    ok("nulldata 4\nsetobs 4 1990:1\nseries x = obs\nstore \"" + path("good.bin") + "\" x --database\n");
    std::string bin = slurp("good.bin");
    struct Case {
        const char *what, *index;
        size_t binsize;
        const char *fetch, *message;
    };
    const Case cases[] = {
        {"weekly letter", "# d\nx\nW 1990:1 - 1990:4 n = 4\n", 16, "data x", "parse error"},
        {"label not a date", "# d\nx\nQ a1990 - 1990:4 n = 4\n", 16, "data x", "parse error"},
        {"no info line", "# d\nx\n", 16, "data x", "parse error"},
        {"short data file", "# d\nx\nQ 1990:1 - 1990:4 n = 4\n", 8, "data x", "binary datafile"},
        {"unknown series", "# d\nx\nQ 1990:1 - 1990:4 n = 4\n", 16, "data z", "no such series"},
        {"outside the data", "# d\nx\nQ 1980:1 - 1980:4 n = 4\n", 16, "data x", "no observations"},
        {"bad method", "# d\nx\nQ 1990:1 - 1990:4 n = 4\n", 16, "data x --compact=median", "unknown"},
        // the range decides the room the values take: found by fuzzing
        {"range beyond n", "# d\nx\nQ 1990:1 - 999999:4 n = 4\n", 16, "data x", "does not hold 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path("bad.idx"), std::ios::binary) << c.index;
        std::ofstream(path("bad.bin"), std::ios::binary) << bin.substr(0, c.binsize);
        ok("nulldata 4\nsetobs 4 1990:1\nseries keep = 5\nopen \"" + path("bad.bin") + "\"\n");
        EXPECT_NE(script(std::string(c.fetch) + "\n"), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
        EXPECT_EQ(d->v, 2);
        expect_values(series("keep"), {5, 5, 5, 5});
    }
    set_db_name(nullptr, 0, nullptr);
    EXPECT_NE(script("data x\n"), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("no database is open"), std::string::npos);
    EXPECT_NE(script("nulldata 4\nsetobs 52 2020-01-06\nseries w = 1\nstore \"" + path("weekly.bin")
                     + "\" w --database\n"), 0);
    EXPECT_FALSE(sikvo_file_exists(path("weekly.bin").c_str()));
}

} // namespace
