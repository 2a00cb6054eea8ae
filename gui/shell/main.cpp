/*
 * Hands the command line to sikvo_main and returns its status.
 */
#include "sikvo.h"

int main(int argc, char **argv)
{
    return sikvo_main(argc, argv);
}
