// The platform layer on Linux: start-up hooks, opening files and web
// addresses with the desktop's programs, manuals at a named place, and
// programs started without waiting (from argument vectors, never through
// a shell).
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>

#include <gio/gio.h>
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "settings.h"
#include "sikvowin32.h"

namespace {

std::string recorded_locale;
bool log_debug = false;

void log_handler(const gchar *domain, GLogLevelFlags level, const gchar *msg, gpointer)
{
    bool gtk_warning = domain != nullptr && !strcmp(domain, "Gtk") && (level & G_LOG_LEVEL_WARNING);
    if (log_debug && !gtk_warning) {
        fprintf(stderr, "%s : %s\n", domain != nullptr ? domain : "", msg);
    }
}

// The words of a command line (quotes as a shell reads them, but no
// shell runs) appended to argv; false when the text cannot be read.
bool option_words(const char *opts, std::vector<std::string> &argv)
{
    gchar **words = nullptr;
    if (!g_shell_parse_argv(opts, nullptr, &words, nullptr)) {
        return false;
    }
    for (gchar **w = words; *w != nullptr; w++) {
        argv.push_back(*w);
    }
    g_strfreev(words);
    return true;
}

// The words of a program text: one that begins with a double quote may
// carry its own options; any other text is the program's name as a whole.
bool program_words(const char *prog, std::vector<std::string> &argv)
{
    if (*prog != '"') {
        argv.push_back(prog);
        return true;
    }
    return option_words(prog, argv);
}

// Starts argv[0] (looked for on PATH) without waiting; the message of a
// failure goes to *msg. With pid given the child is left for the caller
// to watch and reap.
int spawn_detached(std::vector<std::string> argv, gchar **envp, std::string *msg,
                   GPid *pid = nullptr)
{
    gchar *path = argv.empty() || argv[0].empty() ? nullptr : g_find_program_in_path(argv[0].c_str());
    if (path == nullptr) {
        gchar *s = g_strdup_printf(_("%s: not found"), argv.empty() ? "" : argv[0].c_str());
        *msg = s;
        g_free(s);
        return ERR_EXTERNAL;
    }
    argv[0] = path;
    g_free(path);
    std::vector<char *> cargv;
    for (auto &a : argv) {
        cargv.push_back(&a[0]);
    }
    cargv.push_back(nullptr);
    GError *err = nullptr;
    GSpawnFlags flags = pid != nullptr ? G_SPAWN_DO_NOT_REAP_CHILD : G_SPAWN_DEFAULT;
    if (!g_spawn_async(nullptr, cargv.data(), envp, flags, nullptr, nullptr, pid, &err)) {
        *msg = err->message;
        g_error_free(err);
        return ERR_EXTERNAL;
    }
    return 0;
}

void tell_failure(const std::string &msg, bool show)
{
    if (show) {
        errbox(msg.c_str());
    } else {
        fprintf(stderr, "%s\n", msg.c_str());
    }
}

int start_reporting(const std::vector<std::string> &argv, gchar **envp, bool show)
{
    std::string msg;
    int err = spawn_detached(argv, envp, &msg);
    if (err) {
        tell_failure(msg, show);
    }
    return err;
}

gchar *uri_for(const char *target)
{
    if (strstr(target, "://") != nullptr || g_str_has_prefix(target, "mailto:")) {
        return g_strdup(target);
    }
    gchar *abs = g_canonicalize_filename(target, nullptr);
    gchar *uri = g_filename_to_uri(abs, nullptr, nullptr);
    g_free(abs);
    return uri;
}

bool is_address(const char *target)
{
    return (strstr(target, "://") != nullptr && !g_str_has_prefix(target, "file://")) ||
           g_str_has_prefix(target, "mailto:");
}

// What the user is told when this desktop has nothing to open target
// with; the target is named so that it can be opened by other means.
std::string no_program_message(const char *target)
{
    const char *what = is_address(target)                ? _("no program to open web addresses was found")
                       : g_str_has_suffix(target, ".pdf") ? _("no program to open PDF files was found")
                                                          : _("no program to open this file was found");
    return std::string(what) + "\n" + target;
}

struct pending_open {
    std::string target;
    bool show;
};

// xdg-open says by its exit status whether it found a program: 3 when
// none is there, 4 when the one it found failed.
void opener_finished(GPid pid, gint status, gpointer data)
{
    auto *p = static_cast<pending_open *>(data);
    g_spawn_close_pid(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        int code = WEXITSTATUS(status);
        if (code == 3 || code == 4) {
            tell_failure(no_program_message(p->target.c_str()), p->show);
        } else {
            gchar *m = g_strdup_printf(_("Couldn't open %s"), p->target.c_str());
            tell_failure(m, p->show);
            g_free(m);
        }
    }
    delete p;
}

// The desktop's handler first, then xdg-open, whose outcome is looked at
// once it ends (it may run for as long as the program it starts). A
// failure is told in a box when show is set, else on standard error.
int open_with_desktop(const char *target, bool show)
{
    gchar *uri = uri_for(target);
    bool ok = uri != nullptr && g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    if (ok) {
        return 0;
    }
    std::string why;
    GPid pid = 0;
    if (spawn_detached({"xdg-open", target}, nullptr, &why, &pid) == 0) {
        g_child_watch_add(pid, opener_finished, new pending_open{target, show});
        return 0;
    }
    tell_failure(no_program_message(target), show);
    return 1;
}

// The content type that a file-name ending such as ".pdf" stands for.
gchar *content_type_for(const char *type)
{
    std::string name = std::string("x") + (type != nullptr ? type : "");
    return g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
}

// The arguments after the program of a viewer that opens a document at a
// named destination, or none when the program is not one of them.
std::vector<std::string> pdf_viewer_args(const char *exe, const char *file, const char *dest)
{
    gchar *base = g_path_get_basename(exe);
    std::vector<std::string> args;
    if (g_str_has_prefix(base, "evince")) {
        args = {std::string("--named-dest=") + dest, file};
    } else if (g_str_has_prefix(base, "okular")) {
        args = {std::string(file) + "#" + dest};
    }
    g_free(base);
    return args;
}

// The desktop's PDF viewer when it takes a destination, else the first
// of evince and okular on PATH; NULL when there is none (to be freed).
char *pdf_viewer_with_dest(void)
{
    char *exe = get_exe_for_type(".pdf");
    if (exe != nullptr && !pdf_viewer_args(exe, "f", "d").empty()) {
        return exe;
    }
    free(exe);
    for (const char *viewer : {"evince", "okular"}) {
        gchar *prog = g_find_program_in_path(viewer);
        if (prog != nullptr) {
            char *ret = sikvo_strdup(prog);
            g_free(prog);
            return ret;
        }
    }
    return nullptr;
}

} // namespace

void sikvo_win32_debug_init(int debug)
{
    log_debug = debug != 0;
    if (debug) {
        set_windebug(1);
        const char *charset = nullptr;
        g_get_charset(&charset);
        fprintf(stderr, "Windows locale = %s\n",
                recorded_locale.empty() ? "NULL" : recorded_locale.c_str());
        fprintf(stderr, "charset = %s\n", charset != nullptr ? charset : "");
        fprintf(stderr, "pkgdir = '%s'\n", sikvo_home());
    }
    static bool installed = false;
    GLogLevelFlags levels = (GLogLevelFlags) (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                              G_LOG_LEVEL_DEBUG);
    for (const char *domain : {"Gtk", "Gdk", "GLib", "Pango", "GtkSourceView"}) {
        if (!installed) {
            g_log_set_handler(domain, levels, log_handler, nullptr);
        }
    }
    installed = true;
}

void redirect_io_to_console(void)
{
    // the program's output already goes to the terminal it was started from
    fputs("redirect_io_to_console: not on this platform\n", stderr);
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
    const char *loc = !recorded_locale.empty() ? recorded_locale.c_str() : setlocale(LC_MESSAGES, nullptr);
    if (loc == nullptr) {
        return 0;
    }
    // the language part: "de" of "de_DE.UTF-8", "German" of "German_Germany.1252"
    size_t n = MIN(strcspn(loc, " -_.@"), (size_t) 30);
    std::string lang(loc, n);
    return lang.empty() ? 0 : sikvo_lang_id_from_name(lang.c_str());
}

const char *win32_locale_name(void)
{
    if (!recorded_locale.empty()) {
        return recorded_locale.c_str();
    }
    const char *loc = setlocale(LC_MESSAGES, nullptr);
    return loc != nullptr ? loc : "";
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

int win32_open_arg(const char *arg, const char *)
{
    return open_with_desktop(arg, false);
}

int win32_open_file(const char *fname)
{
    return open_with_desktop(fname, true);
}

int browser_open(const char *url)
{
    return open_with_desktop(url, true);
}

char *get_exe_for_type(const char *type)
{
    gchar *ct = content_type_for(type);
    GAppInfo *app = ct != nullptr ? g_app_info_get_default_for_type(ct, FALSE) : nullptr;
    g_free(ct);
    char *exe = nullptr;
    if (app != nullptr) {
        const char *e = g_app_info_get_executable(app);
        gchar *path = e != nullptr ? g_find_program_in_path(e) : nullptr;
        exe = path != nullptr ? sikvo_strdup(path) : nullptr;
        g_free(path);
        g_object_unref(app);
    }
    return exe;
}

int win32_open_pdf(const char *fname, const char *dest)
{
    char *viewer = dest != nullptr && *dest ? pdf_viewer_with_dest() : nullptr;
    if (viewer == nullptr) {
        // no viewer that takes a destination: the document opens at its start
        return win32_open_file(fname);
    }
    std::vector<std::string> argv = {viewer};
    for (const std::string &a : pdf_viewer_args(viewer, fname, dest)) {
        argv.push_back(a);
    }
    free(viewer);
    return start_reporting(argv, nullptr, true);
}

int real_create_child_process(const char *prog, const char *arg, const char *opts, int flags)
{
    std::vector<std::string> argv;
    bool ok = (arg == nullptr && opts == nullptr) ? program_words(prog, argv)
                                                   : (argv.push_back(prog), true);
    if (ok && opts != nullptr) {
        ok = option_words(opts, argv);
    }
    if (!ok) {
        if (flags & 1) {
            errbox_printf(_("Couldn't read the command line %s"), prog);
        }
        return ERR_EXTERNAL;
    }
    if (arg != nullptr) {
        argv.push_back(arg);
    }
    return start_reporting(argv, nullptr, flags & 1);
}

int win32_run_async(const char *prog, const char *arg)
{
    return real_create_child_process(prog, arg, nullptr, 1);
}

int win32_start_R_async(void)
{
    // R reads its commands from a terminal; started from the desktop it
    // has none and quits at once, so it gets a terminal of its own
    const char *term = nullptr;
    for (const char *t : {"x-terminal-emulator", "xterm"}) {
        gchar *found = g_find_program_in_path(t);
        g_free(found);
        if (found != nullptr) {
            term = t;
            break;
        }
    }
    if (term == nullptr) {
        errbox(_("R needs a terminal to run in, and no terminal program "
                 "(x-terminal-emulator or xterm) was found"));
        return ERR_EXTERNAL;
    }
    // R takes the program's start-up file as the user's profile
    gchar **envp = g_environ_setenv(g_get_environ(), "R_PROFILE_USER", sikvo_R_profile(), TRUE);
    auto r_argv = [term](const char *command, std::vector<std::string> &argv) {
        argv = {term, "-e"};
        option_words(command, argv);
        argv.push_back("--no-restore-data");
    };
    // the setting's R, else the R of the PATH, which the setting then keeps
    gchar *r = nullptr;
    std::vector<std::string> words;
    if (!option_words(Rcommand, words) || words.empty() ||
        (r = g_find_program_in_path(words[0].c_str())) == nullptr) {
        r = g_find_program_in_path("R");
        if (r == nullptr) {
            errbox_printf(_("%s: not found"), Rcommand);
            g_strfreev(envp);
            return ERR_EXTERNAL;
        }
        g_strlcpy(Rcommand, r, MAXLEN);
    }
    g_free(r);
    std::vector<std::string> argv;
    r_argv(Rcommand, argv);
    int err = start_reporting(argv, envp, true);
    g_strfreev(envp);
    return err ? ERR_EXTERNAL : 0;
}

int win32_rename_dir(const char *from, const char *to)
{
    auto trimmed = [](const char *s) {
        std::string t = s;
        if (t.size() >= 2 && t.back() == '/') {
            t.pop_back();
        }
        return t;
    };
    return sikvo_rename(trimmed(from).c_str(), trimmed(to).c_str());
}
