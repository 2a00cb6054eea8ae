// Script runs of the editor. The editor never executes a script itself: a
// native script is written to "cli_XXXXXX.inp" in the dot directory and
// run by "sikvocli -x", an outside program's script is written by the
// core's foreign-script writer and run by that program. Each run has a
// worker thread; its output is gathered into the run's print object and
// passed to the main loop piece by piece, so that it shows as it comes.
// Stop asks the worker of that page's run to end its own child (and what
// the child started); other runs, and processes this editor did not
// start, are never touched.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <sys/types.h>
#include <unistd.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "base_utils_exec.h"
#include "base_utils.h"
#include "dialogs.h"
#include "load_functions.h"
#include "sikvo_edit.h"
#include "sikvo/libsikvo.h"
#include "tabwin.h"
#include "textbuf.h"
#include "viewers.h"

struct exec_info {
    char *cmdline = nullptr;      // run by the pipe runner
    char *program = nullptr;      // the console program of a native run
    char *script_file = nullptr;  // the temporary script of a native run
    char *script_text = nullptr;  // unused: R runs go through the writer too
    windata_t *editor_vwin = nullptr;  // the page; cleared when it closes
    PRN *prn = nullptr;
    char *stderr_text = nullptr;
    int lang = 0;
    int err = 0;
    int cancelled = 0;
    std::atomic<int> stop_asked{0};  // set by Stop, read by the worker

    // fixed at launch, so that concurrent runs do not share them
    char *workdir = nullptr;
    char *errtext = nullptr;      // the core's message for err, from the worker
    size_t using_len = 0;         // length of the "using" line
    GCancellable *cancel = nullptr;
    gulong page_handler = 0;
    // output on its way from the worker to the window
    std::mutex lock;
    std::string pending;
    size_t taken = 0;             // bytes of prn already passed on
    guint flush_id = 0;
    windata_t *outwin = nullptr;  // the window the output goes to
    gulong out_handler = 0;
};

namespace {

std::string console_program;
std::vector<exec_info *> running;  // native runs, in the order started

std::string take(gchar *s)
{
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// ---- exec.pid ----

std::string pid_path(void)
{
    return take(sikvo_make_dotpath("exec.pid"));
}

// Whether pid is a process that this program started and has not reaped.
bool is_own_child(long pid)
{
    if (pid <= 1) {
        return false;
    }
    gchar *stat = nullptr;
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    if (!g_file_get_contents(path.c_str(), &stat, nullptr, nullptr)) {
        return false;
    }
    // "pid (name) state ppid ...": the name may hold spaces and brackets
    const char *close = strrchr(stat, ')');
    long ppid = -1;
    char state = 0;
    bool ok = close != nullptr && sscanf(close + 1, " %c %ld", &state, &ppid) == 2;
    g_free(stat);
    return ok && ppid == (long) getpid();
}

// The id in "exec.pid", or -1 when there is none.
long read_exec_pid(const std::string &path)
{
    FILE *fp = g_fopen(path.c_str(), "r");
    if (fp == nullptr) {
        return -1;
    }
    long pid = -1;
    if (fscanf(fp, "%ld", &pid) != 1) {
        pid = 0;
    }
    fclose(fp);
    return pid;
}

// An "exec.pid" that names no running child of ours is left over from an
// earlier run (or another program): it must never be acted on.
void remove_stale_exec_pid(void)
{
    std::string path = pid_path();
    long pid = read_exec_pid(path);
    if (pid >= 0 && !is_own_child(pid)) {
        g_remove(path.c_str());
    }
}

void task_cancel_callback(GCancellable *, gpointer data)
{
    exec_info *info = static_cast<exec_info *>(data);
    info->cancelled = 1;
    info->stop_asked = 1;
}

// Asked by the worker while its child runs.
int run_stop_asked(void *data)
{
    return static_cast<exec_info *>(data)->stop_asked.load();
}

// ---- the run record and its page ----

void forget_page(GtkWidget *, gpointer data)
{
    exec_info *info = static_cast<exec_info *>(data);
    info->editor_vwin = nullptr;
    info->page_handler = 0;
}

void forget_outwin(GtkWidget *, gpointer data)
{
    exec_info *info = static_cast<exec_info *>(data);
    info->outwin = nullptr;
    info->out_handler = 0;
}

void release_widgets(exec_info *info)
{
    if (info->editor_vwin != nullptr && info->page_handler != 0) {
        g_signal_handler_disconnect(info->editor_vwin->toplevel, info->page_handler);
    }
    if (info->outwin != nullptr && info->out_handler != 0) {
        g_signal_handler_disconnect(info->outwin->toplevel, info->out_handler);
    }
    info->page_handler = info->out_handler = 0;
}

void drop_run(exec_info *info)
{
    if (info->script_file != nullptr) {
        g_remove(info->script_file);
    }
    release_widgets(info);
    sikvo_print_destroy(info->prn);
    info->prn = nullptr;
    exec_info_destroy(info);
}

// ---- the output window ----

const char *record_program(exec_info *info)
{
    return info != nullptr && info->program != nullptr ? info->program : "";
}

// The page's output window of an earlier run with the same program.
windata_t *find_output_window(windata_t *page, const char *program)
{
    if (page == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < page->n_children; i++) {
        windata_t *child = page->children[i];
        const char *key = child != nullptr && child->role == SCRIPT_OUTPUT
                              ? (const char *) g_object_get_data(G_OBJECT(child->toplevel), "exec-program")
                              : nullptr;
        if (key != nullptr && strcmp(key, program) == 0) {
            return child;
        }
    }
    return nullptr;
}

void attach_output_window(exec_info *info, windata_t *outwin)
{
    info->outwin = outwin;
    info->out_handler = g_signal_connect(outwin->toplevel, "destroy", G_CALLBACK(forget_outwin), info);
    g_object_set_data_full(G_OBJECT(outwin->toplevel), "exec-program",
                           g_strdup(record_program(info)), g_free);
}

// The window the run's output goes to: the page's earlier one, emptied,
// or a new one.
windata_t *output_window(exec_info *info)
{
    if (info->outwin != nullptr) {
        return info->outwin;
    }
    windata_t *outwin = find_output_window(info->editor_vwin, record_program(info));
    if (outwin != nullptr) {
        textview_set_text(outwin->text, "");
    } else {
        outwin = view_buffer(nullptr, 78, 450, nullptr, SCRIPT_OUTPUT, info->editor_vwin);
        if (outwin == nullptr) {
            return nullptr;
        }
    }
    attach_output_window(info, outwin);
    return outwin;
}

void append_output(windata_t *outwin, const std::string &text)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(outwin->text));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, text.data(), (gint) text.size());
    gtk_text_buffer_get_end_iter(buf, &end);
    GtkTextMark *mark = gtk_text_buffer_create_mark(buf, nullptr, &end, FALSE);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(outwin->text), mark);
    gtk_text_buffer_delete_mark(buf, mark);
}

std::string take_pending(exec_info *info)
{
    std::lock_guard<std::mutex> g(info->lock);
    std::string out;
    out.swap(info->pending);
    return out;
}

// The output that came since the last look, shown (main loop).
void flush_output(exec_info *info)
{
    std::string text = take_pending(info);
    if (text.empty() || info->cancelled) {
        return;
    }
    if (!g_utf8_validate(text.data(), (gssize) text.size(), nullptr)) {
        gchar *ok = g_utf8_make_valid(text.data(), (gssize) text.size());
        text = ok;
        g_free(ok);
    }
    windata_t *outwin = output_window(info);
    if (outwin != nullptr) {
        append_output(outwin, text);
    }
}

gboolean flush_tick(gpointer data)
{
    flush_output(static_cast<exec_info *>(data));
    return G_SOURCE_CONTINUE;
}

// ---- the worker ----

// After each piece of output (worker thread): what is new in prn is
// handed over for the main loop.
void output_arrived(void *data)
{
    exec_info *info = static_cast<exec_info *>(data);
    const char *buf = sikvo_print_get_buffer(info->prn);
    size_t n = buf != nullptr ? strlen(buf) : 0;
    if (n <= info->taken) {
        return;
    }
    std::lock_guard<std::mutex> g(info->lock);
    info->pending.append(buf + info->taken, n - info->taken);
    info->taken = n;
}

void exec_script_thread(GTask *task, gpointer, gpointer data, GCancellable *)
{
    exec_info *info = static_cast<exec_info *>(data);
    if (info->program != nullptr) {
        pprintf(info->prn, "using %s\n", info->program);
        info->using_len = strlen(sikvo_print_get_buffer(info->prn));
        output_arrived(info);
    }
    gchar **argv = nullptr;
    GError *gerr = nullptr;
    if (info->cmdline == nullptr || !g_shell_parse_argv(info->cmdline, nullptr, &argv, &gerr)) {
        info->err = ERR_EXTERNAL;
        info->errtext = g_strdup(gerr != nullptr ? gerr->message : _("No command to run"));
        g_clear_error(&gerr);
    } else {
        info->err = sikvo_run_argv_stoppable((const char *const *) argv, info->workdir, nullptr,
                                             info->prn, output_arrived, run_stop_asked, info);
        if (info->err) {
            info->errtext = g_strdup(errmsg_get_with_default(info->err));
        }
        g_strfreev(argv);
    }
    output_arrived(info);
    g_task_return_boolean(task, TRUE);
}

// ---- completion ----

bool read_stata_log(exec_info *info)
{
    std::string log = std::string(info->workdir) + "sikvotmp.log";
    gchar *text = nullptr;
    if (!g_file_get_contents(log.c_str(), &text, nullptr, nullptr)) {
        file_read_errbox("sikvotmp.log");
        return false;
    }
    pputs(info->prn, text);
    pputc(info->prn, '\n');
    g_free(text);
    output_arrived(info);
    return true;
}

void stop_tracking(exec_info *info)
{
    if (info->flush_id != 0) {
        g_source_remove(info->flush_id);
        info->flush_id = 0;
    }
    running.erase(std::remove(running.begin(), running.end(), info), running.end());
    if (info->cancel != nullptr) {
        g_signal_handlers_disconnect_by_data(info->cancel, info);
        g_clear_object(&info->cancel);
    }
    if (info->editor_vwin != nullptr) {
        modify_exec_button(info->editor_vwin, 0);
    }
    if (info->lang == 0) {
        remove_stale_exec_pid();
    }
}

// The child's own output, without the "using" line.
bool child_said_nothing(exec_info *info)
{
    const char *buf = sikvo_print_get_buffer(info->prn);
    return buf == nullptr || string_is_blank(buf + std::min(strlen(buf), info->using_len));
}

void exec_script_done(GObject *, GAsyncResult *, gpointer data)
{
    exec_info *info = static_cast<exec_info *>(data);
    stop_tracking(info);
    if (info->lang == 4 && !info->cancelled && !read_stata_log(info)) {
        drop_run(info);
        return;
    }
    if (info->cancelled) {
        take_pending(info);
        infobox(_("Execution was cancelled"));
        drop_run(info);
        return;
    }
    if (info->err && child_said_nothing(info)) {
        // the program did not start or died at once: say why
        errbox(info->errtext != nullptr ? info->errtext : errmsg_get_with_default(info->err));
        drop_run(info);
        return;
    }
    const char *buf = sikvo_print_get_buffer(info->prn);
    if (buf == nullptr || string_is_blank(buf)) {
        warnbox(_("No output was produced"));
        if (info->err) {
            errbox(info->errtext != nullptr ? info->errtext : errmsg_get_with_default(info->err));
        }
        drop_run(info);
        return;
    }
    take_pending(info);
    windata_t *outwin = output_window(info);
    if (outwin == nullptr) {
        errbox(_("The output window could not be made"));
        drop_run(info);
        return;
    }
    gchar *text = g_utf8_make_valid(buf, -1);
    textview_set_text(outwin->text, "");
    textview_set_text_colorized(outwin->text, text);
    g_free(text);
    cursor_to_top(outwin);
    GtkWidget *item = outwin->toolbar != nullptr
                          ? (GtkWidget *) g_object_get_data(G_OBJECT(outwin->toolbar), "stderr_item")
                          : nullptr;
    if (item != nullptr) {
        gtk_widget_set_sensitive(item, info->stderr_text != nullptr);
    }
    if (info->script_file != nullptr) {
        g_remove(info->script_file);
    }
    release_widgets(info);
    sikvo_print_destroy(info->prn);
    info->prn = nullptr;
    info->outwin = nullptr;
    info->editor_vwin = nullptr;
    // the window keeps the record until it closes or the next run replaces it
    g_object_set_data_full(G_OBJECT(outwin->toplevel), "exec-info", info,
                           [](gpointer p) { exec_info_destroy(static_cast<exec_info *>(p)); });
    gtk_window_present(GTK_WINDOW(outwin->toplevel));
}

// ---- launching ----

void start_run(exec_info *info, windata_t *vwin)
{
    info->editor_vwin = vwin;
    if (vwin != nullptr) {
        info->page_handler = g_signal_connect(vwin->toplevel, "destroy", G_CALLBACK(forget_page), info);
    }
    if (info->workdir == nullptr) {
        info->workdir = g_strdup(sikvo_workdir());
    }
    if (!g_file_test(info->workdir, G_FILE_TEST_IS_DIR)) {
        // a working folder that is gone: the editor's own current one
        g_free(info->workdir);
        gchar *cwd = g_get_current_dir();
        info->workdir = g_strdup_printf("%s%s", cwd, G_DIR_SEPARATOR_S);
        g_free(cwd);
    }
    bufopen(&info->prn);
    if (info->lang == 0) {
        info->cancel = g_cancellable_new();
        g_signal_connect(info->cancel, "cancelled", G_CALLBACK(task_cancel_callback), info);
        running.push_back(info);
    }
    GTask *task = g_task_new(nullptr, info->cancel, exec_script_done, info);
    g_task_set_task_data(task, info, nullptr);
    if (vwin != nullptr) {
        modify_exec_button(vwin, 1);
    }
    info->flush_id = g_timeout_add(100, flush_tick, info);
    g_task_run_in_thread(task, exec_script_thread);
    g_object_unref(task);
}

bool program_is_there(const char *path)
{
    if (sikvo_program_found(path)) {
        return true;
    }
    errbox_printf(_("%s: not found"), path);
    return false;
}

// The folder of the page's own file, for outside programs; "" for none.
std::string script_folder(windata_t *vwin)
{
    if (*vwin->fname == '\0' || strstr(vwin->fname, "script_tmp") != nullptr ||
        !g_path_is_absolute(vwin->fname)) {
        return "";
    }
    return take(g_path_get_dirname(vwin->fname));
}

int role_lang(int role)
{
    return role == R_SCRIPT_EDIT ? 1 : foreign_lang_of_role(role);
}

const char *lpsolve_path(void) { return "lp_solve"; }

// The program that runs a page's script: gnuplot and lp_solve pages have
// no language code of their own (the writer keeps their text as it is).
const foreign_prog *page_program(int role, int lang)
{
    static const foreign_prog gnuplot = {0, sikvo_gnuplot_path, "\"%s\" -persist \"%s\""};
    static const foreign_prog lpsolve = {0, lpsolve_path, "\"%s\" -S4 \"%s\""};
    if (role == GNUPLOT_SCRIPT_EDIT) {
        return &gnuplot;
    }
    if (role == LPSOLVE_SCRIPT_EDIT) {
        return &lpsolve;
    }
    return foreign_program(lang);
}

void run_foreign_script(windata_t *vwin, std::string text)
{
    int role = vwin->role;
    int lang = role_lang(role);
    const foreign_prog *prog = page_program(role, lang);
    if (prog == nullptr) {
        warnbox(_("No program runs this kind of script"));
        return;
    }
    std::string dir = script_folder(vwin);
    if (!program_is_there(prog->path())) {
        return;
    }
    if (text.back() != '\n') {
        text += '\n';
    }
    char *fname = nullptr;
    sikvo_opt opt = OPT_G | (role == DYNARE_SCRIPT_EDIT ? OPT_Y : OPT_NONE);
    int err = write_sikvo_foreign_script(text.c_str(), lang, opt, nullptr, &fname);
    if (!err && role == GNUPLOT_SCRIPT_EDIT) {
        // a plot file gnuplot runs passes the one plot-file check first
        err = gnuplot_file_check(fname);
        if (err) {
            g_remove(fname);
            g_free(fname);
        }
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    exec_info *info = new exec_info;
    info->lang = lang;
    info->cmdline = g_strdup_printf(prog->format, prog->path(), fname);
    info->script_file = fname;
    if (!dir.empty()) {
        info->workdir = g_strdup_printf("%s%s", dir.c_str(), G_DIR_SEPARATOR_S);
    }
    if (lang == 4) {
        std::string log = std::string(info->workdir ? info->workdir : sikvo_workdir()) + "sikvotmp.log";
        g_remove(log.c_str());
    }
    start_run(info, vwin);
}

exec_info *running_run_of(windata_t *vwin)
{
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        if ((*it)->editor_vwin == vwin) {
            return *it;
        }
    }
    return nullptr;
}

void cancel_run(exec_info *info)
{
    if (info != nullptr && info->cancel != nullptr) {
        g_cancellable_cancel(info->cancel);
    }
}

void popup_done(GtkMenuShell *menu, gpointer)
{
    gtk_widget_destroy(GTK_WIDGET(menu));
}

void add_popup_item(GtkWidget *menu, const char *label, int id, windata_t *vwin)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    g_object_set_data(G_OBJECT(item), "id", GINT_TO_POINTER(id));
    g_signal_connect(item, "activate", G_CALLBACK(exec_popup_callback), vwin);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void run_or_load_popup(windata_t *vwin)
{
    GtkWidget *menu = gtk_menu_new();
    add_popup_item(menu, _("Execute script"), 0, vwin);
    if (get_tuvik_tabs_count(vwin) == 1) {
        add_popup_item(menu, _("(Re-)load functions"), 1, vwin);
    } else {
        add_popup_item(menu, _("(Re-)load functions, this tab"), 2, vwin);
        add_popup_item(menu, _("(Re-)load functions, all tabs"), 3, vwin);
    }
    g_object_set_data(G_OBJECT(menu), "vwin", vwin);
    g_signal_connect(menu, "selection-done", G_CALLBACK(popup_done), nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

} // namespace

gchar *editor_output_title(windata_t *owner)
{
    if (owner->flags & VW_IN_TAB) {
        const gchar *tab = tabwin_tab_get_title(owner);
        return g_strdup_printf("sikvo_edit: %s output", tab != nullptr ? tab : "");
    }
    const char *t = gtk_window_get_title(GTK_WINDOW(owner->toplevel));
    return g_strdup_printf("%s output", t != nullptr ? t : "");
}

void exec_info_destroy(exec_info *info)
{
    if (info == nullptr) {
        return;
    }
    g_free(info->cmdline);
    g_free(info->script_file);
    g_free(info->program);
    g_free(info->script_text);
    g_free(info->stderr_text);
    g_free(info->workdir);
    g_free(info->errtext);
    delete info;
}

const char *editor_console_program(void)
{
    if (console_program.empty()) {
        console_program = std::string(sikvo_bindir()) + "sikvocli";
    }
    return console_program.c_str();
}

void set_editor_console_program(const char *path)
{
    console_program = path != nullptr ? path : "";
}

int editor_runs_in_progress(void)
{
    return (int) running.size();
}

int sikvocli_exec_script(windata_t *vwin)
{
    std::string text = take(textview_get_tuvik(vwin->text, 1));
    if (string_is_blank(text.c_str())) {
        errbox(_("No script to execute"));
        return 2;
    }
    char *path = sikvo_make_dotpath("cli_XXXXXX.inp");
    FILE *fp = path != nullptr ? sikvo_mktemp(path, "wb") : nullptr;
    if (fp == nullptr) {
        file_read_errbox(path != nullptr ? path : "cli_XXXXXX.inp");
        free(path);
        return 11;
    }
    bool written = fwrite(text.data(), 1, text.size(), fp) == text.size();
    written = fclose(fp) == 0 && written;
    if (!written) {
        file_write_errbox(path);
        g_remove(path);
        free(path);
        return 11;
    }
    const char *program = editor_console_program();
    if (!program_is_there(program)) {
        g_remove(path);
        free(path);
        return 11;
    }
    exec_info *info = new exec_info;
    info->program = g_strdup(program);
    info->script_file = g_strdup(path);
    info->cmdline = g_strdup_printf("\"%s\" -x \"%s\"", program, path);
    free(path);
    remove_stale_exec_pid();
    start_run(info, vwin);
    return 0;
}

void real_run_script(windata_t *vwin)
{
    if (vwin->role == TUVIK_SCRIPT_EDIT) {
        sikvocli_exec_script(vwin);
        return;
    }
    std::string text = take(textview_get_text(vwin->text));
    if (string_is_blank(text.c_str())) {
        warnbox("No commands to execute");
        return;
    }
    std::string dir = script_folder(vwin);
    bool foreign = vwin->role >= R_SCRIPT_EDIT && vwin->role <= LPSOLVE_SCRIPT_EDIT;
    if (!dir.empty() && !foreign && vwin->role != GNUPLOT_SCRIPT_EDIT) {
        sikvo_set_script_dir(dir.c_str());
    }
    run_foreign_script(vwin, text);
}

void do_run_script(GtkWidget *, windata_t *vwin)
{
    real_run_script(vwin);
}

void run_script_silent(GtkWidget *, windata_t *vwin)
{
    real_run_script(vwin);
}

void exec_callback(GtkWidget *, windata_t *vwin)
{
    GtkWidget *tb = vwin->toolbar;
    if (tb != nullptr && g_object_get_data(G_OBJECT(tb), "exec_is_kill") != nullptr) {
        exec_info *mine = running_run_of(vwin);
        if (mine != nullptr) {
            cancel_run(mine);
        } else {
            cancel_run_script();
        }
        return;
    }
    if (vwin->role != TUVIK_SCRIPT_EDIT) {
        do_run_script(nullptr, vwin);
    } else if (!textview_has_functions(vwin->text)) {
        sikvocli_exec_script(vwin);
    } else {
        run_or_load_popup(vwin);
    }
}

void exec_popup_callback(GtkMenuItem *item, windata_t *vwin)
{
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "id"));
    if (id == 0) {
        sikvocli_exec_script(vwin);
    } else {
        load_functions(vwin, id == 3);
    }
}

void cancel_run_script(void)
{
    if (!running.empty()) {
        cancel_run(running.back());
    }
}

void modify_exec_button(windata_t *vwin, int running_now)
{
    GtkWidget *tb = vwin != nullptr ? vwin->toolbar : nullptr;
    GtkWidget *item = tb != nullptr ? (GtkWidget *) g_object_get_data(G_OBJECT(tb), "exec_item") : nullptr;
    if (item == nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(tb), "exec_is_kill", GINT_TO_POINTER(running_now ? 1 : 0));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(item), running_now ? "gtk-stop" : "gtk-execute");
    G_GNUC_END_IGNORE_DEPRECATIONS
    gchar *tip = g_strdup_printf("%s (%s)", running_now ? _("Stop script") : _("Run"),
                                 running_now ? "Ctrl+Alt+K" : "Ctrl+R");
    gtk_widget_set_tooltip_text(item, tip);
    g_free(tip);
}

void show_stderr(GtkWidget *, windata_t *vwin)
{
    viewer_show_stderr(vwin);
}

void viewer_show_stderr(windata_t *vwin)
{
    exec_info *info = (exec_info *) g_object_get_data(G_OBJECT(vwin->toplevel), "exec-info");
    if (info == nullptr || info->stderr_text == nullptr) {
        return;
    }
    PRN *prn = sikvo_print_new_with_gchar_buffer(info->stderr_text);
    info->stderr_text = nullptr;
    view_buffer(prn, 84, 480, "sikvo: stderr", PRINT, nullptr);
}
