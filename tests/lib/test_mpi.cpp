// The core's side of an MPI job without MPI: outside a job every
// operation fails with a clear message; in a job of one process (a
// transport that copies) values come back whole and bad ranks, bad
// reductions and messages to oneself are refused. Also the random
// generator's seed and streams, on which the job's draws rest.
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Checks the MPI functions of the script language through expressions evaluated on a three-row
// dataset, first with no transport and then with a table of stub functions standing for a single
// process. Each expression goes through one helper that turns a value or an error into text, so
// both kinds of outcome are compared as strings. The transport is global state: it must be
// registered before the job is initialised and is withdrawn after each test. A separate test
// covers the random generator's seed and streams.
struct LibEnv : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
    }
    void TearDown() override { libsikvo_cleanup(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new LibEnv);

int copy_barrier() { return 0; }
// Leaves the buffer alone, since with one process the sender's value is already in place.
int copy_bcast(void *, int, int) { return 0; }
// Ignores the operation: the sum, product, minimum or maximum over a single process is that
// process's own value.
int copy_reduce(const double *in, double *out, int n, int, int)
{
    memcpy(out, in, (size_t) n * sizeof(double));
    return 0;
}
int copy_allreduce(const double *in, double *out, int n, int op) { return copy_reduce(in, out, n, op, 0); }
// The send and receive stubs return 99, while the cases below expect error 17, so a bad rank has
// to be refused with its own message.
int no_send(const void *, int, int, int) { return 99; }
int no_recv(void **, int *, int, int) { return 99; }

const sikvo_mpi_ops one_process = {copy_barrier, copy_bcast, copy_reduce, copy_allreduce, no_send, no_recv};

struct Mpi : ::testing::Test {
    dataset_record *d = nullptr;
    void SetUp() override
    {
        d = create_new_dataset(2, 3, 0);
        ASSERT_NE(d, nullptr);
        strcpy(d->varname[1], "x");
        // Series x becomes 1, 2, 3, which gives the 6 expected from its sum.
        for (int t = 0; t < 3; t++) d->Z[1][t] = t + 1;
    }
    void TearDown() override
    {
        // Without this the next test would start with a transport registered, and the test outside
        // a job needs none.
        sikvo_mpi_set_ops(nullptr);
        destroy_user_vars();
        destroy_dataset(d);
    }
    // The value of e, or the error code and message.
    std::string run(const char *e)
    {
        int err = 0;
        double x = generate_scalar(e, d, &err);
        if (err) return "error " + std::to_string(err) + ": " + sikvo_errmsg_get();
        char buf[64];
        snprintf(buf, sizeof buf, "%g", x);
        return buf;
    }
};

TEST_F(Mpi, OutsideAJobEveryOperationFails)
{
    const std::string msg = "MPI operations are available only in a script run by sikvompi";
    for (const char *e : {"$mpirank", "$mpisize", "mpibarrier()", "mpibcast(1)", "mpireduce(1, \"sum\")",
                          "mpiallred(1, \"max\")", "mpisend(1, 1)", "mpirecv(1)"}) {
        std::string got = run(e);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(got.rfind("error 48: ", 0), 0u) << e << " -> " << got;
        EXPECT_NE(got.find(msg), std::string::npos) << e << " -> " << got;
    }
    EXPECT_EQ(libsikvo_mpi_init(0, 1, 0), 1) << "no transport registered";
}

TEST_F(Mpi, OneProcessJob)
{
    // Must come before the initialisation, which returns 1 when no transport is registered.
    sikvo_mpi_set_ops(&one_process);
    ASSERT_EQ(libsikvo_mpi_init(0, 1, 0), 0);
    struct { const char *expr, *want; } cases[] = {
        {"$mpirank", "0"},
        {"$mpisize", "1"},
        {"mpibarrier()", "0"},
        {"mpiallred(3, \"prod\")", "3"},
        {"mpireduce(2.5, \"min\", 0)", "2.5"},
        {"mpibcast(7)", "7"},
        {"sum(mpiallred(x, \"sum\"))", "6"},
        {"mpiallred({1, 2; 3, 4}, \"max\")[2, 1]", "3"},
        {"strlen(mpibcast(\"four\"))", "4"},
        {"mpibcast(1, 1)", "error 17: mpibcast: rank 1 is out of range (0 to 0)"},
        {"mpireduce(1, \"mean\")", "error 17: mpireduce: unknown reduction \"mean\""},
        {"mpisend(1, 0)", "error 17: mpisend: a process cannot exchange a message with itself"},
        {"mpirecv(-1)", "error 17: mpirecv: rank -1 is out of range (0 to 0)"},
        {"mpisend(1, 0.5)", "error 17: mpisend: a rank must be an integer"},
    };
    for (const auto &c : cases) EXPECT_EQ(run(c.expr), c.want) << c.expr;
}

TEST(Random, SetSeedRestartsTheGeneratorAndStreamsDiffer)
{
    // Each call advances the generator, so the seed or stream is set again before draws are
    // compared.
    auto draws = [] {
        std::vector<double> v(4);
        sikvo_rand_normal_fill(v.data(), 4, 0, 1);
        return v;
    };
    ASSERT_EQ(libset_set_by_name("seed", "42"), 0);
    std::vector<double> a = draws();
    ASSERT_EQ(libset_set_by_name("seed", "42"), 0);
    EXPECT_EQ(draws(), a);
    EXPECT_EQ(sikvo_rand_get_seed(), 42u);
    sikvo_rand_set_stream(1);
    std::vector<double> b = draws();
    sikvo_rand_set_stream(1);
    EXPECT_EQ(draws(), b) << "a stream restarts from the seed";
    EXPECT_NE(b, a);
    sikvo_rand_set_stream(0);
    EXPECT_EQ(draws(), a) << "stream 0 draws what the seed alone gives";
}

} // namespace
