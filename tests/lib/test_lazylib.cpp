// Libraries opened on first use: finding their files without loading
// them, and a library that is not there.
#include <cstdlib>
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/lazylib.h"
#include "temp_home.h"

namespace {

bool mapped(const char *name)
{
    gchar *maps = nullptr;
    EXPECT_TRUE(g_file_get_contents("/proc/self/maps", &maps, nullptr, nullptr));
    bool found = strstr(maps ? maps : "", name) != nullptr;
    g_free(maps);
    return found;
}

// The loader's search path for the test, put back afterwards.
struct library_path {
    std::string saved;
    bool had;
    explicit library_path(const std::string &dir)
    {
        const char *old = g_getenv("LD_LIBRARY_PATH");
        had = old != nullptr;
        saved = had ? old : "";
        g_setenv("LD_LIBRARY_PATH", ("/nonexistent:" + dir).c_str(), TRUE);
    }
    ~library_path()
    {
        if (had) g_setenv("LD_LIBRARY_PATH", saved.c_str(), TRUE);
        else g_unsetenv("LD_LIBRARY_PATH");
    }
};

std::string copy_of(const char *from, const std::string &to, int patch_at = -1)
{
    gchar *data = nullptr;
    gsize n = 0;
    EXPECT_TRUE(g_file_get_contents(from, &data, &n, nullptr)) << from;
    if (patch_at >= 0 && (gsize) patch_at < n) data[patch_at] ^= 0x7f;
    EXPECT_TRUE(g_file_set_contents(to.c_str(), data, (gssize) n, nullptr));
    g_free(data);
    return to;
}

} // namespace

// A library file counts only where the loader would take it: found on
// its search path or in its cache, and built for this machine.
TEST(LazyLibrary, FoundWhereTheLoaderLooksAndForThisMachine)
{
    std::string dir = std::string(test_home_dir()) + "/lazylib";
    g_mkdir_with_parents(dir.c_str(), 0755);
    const char *real = "/proc/self/exe";  // an ELF file of this machine
    std::string good = copy_of(real, dir + "/libsikvo-lazy-good.so.1");
    std::string text = dir + "/libsikvo-lazy-text.so.1";
    g_file_set_contents(text.c_str(), "not a library\n", -1, nullptr);
    // another processor: the e_machine field changed
    std::string other = copy_of(real, dir + "/libsikvo-lazy-other.so.1", 18);
    struct {
        const char *soname;
        bool on_path, found;
    } cases[] = {
        {"libc.so.6", false, true},  // from the loader's cache
        {"libsikvo-lazy-good.so.1", false, false},
        {"libsikvo-lazy-good.so.1", true, true},
        {"libsikvo-lazy-text.so.1", true, false},
        {"libsikvo-lazy-other.so.1", true, false},
        {"libsikvo-no-such-library.so.7", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.soname) + (c.on_path ? " on the path" : ""));
        if (c.on_path) {
            library_path p(dir);
            EXPECT_EQ(lazy_library_present(c.soname) != 0, c.found);
        } else {
            EXPECT_EQ(lazy_library_present(c.soname) != 0, c.found);
        }
    }
    for (const std::string &f : {good, text, other}) g_remove(f.c_str());
    g_rmdir(dir.c_str());
}

// Looking a library up loads nothing; opening one that is not there
// says which and why.
TEST(LazyLibrary, LookupLoadsNothingAndAMissingOneIsNamed)
{
    const char *pdf = "libpoppler-glib.so.8";  // a dependency of the build
    ASSERT_FALSE(mapped("libpoppler"));
    EXPECT_TRUE(lazy_library_present(pdf));
    EXPECT_FALSE(mapped("libpoppler"));

    const char *why = nullptr;
    EXPECT_EQ(lazy_library_open("libsikvo-no-such-library.so.7", &why), nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(strstr(why, "libsikvo-no-such-library.so.7"), nullptr) << why;

    void *z = lazy_library_open("libz.so.1", nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_NE(lazy_library_symbol(z, "inflate"), nullptr);
    EXPECT_EQ(lazy_library_symbol(z, "sikvo_no_such_function"), nullptr);
}
