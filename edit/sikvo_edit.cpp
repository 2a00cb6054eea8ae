// The stand-alone script editor. It holds no dataset, session or models:
// it edits scripts in the pages of one tabbed window and runs them through
// the console program. Its windows are the shared ones, with the editor's
// hooks where they differ from sikvo's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <glib/gi18n.h>

#include "about.h"
#include "sikvo_edit.h"
#include "backrefs.h"
#include "base_utils.h"
#include "base_utils_exec.h"
#include "dialogs.h"
#include "editbar.h"
#include "fileselect.h"
#include "gui_hooks.h"
#include "helpfiles.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "sikvo/libsikvo.h"
#include "tabwin.h"
#include "textutil.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

int optver = 0;
// Cached window and notebook of the editor. get_editor refreshes them and quit_when_gone clears
// them.
GtkWidget *editor = nullptr;
GtkWidget *notebook = nullptr;

const GOptionEntry options[] = {
    {"version", 'v', 0, G_OPTION_ARG_NONE, &optver, N_("print version information"), nullptr},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

// ---- the pending file ----

struct suffix_role {
    const char *sfx;
    int role;
};

// The match is case-sensitive: "fit.R" is an R script, while "fit.r" matches no entry and gets
// role 0, which open_tryfile reports as not recognized.
const suffix_role script_suffixes[] = {
    {".inp", TUVIK_SCRIPT_EDIT},   {".R", R_SCRIPT_EDIT},         {".plt", GNUPLOT_SCRIPT_EDIT},
    {".gp", GNUPLOT_SCRIPT_EDIT},  {".ox", OX_SCRIPT_EDIT},       {".m", OCTAVE_SCRIPT_EDIT},
    {".py", PYTHON_SCRIPT_EDIT},   {".jl", JULIA_SCRIPT_EDIT},    {".do", STATA_SCRIPT_EDIT},
    {".mod", DYNARE_SCRIPT_EDIT},  {".lp", LPSOLVE_SCRIPT_EDIT},
};

int role_of_suffix(const char *fname)
{
    for (const suffix_role &s : script_suffixes) {
        if (g_str_has_suffix(fname, s.sfx)) {
            return s.role;
        }
    }
    return 0;
}

// Whether the file could be written, tested without creating or
// truncating it: the file itself when it exists, else its folder.
bool could_write(const char *fname)
{
    if (g_file_test(fname, G_FILE_TEST_EXISTS)) {
        return access(fname, W_OK) == 0;
    }
    // A bare name such as "a.inp" gives the folder ".", so the current folder is tested.
    gchar *dir = g_path_get_dirname(fname);
    bool ok = access(dir, W_OK) == 0;
    g_free(dir);
    return ok;
}

// An unreadable file named on the command line: a new script (bound to
// that name when it can be written) or the end of the program.
int start_up_question(int role, const char *fname)
{
    // Decides both the message and the new script's name: a file that can be written lends its
    // name to the script, otherwise the script starts without one.
    bool writable = could_write(fname);
    gchar *msg = g_strdup_printf(writable ? _("Couldn't open %s") : _("Couldn't write to %s"), fname);
    int resp = script_start_dialog(msg);
    g_free(msg);
    // Any answer but OK, closing the dialog included, ends the program here, before the main loop
    // has started.
    if (resp != GTK_RESPONSE_OK) {
        exit(EXIT_FAILURE);
    }
    std::string name = fname;
    gui_hooks.do_new_script(role, nullptr, writable ? name.c_str() : nullptr);
    return 1;
}

// The file argument: one starting with "." is taken in the current folder.
bool take_file_argument(const char *arg)
{
    std::string path = arg;
    // In /home/u, "./a.inp" becomes "/home/u/./a.inp"; the dot stays in the path. "../a.inp" and a
    // hidden file such as ".a.inp" take this branch as well.
    if (arg[0] == '.') {
        gchar *cwd = g_get_current_dir();
        gchar *full = g_build_filename(cwd, arg, nullptr);
        path = full;
        g_free(full);
        g_free(cwd);
    }
    // The limit leaves room for the terminator in a buffer of MAXLEN bytes. It is tested after the
    // folder is added, as that can make a short argument too long.
    if (path.size() > MAXLEN - 1) {
        // cut short, it would name another file
        errbox_printf(_("The file name is too long: %.60s..."), path.c_str());
        return false;
    }
    set_tryfile(path.c_str());
    return true;
}

// ---- the editor's hooks ----

int always_in_tab(int role)
{
    // The range test relies on the role constants from R_SCRIPT_EDIT to LPSOLVE_SCRIPT_EDIT
    // standing together in their enum. A script role added outside that range would not open in a
    // tab.
    return role == TUVIK_SCRIPT_EDIT || (role >= R_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT);
}

int one_tabbed_window(int role)
{
    // All script roles answer with the same group, 0, whatever their language; other roles get -1.
    return always_in_tab(role) ? 0 : -1;
}

const char *editor_title(int)
{
    return _("sikvo_edit");
}

void quit_when_gone(void)
{
    // The widgets are gone, so the cached pointers must not be used again. gtk_main_quit is only
    // valid inside a running main loop, and the window can also go during start-up, hence the
    // level test.
    editor = notebook = nullptr;
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

// Constant answers shared by the yes/no hooks in the table below.
int never(void) { return 0; }
int always(void) { return 1; }

// the editor does not run parts of a script (Ctrl+Return)
void no_fragments(windata_t *, const char *) {}

// Programs, Editor, Network and MPI: what matters without data or models
int editor_prefs_tab(int tab)
{
    return tab == 3 || tab == 4 || tab == 5 || tab == 7;
}
int editor_script_height(void) { return 630; }

void plain_copy(windata_t *vwin, int)
{
    window_copy(vwin, FORMAT_TXT);
}

void choose_file_to_save(windata_t *vwin, int code)
{
    file_selector(code, FSEL_DATA_VWIN, vwin);
}

// The recent-file section that sikvo keeps at the end of the shared
// settings file: read, and written back unchanged.
std::string recent_section;

int keep_recent_section(FILE *fp, const char *prev)
{
    // prev is text the caller has already taken from the file, so it goes first, and the rest of
    // fp follows. A line longer than the buffer arrives in pieces that join up again unchanged.
    recent_section = prev != nullptr ? prev : "";
    char line[1024];
    while (fgets(line, sizeof line, fp) != nullptr) {
        recent_section += line;
    }
    return 0;
}

void write_recent_section(FILE *fp)
{
    fputs(recent_section.c_str(), fp);
}

} // namespace

void sikvo_edit_install_gui_hooks(void)
{
    // Starting from the defaults keeps a valid entry for each hook that is not replaced here. The
    // finished table is put in place in one assignment at the end.
    gui_hook_table h = gui_default_hooks();
    h.do_new_script = do_new_script;
    h.do_open_script = do_open_script;
    h.do_run_script = do_run_script;
    h.run_script_silent = run_script_silent;
    h.run_script_fragment = no_fragments;
    h.rc_read_file_lists = keep_recent_section;
    h.rc_save_file_lists = write_recent_section;
    h.copy_format_dialog = plain_copy;
    h.file_save = choose_file_to_save;
    h.script_opens_in_tab = always_in_tab;
    h.tabwin_group = one_tabbed_window;
    h.tabwin_title = editor_title;
    h.tabwin_gone = quit_when_gone;
    h.tabs_can_move = never;
    h.script_window_height = editor_script_height;
    h.vwin_add_toolbar = vwin_add_editbar;
    h.viewer_key = editor_viewer_key;
    h.text_popup_head = editor_text_popup_head;
    h.add_funcdef_finder = add_funcdef_finder;
    h.runs_script_fragments = never;
    h.completes_series = never;
    h.prefs_tab_shown = editor_prefs_tab;
    h.winlist_session_items = never;
    h.follows_dbnomics_links = never;
    h.uses_text_icons_only = always;
    h.script_output_title = editor_output_title;
    h.applies_estimation_prefs = never;
    gui_hooks = h;
}

int do_open_script(int role)
{
    const char *fname = get_tryfile();
    // The file is tried before any window is made. On failure the user sees the error box and the
    // 0 tells the caller that nothing was opened.
    if (sikvo_test_fopen(fname, "r") != 0) {
        file_read_errbox(fname);
        return 0;
    }
    if (role == TUVIK_SCRIPT_EDIT) {
        g_strlcpy(scriptfile, fname, MAXLEN);
        // A native script under a system folder is opened for viewing only, with the role
        // SCRIPT_VIEW. Others can be edited.
        bool system = has_system_prefix(scriptfile, 3);
        view_script(scriptfile, system ? 0 : 1, system ? SCRIPT_VIEW : TUVIK_SCRIPT_EDIT);
    } else {
        view_script(fname, 1, role);
    }
    return 1;
}

int open_tryfile(int flag)
{
    const char *fname = get_tryfile();
    int role = role_of_suffix(fname);
    if (role == 0) {
        // Copied before the new script is made, so the warning does not depend on the pending
        // file's buffer staying as it is.
        std::string name = fname;
        gui_hooks.do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
        warnbox_printf(_("%s: not a recognized script file"), name.c_str());
        return 1;
    }
    // With flag 0 an unreadable file goes on to do_open_script, which shows an error box and
    // returns 0.
    if (flag && sikvo_test_fopen(fname, "r") != 0) {
        return start_up_question(role, fname);
    }
    return do_open_script(role);
}

void set_editor(GtkWidget *window, GtkWidget *nb)
{
    editor = window;
    notebook = nb;
}

GtkWidget *get_editor(void)
{
    GtkWidget *w = tabwin_window_for_role(TUVIK_SCRIPT_EDIT);
    // The cache is renewed only when a different window is found. With no window the old pair
    // stays, so callers must go by the returned pointer and not by the cached one.
    if (w != editor && w != nullptr) {
        tabwin_t *tabwin = (tabwin_t *) g_object_get_data(G_OBJECT(w), "tabwin");
        set_editor(w, tabwin != nullptr ? tabwin->notebook : nullptr);
    }
    return w;
}

GtkNotebook *get_notebook(void)
{
    // get_editor has to run first: it brings notebook up to date before the second test reads it.
    return get_editor() != nullptr && notebook != nullptr ? GTK_NOTEBOOK(notebook) : nullptr;
}

int editor_exit_check(void)
{
    GtkWidget *w = get_editor();
    return w != nullptr ? tabwin_exit_check(w) : 0;
}

void editor_exit(void)
{
    // Destroys the window without asking about unsaved text. Callers run editor_exit_check first,
    // as Ctrl+Q does.
    GtkWidget *w = get_editor();
    if (w != nullptr) {
        gtk_widget_destroy(w);
    }
}

GtkNotebook *editor_get_tabs(windata_t *vwin)
{
    GtkWidget *host = vwin != nullptr ? vwin->host_window : nullptr;
    tabwin_t *tabwin = host != nullptr ? (tabwin_t *) g_object_get_data(G_OBJECT(host), "tabwin") : nullptr;
    return tabwin != nullptr ? GTK_NOTEBOOK(tabwin->notebook) : nullptr;
}

int get_tuvik_tabs_count(windata_t *vwin)
{
    GtkNotebook *nb = editor_get_tabs(vwin);
    int n = nb != nullptr ? gtk_notebook_get_n_pages(nb) : 0, count = 0;
    for (int i = 0; i < n; i++) {
        windata_t *page = (windata_t *) g_object_get_data(G_OBJECT(gtk_notebook_get_nth_page(nb, i)), "vwin");
        // The condition adds 1 for a native page and 0 for others, including a page without a
        // window record.
        count += page != nullptr && page->role == TUVIK_SCRIPT_EDIT;
    }
    return count;
}

gboolean editor_viewer_key(GtkWidget *, GdkEventKey *event, windata_t *vwin)
{
    bool alt = event->state & GDK_MOD1_MASK;
    bool ctrl = event->state & GDK_CONTROL_MASK;
    // Upper case makes the letter keys work the same with Shift or Caps Lock on. TRUE below means
    // the key is used up; FALSE leaves it to the shared keys.
    guint upk = gdk_keyval_to_upper(event->keyval);
    if (alt && !ctrl && event->keyval == GDK_KEY_period) {
        alt_dot_find(vwin);
        return TRUE;
    }
    if (alt && !ctrl && event->keyval == GDK_KEY_comma) {
        editor_go_back();
        return TRUE;
    }
    if (ctrl && alt && upk == 'K') {
        cancel_run_script();
        return TRUE;
    }
    if (ctrl && !alt && upk == 'O') {
        file_selector(OPEN_SCRIPT, FSEL_DATA_VWIN, vwin);
        return TRUE;
    }
    // Taken only in a tabbed window. The key counts as handled even when the close check stops the
    // quit.
    if (ctrl && !alt && upk == 'Q' && (vwin->flags & VW_IN_TAB)) {
        if (editor_exit_check() == 0) {
            editor_exit();
        }
        return TRUE;
    }
    return FALSE;
}

static void show_rationale(void)
{
    context_help(nullptr, GINT_TO_POINTER(SCRIPT_EDITOR));
}

void editor_about_dialog(GtkWidget *parent)
{
    about_dialog_for(parent, "sikvo_edit", _("Rationale"), show_rationale);
}

int sikvo_edit_main(int argc, char **argv)
{
    // Paired with display_gl_restore right after the toolkit is started, ahead of the early
    // returns.
    display_gl_off();
    // Must come before any window is opened, since open_tryfile and start-up reach do_new_script
    // through gui_hooks.
    sikvo_edit_install_gui_hooks();
    win32_set_sikvodir();
    gui_nls_init();
    clear_tryfile();
    scriptfile[0] = '\0';
    char filearg[MAXLEN] = "";

    GError *gerr = nullptr;
    // A bad option sets gerr, while a missing display gives false without an error, so the two are
    // told apart below.
    bool display = gtk_init_with_args(&argc, &argv,
                                      _("\nYou may supply the name of a data or script file on the command line"),
                                      options, "sikvo", &gerr);
    display_gl_restore();
    if (optver) {
        // the options were read, whether or not there is a display
        g_clear_error(&gerr);
        printf("sikvo_edit %s\n", SIKVO_VERSION);
        gui_logo(nullptr);
        return 0;
    }
    if (gerr != nullptr) {
        printf("%s\n", gerr->message);
        g_error_free(gerr);
        return 1;
    }
    if (!display) {
        fputs("sikvo_edit: cannot open the display\n", stderr);
        return 1;
    }
    if (argc > 1) {
        g_strlcpy(filearg, argv[1], sizeof filearg);
        // g_strlcpy cuts a long name to fit. The cut name is dropped, and the editor starts as if
        // no file had been given.
        if (strlen(argv[1]) > sizeof filearg - 1) {
            filearg[0] = '\0';
            fprintf(stderr, "sikvo_edit: the file name is too long\n");
        }
    }
    sikvo_win32_debug_init(0);
    libsikvo_init();
    sikvo_set_gui_mode();
    sikvo_win32_init(0, 0);
    helpfile_init();
    // Only notes the file as pending. It is opened further down, once the fonts and icons its
    // window needs are set.
    bool have_file = *filearg != '\0' && take_file_argument(filearg);
    set_up_windows_look();
    set_fixed_font(nullptr, 1);
    set_app_font(nullptr, 1);
    sikvo_stock_icons_init();
    if (have_file) {
        open_tryfile(1);
    }
    // Also covers a file that did not open. The second test below ends the program if there is
    // still no window, because nothing would then end the main loop.
    if (get_editor() == nullptr) {
        // nothing opened in the tabbed window: an empty script there
        gui_hooks.do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
    }
    if (get_editor() == nullptr) {
        return 1;
    }
    // Returns when quit_when_gone calls gtk_main_quit, and the library is cleaned up after that.
    gtk_main();
    libsikvo_cleanup();
    return 0;
}
