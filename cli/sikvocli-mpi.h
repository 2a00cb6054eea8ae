// The MPI batch runner.
#ifndef SIKVOCLI_MPI_H
#define SIKVOCLI_MPI_H

int sikvompi_main(int argc, char **argv);

#endif
