// Data files: native XML and binary round trips, delimited text in its
// many shapes, malformed files, and export.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib.h>
#include <zlib.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Ties a dataset to its owner's scope, so destroy_dataset runs on normal exit and also when a
// failed ASSERT returns from a test early.
struct DsetFree {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using Dset = std::unique_ptr<dataset_record, DsetFree>;

// The same name gives the same path, so a test that reuses a name overwrites its earlier file and
// must first read back whatever it still needs.
std::string temp_path(const std::string &name)
{
    return std::string(test_home_dir()) + "/" + name;
}

// The size is passed explicitly, so bytes after an embedded NUL are written too, which the binary
// cases depend on. A failed ASSERT returns only from this helper; the calling test carries on and
// fails at its own checks.
void write_text(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), (gssize) text.size(), nullptr));
}

// Returns the bytes as they are on disk, embedded NULs included and gzip data still packed. A file
// that can't be read gives an empty string, the same result as an empty file.
std::string read_text(const std::string &path)
{
    gchar *t = nullptr;
    gsize n = 0;
    if (!g_file_get_contents(path.c_str(), &t, &n, nullptr)) return "";
    std::string s(t, n);
    g_free(t);
    return s;
}

// Builds a dataset whose contents depend only on the arguments, so two calls with the same
// arguments give equal datasets. Tests use the second one as a picture of the first before a
// failed read. Index 0 is left as create_new_dataset makes it, hence nseries + 1 variables and
// loops from 1.
Dset numbered(int n, int nseries)
{
    Dset d(create_new_dataset(nseries + 1, n, 0));
    for (int i = 1; i <= nseries; i++) {
        snprintf(d->varname[i], VNAMELEN, "s%d", i);
        // The value depends on i + t: series 1 at t = 1 holds 1/5, and series 1 at t = 0 holds
        // 1/4. Such fractions show at once if a writer drops digits.
        for (int t = 0; t < n; t++) d->Z[i][t] = 1.0 / (i + t + 3.0);  // not short decimals
    }
    return d;
}

// Stricter than ==, since finite values must agree in their bits: 0.0 and -0.0 count as different.
// Two NaNs count as equal whatever their payload, because a missing value need not keep its exact
// bit pattern.
bool same_value(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

// Compares sizes first and the details after. The ASSERTs guard the loops below, which index b by
// a's bounds; when one fails, only this helper returns and the caller continues.
void expect_same_dataset(const dataset_record *a, const dataset_record *b)
{
    ASSERT_EQ(a->v, b->v);
    ASSERT_EQ(a->n, b->n);
    EXPECT_EQ(a->pd, b->pd);
    EXPECT_EQ(a->structure, b->structure);
    EXPECT_TRUE(same_value(a->sd0, b->sd0));
    EXPECT_STREQ(a->stobs, b->stobs);
    EXPECT_STREQ(a->endobs, b->endobs);
    EXPECT_EQ(a->t1, b->t1);
    EXPECT_EQ(a->t2, b->t2);
    EXPECT_EQ(a->markers, b->markers);
    // A null description and an empty one count as the same, and so do labels below, because
    // EXPECT_STREQ would tell a null pointer from "".
    EXPECT_STREQ(a->descrip ? a->descrip : "", b->descrip ? b->descrip : "");
    for (int i = 0; i < a->v; i++) {
        EXPECT_STREQ(a->varname[i], b->varname[i]);
        EXPECT_STREQ(series_get_label(a, i) ? series_get_label(a, i) : "",
                     series_get_label(b, i) ? series_get_label(b, i) : "");
        EXPECT_STREQ(series_get_display_name(a, i), series_get_display_name(b, i));
        EXPECT_EQ(series_get_flags(a, i), series_get_flags(b, i));
        EXPECT_EQ(series_get_lag(a, i), series_get_lag(b, i));
        EXPECT_EQ(series_get_transform(a, i), series_get_transform(b, i));
        int na = 0, nb = 0;
        // The strings are compared in table order as well as by content: the series values are
        // codes into this table, so the same words in another order would mean different data.
        char **sa = series_get_string_vals(a, i, &na, 0);
        char **sb = series_get_string_vals(b, i, &nb, 0);
        // Must be fatal, since the next line reads sb up to na.
        ASSERT_EQ(na, nb);
        for (int k = 0; k < na; k++) EXPECT_STREQ(sa[k], sb[k]);
        const series_vlabels *la = series_get_value_labels(a, i), *lb = series_get_value_labels(b, i);
        ASSERT_EQ(series_vlabels_count(la), series_vlabels_count(lb)) << a->varname[i];
        for (int k = 0; k < series_vlabels_count(la); k++) {
            // Codes are doubles and are held to the same bitwise rule as data values, so a code
            // such as 0.1 has to survive without rounding.
            EXPECT_TRUE(same_value(series_vlabels_code(la, k), series_vlabels_code(lb, k)));
            EXPECT_STREQ(series_vlabels_label(la, k), series_vlabels_label(lb, k));
        }
        for (int t = 0; t < a->n; t++) {
            EXPECT_TRUE(same_value(a->Z[i][t], b->Z[i][t])) << a->varname[i] << " at " << t;
        }
    }
    // Runs only if both datasets have markers. The check after it catches the case where just one
    // of them does, which this loop would pass over.
    for (int t = 0; a->S && b->S && t < a->n; t++) EXPECT_STREQ(a->S[t], b->S[t]);
    EXPECT_EQ(a->S == nullptr, b->S == nullptr);
}

TEST(NativeFiles, RoundTripsAreExact)
{
    struct Case {
        const char *name;
        // A factory instead of a finished dataset: each combination of suffix and option starts
        // from a fresh one, so nothing a write may do to it carries over into the next.
        std::function<Dset()> make;
    };
    const Case cases[] = {
        {"markers", [] {
             Dset d = numbered(3, 2);
             dataset_allocate_obs_markers(d.get());
             // These markers hold characters that XML must escape, then quotes, then a two-byte
             // UTF-8 letter. They go into attributes or text of the file and must come back
             // unescaped.
             dataset_set_marker(d.get(), 0, "Oslo & <Bergen>", nullptr);
             dataset_set_marker(d.get(), 1, "\"Trondheim\"", nullptr);
             dataset_set_marker(d.get(), 2, "Troms\xc3\xb8", nullptr);
             // Line breaks and tabs matter because XML parsers normalise raw ones in attribute
             // values to spaces; they survive only if written in a form that avoids this.
             series_set_label(d.get(), 1, "a label with\na line break");
             d->descrip = strdup("A description\n\twith <markup> & tabs");
             return d;
         }},
        {"quarterly", [] {
             Dset d = numbered(9, 1);
             simple_set_obs(d.get(), 4, "1959:2", OPT_T);
             // The values from here to index 7 are the hard ones for text: missing, infinite,
             // negative zero, subnormal and the most negative finite double. The bitwise
             // comparison notices a lost sign on zero or a subnormal flushed to zero.
             d->Z[1][3] = NAN;
             d->Z[1][4] = INFINITY;
             d->Z[1][5] = -0.0;
             d->Z[1][6] = 1e-310;  // subnormal
             d->Z[1][7] = -1.7976931348623157e308;
             return d;
         }},
        {"daily", [] {
             Dset d = numbered(12, 2);
             simple_set_obs(d.get(), 5, "2024-02-26", OPT_T);
             // The sample is narrower than the data. Counting weekdays from Monday 26 February,
             // the bounds fall at t1 = 2 and t2 = 8, passing over 29 February and a weekend, and
             // the comparison checks that both come back.
             set_sample("2024-02-28", "2024-03-07", d.get(), 0);
             return d;
         }},
        {"panel", [] {
             Dset d = numbered(6, 2);
             // Six observations with three to a unit make two units.
             simple_set_obs(d.get(), 3, "1:1", OPT_S);
             series_set_flag(d.get(), 2, VAR_DISCRETE | VAR_CODED);
             // laggenr returns the index of the series it adds, which the next line needs. The
             // added series also brings a lag and a transform into the comparison, beside the
             // display name.
             int lag = laggenr(1, 1, d.get());
             series_set_display_name(d.get(), lag, "lagged s1");
             return d;
         }},
        {"strings", [] {
             Dset d = numbered(4, 1);
             series_table *st = series_table_new(nullptr, 0, nullptr);
             series_table_add_string(st, "red");
             series_table_add_string(st, "green & blue");
             // Values of a string series are codes counted from 1, so these rows read red, green &
             // blue, missing, red. The NAN row has no string at all.
             d->Z[1][0] = 1, d->Z[1][1] = 2, d->Z[1][2] = NAN, d->Z[1][3] = 1;
             series_set_string_table(d.get(), 1, st);
             return d;
         }},
        {"value labels", [] {
             Dset d = numbered(4, 2);
             series_vlabels *vl = series_vlabels_new();
             // Codes are set out of order, one is set twice, and they include a huge number and
             // one with no exact binary form. Four calls therefore leave three labels.
             series_vlabels_set(vl, 1e300, "tr\xc3\xa8s\nhaut");
             series_vlabels_set(vl, -9, "refused");
             series_vlabels_set(vl, 0.1, "a tenth <exact>");
             series_vlabels_set(vl, -9, "refused & \"unknown\"");   // the later label counts
             series_set_value_labels(d.get(), 2, vl);
             return d;
         }},
    };
    for (const Case &c : cases) {
        for (const char *sfx : {".sdx", ".sdxb"}) {
            for (sikvo_opt opt : {OPT_NONE, OPT_Z}) {
                // The gzip option is tried on the XML form only, so each case is written three
                // times: .sdx plain, .sdx compressed and .sdxb.
                if (opt == OPT_Z && std::string(sfx) == ".sdxb") continue;
                SCOPED_TRACE(std::string(c.name) + sfx + (opt ? " gzip" : ""));
                Dset d = c.make();
                std::string path = temp_path(std::string(c.name) + sfx);
                ASSERT_EQ(sikvo_write_sdx(path.c_str(), nullptr, d.get(), opt, 0), 0)
                    << sikvo_errmsg_get();
                // Checks the file on disk and not just the read: a writer that ignored OPT_Z would
                // still pass the round trip.
                EXPECT_EQ(is_gzipped(path.c_str()) != 0, opt == OPT_Z);
                // Both suffixes, compressed or not, are one kind to the type check.
                EXPECT_EQ(data_file_type_from_name(path.c_str()), SIKVO_XML_DATA);
                Dset back(datainfo_new());
                ASSERT_EQ(sikvo_read_sdx(path.c_str(), back.get(), OPT_B, nullptr), 0)
                    << sikvo_errmsg_get();
                expect_same_dataset(d.get(), back.get());
                // The comparison above only shows that both sides agree. These checks pin the
                // actual result, so a label lost or misplaced before writing is caught as well.
                if (std::string(c.name) == "value labels") {
                    const series_vlabels *vl = series_get_value_labels(back.get(), 2);
                    ASSERT_EQ(series_vlabels_count(vl), 3);
                    EXPECT_EQ(series_vlabels_code(vl, 0), -9);     // listed by code
                    EXPECT_STREQ(series_vlabels_label(vl, 0), "refused & \"unknown\"");
                    EXPECT_EQ(series_vlabels_code(vl, 2), 1e300);
                }
            }
        }
    }
}

// Writing a restricted dataset must save the hidden rows too, with edits made in the restricted
// view merged into them, and reading must bring back the restriction so that it can be undone.
TEST(NativeFiles, SubSampleIsSavedWithTheFullData)
{
    Dset d = numbered(6, 1);
    // Rows 0, 2, 3 and 5 are kept, which gives the n of 4 expected after reading.
    std::vector<double> keep = {1, 0, 1, 1, 0, 1};
    dataset_add_named_series(d.get(), "keep", keep.data());
    ASSERT_EQ(restrict_sample("keep", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    // Changed while the restriction is in force. Row 0 of the sub-sample is also row 0 of the full
    // data, so the 42 has to turn up there once the full sample is restored.
    d->Z[1][0] = 42;  // full observation 1
    std::string path = temp_path("sub.sdx");
    ASSERT_EQ(sikvo_write_sdx(path.c_str(), nullptr, d.get(), 0, 0), 0);
    Dset back(datainfo_new());
    ASSERT_EQ(sikvo_read_sdx(path.c_str(), back.get(), 0, nullptr), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(dataset_is_subsampled(back.get()));
    EXPECT_EQ(back->n, 4);
    EXPECT_STREQ(back->restriction, "dummy keep");
    ASSERT_EQ(restore_full_sample(back.get(), nullptr), 0);
    ASSERT_EQ(back->n, 6);
    EXPECT_EQ(back->Z[1][0], 42);
    // Row 1 was hidden when the file was written. Its old value, 1 / (1 + 1 + 3), shows that
    // hidden rows went into the file unchanged.
    EXPECT_TRUE(same_value(back->Z[1][1], 1.0 / 5.0));
}

TEST(NativeFiles, ListedSeriesOnly)
{
    Dset d = numbered(3, 3);
    // The first element is the count and the rest are series indices: two series, number 3 and
    // then number 1. The names must come back in that order and not in dataset order.
    int list[] = {2, 3, 1};
    std::string path = temp_path("some.sdx");
    ASSERT_EQ(sikvo_write_sdx(path.c_str(), list, d.get(), 0, 0), 0);
    char **names = nullptr;
    int n = 0;
    ASSERT_EQ(sikvo_read_native_varnames(path.c_str(), &names, &n), 0);
    // Two names mean that the entry at index 0 is not reported here. Being fatal, the check also
    // protects the two lookups after it.
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(names[0], "s3");
    EXPECT_STREQ(names[1], "s1");
    strings_array_free(names, n);
}

// Each text is placed after a common head, and the read must fail, name the file and the fault,
// and leave the dataset passed in as it was.
TEST(NativeFiles, DamagedFilesNameTheLineAndLeaveTheData)
{
    struct Case {
        const char *text;
        const char *expect;
        // Cases that damage the observations leave this out and get a valid variable; the value
        // label cases replace it.
        const char *variable = "<variable name=\"x\"/>";
    };
    // Two good observations for the cases whose fault lies in the variables. The cases keep
    // pointers from c_str(), so this string has to outlive them.
    const std::string obs2 = "<obs>1</obs>\n<obs>2</obs>\n</observations>\n</sikvo-data>\n";
    const Case cases[] = {
        {"<obs>1</obs>\n<obs>1 2</obs>\n</observations>\n</sikvo-data>\n", "line 8: more values"},
        {"<obs>1</obs>\n<obs>abc</obs>\n</observations>\n</sikvo-data>\n", "line 8: column 1: invalid value 'abc'"},
        {"<obs>1</obs>\n</observations>\n</sikvo-data>\n", "fewer observations"},
        {"<obs>1</obs>\n<obs>2</obs>\n</observations>\n", "line"},
        {"", "line"},
        {obs2.c_str(), "line 4: a value label without a valid code",
         "<variable name=\"x\"><value-label code=\"one\">a</value-label></variable>"},
        {obs2.c_str(), "line 4: a value label without a valid code",
         "<variable name=\"x\"><value-label code=\"NA\">a</value-label></variable>"},
        {obs2.c_str(), "line 4: a value label without a valid code",
         "<variable name=\"x\"><value-label>a</value-label></variable>"},
        {obs2.c_str(), "line 4: an empty value label",
         "<variable name=\"x\"><value-label code=\"1\"></value-label></variable>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variable);
        const std::string head = "<?xml version=\"1.0\"?>\n<sikvo-data version=\"1\" structure=\"cross-section\" "
                                 "frequency=\"1\" sd0=\"1\" n=\"2\">\n<variables count=\"1\">\n" +
                                 std::string(c.variable) + "\n</variables>\n<observations count=\"2\" "
                                 "labels=\"false\" values=\"text\">\n";
        std::string path = temp_path("bad.sdx");
        write_text(path, head + c.text);
        // The target already holds data, unlike a new empty dataset, so that a reader which clears
        // or partly fills it before finding the fault is noticed.
        Dset d = numbered(2, 1);
        Dset before = numbered(2, 1);
        // Damaged content gives the same code as a missing file, so only the message tells the two
        // apart.
        EXPECT_EQ(sikvo_read_sdx(path.c_str(), d.get(), 0, nullptr), ERR_FILE_OPEN);
        std::string msg = sikvo_errmsg_get();
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
        expect_same_dataset(before.get(), d.get());
    }
    Dset d(datainfo_new());
    EXPECT_EQ(sikvo_read_sdx(temp_path("nosuch.sdx").c_str(), d.get(), 0, nullptr), ERR_FILE_OPEN);
}

// Goes through a file because the zlib calls used here write to one. gzclose has to come before
// the read, since it flushes the remaining output and the gzip trailer.
std::string gzip_bytes(const std::string &bytes)
{
    std::string path = temp_path("packed.gz");
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, bytes.data(), (unsigned) bytes.size());
    gzclose(gz);
    return read_text(path);
}

// A binary file read back exactly, also gzip-compressed by another
// program; damaged or cut anywhere, it is refused with its name and the
// dataset is left as it was.
TEST(NativeFiles, BinaryFilesReadExactlyOrAreRefusedWhole)
{
    // Three series of 300 doubles take 7200 bytes. With the 24-byte head, the size check below
    // asks for more than 7224, the remainder being the XML.
    Dset src = numbered(300, 3);
    src->Z[2][7] = NAN;
    std::string good_path = temp_path("good.sdxb");
    ASSERT_EQ(sikvo_write_sdx(good_path.c_str(), nullptr, src.get(), OPT_NONE, 0), 0);
    // Kept in memory so that each case can be cut or patched from the same intact bytes; the cases
    // themselves are written under another name.
    const std::string good = read_text(good_path);
    ASSERT_GT(good.size(), 24u + 300 * 3 * 8);
    uint64_t xlen = 0;
    memcpy(&xlen, good.data() + 16, 8);   // the file is little-endian, as this machine
    // Returns a copy of the good file with one 8-byte field of the head replaced. Offset 8 holds
    // the version and offset 16 the length of the XML; good itself stays untouched for the other
    // cases.
    auto with_head = [&](int at, uint64_t value) {
        std::string s = good;
        memcpy(&s[at], &value, 8);
        return s;
    };
    // The cuts fall on each boundary of the layout: inside a value, after a whole value, right
    // after the XML (24 + xlen), inside the XML and after the head. A length equal to the whole
    // file is too long because the head comes before the XML. In the last case the gzip stream is
    // complete and only its contents are short, so decompression alone can't reveal the fault.
    struct {
        const char *what;
        std::string bytes;
        bool reads;
    } cases[] = {
        {"as written", good, true},
        {"gzip-compressed", gzip_bytes(good), true},
        {"last value cut", good.substr(0, good.size() - 8), false},
        {"one byte cut", good.substr(0, good.size() - 1), false},
        {"a value too many", good + std::string(8, '\0'), false},
        {"values cut away", good.substr(0, 24 + xlen), false},
        {"cut in the XML", good.substr(0, 24 + xlen / 2), false},
        {"head only", good.substr(0, 24), false},
        {"XML longer than the file", with_head(16, good.size()), false},
        {"newer version", with_head(8, 99), false},
        {"compressed and cut", gzip_bytes(good.substr(0, good.size() - 8)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = temp_path("case.sdxb");
        write_text(path, c.bytes);
        // For a case that reads, this small dataset must be replaced entirely; for one that is
        // refused, it must still equal its twin.
        Dset d = numbered(2, 1);
        Dset before = numbered(2, 1);
        int err = sikvo_read_sdx(path.c_str(), d.get(), 0, nullptr);
        if (c.reads) {
            ASSERT_EQ(err, 0) << sikvo_errmsg_get();
            expect_same_dataset(src.get(), d.get());
            continue;
        }
        EXPECT_EQ(err, ERR_FILE_OPEN);
        std::string msg = sikvo_errmsg_get();
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        expect_same_dataset(before.get(), d.get());
    }
}

// A file of several megabytes is copied in parts: every value lands in its
// own series and place, and a file cut short anywhere is refused whole.
TEST(NativeFiles, LargeBinaryFilesReadExactlyInParts)
{
    // 110,000 rows of 11 series at 8 bytes each come to 9,680,000 bytes.
    Dset src = numbered(110000, 11);   // 9.7 MB of values
    for (int i = 1; i < src->v; i++) {
        // Each value tells its own place: series 2 at row 5 holds 2000005.33. Since t stays below
        // one million, no two cells are equal, and a part copied to the wrong series or row shows
        // up.
        for (int t = 0; t < src->n; t++) src->Z[i][t] = i * 1e6 + t + 1.0 / 3;
    }
    // The last row of the last series, so a read that stops just short of the end is seen.
    src->Z[11][109999] = NAN;
    std::string path = temp_path("large.sdxb");
    ASSERT_EQ(sikvo_write_sdx(path.c_str(), nullptr, src.get(), OPT_NONE, 0), 0);
    Dset back(datainfo_new());
    ASSERT_EQ(sikvo_read_sdx(path.c_str(), back.get(), 0, nullptr), 0) << sikvo_errmsg_get();
    expect_same_dataset(src.get(), back.get());
    // Must be read before the loop, which writes the shortened copies to this same path.
    const std::string whole = read_text(path);
    // One cut removes exactly the last value and the other half of the file. The cast gives both
    // elements one type, which the braced list needs.
    for (size_t cut : {(size_t) 8, whole.size() / 2}) {
        SCOPED_TRACE(cut);
        write_text(path, whole.substr(0, whole.size() - cut));
        Dset d = numbered(2, 1);
        Dset before = numbered(2, 1);
        EXPECT_EQ(sikvo_read_sdx(path.c_str(), d.get(), 0, nullptr), ERR_FILE_OPEN);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(path), std::string::npos);
        expect_same_dataset(before.get(), d.get());
    }
}

// A binary data file as the writer lays it out, around any XML.
std::string binary_file(const std::string &xml, const std::vector<double> &values)
{
    std::string out = "SIKVOSDB";
    auto put = [&out](uint64_t x) {
        // Puts out the lowest byte first by shifting, so the result doesn't depend on the
        // machine's byte order: put(1) gives one byte 1 followed by seven zeros.
        for (int k = 0; k < 8; k++) out += (char) ((x >> (8 * k)) & 0xff);
    };
    put(1);
    put(xml.size());
    out += xml;
    for (double x : values) {
        uint64_t bits = 0;
        // Copies the bits without converting the number, so a NaN passes through as it is.
        memcpy(&bits, &x, 8);
        put(bits);
    }
    return out;
}

// Observation elements however another program may write them, with and
// without markers: read as the elements say, errors after them on their
// own lines.
TEST(NativeFiles, ObservationElementsReadAsWrittenInAnyShape)
{
    // The defaults describe a plain binary file without markers whose sample covers all three
    // rows, so a case states only what differs.
    struct Case {
        const char *what;
        std::string body;                  // inside <observations>
        const char *labels = "false";
        const char *values = "binary";
        std::string tail = "";             // after </observations>
        const char *error = nullptr;
        std::vector<std::string> markers = {};
        int t1 = 0, t2 = 2;
    };
    const std::string three = "<obs/>\n<obs/>\n<obs/>\n";
    const Case cases[] = {
        {"as our writer writes them", three},
        {"CRLF line ends", "<obs/>\r\n<obs/>\r\n<obs/>\r\n"},
        {"on one line", "  <obs/> <obs/>\t<obs/>"},
        {"other empty forms", "<obs />\n<obs></obs>\n<obs/>\n"},
        {"a comment among them", "<obs/>\n<!-- <obs/> -->\n<obs/>\n<obs/>\n"},
        {"with markers", "<obs label=\"a &amp; b\"/>\n<obs label=\"c\"/>\n<obs label=\"\"/>\n", "true",
         "binary", "", nullptr, {"a & b", "c", ""}},
        {"markers said, none written", three, "true", "binary", "", nullptr, {"", "", ""}},
        {"a sample after them", three, "false", "binary", "<sample t1=\"1\" t2=\"2\"></sample>\n",
         nullptr, {}, 1, 2},
        {"one too many", three + "<obs/>\n", "false", "binary", "", "line 6: more observations"},
        {"one too few", "<obs/>\n<obs/>\n", "false", "binary", "", "line 6: fewer observations"},
        {"a damaged sample after them", three, "false", "binary",
         "<sample t1=\"0\" t2=\"2\">10</sample>\n", "line 10: invalid sample mask"},
        {"a damaged sample after them on one line", "<obs/><obs/><obs/>", "false", "binary",
         "\n<sample t1=\"0\" t2=\"2\">10</sample>\n", "line 8: invalid sample mask"},
        {"values said to be in them", three, "false", "text", "", "line 7: fewer values than series"},
        {"labels said, values in them", "<obs label=\"a\">1.5</obs>\n<obs label=\"b\">-2</obs>\n"
                                        "<obs label=\"c\">NA</obs>\n", "true", "text", "", nullptr,
         {"a", "b", "c"}},
    };
    // The values for the binary files, and the expected result for the text file too, whose
    // elements spell out 1.5, -2 and NA.
    const std::vector<double> x = {1.5, -2, NAN};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<sikvo-data version=\"1\" structure=\"cross-section\" frequency=\"1\" sd0=\"1\" n=\"3\">\n"
            "<variables count=\"1\">\n<variable name=\"x\"/>\n</variables>\n<observations count=\"3\" "
            "labels=\"" + std::string(c.labels) + "\" values=\"" + c.values + "\">\n" + c.body +
            "</observations>" + c.tail + "\n</sikvo-data>\n";
        // The values attribute decides the container: binary gets the head and raw values around
        // the XML, while text is written as bare XML with the matching suffix.
        bool binary = std::string(c.values) == "binary";
        std::string path = temp_path(binary ? "shape.sdxb" : "shape.sdx");
        write_text(path, binary ? binary_file(xml, x) : xml);
        Dset d = numbered(2, 1);
        Dset before = numbered(2, 1);
        int err = sikvo_read_sdx(path.c_str(), d.get(), 0, nullptr);
        if (c.error != nullptr) {
            EXPECT_EQ(err, ERR_FILE_OPEN);
            std::string msg = sikvo_errmsg_get();
            // Path, comma and message are matched as one string, so the line number has to follow
            // directly after the file name.
            EXPECT_NE(msg.find(path + ", " + c.error), std::string::npos) << msg;
            expect_same_dataset(before.get(), d.get());
            continue;
        }
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        ASSERT_EQ(d->v, 2);
        ASSERT_EQ(d->n, 3);
        EXPECT_STREQ(d->varname[1], "x");
        for (int t = 0; t < 3; t++) EXPECT_TRUE(same_value(d->Z[1][t], x[t])) << t;
        // Markers exist exactly when the file says labels="true". Elements without a label then
        // still give markers, each an empty string.
        EXPECT_EQ(d->S != nullptr, !c.markers.empty());
        for (int t = 0; d->S != nullptr && t < 3; t++) EXPECT_STREQ(d->S[t], c.markers[t].c_str());
        EXPECT_EQ(d->t1, c.t1);
        EXPECT_EQ(d->t2, c.t2);
    }
}

// Holds the error text as a copy, so a later import in the same test can't change what is reported
// for this one. The owned dataset makes the struct movable but not copyable.
struct CsvResult {
    int err = 0;
    Dset d;
    std::string msg;
};

// Writes the text to in.csv and imports it into a new empty dataset. The dataset is returned even
// after an error, so callers check err before using it.
CsvResult import_text(const std::string &text, sikvo_opt opt = 0)
{
    std::string path = temp_path("in.csv");
    write_text(path, text);
    CsvResult r;
    r.d.reset(datainfo_new());
    r.err = import_csv(path.c_str(), r.d.get(), opt, nullptr);
    r.msg = r.err ? sikvo_errmsg_get() : "";
    return r;
}

std::vector<double> col(const dataset_record *d, const char *name)
{
    // An unknown name gives an empty vector, so a comparison with expected values fails cleanly
    // and no column is read at a negative index.
    int i = current_series_index(d, name);
    if (i < 0) return {};
    return std::vector<double>(d->Z[i], d->Z[i] + d->n);
}

// Values are compared by same_value, so missing matches missing; vectors of different length are
// unequal before any element is read.
bool same_values(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); k++) {
        if (!same_value(a[k], b[k])) return false;
    }
    return true;
}

// Each text must yield the right row count, structure, frequency, first observation and one
// column, with delimiter, header and dates worked out from the text alone.
TEST(CsvImport, TableOfShapes)
{
    const double NA = NAN;
    struct Case {
        const char *what;
        std::string text;
        int n;
        int structure, pd;
        const char *stobs;
        const char *series;
        std::vector<double> values;
    };
    // In the semicolon case -3,25 reads as -3.25. Without a header the columns are named v1, v2
    // and so on, and the heading "b, c" becomes the name b_c. Remarks and blank lines add no rows.
    // The two daily cases differ only in their dates: Friday 1 March followed by Monday 4 March
    // means a 5-day week, while Friday followed by Saturday means 7 days.
    const Case cases[] = {
        {"comma with header", "a,b\n1,2\n3,4\n", 2, CROSS_SECTION, 1, "1", "b", {2, 4}},
        {"semicolon, decimal comma", "a;b\n1,5;2\n-3,25;4\n", 2, CROSS_SECTION, 1, "1", "a", {1.5, -3.25}},
        {"tab", "a\tb\n1\t2\n3\t4\n", 2, CROSS_SECTION, 1, "1", "b", {2, 4}},
        {"blanks", "  a   b\n 1   2\n 3  4  \n", 2, CROSS_SECTION, 1, "1", "b", {2, 4}},
        {"no header", "1,2\n3,4\n5,6\n", 3, CROSS_SECTION, 1, "1", "v2", {2, 4, 6}},
        {"missing codes", "x,y\nNA,1\n,2\n.,3\nNaN,4\n7,5\n", 5, CROSS_SECTION, 1, "1", "x",
         {NA, NA, NA, NA, 7}},
        {"quoted", "\"a\",\"b, c\"\n\"1\",\"2\"\n3,4\n", 2, CROSS_SECTION, 1, "1", "b_c", {2, 4}},
        {"crlf and comments", "# made by hand\r\nx\r\n1e3\r\n\r\n+2.5\r\n", 2, CROSS_SECTION, 1,
         "1", "x", {1000, 2.5}},
        {"annual dates", "year,gdp\n1990,1\n1991,2\n1992,3\n", 3, TIME_SERIES, 1, "1990", "gdp",
         {1, 2, 3}},
        {"quarterly dates", "obs,x\n1990:3,1\n1990:4,2\n1991:1,3\n", 3, TIME_SERIES, 4, "1990:3",
         "x", {1, 2, 3}},
        {"quarterly Q form", "date,x\n1990Q4,1\n1991Q1,2\n", 2, TIME_SERIES, 4, "1990:4", "x", {1, 2}},
        {"monthly dates", "obs,x\n2001M11,1\n2001M12,2\n2002M01,3\n", 3, TIME_SERIES, 12,
         "2001:11", "x", {1, 2, 3}},
        {"quarterly dash form", "obs x\n2018-Q4 1\n2019-Q1 2\n", 2, TIME_SERIES, 4, "2018:4", "x",
         {1, 2}},
        {"half-yearly dash form", "obs x\n2018-S2 1\n2019-S1 2\n", 2, TIME_SERIES, 2, "2018:2",
         "x", {1, 2}},
        {"monthly dash form", "obs x\n2001-12 1\n2002-01 2\n", 2, TIME_SERIES, 12, "2001:12", "x",
         {1, 2}},
        {"daily 5-day", "date,x\n2024-03-01,1\n2024-03-04,2\n2024-03-05,3\n", 3, TIME_SERIES, 5,
         "2024-03-01", "x", {1, 2, 3}},
        {"daily 7-day", "date,x\n2024-03-01,1\n2024-03-02,2\n", 2, TIME_SERIES, 7, "2024-03-01",
         "x", {1, 2}},
        {"labels", "name,x\nOslo,1\nRome,2\n", 2, CROSS_SECTION, 1, "1", "x", {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CsvResult r = import_text(c.text);
        ASSERT_EQ(r.err, 0) << r.msg;
        EXPECT_EQ(r.d->n, c.n);
        EXPECT_EQ(r.d->structure, c.structure);
        EXPECT_EQ(r.d->pd, c.pd);
        EXPECT_STREQ(r.d->stobs, c.stobs);
        EXPECT_TRUE(same_values(col(r.d.get(), c.series), c.values));
    }
}

// A first column of words becomes observation markers, a later column of words becomes a string
// series, and OPT_A keeps a first column that would otherwise serve as observation labels.
TEST(CsvImport, LabelsStringsAndFirstColumnAsSeries)
{
    CsvResult r = import_text("name,x,colour\nOslo,1,red\nRome,2,\"dark, blue\"\nLima,3,red\n");
    ASSERT_EQ(r.err, 0) << r.msg;
    ASSERT_NE(r.d->S, nullptr);
    EXPECT_STREQ(r.d->S[1], "Rome");
    int c = current_series_index(r.d.get(), "colour");
    ASSERT_GT(c, 0);
    EXPECT_TRUE(is_string_valued(r.d.get(), c));
    // Observation 1 is the second row. Its quoted comma belongs to the text and must not split the
    // field.
    EXPECT_STREQ(series_get_string_for_obs(r.d.get(), c, 1), "dark, blue");
    // Equal words share one code: rows 0 and 2 are both red.
    EXPECT_EQ(r.d->Z[c][0], r.d->Z[c][2]);

    CsvResult a = import_text("obs,x\n5,1\n6,2\n", OPT_A);
    ASSERT_EQ(a.err, 0) << a.msg;
    EXPECT_TRUE(same_values(col(a.d.get(), "obs"), {5, 6}));
}

TEST(CsvImport, ExtraMissingCodes)
{
    // The string holds two codes separated by a blank, one that looks like a number and one that
    // doesn't.
    import_na_set_extra("-999 n.a.");
    CsvResult r = import_text("x,y\n-999,1\n2,n.a.\n");
    // The codes are a global setting, so they are put back before the first ASSERT; a failure
    // there would otherwise leave them active for later tests.
    import_na_init();
    ASSERT_EQ(r.err, 0) << r.msg;
    EXPECT_TRUE(std::isnan(r.d->Z[1][0]));
    EXPECT_TRUE(std::isnan(r.d->Z[2][1]));
    // With the codes reset, -999 is an ordinary number again, which shows that the reset works.
    CsvResult plain = import_text("x\n-999\n2\n");
    EXPECT_EQ(plain.d->Z[1][0], -999);
}

TEST(CsvImport, BadFilesNameLineAndColumnAndLeaveTheData)
{
    struct Case {
        std::string text;
        const char *expect;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3,4,5\n", "line 3, column 3: found 3 fields, expected 2"},
        {"a,b\n1,2\n3,4,\n", "line 3, column 3: found 3 fields, expected 2"},
        {"a,b\n1,\"2\n3,4\n", "line 2, column 2: unterminated quoted field"},
        {"", "no data found"},
        {"a,b\n", "no data rows"},
    };
    for (const Case &c : cases) {
        std::string path = temp_path("in.csv");
        write_text(path, c.text);
        Dset d = numbered(2, 1);
        Dset before = numbered(2, 1);
        EXPECT_NE(import_csv(path.c_str(), d.get(), 0, nullptr), 0);
        std::string msg = sikvo_errmsg_get();
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
        expect_same_dataset(before.get(), d.get());
    }
}

// Files big enough to be parsed in several pieces at once: what lands in
// each row must not depend on where the pieces were cut, and anything the
// pieces cannot take (text, a bad row, compression) must give what a
// one-piece read gives.
TEST(CsvImport, LargeFilesReadInPiecesAsInOne)
{
    const int rows = 30000;
    // Puts a blank line and a remark before rows 5, 9978, 19951 and 29924. Neither is data, so
    // rows after them must keep their index while their line number in the file moves on by two
    // each time.
    auto make = [rows](const std::function<std::string(int)> &line) {
        std::string text = "id,x,y\n";
        for (int t = 0; t < rows; t++) {
            if (t % 9973 == 5) text += "\n# a remark\n";
            text += line(t);
        }
        return text;
    };
    // Row 8 reads r8,8.25,-8e-3, and every thousandth row from 7 on has NA in the last column. The
    // std::function type is needed so that this and the quoted variant can share one braced list
    // in the loop below.
    std::function<std::string(int)> numbers = [](int t) { return "r" + std::to_string(t) + "," + std::to_string(t) + ".25," +
                                      (t % 1000 == 7 ? "NA" : std::to_string(-t) + "e-3") + "\n"; };
    // Every third row is quoted, so wherever a piece begins, quoted and plain rows both occur
    // close by.
    std::function<std::string(int)> quoted = [&](int t) { return t % 3 ? numbers(t) : "\"r" + std::to_string(t) + "\",\"" +
                                   std::to_string(t) + ".25\"," + std::to_string(-t) + "e-3\n"; };
    // The word stands in the very last row, after all the others have been read as numbers.
    auto text_last = [&](int t) { return t == rows - 1 ? "r,1,word\n" : numbers(t); };
    // Puts a row of four fields next to last, so the error is found far into the file and its line
    // number has to count everything before it.
    auto bad_last = [&](int t) { return t == rows - 2 ? "r,1,2,3\n" : numbers(t); };
    for (bool gz : {false, true}) {
        SCOPED_TRACE(gz ? "compressed" : "plain");
        // For the compressed run, all three fields of the plain result are replaced by those of
        // the .gz import, so the same checks apply to either form.
        auto import = [gz](const std::string &text) {
            CsvResult r = import_text(text);
            if (!gz) return r;
            std::string path = temp_path("in.csv.gz");
            gzFile f = gzopen(path.c_str(), "wb");
            gzwrite(f, text.data(), (unsigned) text.size());
            gzclose(f);
            r.d.reset(datainfo_new());
            r.err = import_csv(path.c_str(), r.d.get(), 0, nullptr);
            r.msg = r.err ? sikvo_errmsg_get() : "";
            return r;
        };
        for (const auto &line : {numbers, quoted}) {
            CsvResult r = import(make(line));
            ASSERT_EQ(r.err, 0) << r.msg;
            ASSERT_EQ(r.d->n, rows);
            ASSERT_NE(r.d->S, nullptr);
            // The rows are the two ends, the middle and points between. Equality is exact: t +
            // 0.25 has an exact binary form, and -12345e-3 read with correct rounding is the same
            // double as -12345 / 1000.0.
            for (int t : {0, 1, 12345, rows / 2 + 1, rows - 1}) {
                EXPECT_STREQ(r.d->S[t], ("r" + std::to_string(t)).c_str());
                EXPECT_EQ(r.d->Z[1][t], t + 0.25);
                if (t % 1000 == 7) EXPECT_TRUE(std::isnan(r.d->Z[2][t]));
                else EXPECT_EQ(r.d->Z[2][t], -t / 1000.0);
            }
        }
        // one word among numbers: the column stays numeric, the word
        // missing, the numbers as they were
        CsvResult txt = import(make(text_last));
        ASSERT_EQ(txt.err, 0) << txt.msg;
        ASSERT_EQ(txt.d->n, rows);
        EXPECT_FALSE(is_string_valued(txt.d.get(), 2));
        EXPECT_TRUE(std::isnan(txt.d->Z[2][rows - 1]));
        EXPECT_EQ(txt.d->Z[2][8], -0.008);
        EXPECT_EQ(txt.d->Z[2][12345], -12.345);
        CsvResult bad = import(make(bad_last));
        EXPECT_EQ(bad.err, ERR_BAD_DATA);
        // the header, rows - 2 rows before it, and two lines per remark
        long line = 1 + (rows - 2) + 1 + 2 * ((rows - 2 - 5 + 9972) / 9973);
        EXPECT_NE(bad.msg.find("line " + std::to_string(line) + ", column 4: found 4 fields"),
                  std::string::npos) << bad.msg;
    }
}

// Text columns in files of many pieces: the pieces are parsed at once and
// their words coded apart, so each shape is read plain and compressed (read
// by the one-thread reader, row by row) and must give the same dataset,
// string codes and notes.
TEST(CsvImport, TextColumnsReadInPiecesAsInOne)
{
    const int rows = 40000;
    const char *kinds[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    // Gives short numbers with a varying fraction: row 977 gives 0.2. The values repeat, but the
    // columns still count as numbers.
    auto num = [](int t) { return std::to_string(t % 977) + "." + std::to_string(t % 13); };
    // 7919 and 40000 have no common factor, so the 40,000 rows get 40,000 different ids in
    // scattered order, from id100000 to id139999; row 1 gets id107919.
    auto id = [](int t) { return "id" + std::to_string((t * 7919) % 40000 + 100000); };
    struct shape {
        const char *name, *header;
        std::function<std::string(int)> row;
    };
    // Counts worth keeping when rows changes: the stray n.a. occurs in 8 rows, the words after
    // numbers fill the last 50, and the labels repeated late are unique for 30,000 rows. In the
    // case of many words the sequence has a period of 20,011, so nearly every word comes back
    // once, half the file later.
    const shape shapes[] = {
        // repeated labels first: the first column becomes a text series
        {"labels and a category", "label,kind,x1,x2\n",
         [&](int t) { return "region_" + std::to_string((t * 31) % 30) + "," + kinds[(t * 17) % 8] + "," +
                             num(t) + "," + std::to_string(t) + "\n"; }},
        // unique ids stay labels; a date column, a category with empty cells
        {"ids, dates, categories", "id,date,group,y\n",
         [&](int t) { return id(t) + ",20" + std::to_string(10 + t % 9) + "-0" + std::to_string(1 + t % 9) +
                             "-1" + std::to_string(t % 10) + "," +
                             (t % 100 == 3 ? std::string() : "cat" + std::to_string((t * 13) % 20)) + "," +
                             (t % 100 == 7 ? std::string() : num(t)) + "\n"; }},
        // quoted words holding the delimiter and quotes, missing codes
        {"quoted words", "id,name,x\n",
         [&](int t) { return id(t) + "," + (t % 50 == 1 ? "NA" : t % 3 ? "\"Smith, J\"" : "\"say \"\"hi\"\"\"") + "," +
                             num(t) + "\n"; }},
        // numbers first, words only near the end: the numbers turn into
        // texts as the one-thread reader turns them
        {"numbers, then words", "id,mixed,x\n",
         [&](int t) { return id(t) + "," + (t < rows - 50 ? num(t) : std::string(kinds[t % 8])) + "," + num(t) + "\n"; }},
        // a column of words that are mostly numbers: numeric, strays missing
        {"numbers with a few words", "id,mostly,x\n",
         [&](int t) { return id(t) + "," + (t % 5000 == 4000 ? std::string("n.a.") : num(t)) + "," + num(t) + "\n"; }},
        // a spelling of NaN that is no missing code, among words
        {"NAN among words", "id,w,x\n",
         [&](int t) { return id(t) + "," + (t == rows / 2 ? std::string("NAN") : kinds[t % 3]) + "," + num(t) + "\n"; }},
        // unique labels longer than a label holds: a text series
        {"long labels", "name,x\n",
         [&](int t) { return "a_name_longer_than_a_label_" + id(t) + "," + num(t) + "\n"; }},
        // long labels that repeat: a text series
        {"long repeated labels", "name,x\n",
         [&](int t) { return "a_name_longer_than_a_label_" + std::to_string(t % 40) + "," + num(t) + "\n"; }},
        // labels all different at first, then repeated: a text series
        {"labels repeated late", "name,x,y\n",
         [&](int t) { return "n" + std::to_string(t < 30000 ? t : t % 100) + "," + num(t) + "," + num(t + 1) + "\n"; }},
        // a column empty up to its last rows
        {"words only at the end", "id,late,x\n",
         [&](int t) { return id(t) + "," + (t >= rows - 3 ? kinds[t % 8] : "") + "," + num(t) + "\n"; }},
        // thousands of words of many lengths, most met again in later
        // pieces
        {"many words", "id,word,x\n",
         [&](int t) { return id(t) + ",w" + std::to_string((t * 7919) % 20011) + "," + num(t) + "\n"; }},
        // unique labels in Windows-1252: labels read as such
        {"unique labels not in UTF-8", "name,x\n",
         [&](int t) { return "caf\xe9_" + id(t) + "," + num(t) + "\n"; }},
        // labels in pairs, a pair now and then cut by a piece's end: a text
        // series of 20,000 words
        {"labels in pairs", "unit,x\n",
         [&](int t) { return "unit" + std::to_string(t / 2) + "," + num(t) + "\n"; }},
    };
    // Collects the import's messages in a buffer and copies them into notes before the buffer is
    // destroyed. The check is an EXPECT because an ASSERT can't be used in a function that returns
    // a value.
    auto read = [](const std::string &path, std::string &notes) {
        Dset d(datainfo_new());
        int err = 0;
        PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
        err = import_csv(path.c_str(), d.get(), 0, prn);
        notes = sikvo_print_get_buffer(prn);
        sikvo_print_destroy(prn);
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return d;
    };
    for (const shape &s : shapes) {
        SCOPED_TRACE(s.name);
        std::string text = s.header;
        for (int t = 0; t < rows; t++) text += s.row(t);
        // Guards the test itself: a text under 524,288 bytes might not be split, and the
        // comparison would then say nothing about pieces.
        ASSERT_GT(text.size(), 1u << 19);   // several pieces
        std::string plain = temp_path("in.csv"), packed = temp_path("in.csv.gz");
        write_text(plain, text);
        gzFile f = gzopen(packed.c_str(), "wb");
        gzwrite(f, text.data(), (unsigned) text.size());
        gzclose(f);
        std::string notes_plain, notes_packed;
        Dset a = read(plain, notes_plain), b = read(packed, notes_packed);
        ASSERT_EQ(a->n, rows);
        // Covers the string tables and their order too, so words coded separately in each piece
        // must end up numbered as in a row-by-row read.
        expect_same_dataset(a.get(), b.get());
        // the words themselves, row by row
        if (s.header[0] == 'l') {
            int w = current_series_index(a.get(), "kind"), n = 0;
            ASSERT_GT(w, 0);
            char **strs = series_get_string_vals(a.get(), w, &n, 0);
            ASSERT_EQ(n, 8);
            for (int t : {0, 1, 777, rows - 1}) {
                // Codes start at 1 and the array at 0, hence the subtraction. This ties the codes
                // to the source text, where the comparison above only ties the two reads to each
                // other.
                EXPECT_STREQ(strs[(int) a->Z[w][t] - 1], kinds[(t * 17) % 8]) << t;
            }
        }
        // the notes name the file read
        notes_packed.replace(notes_packed.find(packed), packed.size(), plain);
        EXPECT_EQ(notes_plain, notes_packed);
    }
}

TEST(CsvImport, ProbeAndPeek)
{
    std::string path = temp_path("probe.csv");
    // Has no header, semicolons between fields and a decimal comma, so the probe must invent the
    // names: obs, then v1 and v2. That is why two columns give three names.
    write_text(path, "1;2,5\n3;4\n");
    char **names = nullptr;
    int n = 0;
    sikvo_opt opt = 0;
    ASSERT_EQ(probe_csv(path.c_str(), &names, &n, &opt), 0);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(names[0], "obs");
    EXPECT_STREQ(names[2], "v2");
    EXPECT_TRUE(opt & OPT_H);
    strings_array_free(names, n);
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    ASSERT_EQ(peek_at_csv(path.c_str(), 1, prn), 0);
    // Peeking shows the raw first line with its decimal comma, not parsed values.
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "1;2,5\n");
    sikvo_print_destroy(prn);
}

// Exports a monthly dataset under several settings and imports each file with no hint about the
// format; dates and values must come back exactly.
TEST(CsvExport, WrittenTextReadsBackExactly)
{
    Dset d = numbered(4, 2);
    simple_set_obs(d.get(), 12, "1999:11", OPT_T);
    // s2 is the last column, so in the case with an empty missing code the field at the end of
    // that row is empty and must still be read as missing.
    d->Z[2][1] = NAN;
    struct Case {
        char delim;
        int decimal_comma;
        const char *na;
    };
    // The third case asks for a comma both between fields and as the decimal mark, and its file
    // must still read back.
    const Case cases[] = {{',', 0, "NA"}, {'\t', 0, ""}, {',', 1, "."}, {' ', 0, "NaN"}};
    for (const Case &c : cases) {
        set_data_export_delimiter(c.delim);
        set_data_export_decimal_comma(c.decimal_comma);
        set_csv_na_write_string(c.na);
        std::string path = temp_path("out.csv");
        ASSERT_EQ(gui_write_data(path.c_str(), nullptr, d.get(), 0), 0);
        // These settings are global. They go back to their defaults before the import, so the
        // reader can't profit from what was set for writing, and the next export starts from a
        // known state.
        set_data_export_delimiter(',');
        set_data_export_decimal_comma(0);
        set_csv_na_write_string("NA");
        Dset back(datainfo_new());
        ASSERT_EQ(import_csv(path.c_str(), back.get(), 0, nullptr), 0)
            << sikvo_errmsg_get() << "\n" << read_text(path);
        // Frequency and start can come only from the observation column in the text, so these two
        // checks show that it was written and understood.
        EXPECT_EQ(back->pd, 12);
        EXPECT_STREQ(back->stobs, "1999:11");
        for (int i = 1; i < d->v; i++) {
            EXPECT_TRUE(same_values(col(back.get(), d->varname[i]),
                                    std::vector<double>(d->Z[i], d->Z[i] + d->n)));
        }
    }
    std::string path = temp_path("noobs.csv");
    // With OPT_X the observation column is left out, so the header starts directly with the first
    // series.
    ASSERT_EQ(gui_write_data(path.c_str(), nullptr, d.get(), OPT_X), 0);
    EXPECT_EQ(read_text(path).substr(0, 6), "s1,s2\n");
}

TEST(FileKinds, BySuffixAndContent)
{
    struct Case {
        const char *name;
        std::string content;
        int kind;
    };
    // Empty files with a known suffix show that the name alone is enough for them. For an unknown
    // suffix the content decides: XML, readable columns or neither. The last text needs its length
    // of 4, because it starts with a NUL and would otherwise be taken as empty.
    const Case cases[] = {
        {"a.sdx", "<?xml version=\"1.0\"?><x/>", SIKVO_XML_DATA},
        {"b.csv", "x\n1\n", SIKVO_CSV},
        {"c.csv.gz", "", SIKVO_CSV},
        {"d.inp", "ols y 0 x\n", SIKVO_SCRIPT},
        {"e.xlsx", "", SIKVO_XLSX},
        {"f.dta", "", SIKVO_DTA},
        {"g.unknown", "<?xml version=\"1.0\"?><x/>", SIKVO_XML_DATA},
        {"h.unknown", "x y\n1 2\n", SIKVO_CSV},
        {"i.unknown", std::string("\0\1\2\3", 4), SIKVO_UNRECOGNIZED},
    };
    for (const Case &c : cases) {
        std::string path = temp_path(c.name);
        write_text(path, c.content);
        EXPECT_EQ(data_file_type_from_name(path.c_str()), c.kind) << c.name;
    }
    // Looks at the name only; no file x.sdxb is created here.
    EXPECT_TRUE(has_native_data_suffix("x.sdxb"));
    EXPECT_FALSE(has_native_data_suffix("x.csv"));
}

} // namespace
