// Fixtures of the model tests: data tables and reference numbers written
// by scripts/make-model-fixtures.R.
#ifndef SIKVO_MODEL_TEST_UTIL_H
#define SIKVO_MODEL_TEST_UTIL_H

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace mt {

// The library for the whole test program; the last model goes first.
struct LibEnv : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
    }
    void TearDown() override
    {
        set_as_last_model(nullptr, 0);
        libsikvo_cleanup();
    }
};

struct DsetFree {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using Dset = std::unique_ptr<dataset_record, DsetFree>;

struct PrnFree {
    void operator()(PRN *p) const { sikvo_print_destroy(p); }
};
using Prn = std::unique_ptr<PRN, PrnFree>;

struct VarFree {
    void operator()(VAR_model *v) const { sikvo_VAR_free(v); }
};
using Var = std::unique_ptr<VAR_model, VarFree>;

struct MatFree {
    void operator()(sikvo_matrix *m) const { sikvo_matrix_free(m); }
};
using Mat = std::unique_ptr<sikvo_matrix, MatFree>;

inline Prn buffer_prn() { return Prn(sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr)); }

// A model on the stack, cleared on exit.
struct Model {
    MODEL m;
    explicit Model(MODEL x) : m(x) {}
    ~Model() { clear_model(&m); }
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;
    MODEL *operator->() { return &m; }
};

// Reads a table with a header of names; series 0 stays the constant.
inline Dset load_table(const char *name)
{
    std::ifstream in(test_fixture_path(name));
    std::string line;
    std::getline(in, line);
    std::istringstream hs(line);
    std::vector<std::string> names;
    for (std::string w; hs >> w;) names.push_back(w);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> r;
        for (double x; ls >> x;) r.push_back(x);
        if (!r.empty()) rows.push_back(r);
    }
    Dset d(create_new_dataset((int) names.size() + 1, (int) rows.size(), 0));
    for (size_t i = 0; i < names.size(); i++) {
        std::string n = names[i];
        for (char &c : n) if (c == '.') c = '_';
        g_strlcpy(d->varname[i + 1], n.c_str(), VNAMELEN);
        for (size_t t = 0; t < rows.size(); t++) d->Z[i + 1][t] = rows[t][i];
    }
    return d;
}

// A table read as a quarterly time series from 1990:1.
inline Dset load_quarterly(const char *name)
{
    Dset d = load_table(name);
    d->structure = TIME_SERIES;
    d->pd = 4;
    d->sd0 = 1990.1;
    return d;
}

// A model written as a session file's model record and read back on d
// (NULL with the message set when reading fails).
inline MODEL *session_round_trip(const MODEL *pmod, const dataset_record *d)
{
    Prn pr = buffer_prn();
    if (sikvo_model_serialize(pmod, 0, pr.get()) != 0) return nullptr;
    xmlDocPtr doc = nullptr;
    xmlNodePtr node = nullptr;
    if (sikvo_xml_read_buffer(sikvo_print_get_buffer(pr.get()), "sikvo-model", &doc, &node) != 0) return nullptr;
    int err = 0;
    MODEL *back = sikvo_model_from_XML(node, doc, d, &err);
    xmlFreeDoc(doc);
    return back;
}

inline std::map<std::string, std::vector<double>> load_results(const char *name)
{
    std::map<std::string, std::vector<double>> r;
    std::ifstream in(test_fixture_path(name));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        for (double x; ls >> x;) r[key].push_back(x);
    }
    return r;
}

inline int series(const dataset_record *d, const char *name)
{
    for (int i = 0; i < d->v; i++) if (!strcmp(d->varname[i], name)) return i;
    return -1;
}

// A model list from names: "y const x1 x2".
inline std::vector<int> list_of(const dataset_record *d, const std::string &spec)
{
    std::vector<int> l{0};
    std::istringstream ss(spec);
    for (std::string w; ss >> w;) l.push_back(w == ";" ? LISTSEP : series(d, w.c_str()));
    l[0] = (int) l.size() - 1;
    return l;
}

inline void expect_rel(double got, double want, double tol, const std::string &what)
{
    double scale = std::max(std::fabs(want), 1e-300);
    EXPECT_LE(std::fabs(got - want) / scale, tol) << what << ": got " << got << ", want " << want;
}

inline void expect_vec(const double *got, const std::vector<double> &want, double tol,
                       const std::string &what)
{
    ASSERT_FALSE(want.empty()) << what << " missing from the fixture";
    for (size_t i = 0; i < want.size(); i++) expect_rel(got[i], want[i], tol, what + "[" + std::to_string(i) + "]");
}

} // namespace mt

#endif
