// Every test program runs with HOME and the XDG folders in a fresh
// temporary folder, so that no test reads or writes the user's files.
#include <cstdlib>
#include <string>
#include <glib.h>
#include <glib/gstdio.h>

#include "temp_home.h"

namespace {

std::string make_home()
{
    gchar *dir = g_dir_make_tmp("sikvo-test-XXXXXX", nullptr);
    std::string home = dir ? dir : "/tmp";
    g_free(dir);
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), TRUE);
    g_mkdir_with_parents((home + "/.config").c_str(), 0700);
    return home;
}

struct temp_home {
    std::string dir = make_home();
    ~temp_home()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (dir.rfind("/tmp/", 0) == 0) {
            int rc = system(cmd.c_str());
            (void) rc;
        }
    }
};

temp_home &the_home()
{
    static temp_home h;
    return h;
}

// Set up before main() runs, so that library start-up sees the new HOME.
const bool home_ready = (the_home(), true);

} // namespace

const char *test_home_dir(void)
{
    return the_home().dir.c_str();
}

std::string test_fixture_path(const char *name)
{
    const char *dir = g_getenv("SIKVO_TEST_FIXTURES");
    return std::string(dir ? dir : ".") + "/" + name;
}
