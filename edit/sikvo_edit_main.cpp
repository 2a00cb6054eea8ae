/*
 * Passes the command line to sikvo_edit_main and returns its exit status.
 */
#include "sikvo_edit.h"

int main(int argc, char **argv)
{
    return sikvo_edit_main(argc, argv);
}
