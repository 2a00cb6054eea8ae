/*
 * Gives the fuzz harnesses a started library, input files and small datasets. start must run
 * first: it makes the temporary folder that path_of and write_file build their paths in. The
 * folder's name is the shared state, and while it is empty nothing has been started. A failure of
 * the set-up itself aborts, so it is not mistaken for a refused input.
 */
#include "fuzz_common.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <glib/gstdio.h>
#include <pthread.h>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

namespace fuzz {

namespace {

std::string &temp_dir()
{
    // Built on the first call, before start registers remove_temp_dir. Exit work runs in reverse
    // order, so the string still exists when the folder is removed.
    static std::string dir;
    return dir;
}

void remove_temp_dir()
{
    if (!temp_dir().empty()) sikvo_deltree(temp_dir().c_str());
}

// A reader that runs a library in a child process sees the child die on
// a fault and refuses the file; the child's report is printed, but the
// input is no crash of the harness's own, so the fuzzer's crash handling
// is taken out of the child.
void quiet_child()
{
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGABRT, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
}

} // namespace

void start()
{
    if (!temp_dir().empty()) return;
    gchar *dir = g_dir_make_tmp("sikvo-fuzz-XXXXXX", nullptr);
    if (dir == nullptr) abort();
    temp_dir() = dir;
    g_free(dir);
    std::string home = temp_dir() + "/home";
    g_mkdir_with_parents((home + "/.config").c_str(), 0700);
    // The environment is set before the library starts, so settings are looked up in the temporary
    // home and not in the user's.
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), TRUE);
    win32_set_sikvodir();
    libsikvo_init();
    atexit(remove_temp_dir);
    // Only the third handler is given, so quiet_child runs in the child after a fork and the
    // parent keeps its crash handling.
    pthread_atfork(nullptr, nullptr, quiet_child);
}

std::string path_of(const std::string &name)
{
    return temp_dir() + "/" + name;
}

std::string write_file(const std::string &name, std::string_view bytes)
{
    std::string path = path_of(name);
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) abort();
    // An empty view may hold a null pointer, so fwrite is skipped and the file is left empty.
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) abort();
    fclose(fp);
    return path;
}

std::vector<std::string_view> pieces(std::string_view input, size_t n)
{
    static constexpr std::string_view cut = "\n----8<----\n";
    std::vector<std::string_view> out;
    // Stops at n - 1 cuts, so the last piece keeps any further separators. With n = 2,
    // "a\n----8<----\nb" gives "a" and "b".
    while (out.size() + 1 < n) {
        size_t at = input.find(cut);
        if (at == std::string_view::npos) break;
        out.push_back(input.substr(0, at));
        input.remove_prefix(at + cut.size());
    }
    out.push_back(input);
    // Missing pieces become empty views, so callers can index all n. The views point into input,
    // which must outlive them.
    out.resize(n);
    return out;
}

dataset_ptr small_dataset(int n)
{
    dataset_ptr d(create_new_dataset(4, n, 0));
    if (!d) abort();
    for (int i = 1; i < 4; i++) {
        snprintf(d->varname[i], VNAMELEN, "x%d", i);
        // Values tell series and row apart: x2 at t = 3 is 2 * 10 + 3 = 23.
        for (int t = 0; t < n; t++) d->Z[i][t] = i * 10 + t;
    }
    return d;
}

dataset_ptr saved_objects_dataset()
{
    dataset_ptr d = small_dataset(40);
    // Renames x1 and keeps its values, 10 to 49.
    snprintf(d->varname[1], VNAMELEN, "y");
    d->structure = TIME_SERIES;
    d->pd = 4;
    d->sd0 = 1990.1;
    return d;
}

} // namespace fuzz
