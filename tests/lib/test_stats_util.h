// Shared helpers of the statistics tests: the library environment, the
// reference files written by scripts/make-stats-fixtures.R, and small
// datasets built in memory.
#ifndef SIKVO_TEST_STATS_UTIL_H
#define SIKVO_TEST_STATS_UTIL_H

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/exec.h"
#include "temp_home.h"

struct StatsLibEnv : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
    }
    void TearDown() override { libsikvo_cleanup(); }
};

// Lines of a reference file, split on blanks; '#' lines are skipped.
inline std::vector<std::vector<std::string>> read_fixture_rows(const char *name)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(test_fixture_path((std::string("stats/") + name).c_str()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::vector<std::string> row;
        std::string w;
        while (ss >> w) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

// "key value" lines of a reference file as a map.
inline std::map<std::string, double> read_fixture_values(const char *name)
{
    std::map<std::string, double> vals;
    for (const auto &row : read_fixture_rows(name)) {
        if (row.size() >= 2) vals[row[0]] = std::stod(row[1]);
    }
    return vals;
}

// A reference series: one "name v1 v2 ..." line (NA for missing).
inline std::vector<double> fixture_series(const char *file, const char *name)
{
    for (const auto &row : read_fixture_rows(file)) {
        if (!row.empty() && row[0] == name) {
            std::vector<double> v;
            for (size_t i = 1; i < row.size(); i++) {
                v.push_back(row[i] == "NA" ? NAN : std::stod(row[i]));
            }
            return v;
        }
    }
    return {};
}

inline void expect_rel(double got, double want, double tol, const std::string &what)
{
    if (want == 0.0) {
        EXPECT_NEAR(got, 0.0, tol) << what;
    } else {
        EXPECT_NEAR(got / want, 1.0, tol) << what << ": got " << got << ", want " << want;
    }
}

// A dataset holding the given series (same length) after the constant.
inline dataset_record *make_dataset(const std::vector<std::pair<std::string, std::vector<double>>> &cols,
                                    int structure = TIME_SERIES)
{
    int n = cols.empty() ? 0 : (int) cols[0].second.size();
    dataset_record *d = create_new_dataset((int) cols.size() + 1, n, 0);
    if (d == nullptr) return nullptr;
    d->structure = structure;
    d->pd = 1;
    for (size_t i = 0; i < cols.size(); i++) {
        snprintf(d->varname[i + 1], VNAMELEN, "%s", cols[i].first.c_str());
        for (int t = 0; t < n; t++) d->Z[i + 1][t] = cols[i].second[t];
    }
    return d;
}

// Text printed by fn into a buffer print object.
template <class Fn>
std::string printed(Fn fn, int *err = nullptr)
{
    int e = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &e);
    int rc = fn(prn);
    if (err) *err = rc;
    std::string s = sikvo_print_get_buffer(prn) ? sikvo_print_get_buffer(prn) : "";
    sikvo_print_destroy(prn);
    return s;
}

// The dataset of describe_data.txt: x, y, z (two missing), g (four
// groups), h (0/1), w (near x), and xr, wr, zr (rounded, with ties),
// and a way to run a command of the area on it.
struct StatsData : ::testing::Test {
    dataset_record *dset = nullptr;
    std::map<std::string, double> ref;
    void load(const char *values_file)
    {
        std::vector<std::pair<std::string, std::vector<double>>> cols;
        for (const char *name : {"x", "y", "z", "g", "h", "w", "xr", "wr", "zr"}) {
            cols.push_back({name, fixture_series("describe_data.txt", name)});
            ASSERT_EQ(cols.back().second.size(), 40u) << name;
        }
        dset = make_dataset(cols);
        ref = read_fixture_values(values_file);
    }
    void TearDown() override { destroy_dataset(dset); }

    std::string run(int ci, std::vector<int> series, sikvo_opt opt = 0, int *err = nullptr,
                    const char *param = nullptr, int order = 0)
    {
        sikvo_cmd cmd{};
        cmd.ci = ci;
        cmd.opt = opt;
        cmd.order = order;
        std::vector<int> list = {(int) series.size()};
        list.insert(list.end(), series.begin(), series.end());
        cmd.list = series.empty() ? nullptr : list.data();
        cmd.param = const_cast<char *>(param);
        exec_state s{};
        s.cmd = &cmd;
        sikvo_cmd_handler fn = sikvo_command_handler(ci);
        EXPECT_NE(fn, nullptr) << ci;
        return printed([&](PRN *p) {
            s.prn = p;
            return fn ? fn(&s, dset) : -1;
        }, err);
    }

    // Output of one command line run through the parser and the executor.
    std::string exec(const char *line, int *err)
    {
        std::vector<char> buf(MAXLINE, '\0');
        sikvo_cmd cmd;
        sikvo_cmd_init(&cmd);
        exec_state s;
        std::string out = printed([&](PRN *p) {
            sikvo_exec_state_init(&s, 0, buf.data(), &cmd, nullptr, p);
            snprintf(buf.data(), MAXLINE, "%s", line);  // the state starts with an empty line
            int rc = sikvo_exec_line(&s, dset);
            sikvo_exec_state_destroy(&s);
            return rc;
        }, err);
        sikvo_cmd_free(&cmd);
        return out;
    }
};

enum { SX = 1, SY, SZ, SG, SH, SW, SXR, SWR, SZR };

#endif
