// Files as other programs write them (delimited text from R, Python's csv
// module and spreadsheets saved in other encodings; a SAS library),
// opened with the open command: what lands in the series, and the notes
// that tell what was assumed.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "script_fixture.h"

namespace {

std::string fixture(const std::string &name)
{
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/text/" + name;
}

std::vector<double> read_numbers(const std::string &path)
{
    std::ifstream in(path);
    std::vector<double> out;
    for (double x; in >> x;) out.push_back(x);
    return out;
}

struct TextFiles : dataset_script_fixture {
    std::string open(const std::string &file)
    {
        int err = script("open \"" + fixture(file) + "\"\n");
        std::string out = sikvo_print_get_buffer(prn);
        EXPECT_EQ(err, 0) << sikvo_errmsg_get() << "\n" << out;
        return out;
    }
    std::vector<std::string> strings(const char *name)
    {
        int v = current_series_index(d.get(), name);
        std::vector<std::string> out;
        if (v <= 0 || !is_string_valued(d.get(), v)) return out;
        for (int t = 0; t < d->n; t++) {
            const char *s = series_get_string_for_obs(d.get(), v, t);
            out.push_back(s ? s : "<missing>");
        }
        return out;
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (int t = 0; d->S && t < d->n; t++) out.push_back(d->S[t]);
        return out;
    }
};

bool same_numbers(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); k++) {
        if (std::isnan(a[k]) != std::isnan(b[k])) return false;
        if (!std::isnan(a[k]) && a[k] != b[k]) return false;
    }
    return true;
}

TEST_F(TextFiles, SeriesAndNotesOfFilesFromOtherPrograms)
{
    const double NA = NAN;
    struct Case {
        const char *file;
        int n;
        const char *series;
        std::vector<double> numbers;       // when numeric
        std::vector<std::string> strings;  // when text
        const char *note;                  // a line open prints, or ""
    };
    const Case cases[] = {
        // one cell typed as text in a column of numbers
        {"stray.csv", 12, "income", {43.5, 51.25, 38, NA, 47.75, 40, 52.5, 39.25, 44, 45.5, 41, 49}, {},
         "note: series 'income' is numeric: 1 cell that is not a number was read as missing "
         "(the first at line 5, column 2: \"n.a.\")"},
        {"stray.csv", 12, "region", {}, {"north", "south", "north", "south", "north", "south", "north",
                                        "south", "north", "south", "north", "south"},
         "note: the first column is series 'region', not observation labels (they are not unique)"},
        {"missing_tokens.csv", 9, "x", {NA, NA, NA, NA, NA, NA, NA, NA, 7.5}, {}, ""},
        // row names longer than a label holds stay whole, in a series;
        // the last one's letter of two bytes straddles the limit
        {"labels_over.csv", 5, "v0", {},
         {"Hornet Sportabout", std::string(127, 'a'), "2024-03-01 12:30:05", std::string(125, 'b') + "é",
          std::string(126, 'c') + "é"},
         "note: the first column is series 'v0', not observation labels (some are longer than the 127 bytes "
         "a label holds)"},
        {"labels_over.csv", 5, "x", {1, 2, 3, 4, 5}, {}, ""},
        {"long_names.csv", 3, "mpg", {18.7, 21, 22.8}, {}, ""},
        // a repeated unit name, a numeric id: series, not labels
        {"panel.csv", 6, "unit", {}, {"A", "A", "A", "B", "B", "B"},
         "note: the first column is series 'unit', not observation labels (they are not unique)"},
        {"panel.csv", 6, "year", {2001, 2002, 2003, 2001, 2002, 2003}, {}, ""},
        {"ids.csv", 3, "id", {101, 102, 103}, {},
         "note: the first column is series 'id', not observation labels (they are numbers)"},
        {"ids.csv", 3, "when", {}, {"2024-03-01 12:30:05", "2024-03-01 12:45:00", "2024-03-02 08:00:00"}, ""},
        // encodings
        {"cp1252.csv", 3, "Wahrung", {}, {"€", "€", "CHF"},
         "note: the text is not UTF-8: it was read as Windows-1252"},
        {"cp1252.csv", 3, "Preis", {1.5, 2.25, 3}, {}, ""},
        {"utf16le.txt", 3, "pop", {664, 800, 486}, {},
         "note: the text was read as UTF-16LE and converted to UTF-8"},
        {"utf16be.csv", 3, "pop", {664, 800, 486}, {},
         "note: the text was read as UTF-16BE and converted to UTF-8"},
        {"utf8bom.csv", 2, "x", {2.5, 3.5}, {}, "note: the text was read as UTF-8 (with byte-order mark)"},
        {"utf8bom.csv", 2, "id", {1, 2}, {}, ""},
        // quoted line ends, a long field, a short row, CR CR LF
        {"multiline.csv", 4, "score", {3.5, 4, NA, 5}, {},
         "note: 1 row has fewer fields than the header (the first at line 5): the cells not there are missing"},
        {"multiline.csv", 4, "comment", {}, {"first line\nsecond line", std::string(60 * 5 - 1, '?'), "plain",
                                             "said \"hi\"\nthen left"}, ""},
        {"crcrlf.csv", 2, "b", {2, 4}, {}, ""},
        // no header: the text column shows the first row is data
        {"headerless.csv", 3, "v3", {3.5, 4.5, 5.5}, {}, "note: the first row is data: the file has no header"},
        {"headerless.csv", 3, "v2", {}, {"red", "blue", "red"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.series);
        std::string out = open(c.file);
        ASSERT_EQ(d->n, c.n) << out;
        int v = current_series_index(d.get(), c.series);
        ASSERT_GT(v, 0) << out;
        if (!c.numbers.empty()) {
            EXPECT_FALSE(is_string_valued(d.get(), v));
            EXPECT_TRUE(same_numbers(series(c.series), c.numbers)) << out;
        }
        if (!c.strings.empty()) {
            std::vector<std::string> got = strings(c.series);
            ASSERT_EQ(got.size(), c.strings.size()) << out;
            for (size_t k = 0; k < got.size(); k++) {
                // '?' stands for a text too long to spell out: its length counts
                if (c.strings[k].find('?') != std::string::npos) {
                    EXPECT_EQ(got[k].size(), c.strings[k].size());
                } else {
                    EXPECT_EQ(got[k], c.strings[k]);
                }
            }
        }
        if (*c.note) EXPECT_NE(out.find(c.note), std::string::npos) << out;
    }
}

// Labels that fit are labels; the header a series name cannot spell is
// kept as the series' label.
TEST_F(TextFiles, LabelsThatFitAndHeadersBeyondAscii)
{
    open("cp1252.csv");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Zürich", "Köln", "Genève"}));
    int v = current_series_index(d.get(), "Wahrung");
    ASSERT_GT(v, 0);
    EXPECT_STREQ(series_get_label(d.get(), v), "Währung");
    open("utf16le.txt");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Łódź", "Kraków", "Gdańsk"}));
    // whole names up to the 127 bytes a label holds, the last letter of
    // one ending on its last byte
    open("long_names.csv");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Hornet Sportabout", "Mazda RX4 Wagon", "Citroën DS Spécial"}));
    open("labels_fit.csv");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Hornet Sportabout", std::string(127, 'a'), "2024-03-01 12:30:05",
                                                  std::string(125, 'b') + "é", "Côte d'Ivoire"}));
    EXPECT_TRUE(same_numbers(series("x"), {1, 2, 3, 4, 5}));
}

// Printed by observation, long markers show whole and the values line up
// in characters, whatever bytes the markers' letters take.
TEST_F(TextFiles, PrintedRowsOfLongMarkersLineUp)
{
    open("labels_fit.csv");
    ASSERT_EQ(script("print x --byobs\n"), 0) << sikvo_errmsg_get();
    std::string out = sikvo_print_get_buffer(prn);
    std::vector<std::string> rows;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl - at);
        if (!line.empty()) rows.push_back(line);
        at = nl == std::string::npos ? out.size() : nl + 1;
    }
    ASSERT_EQ(rows.size(), 6u) << out;   // the heading and five observations
    const std::vector<std::string> want = {"Hornet Sportabout", std::string(127, 'a'), "2024-03-01 12:30:05",
                                           std::string(125, 'b') + "é", "Côte d'Ivoire"};
    for (size_t k = 0; k < rows.size(); k++) {
        EXPECT_EQ(g_utf8_strlen(rows[k].c_str(), -1), g_utf8_strlen(rows[0].c_str(), -1)) << rows[k];
        if (k > 0) {
            EXPECT_EQ(rows[k].rfind(want[k - 1] + " ", 0), 0u) << rows[k];
            EXPECT_EQ(rows[k].back(), (char) ('0' + k)) << rows[k];
        }
    }
    // the forecast table: the labels right-aligned in a column as wide as
    // the longest, the actual values in the one after it
    ASSERT_EQ(script("series z = x^2\nols z 0 x --quiet\nfcast\n"), 0) << sikvo_errmsg_get();
    out = sikvo_print_get_buffer(prn);
    for (size_t k = 0; k < want.size(); k++) {
        SCOPED_TRACE(want[k]);
        size_t at = out.find(want[k] + " ");
        ASSERT_NE(at, std::string::npos) << out;
        size_t bol = out.rfind('\n', at) + 1;
        std::string row = out.substr(bol, out.find('\n', at) - bol);
        const char *cut = g_utf8_offset_to_pointer(row.c_str(), 127);
        EXPECT_EQ(std::string(row.c_str(), cut).substr(cut - row.c_str() - want[k].size()), want[k]) << row;
        const char *actual_end = g_utf8_offset_to_pointer(row.c_str(), 127 + 15);
        EXPECT_EQ(std::string(cut, actual_end), std::string(14 - (k >= 3), ' ') + std::to_string((k + 1) * (k + 1)))
            << row;
    }
}

// R's mtcars as write.csv and openxlsx leave it: the row names are the
// labels, whole, and the columns R's numbers.
TEST_F(TextFiles, RowNamesOfRAreWholeLabels)
{
    std::vector<double> want = read_numbers(fixture("mtcars-expected.txt"));
    ASSERT_EQ(want.size(), 2u);
    for (const char *file : {"mtcars.csv", "mtcars.xlsx"}) {
        SCOPED_TRACE(file);
        std::string out = open(file);
        ASSERT_EQ(d->n, 32);
        EXPECT_EQ(out.find("not observation labels"), std::string::npos) << out;
        std::vector<std::string> labs = labels();
        ASSERT_EQ(labs.size(), 32u);
        EXPECT_EQ(labs[0], "Mazda RX4");
        EXPECT_EQ(labs[4], "Hornet Sportabout");
        EXPECT_EQ(labs[15], "Lincoln Continental");
        ASSERT_EQ(script("scalar m = mean(mpg)\nscalar w = mean(wt)\n"), 0) << sikvo_errmsg_get();
        for (auto [name, x] : {std::pair{"m", want[0]}, std::pair{"w", want[1]}}) {
            user_var *uv = get_user_var_of_type_by_name(name, TYPE_SCALAR);
            ASSERT_NE(uv, nullptr);
            EXPECT_NEAR(user_var_get_scalar_value(uv), x, 1e-12) << name;
        }
    }
}

// The mean of a column with a stray text cell is R's mean of the numbers;
// a column of text is refused by the statistics, not averaged as codes.
TEST_F(TextFiles, StatisticsUseTheNumbersAndRefuseText)
{
    std::vector<double> want = read_numbers(fixture("stray-expected.txt"));
    ASSERT_EQ(want.size(), 2u);
    open("stray.csv");
    ASSERT_EQ(script("scalar m = mean(income)\nscalar s = sd(income)\n"), 0) << sikvo_errmsg_get();
    auto scalar = [](const char *name) {
        user_var *uv = get_user_var_of_type_by_name(name, TYPE_SCALAR);
        return uv ? user_var_get_scalar_value(uv) : NAN;
    };
    EXPECT_NEAR(scalar("m"), want[0], 1e-12);
    EXPECT_NEAR(scalar("s"), want[1], 1e-12);
    for (const char *line : {"scalar r = mean(region)\n", "summary region\n", "ols size 0 region\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(script(line), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find("'region' holds text"), std::string::npos)
            << sikvo_errmsg_get();
        sikvo_error_clear();
    }
}

// What store writes from text read in another encoding opens again the
// same.
TEST_F(TextFiles, StoredDataOpenAgainTheSame)
{
    for (const char *file : {"cp1252.csv", "utf16le.txt", "multiline.csv", "long_names.csv", "labels_fit.csv",
                             "labels_over.csv", "mtcars.csv"}) {
        SCOPED_TRACE(file);
        open(file);
        std::vector<std::string> labs = labels();
        std::vector<std::vector<std::string>> text;
        std::vector<std::vector<double>> nums;
        for (int i = 1; i < d->v; i++) {
            text.push_back(strings(d->varname[i]));
            nums.push_back(series(d->varname[i]));
        }
        for (const char *kind : {"sdx", "sdxb"}) {
            std::string path = std::string(test_home_dir()) + "/again." + kind;
            ASSERT_EQ(script("store \"" + path + "\"\nopen \"" + path + "\"\n"), 0)
                << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
            EXPECT_EQ(labels(), labs);
            ASSERT_EQ((size_t) d->v - 1, text.size());
            for (int i = 1; i < d->v; i++) {
                EXPECT_EQ(strings(d->varname[i]), text[(size_t) i - 1]) << d->varname[i];
                EXPECT_TRUE(same_numbers(series(d->varname[i]), nums[(size_t) i - 1])) << d->varname[i];
            }
        }
    }
}

std::string slurp_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The stored file with the label of one observation replaced, as a file
// written with longer labels than ours hold would have it; the binary
// kind's header length follows the edit.
std::string with_label(std::string bytes, const std::string &from, const std::string &to)
{
    std::string a = "label=\"" + from + "\"";
    size_t at = bytes.find(a);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return bytes;
    bytes.replace(at, a.size(), "label=\"" + to + "\"");
    if (bytes.compare(0, 4, "<?xm") != 0 && bytes.size() > 24) {
        uint64_t len = 0;
        for (int k = 7; k >= 0; k--) len = (len << 8) | (unsigned char) bytes[16 + (size_t) k];
        len += to.size() - from.size();
        for (int k = 0; k < 8; k++) bytes[16 + (size_t) k] = (char) ((len >> (8 * k)) & 0xff);
    }
    return bytes;
}

// Labels longer than a marker holds, from a markers file or a stored data
// file, are cut before a whole character, and the cut is said.
TEST_F(TextFiles, LabelsLongerThanAMarkerAreCutAtACharacterAndSaid)
{
    open("labels_fit.csv");
    ASSERT_EQ(d->n, 5);
    // lines longer than any line buffer; a letter of two bytes straddling
    // the limit, another ending on it
    std::string path = std::string(test_home_dir()) + "/names.txt";
    put_bytes(path, "Hornet Sportabout\n" + std::string(300, 'a') + "\r\n" + std::string(126, 'b') + "é\n" +
                        std::string(125, 'c') + "é\nCôte d'Ivoire\n\n");
    ASSERT_EQ(script("markers --from-file=\"" + path + "\"\n"), 0) << sikvo_errmsg_get();
    std::string out = sikvo_print_get_buffer(prn);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Hornet Sportabout", std::string(127, 'a'), std::string(126, 'b'),
                                                  std::string(125, 'c') + "é", "Côte d'Ivoire"}));
    EXPECT_NE(out.find("note: 2 observation labels longer than 127 bytes cut at a character boundary "
                       "(the first at line 2)"),
              std::string::npos)
        << out;
    std::string back = std::string(test_home_dir()) + "/names-back.txt";
    ASSERT_EQ(script("markers --to-file=\"" + back + "\"\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(slurp_bytes(back), "Hornet Sportabout\n" + std::string(127, 'a') + "\n" + std::string(126, 'b') + "\n" +
                                     std::string(125, 'c') + "é\nCôte d'Ivoire\n");

    struct Case {
        const char *from;   // the label stored
        std::string to;     // the label the file holds instead
        std::string want;   // the marker read
    };
    const Case cases[] = {
        {"Hornet Sportabout", std::string(200, 'x'), std::string(127, 'x')},
        {"Côte d'Ivoire", std::string(126, 'y') + "€", std::string(126, 'y')},   // € is 3 bytes
    };
    for (const char *kind : {"sdx", "sdxb"}) {
        SCOPED_TRACE(kind);
        std::string stored = std::string(test_home_dir()) + "/cut." + kind;
        ASSERT_EQ(script("open \"" + fixture("labels_fit.csv") + "\"\nstore \"" + stored + "\"\n"), 0)
            << sikvo_errmsg_get();
        std::string bytes = slurp_bytes(stored);
        for (const Case &c : cases) bytes = with_label(bytes, c.from, c.to);
        put_bytes(stored, bytes);
        ASSERT_EQ(script("open \"" + stored + "\"\n"), 0) << sikvo_errmsg_get();
        out = sikvo_print_get_buffer(prn);
        std::vector<std::string> labs = labels();
        ASSERT_EQ(labs.size(), 5u);
        EXPECT_EQ(labs[0], cases[0].want);
        EXPECT_EQ(labs[4], cases[1].want);
        EXPECT_EQ(labs[1], std::string(127, 'a'));
        EXPECT_NE(out.find("note: 2 observation labels longer than 127 bytes cut at a character boundary "
                           "(the first at observation 1)"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(same_numbers(series("x"), {1, 2, 3, 4, 5}));
    }
}

// The preview of a file before its import, and the column names a join
// looks at, in UTF-8 whatever the file's encoding.
TEST_F(TextFiles, PreviewAndNamesInUtf8)
{
    struct Case {
        const char *file;
        const char *preview;              // its first two lines
        std::vector<std::string> names;   // as the probe gives them
    };
    const Case cases[] = {
        {"utf16le.txt", "city\tpop\nŁódź\t664\n", {"city", "pop"}},
        {"utf16be.csv", "city,pop\nŁódź,664\n", {"city", "pop"}},
        {"cp1252.csv", "Stadt;Preis;Währung\nZürich;1,5;€\n", {"Stadt", "Preis", "Wahrung"}},
        {"utf8bom.csv", "id,x\n1,2.5\n", {"id", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        PRN *out = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
        ASSERT_EQ(peek_at_csv(fixture(c.file).c_str(), 2, out), 0) << sikvo_errmsg_get();
        EXPECT_STREQ(sikvo_print_get_buffer(out), c.preview);
        sikvo_print_destroy(out);
        char **names = nullptr;
        int n = 0;
        sikvo_opt opt = 0;
        ASSERT_EQ(probe_csv(fixture(c.file).c_str(), &names, &n, &opt), 0) << sikvo_errmsg_get();
        std::vector<std::string> got(names, names + n);
        strings_array_free(names, n);
        EXPECT_EQ(got, c.names);
    }
}

// A SAS library of two members: --sheet picks one by number or name.
TEST_F(TextFiles, SasLibraryMemberByNumberOrName)
{
    const std::string lib = std::string(getenv("SIKVO_TEST_FIXTURES") ? getenv("SIKVO_TEST_FIXTURES") : "tests/fixtures") +
                            "/import/two_members.xpt";
    struct Case {
        const char *option;
        int err;
        int n;
        const char *says;
    };
    const Case cases[] = {
        {"", 0, 5, "member 1, 'DAILY', was read"},
        {" --sheet=2", 0, 3, "member 2, 'PEOPLE', was read"},
        {" --sheet=people", 0, 3, "member 2, 'PEOPLE', was read"},
        {" --sheet=3", 1, 0, "two_members.xpt: The SAS library has no member 3 (it has 2: DAILY, PEOPLE)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        int err = script("open \"" + lib + "\"" + c.option + "\n");
        std::string out = std::string(sikvo_print_get_buffer(prn)) + sikvo_errmsg_get();
        EXPECT_EQ(err != 0, c.err != 0) << out;
        if (!c.err) EXPECT_EQ(d->n, c.n);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        sikvo_error_clear();
    }
}

} // namespace
