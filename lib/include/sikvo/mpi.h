/* Scripts across the processes of an MPI job. The core library links no
   MPI: the batch runner hands it a table of the transport operations at
   start-up, and everything else here is built on that table. Without it
   (sikvocli, the GUI) the operations fail with ERR_MPI and a message that
   says why. */
#ifndef SIKVO_MPI_H
#define SIKVO_MPI_H
#include "sikvo/api.h"

SIKVO_API_BEGIN

/* Reductions. */
enum { SIKVO_MPI_SUM = 1, SIKVO_MPI_PROD, SIKVO_MPI_MAX, SIKVO_MPI_MIN };

/* The transport, supplied by the runner; each returns 0 or an error code
   of the MPI library (the core turns that into ERR_MPI). */
typedef struct sikvo_mpi_ops_ {
    int (*barrier)(void);
    /* nbytes bytes of buf from root to every process */
    int (*bcast)(void *buf, int nbytes, int root);
    /* element-wise over n doubles; out is used on root only */
    int (*reduce)(const double *in, double *out, int n, int op, int root);
    int (*allreduce)(const double *in, double *out, int n, int op);
    int (*send)(const void *buf, int nbytes, int dest, int tag);
    /* a message of any length from src: *buf is malloc'd for the caller */
    int (*recv)(void **buf, int *nbytes, int src, int tag);
} sikvo_mpi_ops;

/* Registers the transport (copied); NULL removes it. */
void sikvo_mpi_set_ops(const sikvo_mpi_ops *ops);

/* Takes the place of libsikvo_init in the MPI runner: the process's rank
   and the number of processes, and whether the whole job shares one
   random-number stream (single_rng non-zero: every process starts from
   rank 0's seed) or each process has its own. Needs the transport; 0 on
   success. */
int libsikvo_mpi_init(int rank, int nprocs, int single_rng);

/* Non-zero once libsikvo_mpi_init has succeeded. */
int sikvo_mpi_active(void);
/* The rank, -1 outside an MPI job; the number of processes, 0 outside. */
int sikvo_mpi_rank(void);
int sikvo_mpi_size(void);
/* 0 in an MPI job, else ERR_MPI with the message set. */
int sikvo_mpi_need_job(void);

/* The operations scripts use, for arrays of doubles. Each fails with
   ERR_MPI (message set) outside an MPI job or on a transport error, and
   with ERR_INVALID_ARG for a rank that is out of range. */
int sikvo_mpi_barrier(void);
int sikvo_mpi_bcast(void *buf, int nbytes, int root);
/* Checks first that every process gives the same n, so that a mismatch
   is an error in every process rather than a hang or corrupt data. */
int sikvo_mpi_reduce(const double *in, double *out, int n, int op, int root);
int sikvo_mpi_allreduce(const double *in, double *out, int n, int op);
int sikvo_mpi_send(const void *buf, int nbytes, int dest);
int sikvo_mpi_recv(void **buf, int *nbytes, int src);
/* The reduction named "sum", "prod", "max" or "min", or 0. */
int sikvo_mpi_op_from_name(const char *name);

SIKVO_API_END
#endif
