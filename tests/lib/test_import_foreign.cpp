// Other programs' data files: files written by R's writers
// (scripts/make-import-fixtures.R) read into series, labels and structure;
// our own Octave and JMulTi exports read back; damaged files refused with
// the data left alone; appending by date.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <glib.h>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "lib_env.h"
#include "temp_home.h"

namespace {

// Builds a name in the test home and creates nothing. Tests share that folder, so a name used
// twice means the same file: the append test rewrites more.dat for its rows, and the shapefile
// test reopens what it wrote earlier.
std::string temp_path(const std::string &name)
{
    return std::string(test_home_dir()) + "/" + name;
}

std::string fixture(const std::string &name)
{
    return test_fixture_path(("import/" + name).c_str());
}

// The size comes from the string and not from a terminator, so zero bytes inside binary files are
// written too. The ASSERT leaves this helper alone; a caller goes on after a failed write, with
// the failure recorded.
void write_bytes(const std::string &path, const std::string &b)
{
    ASSERT_TRUE(g_file_set_contents(path.c_str(), b.data(), (gssize) b.size(), nullptr));
}

// The type is taken from the name, so the extension picks the reader. Copies of fixtures must
// therefore keep the extension of the original.
int kind_of(const std::string &path)
{
    return data_file_type_from_name(path.c_str());
}

// Opens path into d; the printed log goes to *log when given.
int open_into(dataset_record *d, const std::string &path, sikvo_opt opt = OPT_NONE,
              std::string *log = nullptr)
{
    int perr = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &perr);
    int err = import_other(path.c_str(), kind_of(path), d, opt, prn);
    // The text has to be copied before the next line destroys the printer that holds it.
    if (log) *log = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    return err;
}

// Hands back the dataset on failure too, with the error in *err, so that a caller can check what a
// refused file left behind. A refused file must leave d->v at 0 here, which expect_refused tests.
Dset open_file(const std::string &path, int *err, std::string *log = nullptr)
{
    Dset d(datainfo_new());
    *err = open_into(d.get(), path, OPT_NONE, log);
    return d;
}

// Stands for a missing value in the expected lists. NaN is unequal to itself, so the comparisons
// below have to ask isnan before they compare numbers.
const double NA = NAN;

// A file of this text is refused with a message holding msg, nothing read.
void expect_refused(const char *file, const char *text, const char *msg)
{
    std::string path = temp_path(file);
    write_bytes(path, text);
    int err = 0;
    Dset d = open_file(path, &err);
    EXPECT_NE(err, 0) << file;
    EXPECT_NE(std::string(sikvo_errmsg_get()).find(msg), std::string::npos)
        << file << ": " << sikvo_errmsg_get();
    EXPECT_EQ(d->v, 0) << file;
}

// The expected values of one series: numbers, or strings ("" missing).
struct series_expect {
    const char *name;
    const char *label;
    std::vector<double> values;
    // A list with entries here makes expect_series compare text and ignore values; an empty one
    // makes it compare numbers. Fill one of the two, with as many entries as the file has
    // observations. The pointers are not owned, so the text must outlive the struct.
    std::vector<const char *> strings;
};

// Finds the series by name, so the order of series in the file doesn't matter, then checks label,
// kind, length and values. Its ASSERTs end this helper but not the calling test, which goes on to
// its next series.
void expect_series(const dataset_record *d, const series_expect &e, const std::string &file)
{
    SCOPED_TRACE(file + ": " + e.name);
    int v = current_series_index(d, e.name);
    // Index 0 is not one of the file's series and would mean a wrong match. This is also why d->v
    // is one more than the number of series read: four series give 5.
    ASSERT_GT(v, 0);
    const char *label = series_get_label(d, v);
    EXPECT_STREQ(label ? label : "", e.label);
    if (!e.strings.empty()) {
        ASSERT_TRUE(is_string_valued(d, v));
        ASSERT_EQ((size_t) d->n, e.strings.size());
        for (int t = 0; t < d->n; t++) {
            // A text series still has numbers in Z, and a NaN there marks a missing text, compared
            // as "". An observation that has a number but no text yields "(null)", which matches
            // no expected string and so fails.
            const char *s = std::isnan(d->Z[v][t]) ? "" : series_get_string_for_obs(d, v, t);
            EXPECT_STREQ(s ? s : "(null)", e.strings[(size_t) t]) << "obs " << t;
        }
        return;
    }
    EXPECT_FALSE(is_string_valued(d, v));
    ASSERT_EQ((size_t) d->n, e.values.size());
    for (int t = 0; t < d->n; t++) {
        double want = e.values[(size_t) t];
        // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place. It would fail for
        // two NaNs, hence the separate test for missing values.
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(d->Z[v][t])) << "obs " << t;
        else EXPECT_DOUBLE_EQ(d->Z[v][t], want) << "obs " << t;
    }
}

// These two are shared by the Stata and SPSS tests: the same people were written in both formats
// and have to read alike, labels included.
const series_expect PEOPLE_ID = {"id", "Person", {1, 2, 3, 4, 5}, {}};
const series_expect PEOPLE_SEX = {"sex", "", {}, {"male", "female", "female", "male", "female"}};

TEST(StataImport, EveryFormatGivesTheSameSeriesAndLabels)
{
    // haven writes formats 113 to 119; .a and .z are missing like ".".
    const series_expect wage = {"wage", "Hourly wage", {12.5, NA, 7.25, 30.125, NA}, {}};
    const series_expect city = {"city", "", {}, {"Oslo", "Lima", "", "Ulaanbaatar", "Lima"}};
    for (int v : {8, 10, 12, 13, 14, 15}) {
        std::string name = "people_v" + std::to_string(v) + ".dta";
        int err = 0;
        Dset d = open_file(fixture(name), &err);
        ASSERT_EQ(err, 0) << name << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->v, 5) << name;
        EXPECT_EQ(d->structure, CROSS_SECTION) << name;
        EXPECT_STREQ(d->descrip ? d->descrip : "", "People") << name;
        for (const series_expect &e : {PEOPLE_ID, wage, PEOPLE_SEX, city}) expect_series(d.get(), e, name);
    }
}

TEST(StataImport, ForeignWriterFactorsAndBytes)
{
    // R's foreign package: factors as labelled longs (levels in order),
    // a logical as a byte with its missing value, names as labels.
    const series_expect id = {"id", "id", {1, 2, 3, 4, 5}, {}};
    const series_expect wage = {"wage", "wage", {12.5, NA, 7.25, 30.125, 18}, {}};
    const series_expect sex = {"sex", "sex", {}, PEOPLE_SEX.strings};
    const series_expect city = {"city", "city", {}, {"Oslo", "Lima", "Rome", "Ulaanbaatar", "Lima"}};
    const series_expect emp = {"emp", "emp", {1, 0, NA, 1, 1}, {}};
    for (const char *name : {"people_f8.dta", "people_f10.dta"}) {
        int err = 0;
        Dset d = open_file(fixture(name), &err);
        ASSERT_EQ(err, 0) << name << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->v, 6) << name;
        for (const series_expect &e : {id, wage, sex, city, emp}) expect_series(d.get(), e, name);
    }
}

TEST(StataImport, LongStringsOfTheTaggedFormats)
{
    // 300 times ten digits make 3000 bytes, more than the 2045 a fixed-width Stata string can
    // hold, so the file must store the text as a long string. It stands in rows 1 and 3, with a
    // short and an empty text as the other two.
    std::string big;
    for (int k = 0; k < 300; k++) big += "0123456789";
    for (const char *name : {"strl_v13.dta", "strl_v14.dta"}) {
        int err = 0;
        Dset d = open_file(fixture(name), &err);
        ASSERT_EQ(err, 0) << name << ": " << sikvo_errmsg_get();
        expect_series(d.get(), {"note", "", {}, {big.c_str(), "tiny", big.c_str(), ""}}, name);
        expect_series(d.get(), {"idx", "", {1, 2, 3, 4}, {}}, name);
    }
}

TEST(StataImport, DatesMakeTheDataATimeSeries)
{
    struct Case {
        const char *file;
        // nvars leaves out index 0. Dates that become the calendar are no longer counted as a
        // series, so the regular files give 1; gap.dta gives 2 because its dates stay in the data.
        // The five days of daily.dta run from Monday to Friday, which gives a frequency of 5 and
        // not 7.
        int structure, pd, nvars;
        const char *stobs, *endobs;
    } cases[] = {
        {"quarterly.dta", TIME_SERIES, 4, 1, "1990:1", "1991:4"},
        {"monthly.dta", TIME_SERIES, 12, 1, "1990:01", "1990:06"},
        {"daily.dta", TIME_SERIES, 5, 1, "2021-03-01", "2021-03-05"},
        // A gap in the dates: undated, the dates stay a series.
        {"gap.dta", CROSS_SECTION, 1, 2, "1", "3"},
    };
    for (const Case &c : cases) {
        int err = 0;
        Dset d = open_file(fixture(c.file), &err);
        ASSERT_EQ(err, 0) << c.file << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->structure, c.structure) << c.file;
        EXPECT_EQ(d->pd, c.pd) << c.file;
        EXPECT_EQ(d->v - 1, c.nvars) << c.file;
        EXPECT_STREQ(d->stobs, c.stobs) << c.file;
        EXPECT_STREQ(d->endobs, c.endobs) << c.file;
    }
    int err = 0;
    Dset q = open_file(fixture("quarterly.dta"), &err);
    // Eight values for 1990:1 to 1991:4, two years of four quarters. The third is missing and must
    // keep its place, or the later values would move to the wrong quarter.
    expect_series(q.get(), {"y", "", {1.5, 2.25, NA, 4, 5.5, 6, 7.125, 8}, {}}, "quarterly.dta");
}

TEST(SpssImport, PlainAndCompressedFilesAgree)
{
    // -9 is a user missing value of wage; labelled codes become strings;
    // long names come from the long-name record.
    const series_expect wage = {"wage", "Hourly wage", {12.5, NA, 7.25, 30.125, NA}, {}};
    const series_expect city = {"city", "", {}, {"Oslo", "Lima", "", "Ulaanbaatar", "Lima"}};
    const series_expect income = {"longname_for_income", "", {100, 200, 300, 400, 500}, {}};
    // The same data stored three ways, so one set of expectations serves all of them. A difference
    // between the files points to the unpacking and not to the reading of names, labels or missing
    // codes.
    for (const char *name : {"people_none.sav", "people_byte.sav", "people_zsav.sav"}) {
        int err = 0;
        Dset d = open_file(fixture(name), &err);
        ASSERT_EQ(err, 0) << name << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->v, 6) << name;
        for (const series_expect &e : {PEOPLE_ID, wage, PEOPLE_SEX, city, income}) {
            expect_series(d.get(), e, name);
        }
    }
    // A string of more than 255 bytes is joined from its parts.
    int err = 0;
    Dset d = open_file(fixture("longstr.sav"), &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    std::string longtext;
    // 30 times ten letters and the three of END make 303 bytes, above the limit of 255 for one
    // part. The different ending shows that the tail is joined in the right place and not cut off
    // or repeated.
    for (int k = 0; k < 30; k++) longtext += "abcdefghij";
    longtext += "END";
    expect_series(d.get(), {"txt", "", {}, {longtext.c_str(), "short"}}, "longstr.sav");
    expect_series(d.get(), {"n", "", {1, 2}, {}}, "longstr.sav");
}

// The value labels of series v as "code=label" pairs in code order.
std::vector<std::string> value_label_pairs(const dataset_record *d, int v)
{
    std::vector<std::string> out;
    const series_vlabels *vl = series_get_value_labels(d, v);
    char num[64];
    // For a series without labels the count must be 0, as the loop has no other guard; the rows
    // for id and kind expect an empty list. The %g format prints whole codes without decimals, so
    // -1 gives "-1=no answer".
    for (int k = 0; k < series_vlabels_count(vl); k++) {
        snprintf(num, sizeof num, "%g", series_vlabels_code(vl, k));
        out.push_back(std::string(num) + "=" + series_vlabels_label(vl, k));
    }
    return out;
}

// Value labels on codes other than 1, 2, ...: the file's numbers stay
// (R's means of them) with the labels as the series' value labels, the
// description is the variable's own, and the log says so.
TEST(ForeignImport, ValueLabelsKeepTheNumbers)
{
    std::ifstream in(fixture("labels-means.txt"));
    // The means start as missing so that a file that can't be opened is noticed: the extraction
    // then leaves them alone, and the comparisons below fail because NaN equals nothing. The file
    // has to hold the mean of union first and that of score second.
    double union_mean = NA, score_mean = NA;
    in >> union_mean >> score_mean;
    const series_expect id = {"id", "", {1, 2, 3, 4, 5, 6}, {}};
    const series_expect union_ = {"union", "", {0, 1, 1, 0, 0, 0}, {}};
    // The 9 has no label, and neither has the 2, which is why the log note for this series adds
    // that some values have none. With the 9 kept, the mean is 20 / 6; had the codes been
    // renumbered, it would differ.
    const series_expect score = {"score", "", {1, 2, 3, 9, 2, 3}, {}};
    const series_expect kind = {"kind", "", {}, {"a", "b", "a", "b", "a", "a"}};
    const series_expect opinion = {"opinion", "", {-1, 1, 2, 2, NA, 1}, {}};
    const struct {
        const char *series;
        std::vector<std::string> labels;
    } labelled[] = {
        {"id", {}},
        {"union", {"0=no", "1=yes"}},
        {"score", {"1=low", "3=high"}},
        {"kind", {}},
        {"opinion", {"-1=no answer", "1=bien", "2=très bien"}},
    };
    for (const char *name : {"labels.dta", "labels.sav"}) {
        SCOPED_TRACE(name);
        int err = 0;
        std::string log;
        Dset d = open_file(fixture(name), &err, &log);
        ASSERT_EQ(err, 0) << name << ": " << sikvo_errmsg_get();
        for (const series_expect &e : {id, union_, score, kind, opinion}) expect_series(d.get(), e, name);
        for (const auto &c : labelled) {
            EXPECT_EQ(value_label_pairs(d.get(), current_series_index(d.get(), c.series)), c.labels) << c.series;
        }
        // The fixed indexes follow the file's order: id is 1, union 2 and score 3. Negative zero
        // equals zero, so it has to find the label of code 0, and a code without a label gives a
        // null pointer and not an empty text.
        EXPECT_STREQ(series_value_label(d.get(), 2, -0.0), "no");
        EXPECT_EQ(series_value_label(d.get(), 3, 9), nullptr);
        EXPECT_DOUBLE_EQ(sikvo_mean(0, d->n - 1, d->Z[2]), union_mean) << name;
        EXPECT_DOUBLE_EQ(sikvo_mean(0, d->n - 1, d->Z[3]), score_mean) << name;
        EXPECT_NE(log.find("note: series 'union' keeps its numbers, with their value labels\n"),
                  std::string::npos) << log;
        EXPECT_NE(log.find("note: series 'score' keeps its numbers, with their value labels "
                           "(some values have none)"), std::string::npos) << log;
        EXPECT_NE(log.find("note: the value labels of text series 'kind' are not kept"), std::string::npos) << log;
    }
}

// SPSS and SAS dates as their programs count them: regular dates give
// the calendar, others stay readable as text dates; a SAS library of
// several members says which was read.
TEST(ForeignImport, DatesOfSpssAndSas)
{
    struct Case {
        const char *file;
        int structure, pd, nvars;
        const char *stobs;
        // An empty name makes the loop skip the series check, which suits the files whose dates
        // became the calendar. In born.sav and born.xpt the dates are irregular and are counted
        // among the three series.
        series_expect text;   // a text series, or none (name "")
        const char *note;
    } cases[] = {
        {"daily.sav", TIME_SERIES, 7, 1, "2024-02-27", {"", "", {}, {}}, "time series of frequency 7 starting 2024-02-27"},
        {"daily.xpt", TIME_SERIES, 7, 1, "2024-02-27", {"", "", {}, {}}, "time series of frequency 7 starting 2024-02-27"},
        {"born.sav", CROSS_SECTION, 1, 3, "1", {"born", "", {}, {"1970-05-17", "1985-12-01", "2001-02-28"}},
         "note: series 'born' holds the dates as text (YYYY-MM-DD)"},
        {"born.xpt", CROSS_SECTION, 1, 3, "1", {"hired", "", {}, {"1999-01-04", "", "2023-10-16"}},
         "note: series 'hired' holds the dates as text (YYYY-MM-DD)"},
        {"two_members.xpt", TIME_SERIES, 7, 1, "2024-02-27", {"", "", {}, {}},
         "note: the library holds 2 members; member 1, 'DAILY', was read (--sheet chooses another)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        int err = 0;
        std::string log;
        Dset d = open_file(fixture(c.file), &err, &log);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        EXPECT_EQ(d->structure, c.structure);
        EXPECT_EQ(d->pd, c.pd);
        EXPECT_EQ(d->v - 1, c.nvars);
        EXPECT_STREQ(d->stobs, c.stobs);
        if (*c.text.name) expect_series(d.get(), c.text, c.file);
        EXPECT_NE(log.find(c.note), std::string::npos) << log;
    }
}

TEST(SasImport, TransportFileNumbersAndText)
{
    // IBM floats back to the doubles R wrote (0.1 is not exact in either).
    int err = 0;
    Dset d = open_file(fixture("small.xpt"), &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->v, 4);
    expect_series(d.get(), {"id", "", {1, 2, 3, 4}, {}}, "small.xpt");
    // The literal with 17 digits is the same double as 0.1. The range from -2.5 to 1e10 tries
    // sign, fraction and exponent in the conversion, and the missing value must not come out as a
    // number.
    expect_series(d.get(), {"x", "Some measure", {0.10000000000000001, -2.5, NA, 1e10}, {}}, "small.xpt");
    expect_series(d.get(), {"name", "", {}, {"a", "bb", "ccc", ""}}, "small.xpt");
}

TEST(MapImport, FeaturesBecomeObservationsAndTheMapStays)
{
    // The features differ on purpose. code is the number 7 in one and "X9" in another, so the
    // whole series turns to text and the 7 is read as "7"; true and false become 1 and 0; a
    // property that is null or absent is missing; the nested object gives no series.
    const char *text =
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]},"
        "\"properties\":{\"name\":\"North\",\"pop\":10.5,\"capital\":true,\"code\":7,\"nest\":{\"a\":1}}},"
        "{\"type\":\"Feature\",\"geometry\":null,"
        "\"properties\":{\"name\":\"South\",\"pop\":null,\"capital\":false,\"code\":\"X9\"}},"
        "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"pop\":3}}]}";
    std::string path = temp_path("regions.geojson");
    write_bytes(path, text);
    int err = 0;
    Dset d = open_file(path, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 3);
    EXPECT_EQ(d->v, 5);           // objects are no series
    // For GeoJSON the map stays the opened file itself, by its own path. A shapefile is different:
    // its shapes are converted, and the map is a new file under sikvo_dotdir().
    EXPECT_STREQ(dataset_get_mapfile(d.get()), path.c_str());
    const series_expect expected[] = {
        {"name", "", {}, {"North", "South", ""}},
        {"pop", "", {10.5, NA, 3}, {}},
        {"capital", "", {1, 0, NA}, {}},
        {"code", "", {}, {"7", "X9", ""}},
    };
    for (const series_expect &e : expected) expect_series(d.get(), e, "regions.geojson");
    // Our map export of these data reads back the same.
    std::string copy = temp_path("copy.geojson");
    ASSERT_EQ(gui_write_data(copy.c_str(), nullptr, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();
    Dset back = open_file(copy, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // The copy has to bring back the same kinds as well as the same values: code must stay text
    // although its first entry looks like a number, and missing entries must stay missing.
    for (const series_expect &e : expected) expect_series(back.get(), e, "copy.geojson");
}

TEST(MapImport, ShapefileShapesBecomeTheMap)
{
    // A square with a hole, then two squares; the records beside them.
    int err = 0;
    Dset d = open_file(fixture("regions.shp"), &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    ASSERT_EQ(d->n, 2);
    const series_expect expected[] = {
        {"name", "", {}, {"North", "South"}}, {"pop", "", {10.5, NA}, {}},
        {"n", "", {1, 2}, {}},                 {"ok", "", {1, 0}, {}},
    };
    for (const series_expect &e : expected) expect_series(d.get(), e, "regions.shp");
    const char *map = dataset_get_mapfile(d.get());
    ASSERT_NE(map, nullptr);
    // rfind with position 0 can match at the start alone, so this asks whether the map's path
    // begins with the program's own folder.
    EXPECT_EQ(std::string(map).rfind(sikvo_dotdir(), 0), 0u) << map;
    std::string json = read_file(map, "");
    // The brackets carry the meaning here. The hole at 2,2 is a second ring inside the same
    // polygon as the outer square, while in the second record the square at 26,0 opens a polygon
    // of its own, after one more closing bracket. Each ring ends on the point it started from.
    EXPECT_NE(json.find("[[[[0.0,0.0],[0.0,10.0],[10.0,10.0],[10.0,0.0],[0.0,0.0]],"
                        "[[2.0,2.0],[8.0,2.0],[8.0,8.0],[2.0,8.0],[2.0,2.0]]]]"), std::string::npos) << json;
    EXPECT_NE(json.find("[[[[20.0,0.0],[20.0,4.0],[24.0,4.0],[24.0,0.0],[20.0,0.0]]],"
                        "[[[26.0,0.0]"), std::string::npos) << json;
    // The map written from these data carries their values.
    std::string copy = temp_path("regions_out.geojson");
    ASSERT_EQ(gui_write_data(copy.c_str(), nullptr, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();
    Dset back = open_file(copy, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    for (const series_expect &e : expected) expect_series(back.get(), e, "regions_out.geojson");
}

// Shapefiles of one name in two folders keep a map each; a table of no
// fields still gives the shapes; a bare dBase file points to its shapefile.
TEST(MapImport, ShapefilesByTheirPlace)
{
    std::string shp = read_file(fixture("regions.shp").c_str(), "");
    std::string dbf = read_file(fixture("regions.dbf").c_str(), "");
    ASSERT_FALSE(shp.empty());
    std::vector<std::string> maps;
    // Both folders get a regions.shp with the same shapes, so the path is what tells them apart.
    // If the stored map were named after the file alone, the second import would overwrite the
    // first one's map.
    for (const char *dir : {"a", "b"}) {
        std::string base = temp_path(dir);
        g_mkdir_with_parents(base.c_str(), 0700);
        write_bytes(base + "/regions.shp", shp);
        // folder b: the same shapes, a table of two records and no fields
        std::string table = dbf;
        if (std::string(dir) == "b") {
            table = std::string(32, '\0');
            table[0] = 0x03;
            table[4] = 2;              // records
            table[8] = 33;             // header bytes
            table[10] = 1;             // record bytes: the deletion flag
            // Byte 0x0d ends the field list and is the 33rd byte, matching the header length set
            // above. The two spaces are the two records, each just a flag that says not deleted,
            // so the table has 35 bytes in all.
            table += "\x0d  ";
        }
        write_bytes(base + "/regions.dbf", table);
        int err = 0;
        Dset d = open_file(base + "/regions.shp", &err);
        ASSERT_EQ(err, 0) << dir << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->n, 2) << dir;
        // Four fields and index 0 give 5. Without fields index 0 is all there is, but the two
        // observations still come from the shapes.
        EXPECT_EQ(d->v, std::string(dir) == "a" ? 5 : 1) << dir;
        maps.push_back(dataset_get_mapfile(d.get()) ? dataset_get_mapfile(d.get()) : "");
    }
    EXPECT_NE(maps[0], maps[1]);
    // The datasets were released at the end of their loop passes, so this also shows that the map
    // files outlast them.
    for (const std::string &m : maps) EXPECT_TRUE(g_file_test(m.c_str(), G_FILE_TEST_EXISTS)) << m;
    // folder c: text in the code page its .cpg file names
    std::string base = temp_path("c");
    g_mkdir_with_parents(base.c_str(), 0700);
    std::string table = dbf;
    size_t at = table.find("North");
    ASSERT_NE(at, std::string::npos);
    // Five bytes replace five, because dBase fields have a fixed width and another length would
    // shift all that follows in the table. In UTF-8 the same five letters take ten bytes, so the
    // expected text is longer than the field's content.
    table.replace(at, 5, "\xd1\xe5\xe2\xe5\xf0");   // in Windows-1251
    write_bytes(base + "/regions.shp", shp);
    write_bytes(base + "/regions.dbf", table);
    write_bytes(base + "/regions.cpg", "1251\n");
    int err = 0;
    std::string log;
    Dset c = open_file(base + "/regions.shp", &err, &log);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    expect_series(c.get(), {"name", "", {}, {"\u0421\u0435\u0432\u0435\u0440", "South"}}, "regions.shp");
    EXPECT_NE(log.find("note: the dBase text was read as CP1251, as its .cpg file says"), std::string::npos) << log;

    Dset d(datainfo_new());
    // Uses folder a as the loop above left it, with both files in place. The table is refused
    // because its shapefile lies beside it, and the message must give the full path to open
    // instead.
    EXPECT_NE(open_into(d.get(), temp_path("a") + "/regions.dbf"), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("regions.dbf is the table of the shapefile " + temp_path("a") +
                                                   "/regions.shp: open that file"), std::string::npos)
        << sikvo_errmsg_get();
}

// Damaged copies of good files: cut short, or with counts larger than the
// file. Each is refused with a message; the current data stay as they were.
TEST(ForeignImport, DamagedFilesAreRefusedAndTheDataKept)
{
    struct Case {
        const char *file;
        long cut;            // keep this many bytes (negative: drop from the end)
        const char *tag;     // then write patch this far after the tag (or the start)
        size_t offset;
        // Patches with zero bytes need the constructor that takes a length. From a plain literal
        // the text would end at the first zero: the two zero bytes of the "no variables" row would
        // become an empty patch, and the file would stay good.
        std::string patch;
    } cases[] = {
        {"people_v10.dta", 20, nullptr, 0, ""},
        {"people_v10.dta", 300, nullptr, 0, ""},
        {"people_v10.dta", -40, nullptr, 0, ""},                          // in the value labels
        {"people_v10.dta", 0, nullptr, 6, std::string("\xff\xff\xff\x7f", 4)},  // 2^31 observations
        {"people_v10.dta", 0, nullptr, 4, std::string("\x00\x00", 2)},          // no variables
        {"people_v10.dta", 0, nullptr, 0, std::string("\x6f", 1)},                // format 111
        {"people_v14.dta", 60, nullptr, 0, ""},
        {"people_v14.dta", 900, nullptr, 0, ""},
        {"people_v14.dta", -30, nullptr, 0, ""},
        {"people_v14.dta", 0, "<N>", 0, std::string("\xff\xff\xff\xff\xff\xff\xff\x00", 8)},
        {"people_v14.dta", 0, "<K>", 0, std::string("\xff\xff", 2)},
        {"people_v15.dta", 0, "<map>", 72, std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8)},
        {"people_v13.dta", -20, nullptr, 0, ""},
        {"people_v13.dta", 0, "<release>", 0, "116"},
        {"strl_v14.dta", 0, "GSO", 13, std::string("\xff\xff\xff\x7f", 4)},  // a string's length
        {"strl_v14.dta", 0, "GSO", 4, std::string("\x09", 1)},  // a string no cell finds
        {"strl_v13.dta", 0, "<strls>", 0, "<strlx>"},
        {"people_none.sav", 100, nullptr, 0, ""},
        {"people_none.sav", 500, nullptr, 0, ""},
        {"people_none.sav", -12, nullptr, 0, ""},
        {"people_byte.sav", -20, nullptr, 0, ""},
        {"people_byte.sav", 0, nullptr, 64, std::string("\x07\x00\x00\x00", 4)},   // byte order
        {"people_byte.sav", 0, "LONGNAME", 4, std::string("\xff\xff\xff\x7f", 4)},   // value-label count
        {"people_zsav.sav", -100, nullptr, 0, ""},
        {"longstr.sav", -30, nullptr, 0, ""},
        {"regions.shp", 200, nullptr, 0, ""},
        {"regions.dbf", 150, nullptr, 0, ""},
        {"regions.dbf", 0, nullptr, 4, std::string("\x03\x00\x00\x00", 4)},   // 3 records of 2
        {"regions.shp", 0, nullptr, 100 + 8 + 36, std::string("\xff\xff\x00\x00", 4)},  // parts
        {"regions.shp", 0, nullptr, 0, std::string("\x00\x00\x27\x0b", 4)},           // file code
        {"small.xpt", 200, nullptr, 0, ""},
        {"small.xpt", 700, nullptr, 0, ""},
        {"small.xpt", 0, "NAMESTR HEADER RECORD!!!!!!!000000", 0, "9999"},
        {"small.xpt", 0, nullptr, 0, "HEADER RECORD*******LIBV8 HEADER"},
    };
    int k = 0;
    for (const Case &c : cases) {
        std::string b = read_file(fixture(c.file), "");
        ASSERT_FALSE(b.empty());
        // A cut of 0 leaves the file at full length, so a row can use the cut, the patch or both.
        // For example, 300 keeps the first 300 bytes and -40 drops the last 40.
        if (c.cut > 0) b.resize((size_t) c.cut);
        if (c.cut < 0) b.resize(b.size() - (size_t) -c.cut);
        size_t at = c.offset;
        if (c.tag != nullptr) {
            ASSERT_NE(b.find(c.tag), std::string::npos) << c.tag;
            // The offset counts from the end of the tag: with "GSO" found at byte p and an offset
            // of 13, the patch goes to p + 3 + 13. The first match is the one used. Without a tag
            // the offset counts from the start of the file.
            at += b.find(c.tag) + strlen(c.tag);
        }
        // Overwrites as many bytes as the patch has and inserts none, so the positions after it
        // stay valid and the damage is limited to the patched field.
        if (!c.patch.empty()) b.replace(at, c.patch.size(), c.patch);
        std::string ext = std::string(c.file).substr(std::string(c.file).rfind('.'));
        // The counter gives each row a name of its own, so no row finds a companion .dbf or .shp
        // left by an earlier one.
        std::string stem = temp_path("damaged" + std::to_string(k++));
        std::string path = stem + ext;
        write_bytes(path, b);
        // A shapefile's two halves: the damaged one beside a good one.
        if (ext == ".shp") write_bytes(stem + ".dbf", read_file(fixture("regions.dbf"), ""));
        // The assignment inside the call changes path as well, so the import below opens the
        // shapefile and reaches the damaged table through it. Opening the .dbf directly would be
        // refused for having a shapefile beside it, and the damage would never be read.
        if (ext == ".dbf") write_bytes(path = stem + ".shp", read_file(fixture("regions.shp"), ""));
        // Data that must survive the refusal: index 0 and one series named keep, with the values
        // 0, 1 and 2. The size and the last value are checked after the import.
        Dset d(create_new_dataset(2, 3, 0));
        strcpy(d->varname[1], "keep");
        for (int t = 0; t < 3; t++) d->Z[1][t] = t;
        std::string log;
        int err = open_into(d.get(), path, OPT_NONE, &log);
        EXPECT_NE(err, 0) << path << " from " << c.file;
        // The message has to appear in the printed log as well as in the stored error text, since
        // a user of a script sees the log.
        EXPECT_NE(log.find(sikvo_errmsg_get()), std::string::npos) << log;
        EXPECT_EQ(d->v, 2);
        EXPECT_EQ(d->n, 3);
        EXPECT_EQ(d->Z[1][2], 2);
    }
}

TEST(ForeignImport, UnsupportedKindsSayWhy)
{
    std::string path = temp_path("work.wf1");
    write_bytes(path, "New MicroTSP-Workfile");
    Dset d(datainfo_new());
    // The type is passed directly and not worked out from the name, so this tests the refusal of
    // the kind itself. The exact code matters: it is told apart from a file that can't be opened,
    // tested below.
    EXPECT_EQ(import_other(path.c_str(), SIKVO_WF1, d.get(), OPT_NONE, nullptr), ERR_NOT_IMPL);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("EViews workfiles"), std::string::npos);
    EXPECT_EQ(d->v, 0);
    int err = 0;
    Dset missing = open_file(temp_path("absent.dta"), &err);
    EXPECT_EQ(err, ERR_FILE_OPEN);
}

TEST(ForeignImport, PluginsAreFoundByName)
{
    // Must match the real parameters of the plugin functions. The reinterpret_cast below checks
    // nothing, so a changed signature would still compile here and then give undefined behaviour
    // at the call.
    typedef int (*import_fn)(const char *, dataset_record *, sikvo_opt, PRN *);
    for (const char *name : {"dta_get_data", "sav_get_data", "xport_get_data", "jmulti_get_data",
                             "wf1_get_data", "map_get_data"}) {
        EXPECT_NE(get_plugin_function(name), nullptr) << name;
    }
    auto fn = reinterpret_cast<import_fn>(get_plugin_function("dta_get_data"));
    ASSERT_NE(fn, nullptr);
    Dset d(datainfo_new());
    // Calls the reader without import_other in front of it. The quarterly frequency must be set
    // all the same, so it comes from the reader and not from a later step in open_into.
    ASSERT_EQ(fn(fixture("quarterly.dta").c_str(), d.get(), OPT_G, nullptr), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->pd, 4);
}

// ---- our own text exports read back ----

Dset quarterly_data(int n, const char *start)
{
    Dset d(create_new_dataset(3, n, 0));
    strcpy(d->varname[1], "gdp");
    strcpy(d->varname[2], "rate");
    for (int t = 0; t < n; t++) {
        // Thirds have no exact binary or short decimal form, so they read back equal only if the
        // export writes enough digits. The second observation of rate is missing, to test that
        // mark in both export formats.
        d->Z[1][t] = 100 + t / 3.0;
        d->Z[2][t] = t == 1 ? NAN : -0.1 * t;
    }
    // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this function has
    // to return the dataset.
    EXPECT_EQ(simple_set_obs(d.get(), 4, start, OPT_T), 0);
    return d;
}

TEST(TextImport, OwnExportsReadBack)
{
    Dset src = quarterly_data(6, "1990:2");
    // What survives depends on the format. The Octave file brings back the numbers alone: the
    // series are named X_1 and X_2 and the data are undated, starting at "1". The JMulTi file
    // keeps the names, the quarterly frequency and the start.
    struct Case {
        const char *file;
        sikvo_opt opt;
        const char *name1, *name2;
        int pd;
        const char *stobs;
    } cases[] = {
        {"x.m", OPT_M, "X_1", "X_2", 1, "1"},
        {"x.dat", OPT_J, "gdp", "rate", 4, "1990:2"},
    };
    for (const Case &c : cases) {
        std::string path = temp_path(c.file);
        ASSERT_EQ(gui_write_data(path.c_str(), nullptr, src.get(), c.opt), 0);
        int err = 0;
        Dset d = open_file(path, &err);
        ASSERT_EQ(err, 0) << c.file << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->pd, c.pd) << c.file;
        EXPECT_STREQ(d->stobs, c.stobs) << c.file;
        ASSERT_EQ(d->n, 6);
        int v1 = current_series_index(d.get(), c.name1), v2 = current_series_index(d.get(), c.name2);
        ASSERT_GT(v1, 0) << c.file;
        ASSERT_GT(v2, 0) << c.file;
        for (int t = 0; t < 6; t++) {
            EXPECT_EQ(d->Z[v1][t], src->Z[1][t]) << c.file;   // exact: round-trip precision
            if (t == 1) EXPECT_TRUE(std::isnan(d->Z[v2][t]));
            else EXPECT_EQ(d->Z[v2][t], src->Z[2][t]) << c.file;
        }
    }
}

TEST(TextImport, HandWrittenFiles)
{
    // In two.m a matrix of one column and one of two give three series. In comm.dat the line
    // breaks don't matter: six numbers for two names fill the rows 1 2, 3 4 and 5 6, so the last w
    // is 6.
    struct Case {
        const char *file, *text;
        int nvars, nobs, pd;
        const char *first_name;
        double last_value;   // of the last series, last observation
    } cases[] = {
        {"two.m",
         "# Created by Octave 8, a comment\n# name: a\n# type: matrix\n# rows: 2\n# columns: 1\n"
         " 1\n 2\n\n\n# name: b\n# type: matrix\n# rows: 2\n# columns: 2\n 3 4\n NaN 6.5e-3\n",
         3, 2, 1, "a", 6.5e-3},
        {"comm.dat",
         "/* GDP data\n   from a table */\n/* second comment */\n<1960 M11>\nu w\n1 2 3\n4\n5 6\n",
         2, 3, 12, "u", 6},
        {"annual.dat", "<2001>\nz\n 7\n 8 \n", 1, 2, 1, "z", 8},
    };
    for (const Case &c : cases) {
        std::string path = temp_path(c.file);
        write_bytes(path, c.text);
        int err = 0;
        Dset d = open_file(path, &err);
        ASSERT_EQ(err, 0) << c.file << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->v - 1, c.nvars) << c.file;
        ASSERT_EQ(d->n, c.nobs) << c.file;
        EXPECT_EQ(d->pd, c.pd) << c.file;
        EXPECT_STREQ(d->varname[1], c.first_name) << c.file;
        EXPECT_DOUBLE_EQ(d->Z[d->v - 1][d->n - 1], c.last_value) << c.file;
    }
    int err = 0;
    Dset m = open_file(temp_path("comm.dat"), &err);
    EXPECT_STREQ(m->stobs, "1960:11");
    // Three months from 1960 M11 are November, December and January, so the end must pass into the
    // next year.
    EXPECT_STREQ(m->endobs, "1961:01");
}

TEST(TextImport, BadTextAndMapFilesNameTheFault)
{
    struct Case {
        const char *file, *text, *msg;
    } cases[] = {
        {"rows.m", "# name: a\n# type: matrix\n# rows: 2\n# columns: 1\n 1\n", "cut short"},
        {"count.m", "# name: a\n# type: matrix\n# rows: 2\n# columns: 2\n 1 2\n 3\n", "line 6"},
        {"huge.m", "# name: a\n# type: matrix\n# rows: 99999999999\n# columns: 1\n 1\n", "bad rows"},
        {"word.m", "# name: a\n# type: matrix\n# rows: 1\n# columns: 1\n abc\n", "not a number: abc"},
        {"mix.m", "# name: a\n# type: matrix\n# rows: 1\n# columns: 1\n 1\n"
                  "# name: b\n# type: matrix\n# rows: 2\n# columns: 1\n 1\n 2\n", "2 rows"},
        {"cell.m", "# name: a\n# type: cell\n# rows: 1\n# columns: 1\n", "only matrices"},
        {"open.dat", "/* no end\nx\n1\n", "not closed"},
        {"ragged.dat", "x y\n1 2\n3\n", "whole rows"},
        {"date.dat", "<1990 Q7>\nx\n1\n", "line 1: bad date"},
        {"text.dat", "/* c */\nx\n1\nfoo\n", "line 4: not a number"},
        {"broken.geojson", "{\"type\":\"FeatureCollection\",\"features\":[", "Couldn't read the map"},
        {"empty.geojson", "{\"type\":\"FeatureCollection\",\"features\":[]}", "no map features"},
        {"plain.json", "[1, 2, 3]", "no map features"},
        {"odd.geojson", "{\"features\":[{\"properties\":{}}, 5]}", "feature 2 is not an object"},
    };
    for (const Case &c : cases) expect_refused(c.file, c.text, c.msg);
}

TEST(ForeignImport, AppendAlignsByDate)
{
    // The data cover 1990:1 to 1991:4, observations 0 to 7. A start in 1991 Q1 is observation 4,
    // and four values just fit. A start in 1991 Q3 is observation 6, and the last two values add
    // two quarters, giving 10; with OPT_X the length stays 8 and those two are left out.
    struct Case {
        const char *text;
        sikvo_opt opt;
        int nobs;          // after the append
        int first;         // observation of the appended first value
    } cases[] = {
        {"<1991 Q1>\nz\n1 2 3 4\n", OPT_NONE, 8, 4},
        {"<1991 Q3>\nz\n1 2 3 4\n", OPT_NONE, 10, 6},
        {"<1991 Q3>\nz\n1 2 3 4\n", OPT_X, 8, 6},
    };
    for (const Case &c : cases) {
        int err = 0;
        Dset d = open_file(fixture("quarterly.dta"), &err);
        ASSERT_EQ(err, 0);
        std::string path = temp_path("more.dat");
        write_bytes(path, c.text);
        ASSERT_EQ(open_into(d.get(), path, c.opt), 0) << sikvo_errmsg_get();
        EXPECT_EQ(d->n, c.nobs);
        int z = current_series_index(d.get(), "z");
        ASSERT_GT(z, 0);
        EXPECT_EQ(d->Z[z][c.first], 1);
        // The observation just before the first new value must be missing. This catches values
        // placed one quarter too early, and a gap filled with zeros.
        EXPECT_TRUE(std::isnan(d->Z[z][c.first - 1]));
        EXPECT_DOUBLE_EQ(d->Z[current_series_index(d.get(), "y")][0], 1.5);
    }
    // Data that cannot line up: refused, nothing changed.
    int err = 0;
    Dset d = open_file(fixture("quarterly.dta"), &err);
    std::string path = temp_path("early.dat");
    write_bytes(path, "<1980 Q1>\nz\n1\n");
    // One value for 1980 Q1 lies ten years before the data begin, with nothing to join them. After
    // the refusal d->v is still 2, index 0 and y, so no empty z was left behind, and the length is
    // still 8.
    EXPECT_NE(open_into(d.get(), path), 0);
    EXPECT_EQ(d->v, 2);
    EXPECT_EQ(d->n, 8);
}

} // namespace
