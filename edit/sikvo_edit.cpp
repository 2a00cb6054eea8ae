// The script editor: for now it only answers --version.
#include <cstdio>
#include <cstring>

#include "sikvo/libsikvo.h"
#include "sikvo_edit.h"

int sikvo_edit_main(int argc, char **argv)
{
    win32_set_sikvodir();
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--version")) {
            printf("sikvo_edit %s\n", SIKVO_VERSION);
            return 0;
        }
    }
    fprintf(stderr, "sikvo_edit: only --version is available in this build\n");
    return 1;
}
