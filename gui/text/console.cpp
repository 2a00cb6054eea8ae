// The console: tuvik commands typed one at a time, with a prompt, history,
// continuation lines and completion; each command's output below it.
#include <cstring>
#include <string>
#include <vector>
#include <gdk/gdkkeysyms.h>
#include <glib/gi18n.h>

#include "console.h"
#include "base_utils.h"
#include "completions.h"
#include "dialogs.h"
#include "fontfilter.h"
#include "winstack.h"
#include "gui_utils.h"
#include "objectsave.h"
#include "model_table.h"
#include "session.h"
#include "graph_page.h"
#include "ssheet.h"
#include "database.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "series_view.h"
#include "join-gui.h"
#include "fnsave.h"
#include "helpfiles.h"
#include "library.h"
#include "menustate.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvo_ipc.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// Runs a command prompt inside a GTK text view. Return leads from console_key_handler to
// console_exec, which adds the last line of the text to cbuf until a command is complete, has it
// executed through cstate, and shows what collected in cprn below it, followed by a new prompt.
// The line being typed lives in the text buffer itself, so reading it means taking the last line
// and cutting off its prompt. The variables here serve a single console: sikvo_console sets them
// up, console_destroyed tears them down, and a null cvwin means that there is none.
windata_t *cvwin;
exec_state *cstate;
PRN *cprn;
// Joins the pieces of a continued command. cstate is initialised with this buffer, so the text to
// execute reaches gui_exec_line through it, and it must be emptied after a command or the next one
// would be appended to the old text.
char cbuf[MAXLINE];
// Non-zero while the last typed line asked for a continuation; current_prompt and console_exec
// depend on it.
int console_contd;
// Above zero while a command runs; console_destroy_check then refuses to close the window. It is a
// count, so each increment in console_exec needs a decrement on every way out.
int console_protected;
std::vector<std::string> cmd_history;
// Position in cmd_history, from 0 to its size. The size itself stands for the line being typed,
// which is not in the history.
size_t hpos;
// The unfinished line that history_up puts aside when it leaves the bottom of the history, for
// history_down to bring back. It counts only while have_hist0 is set.
std::string hist0;
bool have_hist0;
// Set once Down has reached the bottom, so that the first arrival is silent and a further Down
// beeps. Moving to a history entry clears it.
int beep;
// True while sikvo_console waits in its own gtk_main, which console_destroyed must then end.
bool nested_loop;

// The sample settings as they stood before a command, to be compared with those after it.
struct sample_record {
    int pd, ts, t1, t2;
    double sd0;
};
sample_record sample;

// Both prompts are two characters long, and the code counts on it: the column tests in the key and
// click handlers, cursor_to_column_2 and the p + 2 in console_get_current_line. The continuation
// prompt is also written out as a literal in console_exec.
const char *PROMPT = "? ";
const char *CONTD_PROMPT = "> ";

void console_beep(void)
{
    gdk_display_beep(gdk_display_get_default());
}

GtkTextBuffer *console_buffer(void)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(cvwin->text));
}

// The result is one of the two global pointers, not a copy, and console_get_current_line compares
// it by address. A function or loop being compiled asks for more lines just as a continued command
// does.
const char *current_prompt(void)
{
    return (sikvo_compiling_function() || sikvo_compiling_loop() || console_contd)
               ? CONTD_PROMPT
               : PROMPT;
}

void scroll_to_end(GtkTextBuffer *buf)
{
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    // Scrolling goes through a temporary mark because a mark keeps its place in the text while the
    // view works out its layout, whereas an iterator would be invalidated by changes to the
    // buffer.
    GtkTextMark *mark = gtk_text_buffer_create_mark(buf, nullptr, &end, FALSE);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(cvwin->text), mark);
    gtk_text_buffer_delete_mark(buf, mark);
}

// Replaces the text after the prompt on the last line.
void replace_line(const std::string &text)
{
    GtkTextBuffer *buf = console_buffer();
    GtkTextIter start, end;
    gtk_text_buffer_get_end_iter(buf, &end);
    start = end;
    gtk_text_iter_set_line_offset(&start, 0);
    // The prompt goes with the old text and is written again. The deletion resets start to the
    // place where the text was, so it can be used for the insertion that follows.
    gtk_text_buffer_delete(buf, &start, &end);
    console_insert_prompt(buf, &start, current_prompt());
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, text.c_str(), -1);
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_place_cursor(buf, &end);
}

// Depends on console_get_current_line returning a string in every case, if only an empty one; the
// copy made there is freed here.
std::string current_line(void)
{
    GtkTextBuffer *buf = console_buffer();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gchar *s = console_get_current_line(buf, &end);
    std::string out = s;
    g_free(s);
    return out;
}

void history_up(void)
{
    // The typed line is saved only on leaving the bottom, so that stepping further up doesn't
    // overwrite it with a history entry. With two commands stored, hpos goes from 2 to 1 and shows
    // the newer one; the next Up shows entry 0, and one more just beeps.
    if (hpos == cmd_history.size()) {
        hist0 = current_line();
        have_hist0 = true;
    }
    if (hpos == 0) {
        console_beep();
        return;
    }
    hpos--;
    beep = 0;
    replace_line(cmd_history[hpos]);
}

void history_down(void)
{
    if (cmd_history.empty()) {
        hpos = 0;
        console_beep();
        replace_line(have_hist0 ? hist0 : "");
        return;
    }
    // Written as hpos + 1 < size because size - 1 would wrap round for an empty history. With
    // three entries, Down from 1 shows entry 2, and Down from 2 falls through to the saved line.
    if (hpos + 1 < cmd_history.size()) {
        hpos++;
        beep = 0;
        replace_line(cmd_history[hpos]);
        return;
    }
    hpos = cmd_history.size();
    if (beep) {
        console_beep();
    } else {
        beep = 1;
    }
    replace_line(have_hist0 ? hist0 : "");
}

// Moves what the command printed from cprn to the end of the text. The newline comes first, to
// leave the command's line even if there is no output.
void insert_output(GtkTextBuffer *buf)
{
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, "\n", -1);
    // While output is redirected, nothing is shown here and the buffer is left as it is.
    if (print_redirection_level(cprn) != 0) {
        return;
    }
    const char *text = sikvo_print_get_buffer(cprn);
    if (text != nullptr && *text) {
        gchar *conv = nullptr;
        // GTK text buffers accept valid UTF-8 only, so other text is converted from the locale's
        // encoding first. The conversion may yield null, hence the further tests of text.
        if (!g_utf8_validate(text, -1, nullptr)) {
            fputs("console text did not validate as utf8\n", stderr);
            conv = my_locale_to_utf8(text);
            text = conv;
        }
        // Text with carriage returns is shown through the copy that unctrlr makes. At most one of
        // shown and text is inserted, and both allocations can be freed unconditionally since
        // g_free accepts null.
        gchar *shown = (text != nullptr && strchr(text, '\r') != nullptr) ? unctrlr(text) : nullptr;
        if (text != nullptr) {
            gtk_text_buffer_get_end_iter(buf, &end);
            gtk_text_buffer_insert_with_tags_by_name(buf, &end, shown ? shown : text, -1,
                                                     "output", nullptr);
        }
        g_free(shown);
        g_free(conv);
    }
    // Without this reset the next command would show the present output again.
    sikvo_print_reset_buffer(cprn);
}

// Brings the rest of the program into line with what the command did to the dataset. The sample
// test relies on console_exec having called console_record_sample before the command ran.
void after_command(void)
{
    if (check_dataset_is_changed(dataset)) {
        mark_dataset_as_modified();
        populate_varlist();
    }
    if (console_sample_changed(dataset)) {
        set_sample_label(dataset);
    }
    sheets_follow_dataset();
}

// Accepts leading blanks and anything after a space: "  quit" and "quit now" match, while
// "quitter" doesn't, since the character after the four letters must be a space or the end.
bool is_quit_word(const std::string &line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 4, "quit") != 0) {
        return false;
    }
    return i + 4 == line.size() || g_ascii_isspace(line[i + 4]);
}

// Executes the complete command in cbuf; line is the text just typed, for the history. Blank
// commands are still passed on, but they aren't recorded.
void run_typed_line(const std::string &line)
{
    cstate->flags = CONSOLE_EXEC;
    if (string_is_blank(cbuf)) {
        gui_exec_line(cstate, dataset, vwin_toplevel(cvwin));
        return;
    }
    // An embedded console has no window of its own to close, so quit here means leaving the
    // program. That takes both a zero from exit_check and a yes to the question; otherwise the
    // command is dropped.
    if ((cvwin->flags & VW_EMBEDDED) && is_quit_word(cbuf)) {
        if (!exit_check(nullptr, nullptr, nullptr) &&
            no_yes_dialog(_("sikvo: question"), _("Really quit sikvo?")) == SIKVO_YES) {
            gtk_main_quit();
        }
        return;
    }
    // Recorded before it runs, so a command that fails can be recalled and corrected. Setting hpos
    // to the size puts the user back at the bottom.
    cmd_history.push_back(line);
    hpos = cmd_history.size();
    have_hist0 = false;
    int err = gui_exec_line(cstate, dataset, vwin_toplevel(cvwin));
    // Lines of a loop are gathered by gui_exec_line; once the loop is ready to run it is executed
    // here, and the first error ends the cycle.
    while (!err && sikvo_execute_loop()) {
        err = sikvo_loop_exec(cstate, dataset);
    }
}

// The prompt is chosen after the command has run, so a line that opened a loop or function is
// followed by the continuation prompt.
void finish_command(void)
{
    GtkTextBuffer *buf = console_buffer();
    insert_output(buf);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    console_insert_prompt(buf, &end, current_prompt());
    scroll_to_end(buf);
}

// Handles Return. It either stores a continued piece and waits for more, or runs the whole
// command, and then checks whether the console survived before touching its widgets again.
void console_exec(void)
{
    std::string line = current_line();
    // The extra 1 is for the terminating null: with k characters pending, a line of MAXLINE - k -
    // 1 characters is the longest that fits.
    if (strlen(cbuf) + line.size() + 1 > MAXLINE) {
        // the pending continuation goes too: it must not prefix the next command
        console_contd = 0;
        cbuf[0] = '\0';
        gui_errmsg(ERR_LINE_TOO_LONG);
        return;
    }
    // top_n_tail edits its argument in place, so it works on a copy, and line keeps the text as
    // typed for the history.
    std::vector<char> work(line.begin(), line.end());
    work.push_back('\0');
    int err = 0;
    int contd = top_n_tail(work.data(), MAXLINE, &err);
    g_strlcat(cbuf, work.data(), MAXLINE);
    console_contd = contd;
    GtkTextBuffer *buf = console_buffer();
    if (console_contd) {
        // The space keeps the last word of this piece apart from the first word of the next.
        g_strlcat(cbuf, " ", MAXLINE);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buf, &end);
        gtk_text_buffer_insert_with_tags_by_name(buf, &end, "\n> ", -1, "prompt", nullptr);
        gtk_text_buffer_get_end_iter(buf, &end);
        gtk_text_buffer_place_cursor(buf, &end);
        scroll_to_end(buf);
        return;
    }
    console_protected++;
    console_record_sample(dataset);
    run_typed_line(line);
    // The command may have led to the console's destruction; console_destroyed has then cleared
    // cvwin, cstate and cbuf, and nothing of them may be used.
    if (cvwin == nullptr) {
        console_protected--;
        return;
    }
    // cstate and cbuf are gone once the window is destroyed, so the function returns at once.
    if (cstate->cmd->ci == QUIT && !(cvwin->flags & VW_EMBEDDED)) {
        cbuf[0] = '\0';
        console_protected--;
        gtk_widget_destroy(vwin_toplevel(cvwin));
        return;
    }
    finish_command();
    after_command();
    cbuf[0] = '\0';
    sikvo_viewer_present(cvwin);
    gtk_widget_grab_focus(cvwin->text);
    console_protected--;
}

// The cursor's column on its line.
int cursor_column(GtkTextBuffer *buf)
{
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_mark(buf, &it, gtk_text_buffer_get_insert(buf));
    return gtk_text_iter_get_line_offset(&it);
}

// Moves to the first column after the prompt. When selecting, the cursor goes there too and its
// former position becomes the other end of the selection.
void cursor_to_column_2(GtkTextBuffer *buf, bool select)
{
    GtkTextIter it, ins;
    gtk_text_buffer_get_iter_at_mark(buf, &ins, gtk_text_buffer_get_insert(buf));
    it = ins;
    gtk_text_iter_set_line_offset(&it, 2);
    if (select) {
        gtk_text_buffer_select_range(buf, &it, &ins);
    } else {
        gtk_text_buffer_place_cursor(buf, &it);
    }
}

// Typing is meant for the last line only, so a cursor left in earlier output is brought to the end
// of the text first. On the last line it stays where it is.
void cursor_to_last_line(GtkTextBuffer *buf)
{
    GtkTextIter it, end;
    gtk_text_buffer_get_iter_at_mark(buf, &it, gtk_text_buffer_get_insert(buf));
    gtk_text_buffer_get_end_iter(buf, &end);
    if (gtk_text_iter_get_line(&it) != gtk_text_iter_get_line(&end)) {
        gtk_text_buffer_place_cursor(buf, &end);
        scroll_to_end(buf);
    }
}

gboolean control_key(GdkEventKey *event)
{
    guint k = event->keyval;
    if (k == GDK_KEY_Control_R || k == GDK_KEY_c || k == GDK_KEY_x) {
        return FALSE;
    }
    if (k == GDK_KEY_l) {
        clear_console(nullptr, cvwin);
        return TRUE;
    }
    if ((cvwin->flags & VW_EMBEDDED) && (k == GDK_KEY_Page_Up || k == GDK_KEY_Tab) &&
        mdata != nullptr && mdata->listbox != nullptr) {
        gtk_widget_grab_focus(mdata->listbox);
        return TRUE;
    }
    if (k == GDK_KEY_a) {
        cursor_to_column_2(console_buffer(), false);
        return TRUE;
    }
    return FALSE;
}

// Returning TRUE keeps a key from the text view's own handling, and FALSE lets it through. Control
// combinations branch off before the cursor is moved.
gboolean console_key_handler(GtkWidget *w, GdkEventKey *event, windata_t *vwin)
{
    guint k = event->keyval;
    if (event->state & GDK_CONTROL_MASK) {
        return control_key(event);
    }
    GtkTextBuffer *buf = console_buffer();
    cursor_to_last_line(buf);
    switch (k) {
    case GDK_KEY_Home: case GDK_KEY_KP_Home:
        cursor_to_column_2(buf, (event->state & GDK_SHIFT_MASK) != 0);
        return TRUE;
    case GDK_KEY_BackSpace: case GDK_KEY_Left: case GDK_KEY_KP_Left:
        // At column 2 the cursor stands right after the prompt; swallowing the key there keeps
        // Left and BackSpace out of it.
        return cursor_column(buf) <= 2;
    case GDK_KEY_Up: case GDK_KEY_KP_Up:
        history_up();
        return TRUE;
    case GDK_KEY_Down: case GDK_KEY_KP_Down:
        history_down();
        return TRUE;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter:
        console_exec();
        return TRUE;
    case GDK_KEY_Tab:
        if (console_completion == 2 && maybe_try_completion(w, CONSOLE)) {
            call_user_completion(w);
            return TRUE;
        }
        return FALSE;
    case GDK_KEY_parenleft: case GDK_KEY_bracketleft: case GDK_KEY_braceleft:
        return script_auto_bracket ? script_bracket_handler(w, k) : FALSE;
    default:
        return FALSE;
    }
}

// Receives the clipboard text later, from the main loop, when the console may have been closed;
// hence the test of cvwin. Only the first line is used, so that "a\nb" pastes "a" and no line runs
// unseen. It goes to the end of the text, wherever the cursor is.
void paste_first_line(GtkClipboard *cb, const gchar *text, gpointer data)
{
    if (text == nullptr || cvwin == nullptr) {
        return;
    }
    std::string s = text;
    size_t cut = s.find_first_of("\r\n");
    if (cut != std::string::npos) {
        s.erase(cut);
    }
    std::vector<char> work(s.begin(), s.end());
    work.push_back('\0');
    text_delete_invisibles(work.data());
    GtkTextBuffer *buf = console_buffer();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, work.data(), -1);
}

// Stops the view's own paste, which would insert every line at the cursor, and asks for the text
// instead.
void console_paste_handler(GtkWidget *w, gpointer p)
{
    g_signal_stop_emission_by_name(G_OBJECT(w), "paste-clipboard");
    GtkClipboard *cb = gtk_widget_get_clipboard(w, GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(cb, paste_first_line, nullptr);
}

// Swallows clicks on the first two columns of any line, where the prompt stands. The event's
// window coordinates must be converted first, as the view may be scrolled.
gboolean console_click_handler(GtkWidget *w, GdkEventButton *event, gpointer p)
{
    int bx = 0, by = 0;
    gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(w), GTK_TEXT_WINDOW_TEXT,
                                          (int) event->x, (int) event->y, &bx, &by);
    GtkTextIter it;
    gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(w), &it, bx, by);
    return gtk_text_iter_get_line_offset(&it) < 2;
}

// Hides the cursor while it is in earlier output, so that it shows only where typing takes effect.
gboolean console_mouse_handler(GtkWidget *w, GdkEventButton *event, windata_t *vwin)
{
    interactive_script_help(w, event, vwin);
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
    GtkTextIter it, end;
    gtk_text_buffer_get_iter_at_mark(buf, &it, gtk_text_buffer_get_insert(buf));
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w),
                                     gtk_text_iter_get_line(&it) == gtk_text_iter_get_line(&end));
    return FALSE;
}

// A TRUE answer to delete-event keeps the window open, which holds off the window manager's close
// button until the running command is done.
gboolean console_destroy_check(GtkWidget *w, GdkEvent *event, gpointer p)
{
    return console_protected > 0;
}

void console_destroyed(GtkWidget *w, gpointer p)
{
    // the window record (and what it destroys of the state) is gone already
    cmd_history.clear();
    hist0.clear();
    have_hist0 = false;
    hpos = 0;
    sikvo_print_destroy(cprn);
    cprn = nullptr;
    g_free(cstate);
    cstate = nullptr;
    cvwin = nullptr;
    cbuf[0] = '\0';
    console_contd = 0;
    if (nested_loop) {
        // Cleared before quitting, so that one console ends one main loop.
        nested_loop = false;
        gtk_main_quit();
    }
}

// Each insertion moves the iterator to the end of the new text, so banner, newline and prompt
// follow one another.
void write_banner(GtkTextBuffer *buf, bool embedded)
{
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buf, &it);
    if (!embedded) {
        gtk_text_buffer_insert_with_tags_by_name(
            buf, &it, _("sikvo console: type 'help' for a list of commands"), -1, "output",
            nullptr);
        gtk_text_buffer_insert_with_tags_by_name(buf, &it, "\n", -1, "prompt", nullptr);
    }
    console_insert_prompt(buf, &it, PROMPT);
}

void connect_console_handlers(windata_t *vwin)
{
    GtkWidget *view = vwin->text;
    g_signal_connect(G_OBJECT(view), "paste-clipboard", G_CALLBACK(console_paste_handler),
                     nullptr);
    g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(console_click_handler),
                     nullptr);
    g_signal_connect(G_OBJECT(view), "button-release-event", G_CALLBACK(console_mouse_handler),
                     vwin);
    // console_window has connected catch_viewer_key to the same signal earlier. GTK calls handlers
    // in the order of connection, so that one sees each key first and this one gets what it lets
    // pass.
    g_signal_connect(G_OBJECT(view), "key-press-event", G_CALLBACK(console_key_handler), vwin);
    GtkWidget *top = vwin_toplevel(vwin);
    if (top != nullptr) {
        g_signal_connect(G_OBJECT(top), "delete-event", G_CALLBACK(console_destroy_check),
                         nullptr);
    }
    g_signal_connect(G_OBJECT(vwin->vbox), "destroy", G_CALLBACK(console_destroyed), nullptr);
}

} // namespace

windata_t *console_vwin(void)
{
    return cvwin;
}

// Opens the console, or raises the one that exists. NULL comes back both for an existing console
// and on failure; console_vwin tells the two apart.
windata_t *sikvo_console(void)
{
    if (cvwin != nullptr) {
        GtkWidget *top = vwin_toplevel(cvwin);
        if (top != nullptr && GTK_IS_WINDOW(top) && !(cvwin->flags & VW_EMBEDDED)) {
            gtk_window_present(GTK_WINDOW(top));
        } else {
            gtk_widget_grab_focus(cvwin->text);
        }
        return nullptr;
    }
    cstate = g_new0(exec_state, 1);
    if (bufopen(&cprn)) {
        g_free(cstate);
        cstate = nullptr;
        return nullptr;
    }
    set_sikvo_echo(1);
    cbuf[0] = '\0';
    console_contd = 0;
    // the console's own command record: a menu action meanwhile keeps the
    // program-wide one
    static sikvo_cmd console_cmd;
    // The command record is static and outlives the console, so it is initialised once and reused
    // at the next opening.
    static bool cmd_ready = false;
    if (!cmd_ready) {
        sikvo_cmd_init(&console_cmd);
        cmd_ready = true;
    }
    sikvo_exec_state_init(cstate, 1, cbuf, &console_cmd, model, cprn);
    hpos = 0;
    cmd_history.clear();
    have_hist0 = false;
    bool embedded = swallow != 0;
    if (embedded) {
        preset_viewer_flag(VW_EMBEDDED);
    }
    cvwin = console_window(78, 450);
    if (cvwin == nullptr) {
        sikvo_print_destroy(cprn);
        cprn = nullptr;
        g_free(cstate);
        cstate = nullptr;
        return nullptr;
    }
    cvwin->data = cstate;
    connect_console_handlers(cvwin);
    write_banner(console_buffer(), embedded);
    gtk_widget_grab_focus(cvwin->text);
    if (!embedded) {
        connect_text_sizer(cvwin);
        nested_loop = true;
        // A stand-alone console blocks its caller here until console_destroyed quits the loop;
        // cvwin has been cleared by then, so the caller gets NULL.
        gtk_main();
        return cvwin;
    }
    return cvwin;
}

windata_t *console_window(int hsize, int vsize)
{
    windata_t *vwin = nullptr;
    if (swallow) {
        vwin = sikvo_viewer_new(CONSOLE, nullptr, nullptr);
    } else {
        // From the second console of this sequence on the number goes in the title, as in "sikvo
        // console (2)".
        int n = sikvo_sequence_number();
        gchar *title = n >= 2 ? g_strdup_printf("%s (%d)", _("sikvo console"), n)
                              : g_strdup(_("sikvo console"));
        vwin = sikvo_viewer_new(CONSOLE, title, nullptr);
        g_free(title);
    }
    if (vwin == nullptr) {
        return nullptr;
    }
    vwin->flags |= VW_FIND_BAR;
    vwin_add_viewbar(vwin, 1);
    create_console(vwin, hsize, vsize);
    text_table_setup(vwin->vbox, vwin->text);
    g_signal_connect(G_OBJECT(vwin->text), "key-press-event", G_CALLBACK(catch_viewer_key), vwin);
    g_signal_connect(G_OBJECT(vwin->text), "button-press-event", G_CALLBACK(text_popup_handler),
                     vwin);
    gtk_widget_show_all(vwin->vbox);
    if (vwin->toplevel != nullptr && !(vwin->flags & VW_EMBEDDED)) {
        gtk_widget_show(vwin->toplevel);
    }
    return vwin;
}

// Works on cvwin and ignores both arguments, which are there to fit the menu callback.
void clear_console(GtkAction *action, windata_t *vwin)
{
    if (cvwin == nullptr) {
        return;
    }
    GtkTextBuffer *buf = console_buffer();
    gtk_text_buffer_set_text(buf, "", -1);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buf, &it);
    console_insert_prompt(buf, &it, PROMPT);
}

int console_is_busy(void)
{
    if (cvwin != nullptr && !(cvwin->flags & VW_EMBEDDED)) {
        gtk_window_present(GTK_WINDOW(vwin_toplevel(cvwin)));
        return 1;
    }
    return 0;
}

// The dataset must not be null here, unlike in console_sample_changed.
void console_record_sample(const dataset_record *dset)
{
    sample.pd = dset->pd;
    sample.ts = dset->structure;
    sample.t1 = dset->t1;
    sample.t2 = dset->t2;
    sample.sd0 = dset->sd0;
}

int console_sample_changed(const dataset_record *dset)
{
    // With no dataset or no variables, as after a command that closed it, there is no sample to
    // report.
    if (dset == nullptr || dset->v == 0) {
        return 0;
    }
    // The exact comparison of sd0 is sound because the stored value is a plain copy.
    return dset->pd != sample.pd || dset->structure != sample.ts || dset->t1 != sample.t1 ||
           dset->t2 != sample.t2 || dset->sd0 != sample.sd0;
}

// Executes one line without a console, with a state and buffer of its own and the program-wide
// command record. A pending command in cbuf isn't touched.
int emulate_console_command(const char *line)
{
    if (strlen(line) >= MAXLINE) {
        return ERR_LINE_TOO_LONG;
    }
    exec_state *s = g_new0(exec_state, 1);
    if (s == nullptr) {
        return ERR_NO_MEMORY;
    }
    std::vector<char> buf(MAXLINE, 0);
    sikvo_exec_state_init(s, 1, buf.data(), get_lib_cmd(), nullptr, nullptr);
    // Copied after the initialisation, so that nothing done to the buffer there can affect the
    // line.
    g_strlcpy(buf.data(), line, MAXLINE);
    int err = gui_exec_line(s, dataset, mdata != nullptr ? mdata->toplevel : nullptr);
    sikvo_exec_state_destroy(s);
    g_free(s);
    return err;
}

void console_insert_prompt(GtkTextBuffer *buf, GtkTextIter *iter, const char *prompt)
{
    gtk_text_buffer_insert_with_tags_by_name(buf, iter, prompt != nullptr ? prompt : PROMPT, -1,
                                             "prompt", nullptr);
    gtk_text_buffer_place_cursor(buf, iter);
}

// The iterator picks the line. The caller frees the result, which is never NULL.
gchar *console_get_current_line(GtkTextBuffer *buf, GtkTextIter *iter)
{
    GtkTextIter start = *iter, end = *iter;
    gtk_text_iter_set_line_offset(&start, 0);
    gtk_text_iter_forward_to_line_end(&end);
    gchar *text = gtk_text_buffer_get_text(buf, &start, &end, FALSE);
    const char *prompt = current_prompt();
    const char *p = strstr(text, prompt);
    // A line may still carry the main prompt while the state calls for a continuation, for example
    // after clear_console, so that prompt is tried as well.
    if (p == nullptr && prompt != PROMPT) {
        p = strstr(text, PROMPT);
    }
    gchar *out = nullptr;
    if (p == nullptr) {
        errbox(_("Broken console command line"));
        out = g_strdup("");
    } else {
        out = g_strdup(p + 2);
    }
    g_free(text);
    return out;
}
