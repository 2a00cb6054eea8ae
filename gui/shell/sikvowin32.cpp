// The platform layer on Linux.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "settings.h"
#include "sikvowin32.h"

namespace {
std::string recorded_locale;
}

void sikvo_win32_debug_init(int debug)
{
    set_windebug(debug ? 1 : 0);
}

void sikvo_win32_init(int debug, int ignore_rc)
{
    read_win32_config(debug, ignore_rc);
    set_sikvo_startdir();
}

void record_win32_locale(const char *locale)
{
    recorded_locale = locale ? locale : "";
}

int win32_lang_id_from_locale(void)
{
    const char *loc = !recorded_locale.empty() ? recorded_locale.c_str() : setlocale(LC_ALL, nullptr);
    if (loc == nullptr || !strcmp(loc, "C") || !strcmp(loc, "POSIX")) {
        return 0;
    }
    std::string lang(loc, strcspn(loc, "_.@"));
    for (int id = 2; id <= 22; id++) {
        const char *name = sikvo_lang_string_from_id(id);
        if (name != nullptr && g_ascii_strncasecmp(name, lang.c_str(), lang.size()) == 0) {
            return id;
        }
    }
    return 0;
}

// The type argument only matters to the Windows shell; here the desktop
// picks the handler from the file itself.
int win32_open_arg(const char *arg, const char *)
{
    GError *err = nullptr;
    gchar *uri = strstr(arg, "://") != nullptr ? g_strdup(arg)
                                               : g_filename_to_uri(arg, nullptr, &err);
    if (uri != nullptr && !g_app_info_launch_default_for_uri(uri, nullptr, &err)) {
        g_free(uri);
        uri = nullptr;
    }
    int ret = uri != nullptr ? 0 : 1;
    if (err != nullptr) {
        errbox(err->message);
        g_error_free(err);
    }
    g_free(uri);
    return ret;
}

int win32_open_file(const char *fname)
{
    const char *ext = has_suffix(fname, ".pdf")                                ? ".pdf"
                      : has_suffix(fname, ".ps") || has_suffix(fname, ".eps") ? ".ps"
                                                                              : "";
    return win32_open_arg(fname, ext);
}

const char *win32_locale_name(void)
{
    if (!recorded_locale.empty()) {
        return recorded_locale.c_str();
    }
    const char *loc = setlocale(LC_MESSAGES, nullptr);
    return loc != nullptr ? loc : "";
}

namespace {

// The arguments of a viewer that opens a document at a named destination,
// or none when prog is not one of them.
std::vector<std::string> pdf_viewer_args(const char *prog, const char *file, const char *dest)
{
    if (strcmp(prog, "evince") == 0) {
        return {std::string("--named-dest=") + dest, file};
    }
    if (strcmp(prog, "okular") == 0) {
        return {std::string(file) + "#" + dest};
    }
    return {};
}

} // namespace

int win32_open_pdf(const char *fname, const char *dest)
{
    for (const char *viewer : {"evince", "okular"}) {
        gchar *prog = g_find_program_in_path(viewer);
        if (prog == nullptr) {
            continue;
        }
        std::vector<std::string> args = pdf_viewer_args(viewer, fname, dest);
        std::vector<const gchar *> argv = {prog};
        for (const std::string &a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        GError *err = nullptr;
        gboolean ok = g_spawn_async(nullptr, (gchar **) argv.data(), nullptr, G_SPAWN_DEFAULT,
                                    nullptr, nullptr, nullptr, &err);
        g_free(prog);
        if (ok) {
            return 0;
        }
        errbox(err->message);
        g_error_free(err);
        return ERR_EXTERNAL;
    }
    // no viewer that takes a destination: the document opens at its start
    return win32_open_file(fname);
}

int browser_open(const char *url)
{
    return win32_open_arg(url, ".htm");
}

void get_default_windows_app_font(char *buf, size_t size)
{
    gchar *name = nullptr;
    if (GtkSettings *settings = gtk_settings_get_default()) {
        g_object_get(settings, "gtk-font-name", &name, nullptr);
    }
    g_strlcpy(buf, name != nullptr && *name ? name : "Sans 10", size);
    g_free(name);
}

int have_win11_themes(void)
{
    std::string dir = std::string(sikvo_home()) + "themes/";
    for (const char *t : {"Win11-round-compact", "Win11-round-Dark-compact"}) {
        if (!g_file_test((dir + t).c_str(), G_FILE_TEST_IS_DIR)) {
            return 0;
        }
    }
    return 1;
}

int win32_run_async(const char *prog, const char *arg)
{
    const gchar *argv[] = {prog, arg, nullptr};
    GError *err = nullptr;
    if (!g_spawn_async(nullptr, (gchar **) argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, &err)) {
        errbox(err->message);
        g_error_free(err);
        return ERR_EXTERNAL;
    }
    return 0;
}

int win32_start_R_async(void)
{
    gchar **args = nullptr;
    GError *err = nullptr;
    if (!g_shell_parse_argv(Rcommand, nullptr, &args, &err)) {
        errbox(err->message);
        g_error_free(err);
        return ERR_EXTERNAL;
    }
    gchar *prog = args[0] != nullptr ? g_find_program_in_path(args[0]) : nullptr;
    if (prog == nullptr) {
        errbox_printf(_("%s: not found"), args[0] != nullptr ? args[0] : "R");
        g_strfreev(args);
        return ERR_EXTERNAL;
    }
    g_free(args[0]);
    args[0] = prog;
    GPtrArray *argv = g_ptr_array_new();
    for (gchar **a = args; *a != nullptr; a++) {
        g_ptr_array_add(argv, *a);
    }
    g_ptr_array_add(argv, (gpointer) "--no-restore-data");
    g_ptr_array_add(argv, nullptr);
    // R takes the program's start-up file as the user's profile
    gchar **envp = g_environ_setenv(g_get_environ(), "R_PROFILE_USER", sikvo_R_profile(), TRUE);
    gboolean ok = g_spawn_async(nullptr, (gchar **) argv->pdata, envp, G_SPAWN_SEARCH_PATH,
                                nullptr, nullptr, nullptr, &err);
    g_strfreev(envp);
    g_ptr_array_free(argv, TRUE);
    g_strfreev(args);
    if (!ok) {
        errbox(err->message);
        g_error_free(err);
        return ERR_EXTERNAL;
    }
    return 0;
}
