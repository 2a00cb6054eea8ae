// The console interpreter: for now it only answers --version.
#include <cstdio>
#include <cstring>

#include "sikvo/libsikvo.h"
#include "sikvocli.h"

int sikvocli_main(int argc, char **argv)
{
    win32_set_sikvodir();
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--version") || !strcmp(argv[i], "-v")) {
            logo(0);
            return 0;
        }
    }
    fprintf(stderr, "sikvocli: only --version is available in this build\n");
    return 1;
}
