// DB.NOMICS from recorded replies of its web API, served on 127.0.0.1:
// a series with its observations, the browsing requests through the
// "dbnomics" add-on, and the failures, each naming the code concerned.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "dbnomics_server.h"
#include "script_fixture.h"
#include "sikvo/dbnomics.h"
#include "sikvo/libsikvo.h"

namespace {

// Checks the client from two sides: scripts whose printed text is searched, and direct library
// calls whose return value, error code and message are compared. GoogleTest builds a new fixture
// for each test, with its own server object. The base SetUp runs first, and the port check comes
// last, because a fatal failure in SetUp keeps the test body from running without a service. The
// script method forwards to run and returns its status, with the printed text in out. Bundles a
// script creates can afterwards be read by name from C++.
struct Dbnomics : script_fixture {
    dbnomics_server server;

    void SetUp() override
    {
        script_fixture::SetUp();
        ASSERT_GT(server.port, 0) << "the recorded service did not start";
    }

    int script(const std::string &text, std::string &out) { return run(text, out); }
};

TEST_F(Dbnomics, SeriesComeWithTheirObservations)
{
    std::string out;
    // Assigning the members to a matrix and a strings variable checks that the script language
    // sees them with those types.
    ASSERT_EQ(script("bundle b = dbnomics_fetch(\"TEST/GDP/A.FR\")\n"
                     "printf \"%s %s %d\\n\", b.series_code, b.frequency, b.T\n"
                     "matrix v = b.value\nstrings p = b.period\n", out), 0)
        << sikvo_errmsg_get() << out;
    EXPECT_NE(out.find("A.FR annual 5"), std::string::npos) << out;
    // The bundle is still there after the script has ended, so its members can be compared exactly
    // instead of through printed text.
    sikvo_bundle *b = get_bundle_by_name("b");
    ASSERT_NE(b, nullptr);
    int err = 0;
    const sikvo_matrix *v = sikvo_bundle_get_matrix(b, "value", &err);
    const sikvo_array *p = sikvo_bundle_get_array(b, "period", &err);
    ASSERT_EQ(err, 0);
    // The missing observation keeps its place as NaN. Dropping it would shift the later values
    // against their periods, with 106 landing on 2017 instead of 2018.
    const double want[] = {100.5, 102.25, NAN, 106, 108.125};
    const char *periods[] = {"2015", "2016", "2017", "2018", "2019"};
    ASSERT_EQ(v->rows, 5);
    for (int t = 0; t < 5; t++) {
        // NaN does not compare equal even to itself, so the missing value needs its own check.
        if (std::isnan(want[t])) EXPECT_TRUE(std::isnan(v->val[t])) << t;
        else EXPECT_EQ(v->val[t], want[t]) << t;
        EXPECT_STREQ((const char *) sikvo_array_get_data(p, t), periods[t]);
    }
    // The dash is not an ASCII character, so this also shows that the text encoding survives the
    // trip.
    EXPECT_STREQ(sikvo_bundle_get_string(b, "series_name", &err), "Annual – France");
}

TEST_F(Dbnomics, TheAddonBrowsesProvidersDatasetsSeriesAndSearches)
{
    // Pairs a script with text that its output must contain. Script arrays count from 1, so c[1]
    // is the first code. The last script asks for an unknown series and finds the failure in the
    // bundle's error and errmsg members.
    struct { const char *line; const char *printed; } cases[] = {
        {"bundles P = dbnomics_providers()\n"
         "printf \"%d %s %s\\n\", nelem(P), P[1].code, P[2].name\n",
         "2 TEST Central Bank of Examples"},
        {"bundle t = dbnomics_tree_for_provider(\"TEST\")\n"
         "strings c = t.codes\nprintf \"%s %d %s %s\\n\", t.provider, nelem(c), c[1], c[2]\n",
         "TEST 2 NA PRICES"},
        {"bundle t = dbnomics_tree_for_provider(\"TEST\")\n"
         "bundle k = dbnomics_tree_get_child(t, \"NA\")\nstrings c = k.codes\n"
         "printf \"%s %s %s\\n\", k.name, c[1], c[2]\n",
         "National accounts GDP CONS"},
        {"bundle d = dbnomics_dsets_for_provider(\"TEST\")\nstrings n = d.names\n"
         "printf \"%d %s\\n\", nelem(n), n[3]\n",
         "3 Consumer prices"},
        {"bundles S = dbnomics_get_dataset_content(\"TEST\", \"GDP\", 200, 0)\n"
         "printf \"%d %d %s %s\\n\", nelem(S), S[1].num_found, S[2].code, S[2].name\n",
         "2 2 Q.FR Quarterly – France"},
        {"bundles R = general_search(\"gross domestic\", 100, 0)\n"
         "printf \"%d %s/%s %d\\n\", nelem(R), R[2].provider_code, R[2].code, R[1].ntot\n",
         "2 BANK/GDPQ 2"},
        {"bundles R = dset_search(\"france\", \"TEST\", \"GDP\", 100, 0)\n"
         "printf \"%d %s %d\\n\", nelem(R), R[1].code, R[1].ntot\n",
         "2 A.FR 2"},
        {"dbnomics_get_dataset_dimensions(\"TEST\", \"GDP\", 1)\n", "Country (geo)\n  FR: France"},
        {"bundle b = dbnomics_get_series(\"TEST/GDP/Q.FR\")\ndbnomics_bundle_print(b)\n",
         "2018-Q3                 26.25"},
        {"bundle b = dbnomics_get_series(\"TEST/GDP/NOPE\")\nprintf \"%d %s\\n\", b.error, b.errmsg\n",
         "1 TEST/GDP/NOPE: not found on DB.NOMICS"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string out;
        // The include line is added here, so the cases hold only their own calls. The status must
        // be 0 even for the unknown series: the add-on reports that in its bundle and does not
        // stop the script.
        EXPECT_EQ(script(std::string("include dbnomics\n") + c.line, out), 0) << sikvo_errmsg_get();
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
}

TEST_F(Dbnomics, FailuresNameTheCode)
{
    // The error code tells the kinds of failure apart: nothing found or an empty result is
    // ERR_NO_DATA, an unreadable reply is ERR_BAD_DATA, and a malformed code is ERR_INVALID_ARG.
    // For the code with a line break the expected text leaves out the code itself.
    struct { const char *code; int err; const char *msg; } cases[] = {
        {"TEST/GDP/NOPE", ERR_NO_DATA, "TEST/GDP/NOPE: not found on DB.NOMICS"},
        {"TEST/GDP/EMPTY", ERR_NO_DATA, "TEST/GDP/EMPTY: no such series on DB.NOMICS"},
        {"TEST/BAD/X", ERR_BAD_DATA, "TEST/BAD/X: the reply of DB.NOMICS is not valid data"},
        {"TEST/GDP", ERR_INVALID_ARG, "TEST/GDP: a series code is provider/dataset/series"},
        {"TEST//A.FR", ERR_INVALID_ARG, "TEST//A.FR: not a valid DB.NOMICS series code"},
        {"TEST/GDP/A\nFR", ERR_INVALID_ARG, "not a valid DB.NOMICS series code"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.code);
        int err = 0;
        sikvo_bundle *b = dbnomics_get_series_bundle(c.code, &err);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(err, c.err);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.msg), std::string::npos) << sikvo_errmsg_get();
        // The message is cleared so that it cannot satisfy the check of the next case.
        sikvo_error_clear();
    }
    int err = 0;
    EXPECT_EQ(dbnomics_get_provider_tree("NOSUCH", &err), nullptr);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("NOSUCH: not found"), std::string::npos);
}

TEST_F(Dbnomics, CodesCannotReachOtherPartsOfTheAddress)
{
    int err = 0;
    // The first two slashes separate provider, dataset and series; what follows the second belongs
    // to the series code, including its further slashes.
    EXPECT_EQ(dbnomics_get_series_bundle("TEST/GDP/A.FR?observations=0&x=../../providers", &err), nullptr);
    EXPECT_EQ(dbnomics_get_provider_tree("../providers", &err), nullptr);
    // Both calls return null, which says nothing about what was sent, so the server's record of
    // requests is the real evidence.
    std::string log = server.requests();
    // Inside the code, ?, =, & and / become %3F, %3D, %26 and %2F. The only query left is the
    // client's own observations=1, which the code cannot override.
    EXPECT_NE(log.find("/v22/series/TEST/GDP/A.FR%3Fobservations%3D0%26x%3D..%2F..%2Fproviders"
                       "?observations=1"), std::string::npos) << log;
    // The line end in the pattern makes sure that nothing follows the encoded provider code.
    EXPECT_NE(log.find("/v22/providers/..%2Fproviders\n"), std::string::npos) << log;
}

TEST_F(Dbnomics, AnUnreachableServiceSaysSo)
{
    // The test relies on nothing listening on port 9 of this machine, so that the connection
    // fails.
    libset_set_by_name("dbnomics_url", "http://127.0.0.1:9/v22");
    int err = 0;
    EXPECT_EQ(dbnomics_get_providers(&err), nullptr);
    EXPECT_EQ(err, ERR_EXTERNAL);
    // The message must name the request and the full address; the reason after the last colon is
    // left open.
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("providers: DB.NOMICS could not be reached "
                                                   "(http://127.0.0.1:9/v22/providers: "),
              std::string::npos) << sikvo_errmsg_get();
}

} // namespace
