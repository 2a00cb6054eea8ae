// The core's side of an MPI job: the rank and size, the transport the
// runner registers, and checked forms of the operations scripts use.
#include <cstdlib>
#include <cstring>

#include "sikvo/base.h"
#include "sikvo/codes.h"
#include "sikvo/mpi.h"
#include "sikvo/random.h"

namespace {

// Holds one process-wide record of the transport and this process's place in the job, and puts
// checks in front of the transport's operations. sikvo_mpi_set_ops must supply a transport before
// libsikvo_mpi_init, which fills in rank and size, marks the job active and aligns the random
// seeds. From then on an operation tests the active flag, then any rank or reduction code it was
// given, and only then calls the transport. A nonzero transport code is put into the message and
// returned as ERR_MPI.
struct mpi_state {
    sikvo_mpi_ops ops{};
    bool have_ops = false;
    bool active = false;
    int rank = -1;
    int size = 0;
};

mpi_state M;

// Messages between ranks carry this tag; a script has one channel.
constexpr int value_tag = 1;

int not_in_job(void)
{
    sikvo_errmsg_set("MPI operations are available only in a script run by sikvompi");
    return ERR_MPI;
}

int transport_error(const char *what, int code)
{
    sikvo_errmsg_sprintf("%s: MPI error %d", what, code);
    return ERR_MPI;
}

// With other set, as for send and receive, the caller's own rank is refused too; a root may be the
// caller itself. In a job of 4 the valid ranks are 0 to 3.
int check_rank(const char *what, int r, bool other)
{
    if (r < 0 || r >= M.size) {
        sikvo_errmsg_sprintf("%s: rank %d is out of range (0 to %d)", what, r, M.size - 1);
        return ERR_INVALID_ARG;
    }
    if (other && r == M.rank) {
        sikvo_errmsg_sprintf("%s: a process cannot exchange a message with itself", what);
        return ERR_INVALID_ARG;
    }
    return 0;
}

int check_op(const char *what, int op)
{
    // This range test needs the reduction codes to be consecutive, with SIKVO_MPI_SUM lowest and
    // SIKVO_MPI_MIN highest.
    if (op < SIKVO_MPI_SUM || op > SIKVO_MPI_MIN) {
        sikvo_errmsg_sprintf("%s: unknown reduction", what);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Every process must bring the same number of elements to a reduction;
// one all-reduce of (n, -n) under max tells each process the largest and
// the smallest.
int check_same_length(const char *what, int n)
{
    // Lengths 3 and 5 send (3, -3) and (5, -5); the maximum is (5, -3), so 5 is compared with 3
    // and the check fails. The processes all see the same pair, so they agree on the outcome.
    double in[2] = {(double) n, (double) -n}, out[2] = {0, 0};
    int rc = M.ops.allreduce(in, out, 2, SIKVO_MPI_MAX);
    if (rc) return transport_error(what, rc);
    if (out[0] != -out[1]) {
        sikvo_errmsg_sprintf("%s: the processes give values of different sizes (%g to %g elements)",
                             what, -out[1], out[0]);
        return ERR_INVALID_ARG;
    }
    return 0;
}

} // namespace

void sikvo_mpi_set_ops(const sikvo_mpi_ops *ops)
{
    M.have_ops = ops != nullptr;
    M.ops = ops ? *ops : sikvo_mpi_ops{};
    // Withdrawing the transport also ends the job, since an active state would lead the operations
    // to call empty entries. Replacing one transport by another leaves rank, size and the active
    // flag as they were.
    if (!M.have_ops) {
        M.active = false;
        M.rank = -1;
        M.size = 0;
    }
}

int libsikvo_mpi_init(int rank, int nprocs, int single_rng)
{
    // A refusal here returns 1 before any state is changed.
    if (!M.have_ops || nprocs < 1 || rank < 0 || rank >= nprocs) return 1;
    libsikvo_init();
    M.rank = rank;
    M.size = nprocs;
    M.active = true;
    // Every process starts from rank 0's seed; unless the job shares one
    // stream, each process then draws from its own.
    uint32_t seed = sikvo_rand_get_seed();
    // The seed travels as raw bytes from rank 0 and overwrites the local one elsewhere. If that
    // fails, the job is made inactive again.
    if (M.ops.bcast(&seed, (int) sizeof seed, 0) != 0) {
        M.active = false;
        return 1;
    }
    // Three processes get streams 0, 1 and 2, or all stream 0 when single_rng is nonzero.
    sikvo_rand_set_stream(single_rng ? 0 : rank);
    sikvo_rand_set_seed(seed);
    return 0;
}

int sikvo_mpi_active(void) { return M.active; }
int sikvo_mpi_rank(void) { return M.active ? M.rank : -1; }
int sikvo_mpi_size(void) { return M.active ? M.size : 0; }
int sikvo_mpi_need_job(void) { return M.active ? 0 : not_in_job(); }

int sikvo_mpi_op_from_name(const char *name)
{
    static const struct { const char *name; int op; } ops[] = {
        {"sum", SIKVO_MPI_SUM}, {"prod", SIKVO_MPI_PROD}, {"max", SIKVO_MPI_MAX}, {"min", SIKVO_MPI_MIN},
    };
    for (const auto &o : ops) {
        if (name != nullptr && !strcmp(name, o.name)) return o.op;
    }
    // Zero stands for an unknown or null name, so no reduction code may be zero.
    return 0;
}

int sikvo_mpi_barrier(void)
{
    if (!M.active) return not_in_job();
    int rc = M.ops.barrier();
    return rc ? transport_error("mpibarrier", rc) : 0;
}

int sikvo_mpi_bcast(void *buf, int nbytes, int root)
{
    if (!M.active) return not_in_job();
    int err = check_rank("mpibcast", root, false);
    if (err) return err;
    int rc = M.ops.bcast(buf, nbytes, root);
    return rc ? transport_error("mpibcast", rc) : 0;
}

int sikvo_mpi_reduce(const double *in, double *out, int n, int op, int root)
{
    if (!M.active) return not_in_job();
    int err = check_rank("mpireduce", root, false);
    if (!err) err = check_op("mpireduce", op);
    // The length test is itself a collective call, so it comes after the purely local checks and
    // every process has to reach it.
    if (!err) err = check_same_length("mpireduce", n);
    if (err) return err;
    int rc = M.ops.reduce(in, out, n, op, root);
    return rc ? transport_error("mpireduce", rc) : 0;
}

int sikvo_mpi_allreduce(const double *in, double *out, int n, int op)
{
    if (!M.active) return not_in_job();
    int err = check_op("mpiallred", op);
    if (!err) err = check_same_length("mpiallred", n);
    if (err) return err;
    int rc = M.ops.allreduce(in, out, n, op);
    return rc ? transport_error("mpiallred", rc) : 0;
}

int sikvo_mpi_send(const void *buf, int nbytes, int dest)
{
    if (!M.active) return not_in_job();
    int err = check_rank("mpisend", dest, true);
    if (err) return err;
    int rc = M.ops.send(buf, nbytes, dest, value_tag);
    return rc ? transport_error("mpisend", rc) : 0;
}

// Both outputs are cleared first, so a call refused by the checks leaves null and 0. On success
// the buffer is the caller's to release with free.
int sikvo_mpi_recv(void **buf, int *nbytes, int src)
{
    *buf = nullptr;
    *nbytes = 0;
    if (!M.active) return not_in_job();
    int err = check_rank("mpirecv", src, true);
    if (err) return err;
    int rc = M.ops.recv(buf, nbytes, src, value_tag);
    return rc ? transport_error("mpirecv", rc) : 0;
}
