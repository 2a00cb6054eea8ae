// Stata data files: the layout of format 114 read back byte by byte, with
// doubles, Stata's missing value, fixed-width strings and labels.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <glib.h>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Lets a unique_ptr free the dataset with destroy_dataset(), also when a failed ASSERT leaves the
// test early.
struct DsetFree {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};

// Builds the number from the highest byte down: the bytes 02 01 give 0x01, then 0x0102 = 258. The
// cast keeps bytes from 0x80 up from being sign-extended into the bits above; n may be at most 8.
uint64_t le(const std::string &b, size_t pos, int n)
{
    uint64_t x = 0;
    for (int i = n - 1; i >= 0; i--) x = (x << 8) | (uint8_t) b[pos + (size_t) i];
    return x;
}

// A string that fills its width has no terminating zero, as "Ulaanbaatar" in 11 bytes, so the
// length is bounded by n. The caller sees to it that pos + n lies within b.
std::string field(const std::string &b, size_t pos, size_t n)
{
    return std::string(b.c_str() + pos, strnlen(b.c_str() + pos, n));
}

TEST(StataExport, LayoutOfFormat114)
{
    std::unique_ptr<dataset_record, DsetFree> d(create_new_dataset(4, 5, 0));
    strcpy(d->varname[1], "x");
    strcpy(d->varname[2], "skip");
    strcpy(d->varname[3], "city");
    char **cities = (char **) malloc(3 * sizeof(char *));   // the table takes them
    cities[0] = strdup("Oslo");
    cities[1] = strdup("Lima");
    cities[2] = strdup("Ulaanbaatar");
    series_table *st = series_table_new(cities, 3, nullptr);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(series_set_string_table(d.get(), 3, st), 0);
    // String codes count from 1, so the column reads Oslo, Lima, Ulaanbaatar, Oslo, Lima. From the
    // second row on, that is the order expected in names below.
    for (int t = 0; t < 5; t++) {
        d->Z[1][t] = t == 2 ? NAN : 0.5 + t;
        d->Z[2][t] = 9;
        d->Z[3][t] = t % 3 + 1;
    }
    series_set_label(d.get(), 1, "half and more");
    d->descrip = strdup("test data");
    d->t1 = 1;   // rows 2..5 only
    std::string path = std::string(test_home_dir()) + "/t.dta";
    // The first element is the count; series 2 is not listed and must not reach the file.
    int list[] = {2, 1, 3};
    ASSERT_EQ(gui_write_data(path.c_str(), list, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();

    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(b.size(), 109u);
    EXPECT_EQ((uint8_t) b[0], 114);
    EXPECT_EQ((uint8_t) b[1], 2);                  // little-endian
    EXPECT_EQ(le(b, 4, 2), 2u);                     // series
    EXPECT_EQ(le(b, 6, 4), 4u);                     // observations
    EXPECT_EQ(field(b, 10, 81), "test data");
    // The 81-byte data label ends at 91 and an 18-byte time stamp follows it, which makes the
    // header 109 bytes.
    size_t p = 109;
    EXPECT_EQ((uint8_t) b[p], 255);                 // double
    EXPECT_EQ((uint8_t) b[p + 1], 11);              // str11
    p += 2;
    EXPECT_EQ(field(b, p, 33), "x");
    EXPECT_EQ(field(b, p + 33, 33), "city");
    // The sort list has one entry more than there are series, here 3 of 2 bytes.
    p += 2 * 33 + 3 * 2;                            // names, sort list
    EXPECT_EQ(field(b, p, 49), "%10.0g");
    EXPECT_EQ(field(b, p + 49, 49), "%11s");
    p += 2 * 49 + 2 * 33;                           // formats, value-label names
    EXPECT_EQ(field(b, p, 81), "half and more");
    p += 2 * 81 + 5;                                // variable labels, expansion end
    // With 4 rows of 19 bytes the file ends right after the data, so no value-label table may
    // follow.
    ASSERT_EQ(b.size(), p + 4 * (8 + 11));
    const double want[] = {1.5, NAN, 3.5, 4.5};
    const char *names[] = {"Lima", "Ulaanbaatar", "Oslo", "Lima"};
    for (int r = 0; r < 4; r++, p += 19) {
        uint64_t bits = le(b, p, 8);
        if (std::isnan(want[r])) {
            // This pattern is Stata's missing double. As a C double it is a finite number, 2^1023,
            // so isnan() would not recognise it; hence the comparison of bits.
            EXPECT_EQ(bits, 0x7fe0000000000000ULL) << r;
        } else {
            double x;
            memcpy(&x, &bits, sizeof x);
            EXPECT_EQ(x, want[r]) << r;
        }
        EXPECT_EQ(field(b, p + 8, 11), names[r]) << r;
    }
}

// Value labels on whole codes go into the file's label tables, under the
// series' name, where Stata's readers find them (R's haven checks it when
// R is installed); labels on other codes cannot be written and are not.
TEST(StataExport, ValueLabelsOfWholeCodes)
{
    std::unique_ptr<dataset_record, DsetFree> d(create_new_dataset(3, 4, 0));
    strcpy(d->varname[1], "union");
    strcpy(d->varname[2], "half");
    for (int t = 0; t < 4; t++) {
        d->Z[1][t] = t % 2;
        d->Z[2][t] = t * 0.5;
    }
    series_vlabels *vl = series_vlabels_new();
    series_vlabels_set(vl, 1, "yes");
    // No observation has this code, so the label also shows that codes absent from the data are
    // kept.
    series_vlabels_set(vl, -2147483647, "lowest");
    series_vlabels_set(vl, 0, "no");
    series_set_value_labels(d.get(), 1, vl);
    vl = series_vlabels_new();
    // 0.5 is no whole code, so series 2 comes back without labels but with its values, such as 1.5
    // in the last row.
    series_vlabels_set(vl, 0.5, "half");
    series_set_value_labels(d.get(), 2, vl);
    std::string path = std::string(test_home_dir()) + "/labels.dta";
    int list[] = {2, 1, 2};
    ASSERT_EQ(gui_write_data(path.c_str(), list, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();

    std::unique_ptr<dataset_record, DsetFree> back(datainfo_new());
    ASSERT_EQ(import_other(path.c_str(), SIKVO_DTA, back.get(), OPT_NONE, nullptr), 0) << sikvo_errmsg_get();
    int u = current_series_index(back.get(), "union"), h = current_series_index(back.get(), "half");
    ASSERT_GT(u, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(series_vlabels_count(series_get_value_labels(back.get(), u)), 3);
    EXPECT_STREQ(series_value_label(back.get(), u, 0), "no");
    EXPECT_STREQ(series_value_label(back.get(), u, -2147483647), "lowest");
    EXPECT_EQ(series_get_value_labels(back.get(), h), nullptr);
    EXPECT_DOUBLE_EQ(back->Z[h][3], 1.5);

    gchar *r = g_find_program_in_path("Rscript");
    if (r == nullptr) GTEST_SKIP() << "R is not installed";
    g_free(r);
    // Prints code=label pairs joined by semicolons, then TRUE if half has no labels. The 2>&1
    // brings R's message about a missing package into buf, where the skip below looks for it.
    std::string cmd = "Rscript -e 'suppressMessages(library(haven)); d <- read_dta(\"" + path +
                      "\"); l <- attr(d$union, \"labels\"); cat(paste(l, names(l), sep = \"=\", collapse = \";\"), "
                      "is.null(attr(d$half, \"labels\")))' 2>&1";
    FILE *f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = "";
    size_t got = fread(buf, 1, sizeof buf - 1, f);
    buf[got] = '\0';
    pclose(f);
    if (strstr(buf, "there is no package") != nullptr) GTEST_SKIP() << "haven is not installed";
    // The labels come in the order of their codes, not in the order 1, lowest, 0 in which they
    // were set.
    EXPECT_STREQ(buf, "-2147483647=lowest;0=no;1=yes TRUE");
}

} // namespace
