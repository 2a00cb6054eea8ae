// Spreadsheet imports: workbooks of each kind read through the plug-ins
// and the open command (names, values, text columns, dates and structure,
// sheet choice and offsets), appending, and damaged workbooks.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "lib_env.h"
#include "script_fixture.h"
#include "sikvo/libsikvo.h"

namespace {

typedef int (*sheet_func)(const char *, int *, char *, dataset_record *, sikvo_opt, PRN *, void *);

std::string fixture(const char *name)
{
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/sheets/" + name;
}

const char *plugin_name(const std::string &file)
{
    if (g_str_has_suffix(file.c_str(), ".gnumeric")) return "gnumeric_get_data";
    if (g_str_has_suffix(file.c_str(), ".ods")) return "ods_get_data";
    if (g_str_has_suffix(file.c_str(), ".xls")) return "xls_get_data";
    return "xlsx_get_data";
}

// Calls the plug-in the GUI would find for the file's kind.
int import_sheet(const char *plugin, const std::string &path, int *list, dataset_record *d)
{
    auto fn = reinterpret_cast<sheet_func>(get_plugin_function(plugin));
    if (fn == nullptr) return -100;
    return fn(path.c_str(), list, nullptr, d, OPT_G, nullptr, nullptr);
}

std::vector<std::string> names_of(const dataset_record *d)
{
    std::vector<std::string> out;
    for (int i = 1; i < d->v; i++) out.emplace_back(d->varname[i]);
    return out;
}

std::vector<double> values_of(const dataset_record *d, const char *name)
{
    int i = current_series_index(d, name);
    return i > 0 ? series_values(d, i) : std::vector<double>{};
}

// Each observation's string ("NA" for a missing one).
std::vector<std::string> strings_of(const dataset_record *d, const char *name)
{
    int i = current_series_index(d, name);
    std::vector<std::string> out;
    if (i <= 0 || !is_string_valued(d, i)) return out;
    for (int t = 0; t < d->n; t++) {
        const char *s = std::isnan(d->Z[i][t]) ? "NA" : series_get_string_for_obs(d, i, t);
        out.emplace_back(s ? s : "?");
    }
    return out;
}

void expect_values(const std::vector<double> &got, const std::vector<double> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); t++) {
        if (std::isnan(want[t])) EXPECT_TRUE(std::isnan(got[t])) << "obs " << t;
        else EXPECT_DOUBLE_EQ(got[t], want[t]) << "obs " << t;
    }
}

const double NA = NAN;

struct workbook_case {
    const char *file;
    int sheet, coloff, rowoff;
    std::vector<std::string> names;
    int structure, pd;
    const char *stobs;  // the first observation's label
    const char *num;     // a numeric series and its values
    std::vector<double> values;
    const char *text;    // a text series and its strings, or null
    std::vector<std::string> strings;
};

} // namespace

TEST(SpreadsheetImport, WorkbooksGiveSeriesValuesAndStructure)
{
    const workbook_case cases[] = {
        // shared strings, text quarters, an empty cell, a header made a name
        {"workbook.xlsx", 0, 0, 0, {"gdp", "rate"}, TIME_SERIES, 4, "1990:1", "gdp",
         {100.5, 101.25, NA, 103, 104.125}, nullptr, {}},
        // a table under a title, one column in: labels from the text column
        {"workbook.xlsx", 2, 1, 2, {"income", "size"}, CROSS_SECTION, 1, "a", "size", {1, 4, 2},
         nullptr, {}},
        // serial dates under a custom date format, a typed "NA", a text column
        {"workbook.xlsx", 3, 0, 0, {"price", "region"}, TIME_SERIES, 7, "2021-03-01", "price",
         {10.5, 11, NA, 12.25}, "region", {"north", "south", "north", "east"}},
        // dates counted from 1904, inline and rich-text strings, booleans,
        // an error value, a formula's text
        {"kinds.xlsx", 1, 0, 0, {"value", "flag", "label"}, TIME_SERIES, 7, "2021-09-23", "value",
         {1.5, NA, 0.25}, "label", {"ab", "cd", "ab"}},
        // repeated cells and rows, a duplicate header, repeated spaces in
        // text, a percentage; a repeated year is no date and no label, but
        // a series of its own
        {"workbook.ods", 1, 0, 0, {"year", "x", "name", "x_1"}, CROSS_SECTION, 1, "1", "x",
         {1.5, NA, 0.25, 0.25}, "name", {"two  words", "NA", "same", "same"}},
        // date cells (a leap day) below header rows, a boolean, an exponent
        {"workbook.ods", 2, 0, 0, {"sales"}, TIME_SERIES, 7, "2020-02-28", "sales", {3, 1, -0.0045},
         nullptr, {}},
        {"workbook.gnumeric", 1, 0, 0, {"m1_money", "ok"}, TIME_SERIES, 12, "2000:11", "ok",
         {1, 0, 1}, nullptr, {}},
        // serial dates marked by a style region and by a cell's own format
        {"workbook.gnumeric", 2, 0, 0, {"v"}, TIME_SERIES, 7, "2000-01-01", "v", {1, 2, 3},
         nullptr, {}},
        {"workbook.xls", 1, 0, 0, {"price", "note"}, TIME_SERIES, 12, "2019:11", "price",
         {1.25, NA, 3.5}, "note", {"low", "high", "low"}},
        // date-formatted cells, one with a time of day; a typed "NA"
        {"workbook.xls", 2, 0, 0, {"count"}, TIME_SERIES, 7, "2024-02-28", "count", {7, NA, 9},
         nullptr, {}},
        // every cell a formula: the stored numbers, texts, truth values
        // and an error value (as R's readxl reads them)
        {"formulas.xls", 1, 0, 0, {"x", "sq", "name", "big"}, CROSS_SECTION, 1, "1", "sq",
         {1, 4, 9, NA, 25, 36, 49}, "name", {"odd", "even", "odd", "even", "odd", "even", "odd"}},
        {"formulas.xls", 1, 0, 0, {"x", "sq", "name", "big"}, CROSS_SECTION, 1, "1", "big",
         {0, 0, 0, 1, 1, 1, 1}, nullptr, {}},
        // formulas giving dates (a custom date format) and day counts
        {"formulas.xls", 2, 0, 0, {"days"}, TIME_SERIES, 7, "2024-03-01", "days", {3, 1, 2.5},
         nullptr, {}},
        // a blank row above the header is passed over, one inside the data
        // is an observation of missing values (so R's readxl reads it too)
        {"formulas.xls", 3, 0, 0, {"x", "y"}, CROSS_SECTION, 1, "1", "y", {2, NA, 4, 6}, nullptr, {}},
    };
    for (const workbook_case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " sheet " + std::to_string(c.sheet));
        Dset d(datainfo_new());
        int list[4] = {3, c.sheet, c.coloff, c.rowoff};
        ASSERT_EQ(import_sheet(plugin_name(c.file), fixture(c.file), list, d.get()), 0)
            << sikvo_errmsg_get();
        EXPECT_EQ(list[1], std::max(c.sheet, 1));
        EXPECT_EQ(names_of(d.get()), c.names);
        EXPECT_EQ(d->structure, c.structure);
        EXPECT_EQ(d->pd, c.pd);
        char obs[OBSLEN];
        EXPECT_STREQ(get_obs_string(obs, 0, d.get()), c.stobs);
        expect_values(values_of(d.get(), c.num), c.values);
        if (c.text != nullptr) {
            EXPECT_EQ(strings_of(d.get(), c.text), c.strings);
        }
    }
}

TEST(SpreadsheetImport, DamagedWorkbooksLeaveTheDatasetAlone)
{
    struct bad_case {
        const char *file;
        const char *plugin;  // null: by the file's suffix
        int sheet, coloff, rowoff;
        const char *message;
    } cases[] = {
        {"bad_zip.xlsx", nullptr, 0, 0, 0, "damaged"},
        {"workbook.gnumeric", "xlsx_get_data", 0, 0, 0, "not a readable workbook"},
        {"workbook.ods", "xlsx_get_data", 0, 0, 0, "not an Office Open XML workbook"},
        {"kinds.xlsx", "ods_get_data", 0, 0, 0, "not an OpenDocument spreadsheet"},
        {"workbook.xlsx", "gnumeric_get_data", 0, 0, 0, "not well-formed XML"},
        {"kinds.xlsx", nullptr, 2, 0, 0, "the data of sheet \"Gone\" are missing"},
        {"kinds.xlsx", nullptr, 3, 0, 0, "there is no sheet 3 (the workbook has 2)"},
        {"bad_xml.ods", nullptr, 0, 0, 0, "content.xml is not well-formed XML"},
        {"truncated.gnumeric", nullptr, 0, 0, 0, "compressed data end early"},
        {"workbook.xlsx", nullptr, 1, 0, 40, "no data found"},
        {"kinds.xlsx", nullptr, 1, 0, 3, "no data rows found"},
        {"workbook.xlsx", nullptr, 1, -1, 0, "cannot be negative"},
        {"truncated.xls", nullptr, 0, 0, 0, "not a readable Excel 97-2003 workbook"},
        {"workbook.xlsx", "xls_get_data", 0, 0, 0, "not a readable Excel 97-2003 workbook"},
        {"workbook.xls", nullptr, 0, 0, 3, "no data rows found"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.file);
        Dset d = make_data(3, {{"keep", {0.5, 1.5, 2.5}}});
        int list[4] = {3, c.sheet, c.coloff, c.rowoff};
        int err = import_sheet(c.plugin ? c.plugin : plugin_name(c.file), fixture(c.file), list, d.get());
        EXPECT_NE(err, 0);
        EXPECT_NE(err, -1);  // never reported as a cancel
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.message), nullptr) << sikvo_errmsg_get();
        EXPECT_EQ(names_of(d.get()), std::vector<std::string>{"keep"});
        expect_values(values_of(d.get(), "keep"), {0.5, 1.5, 2.5});
    }
}

struct SpreadsheetCommands : dataset_script_fixture {};

TEST_F(SpreadsheetCommands, OpenPicksSheetsByNumberOrNameWithOffsets)
{
    struct open_case {
        std::string line;
        const char *series;
        std::vector<double> values;
    } cases[] = {
        {"open \"" + fixture("workbook.xlsx") + "\"", "rate", {1.5, 1.75, 2, 2.25, 2.5}},
        {"open \"" + fixture("workbook.xlsx") + "\" --sheet=Offset --coloffset=1 --rowoffset=2",
         "income", {10, 20, 30}},
        {"open \"" + fixture("workbook.ods") + "\" --sheet=Dated", "sales", {3, 1, -0.0045}},
        {"open \"" + fixture("workbook.gnumeric") + "\" --sheet=Serial --quiet", "v", {1, 2, 3}},
    };
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(c.line + "\n"), 0) << sikvo_errmsg_get();
        expect_values(series(c.series), c.values);
    }
    // A bad sheet fails the command and keeps the data read before.
    EXPECT_NE(script("open \"" + fixture("workbook.ods") + "\" --sheet=Nowhere\n"), 0);
    expect_values(series("v"), {1, 2, 3});
}

TEST_F(SpreadsheetCommands, AppendAddsTheSheetsSeriesByDate)
{
    ASSERT_EQ(script("nulldata 6\nsetobs 4 1989:4 --time-series\nseries k = 1\n"
                     "append \"" + fixture("workbook.xlsx") + "\"\n"),
              0)
        << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 6);
    expect_values(series("gdp"), {NA, 100.5, 101.25, NA, 103, 104.125});
    expect_values(series("k"), {1, 1, 1, 1, 1, 1});
}

// Every kind of workbook passes over the empty rows above its data, as
// R's readxl does, and says so; an empty row inside the data stays an
// observation of missing values.
TEST_F(SpreadsheetCommands, EmptyRowsAboveTheDataAreSkippedAndSaid)
{
    const struct {
        const char *file, *sheet;
        std::vector<double> x, y;
        const char *note;
    } cases[] = {
        {"leading.xlsx", "1", {1, NA, 3}, {2, NA, 4}, "note: 2 empty rows above the data (rows 1 to 2) were skipped"},
        {"leading.ods", "1", {1, NA, 3}, {2, NA, 4}, "note: 2 empty rows above the data (rows 1 to 2) were skipped"},
        {"leading.gnumeric", "1", {1, NA, 3}, {2, NA, 4},
         "note: 2 empty rows above the data (rows 1 to 2) were skipped"},
        {"formulas.xls", "Gaps", {1, NA, 3, 5}, {2, NA, 4, 6}, "note: 1 empty row above the data (row 1) was skipped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(script("open \"" + fixture(c.file) + "\" --sheet=" + c.sheet + "\n"), 0) << sikvo_errmsg_get();
        std::string log = sikvo_print_get_buffer(prn);
        EXPECT_EQ(names_of(d.get()), (std::vector<std::string>{"x", "y"}));
        expect_values(series("x"), c.x);
        expect_values(series("y"), c.y);
        EXPECT_NE(log.find(c.note), std::string::npos) << log;
        EXPECT_NE(log.find("1 empty row inside the data"), std::string::npos) << log;
    }
    // Rows passed over by --rowoffset are counted from the sheet's top.
    ASSERT_EQ(script("open \"" + fixture("leading.ods") + "\" --rowoffset=1\n"), 0) << sikvo_errmsg_get();
    std::string log = sikvo_print_get_buffer(prn);
    EXPECT_NE(log.find("note: 1 empty row above the data (row 2) was skipped"), std::string::npos) << log;
    expect_values(series("y"), {2, NA, 4});
}
