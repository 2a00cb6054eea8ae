// The MPI batch runner: for now it only answers --version.
#include <cstdio>
#include <cstring>
#include <mpi.h>

#include "sikvo/libsikvo.h"
#include "sikvocli-mpi.h"

int sikvompi_main(int argc, char **argv)
{
    win32_set_sikvodir();
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--version") || !strcmp(argv[i], "-v")) {
            int major = 0, minor = 0;
            MPI_Get_version(&major, &minor);
            printf("sikvompi %s (MPI %d.%d)\n", SIKVO_VERSION, major, minor);
            return 0;
        }
    }
    fprintf(stderr, "sikvompi: only --version is available in this build\n");
    return 1;
}
