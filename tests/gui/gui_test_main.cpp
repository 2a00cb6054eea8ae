// main() of the GUI test programs. Each test process runs on an X server of
// its own: unless it already runs under one, it starts itself again under
// the Xvfb wrapper. Message boxes and not-yet-available notes are only
// counted.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "dialogs.h"
#include "gui_hooks.h"
#include "notyet.h"
#include "sikvo/libsikvo.h"
#ifdef SIKVO_EDITOR_TESTS
#include "sikvo_edit.h"
#else
#include "session.h"
#endif

#ifndef SIKVO_XVFB_TEST
#define SIKVO_XVFB_TEST "xvfb-test"
#endif

static bool listing_only(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    }
    return false;
}

int main(int argc, char **argv)
{
    const bool listing = listing_only(argc, argv);
    if (!listing && getenv("SIKVO_UNDER_XVFB") == nullptr) {
        setenv("SIKVO_UNDER_XVFB", "1", 1);
        std::vector<char *> args;
        args.push_back((char *) SIKVO_XVFB_TEST);
        for (int i = 0; i < argc; i++) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(SIKVO_XVFB_TEST, args.data());
        perror("execv " SIKVO_XVFB_TEST);
        return 1;
    }
    // the file chooser keeps its settings in memory, not in the desktop's store
    setenv("GSETTINGS_BACKEND", "memory", 0);
#ifdef SIKVO_EDITOR_TESTS
    // the editor's tests drive its windows, with the editor's hooks
    sikvo_edit_install_gui_hooks();
#else
    // the tests drive sikvo's windows, so they run with sikvo's hooks
    sikvo_install_gui_hooks();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) {
        return RUN_ALL_TESTS();
    }
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display for the GUI tests\n");
        return 1;
    }
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    int status = RUN_ALL_TESTS();
    // as the programs do when they quit: the session and the variables the
    // tests left are freed here, so that a leak check at exit reports only
    // what was lost
#ifndef SIKVO_EDITOR_TESTS
    free_session(1);
#endif
    libsikvo_cleanup();
    return status;
}
