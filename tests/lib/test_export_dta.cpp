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
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

struct DsetFree {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};

uint64_t le(const std::string &b, size_t pos, int n)
{
    uint64_t x = 0;
    for (int i = n - 1; i >= 0; i--) x = (x << 8) | (uint8_t) b[pos + (size_t) i];
    return x;
}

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
    for (int t = 0; t < 5; t++) {
        d->Z[1][t] = t == 2 ? NAN : 0.5 + t;
        d->Z[2][t] = 9;
        d->Z[3][t] = t % 3 + 1;
    }
    series_set_label(d.get(), 1, "half and more");
    d->descrip = strdup("test data");
    d->t1 = 1;   // rows 2..5 only
    std::string path = std::string(test_home_dir()) + "/t.dta";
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
    size_t p = 109;
    EXPECT_EQ((uint8_t) b[p], 255);                 // double
    EXPECT_EQ((uint8_t) b[p + 1], 11);              // str11
    p += 2;
    EXPECT_EQ(field(b, p, 33), "x");
    EXPECT_EQ(field(b, p + 33, 33), "city");
    p += 2 * 33 + 3 * 2;                            // names, sort list
    EXPECT_EQ(field(b, p, 49), "%10.0g");
    EXPECT_EQ(field(b, p + 49, 49), "%11s");
    p += 2 * 49 + 2 * 33;                           // formats, value-label names
    EXPECT_EQ(field(b, p, 81), "half and more");
    p += 2 * 81 + 5;                                // variable labels, expansion end
    ASSERT_EQ(b.size(), p + 4 * (8 + 11));
    const double want[] = {1.5, NAN, 3.5, 4.5};
    const char *names[] = {"Lima", "Ulaanbaatar", "Oslo", "Lima"};
    for (int r = 0; r < 4; r++, p += 19) {
        uint64_t bits = le(b, p, 8);
        if (std::isnan(want[r])) {
            EXPECT_EQ(bits, 0x7fe0000000000000ULL) << r;
        } else {
            double x;
            memcpy(&x, &bits, sizeof x);
            EXPECT_EQ(x, want[r]) << r;
        }
        EXPECT_EQ(field(b, p + 8, 11), names[r]) << r;
    }
}

} // namespace
