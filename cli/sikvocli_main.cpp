/*
 * Hands the command line to sikvocli_main and returns its exit status.
 */
#include "sikvocli.h"

int main(int argc, char **argv)
{
    return sikvocli_main(argc, argv);
}
