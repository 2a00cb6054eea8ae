// Observation markers: written through the one setter, each holding only
// its text, through edits, added, dropped and inserted observations,
// sorting and copies.
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"

namespace {

std::string repeat(size_t n, const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < n; i++) out += s;
    return out;
}

TEST(ObsMarkers, SetterKeepsWholeTextsAndCutsLongOnesAtACharacter)
{
    const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac";
    struct Case {
        const char *what;
        std::string text, kept;
        int cut;
    } cases[] = {
        {"empty", "", "", 0},
        {"short", "Hornet Sportabout", "Hornet Sportabout", 0},
        {"127 bytes", std::string(127, 'a'), std::string(127, 'a'), 0},
        {"128 bytes", std::string(128, 'b'), std::string(127, 'b'), 1},
        {"2-byte letter ending on byte 127", std::string(125, 'c') + e_acute, std::string(125, 'c') + e_acute, 0},
        {"2-byte letter across byte 127", std::string(126, 'd') + e_acute, std::string(126, 'd'), 1},
        {"3-byte letters to the end", repeat(50, euro), repeat(42, euro), 1},
    };
    const std::string before[] = {"", "x", std::string(127, 'z')};
    for (const Case &c : cases) {
        Dset d(create_new_dataset(2, 3, 1));
        for (int t = 0; t < 3; t++) ASSERT_EQ(dataset_set_marker(d.get(), t, before[t].c_str(), nullptr), 0);
        for (int t = 0; t < 3; t++) {
            int cut = -1;
            ASSERT_EQ(dataset_set_marker(d.get(), t, c.text.c_str(), &cut), 0) << c.what;
            EXPECT_EQ(cut, c.cut) << c.what << ", over \"" << before[t] << "\"";
            EXPECT_EQ(std::string(d->S[t]), c.kept) << c.what << ", over \"" << before[t] << "\"";
        }
    }
    Dset d(create_new_dataset(2, 3, 1));
    EXPECT_NE(dataset_set_marker(d.get(), 3, "beyond the data", nullptr), 0);
    EXPECT_NE(dataset_set_marker(d.get(), -1, "before the data", nullptr), 0);
    Dset plain(create_new_dataset(2, 3, 0));
    EXPECT_NE(dataset_set_marker(plain.get(), 0, "no markers", nullptr), 0);
}

// A text of 0 to 140 bytes, with letters of one to three bytes, that
// tells the step that wrote it.
std::string random_label(std::mt19937 &rng, int step)
{
    static const char *const letters[] = {"a", "Z", "\xc3\xb8", "\xe2\x82\xac", " "};
    std::string s = std::to_string(step);
    size_t len = std::uniform_int_distribution<size_t>(0, 140)(rng);
    if (len == 0) return "";
    while (s.size() < len) s += letters[rng() % 5];
    return s;
}

// What the dataset's markers should be: labels set through the setter are
// cut as the setter cuts them.
std::string as_marker(const std::string &s)
{
    Dset one(create_new_dataset(1, 1, 1));
    dataset_set_marker(one.get(), 0, s.c_str(), nullptr);
    return one->S[0];
}

void expect_markers(const dataset_record *d, const std::vector<std::string> &want, int step)
{
    ASSERT_EQ(d->n, (int) want.size()) << "step " << step;
    for (int t = 0; t < d->n; t++) ASSERT_EQ(std::string(d->S[t]), want[(size_t) t]) << "step " << step << ", obs " << t;
}

// Many edits of a few markers leave far more replaced text than live text,
// which the markers give back while they keep every current text.
TEST(ObsMarkers, EditsAndChangesOfTheObservationsKeepEveryText)
{
    std::mt19937 rng(57);
    Dset d(create_new_dataset(2, 40, 1));
    std::vector<std::string> want(40);
    for (int step = 0; step < 60000; step++) {
        int op = (int) (rng() % 100);
        int n = d->n;
        if (op < 90) {
            int t = (int) (rng() % (unsigned) n);
            if (op < 5) {
                // now and then the text is a marker's own, read where it is kept
                int u = (int) (rng() % (unsigned) n);
                ASSERT_EQ(dataset_set_marker(d.get(), t, d->S[u], nullptr), 0);
                want[(size_t) t] = want[(size_t) u];
            } else {
                std::string s = random_label(rng, step);
                ASSERT_EQ(dataset_set_marker(d.get(), t, s.c_str(), nullptr), 0);
                want[(size_t) t] = as_marker(s);
            }
        } else if (op < 93 && n < 80) {
            int k = 1 + (int) (rng() % 5);
            ASSERT_EQ(dataset_add_observations(d.get(), k, OPT_NONE), 0) << sikvo_errmsg_get();
            want.resize(want.size() + (size_t) k);
        } else if (op < 96 && n > 10) {
            int k = 1 + (int) (rng() % 5);
            ASSERT_EQ(dataset_drop_observations(d.get(), k), 0) << sikvo_errmsg_get();
            want.resize(want.size() - (size_t) k);
        } else if (op < 98) {
            int t = (int) (rng() % (unsigned) n);
            ASSERT_EQ(dataset_insert_observation(d.get(), t), 0) << sikvo_errmsg_get();
            want.insert(want.begin() + t, "");
        } else {
            // sorting by a key that reverses the rows moves the labels with them
            for (int t = 0; t < n; t++) d->Z[1][t] = -t;
            int list[] = {1, 1};
            ASSERT_EQ(dataset_sort_by(d.get(), list, OPT_NONE), 0) << sikvo_errmsg_get();
            std::reverse(want.begin(), want.end());
        }
        if (step % 1000 == 0 || op >= 90) expect_markers(d.get(), want, step);
        if (step % 5000 == 0) {
            int err = 0;
            Dset copy(dataset_copy(d.get(), &err));
            ASSERT_EQ(err, 0);
            expect_markers(copy.get(), want, step);
        }
    }
    expect_markers(d.get(), want, -1);
}

// A marker typed inside a sub-sample, longer than the one it replaces,
// is the full data's marker after the restore; the others stay.
TEST(ObsMarkers, MarkersWrittenInsideASubSampleComeBackOnRestore)
{
    Dset d = numbered_series(6, 1, 10.0);
    ASSERT_EQ(dataset_allocate_obs_markers(d.get()), 0);
    const char *labels[] = {"a", "b", "c", "d", "e", "f"};
    for (int t = 0; t < 6; t++) ASSERT_EQ(dataset_set_marker(d.get(), t, labels[t], nullptr), 0);
    std::vector<double> odd = {1, 0, 1, 0, 1, 0};
    dataset_add_named_series(d.get(), "odd", odd.data());
    ASSERT_EQ(restrict_sample("odd", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0) << sikvo_errmsg_get();
    ASSERT_EQ(d->n, 3);
    expect_markers(d.get(), {"a", "c", "e"}, 0);
    const std::string typed = "Troms\xc3\xb8 " + std::string(100, 'x');
    ASSERT_EQ(dataset_set_marker(d.get(), 1, typed.c_str(), nullptr), 0);
    ASSERT_EQ(dataset_set_marker(d.get(), 2, "", nullptr), 0);
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    expect_markers(d.get(), {"a", "b", typed, "d", "", "f"}, 1);
}

} // namespace
