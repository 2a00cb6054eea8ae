#include "sikvocli-mpi.h"

int main(int argc, char **argv)
{
    return sikvompi_main(argc, argv);
}
