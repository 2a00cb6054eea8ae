// The MPI functions of expressions: barrier, broadcast, reductions and
// messages between ranks, for scalars, series and matrices (and strings
// where a value is passed whole).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "genr/genr_internal.h"
#include "sikvo/mpi.h"

namespace genr {

namespace {

// A value on the wire: this header, then the doubles of a scalar, series
// or matrix (column-major) or the bytes of a string.
struct wire_header {
    // The TYPE_ code of the packed value, from which unpack chooses how to read the body.
    int32_t type;
    // For a string this is its length in bytes, and cols stays 0.
    int32_t rows;
    int32_t cols;
    // Brings the header to 16 bytes, a multiple of the size of a double.
    int32_t pad;
};

struct free_deleter {
    void operator()(void *p) const noexcept { free(p); }
};

// Passes on the message that the failed sikvo_mpi_ call left behind, so nothing that could set
// another message may run in between. Callers rely on fail not returning.
void check(int err)
{
    if (err) fail(err, sikvo_errmsg_get());
}

bool is_num(int t)
{
    return t == TYPE_SCALAR || t == TYPE_BOOL || t == TYPE_INT;
}

// The doubles of a numeric value, with its shape.
std::vector<double> numbers_of(const value &v, const char *fn, context &cx, int *rows, int *cols)
{
    if (is_num(v.type)) {
        *rows = *cols = 1;
        return {v.x};
    }
    if (v.type == TYPE_SERIES) {
        if (cx.dset == nullptr || cx.dset->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
        *rows = cx.dset->n;
        *cols = 1;
        // The length comes from the dataset and not from the value, which is why a missing dataset
        // has to be ruled out first.
        return std::vector<double>(v.data(), v.data() + cx.dset->n);
    }
    if (v.type == TYPE_MATRIX) {
        *rows = v.m->rows;
        *cols = v.m->cols;
        // Widening rows before the multiplication keeps the product from being computed in int.
        return std::vector<double>(v.m->val, v.m->val + (size_t) v.m->rows * v.m->cols);
    }
    type_mismatch(std::string(fn) + " needs a scalar, series or matrix, got " + type_word(v.type));
}

// The reverse of numbers_of. Booleans and integers come back as plain scalars, and a type that is
// neither numeric nor a series is built as a matrix.
value value_of(int type, int rows, int cols, const double *x, const char *fn, context &cx)
{
    if (is_num(type)) return make_scalar(x[0]);
    if (type == TYPE_SERIES) {
        // A series can only live in a dataset of its own length: one of 100 values sent to a
        // process with 80 observations is refused.
        if (cx.dset == nullptr || cx.dset->n != rows) {
            fail(ERR_INVALID_ARG, std::string(fn) + ": the series does not fit this process's dataset");
        }
        return make_series(std::vector<double>(x, x + rows));
    }
    // A matrix with no rows or no columns becomes a null matrix, with nothing to copy.
    sikvo_matrix *m = (rows == 0 || cols == 0) ? sikvo_null_matrix_new() : sikvo_matrix_alloc(rows, cols);
    if (m != nullptr && rows > 0 && cols > 0) memcpy(m->val, x, (size_t) rows * cols * sizeof(double));
    return make_matrix(m);
}

// What a reduction gives the processes other than its root.
value no_result(int type, context &cx)
{
    // The result keeps the kind of the input, so an expression has the same type on every rank.
    // The dataset needs no test here because numbers_of has already made it in reduce.
    if (type == TYPE_SERIES) return make_series(std::vector<double>(cx.dset->n, NAN));
    if (type == TYPE_MATRIX) return make_matrix(sikvo_null_matrix_new());
    return make_scalar(NAN);
}

std::vector<char> pack(const value &v, const char *fn, context &cx)
{
    wire_header h{v.type, 0, 0, 0};
    // Declared outside the branch because bytes points into its storage until the final copy.
    std::vector<double> x;
    const char *bytes = nullptr;
    size_t nbytes = 0;
    if (v.type == TYPE_STRING) {
        h.rows = (int32_t) v.str.size();
        bytes = v.str.data();
        nbytes = v.str.size();
    } else {
        int rows = 0, cols = 0;
        x = numbers_of(v, fn, cx, &rows, &cols);
        h.rows = rows;
        h.cols = cols;
        bytes = (const char *) x.data();
        nbytes = x.size() * sizeof(double);
    }
    // Message lengths are passed as int, so header and body together must fit: the largest body is
    // 2147483647 - 16 = 2147483631 bytes.
    if (nbytes > (size_t) INT32_MAX - sizeof h) fail(ERR_INVALID_ARG, std::string(fn) + ": the value is too large");
    std::vector<char> buf(sizeof h + nbytes);
    memcpy(buf.data(), &h, sizeof h);
    if (nbytes) memcpy(buf.data() + sizeof h, bytes, nbytes);
    return buf;
}

value unpack(const char *buf, size_t n, const char *fn, context &cx)
{
    wire_header h{};
    // The header can be read only if all of it is there; a shorter message is an error.
    if (n < sizeof h) fail(ERR_MPI, std::string(fn) + ": a damaged message arrived");
    memcpy(&h, buf, sizeof h);
    size_t body = n - sizeof h;
    if (h.type == TYPE_STRING) {
        // A negative rows turns into a huge size_t and so cannot equal the body's length.
        if (body != (size_t) h.rows) fail(ERR_MPI, std::string(fn) + ": a damaged message arrived");
        return make_string(std::string(buf + sizeof h, body));
    }
    // The shape has to account for the body exactly: a 2 by 3 matrix needs 6 * 8 = 48 bytes after
    // the header. Negative sizes are excluded first, as two of them would give a positive product.
    if (h.rows < 0 || h.cols < 0 || body != (size_t) h.rows * h.cols * sizeof(double)) {
        fail(ERR_MPI, std::string(fn) + ": a damaged message arrived");
    }
    std::vector<double> x((size_t) h.rows * h.cols);
    // Copied with memcpy, so the message need not be aligned for doubles.
    if (!x.empty()) memcpy(x.data(), buf + sizeof h, body);
    return value_of(h.type, h.rows, h.cols, x.data(), fn, cx);
}

int rank_arg(const value &v, const char *fn)
{
    double r = as_scalar(v, fn);
    // Infinity equals its own floor, so it needs the separate finiteness test; 1.5 fails because
    // its floor is 1. Whether the rank exists in the job is left to the sikvo_mpi_ call.
    if (!std::isfinite(r) || r != std::floor(r)) fail(ERR_INVALID_ARG, std::string(fn) + ": a rank must be an integer");
    return (int) r;
}

int op_arg(const value &v, const char *fn)
{
    if (v.type != TYPE_STRING) type_mismatch(std::string(fn) + ": the reduction is a string (\"sum\", \"prod\", \"max\" or \"min\")");
    int op = sikvo_mpi_op_from_name(v.str.c_str());
    if (op == 0) fail(ERR_INVALID_ARG, std::string(fn) + ": unknown reduction \"" + v.str + "\"");
    return op;
}

// Combines the values element by element across the processes, so the result has the shape of this
// process's input. The root argument is read only when all is false.
value reduce(const value &v, int op, int root, bool all, const char *fn, context &cx)
{
    int rows = 0, cols = 0;
    std::vector<double> in = numbers_of(v, fn, cx, &rows, &cols), out(in.size());
    int n = (int) in.size();
    if (all) {
        check(sikvo_mpi_allreduce(in.data(), out.data(), n, op));
    } else {
        check(sikvo_mpi_reduce(in.data(), out.data(), n, op, root));
        // The other ranks must take part in the reduction before they leave with their
        // placeholder, so this test follows the call.
        if (sikvo_mpi_rank() != root) return no_result(v.type, cx);
    }
    return value_of(v.type, rows, cols, out.data(), fn, cx);
}

} // namespace

value fn_mpibarrier(const node &, context &, std::vector<value> &)
{
    check(sikvo_mpi_barrier());
    return make_scalar(0);
}

// Only the root evaluates the value, so the others need not have it.
value fn_mpibcast(const node &nd, context &cx, std::vector<value> &)
{
    const char *fn = "mpibcast";
    // The arguments are evaluated by hand here, the root first, because it decides whether this
    // process evaluates the value at all.
    int root = nd.kids.size() > 1 ? rank_arg(eval(*nd.kids[1], cx), fn) : 0;
    check(sikvo_mpi_need_job());
    std::vector<char> buf;
    if (sikvo_mpi_rank() == root) buf = pack(eval(*nd.kids[0], cx), fn, cx);
    // The length goes ahead in a broadcast of its own so that the receivers can size their
    // buffers; a scalar gives 16 + 8 = 24 bytes. On the root the resize changes nothing.
    int32_t len = (int32_t) buf.size();
    check(sikvo_mpi_bcast(&len, (int) sizeof len, root));
    buf.resize((size_t) len);
    check(sikvo_mpi_bcast(buf.data(), len, root));
    // The root also rebuilds its value from the bytes, so every rank ends up with the same kind of
    // result; a boolean, for instance, is a scalar everywhere.
    return unpack(buf.data(), buf.size(), fn, cx);
}

value fn_mpireduce(const node &, context &cx, std::vector<value> &a)
{
    const char *fn = "mpireduce";
    int root = a.size() > 2 ? rank_arg(a[2], fn) : 0;
    return reduce(a[0], op_arg(a[1], fn), root, false, fn, cx);
}

value fn_mpiallred(const node &, context &cx, std::vector<value> &a)
{
    const char *fn = "mpiallred";
    return reduce(a[0], op_arg(a[1], fn), 0, true, fn, cx);
}

value fn_mpisend(const node &, context &cx, std::vector<value> &a)
{
    const char *fn = "mpisend";
    int dest = rank_arg(a[1], fn);
    // Tested before packing, so outside a job no copy of the value is made.
    check(sikvo_mpi_need_job());
    std::vector<char> buf = pack(a[0], fn, cx);
    check(sikvo_mpi_send(buf.data(), (int) buf.size(), dest));
    return make_scalar(0);
}

value fn_mpirecv(const node &, context &cx, std::vector<value> &a)
{
    const char *fn = "mpirecv";
    int src = rank_arg(a[0], fn);
    void *raw = nullptr;
    int n = 0;
    int err = sikvo_mpi_recv(&raw, &n, src);
    // Takes over the buffer before the error is looked at, so it is freed even when check or
    // unpack leaves by failing.
    std::unique_ptr<void, free_deleter> hold(raw);
    check(err);
    return unpack((const char *) raw, (size_t) n, fn, cx);
}

} // namespace genr
