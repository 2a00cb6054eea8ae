// The package editor's text windows: help text, GUI help, the sample
// script and the code of each function, their Save actions and the run
// of the sample script.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "library.h"
#include "settings.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Opens the editor's text windows, keeps track of them and writes their contents back to the
// pkg_edit_info record. Help, GUI help and the sample script have one slot each in the record,
// while function windows are kept in its code_windows list. Opening first looks for a window that
// is already there and brings it forward; a destroy handler clears the slot or list entry, so a
// later open builds a new window. The update functions find the record through vwin_finfo, store
// or execute the text, then mark the window saved and the package modified.
void forget_text_window(GtkWidget *, windata_t **slot) { *slot = nullptr; }

// Returns the window already in the slot, or a new one, or null when the buffer or the viewer
// can't be made. For an open window the text argument is ignored, so edits not yet saved there are
// kept.
windata_t *open_text_window(pkg_edit_info *finfo, windata_t **slot, const std::string &text,
                            const char *fmt, int width, int height, int role)
{
    if (*slot != nullptr) {
        sikvo_viewer_present(*slot);
        return *slot;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return nullptr;
    pputs(prn, text.c_str());
    pputc(prn, '\n');
    // fmt must hold exactly one %s, which takes the display name.
    gchar *title = g_strdup_printf(fmt, finfo_display_name(finfo).c_str());
    windata_t *vwin = view_buffer(prn, width, height, title, role, nullptr);
    g_free(title);
    if (vwin == nullptr) return nullptr;
    *slot = vwin;
    // view_buffer got no data pointer here, so the record travels as object data; vwin_finfo reads
    // it from the toplevel.
    g_object_set_data(G_OBJECT(vwin->toplevel), "finfo", finfo);
    g_object_set_data(G_OBJECT(vwin->text), "finfo", finfo);
    // The slot is a field of finfo and the handler writes through it, so finfo must outlive the
    // window.
    g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(forget_text_window), slot);
    return vwin;
}

// Code windows were given the record as viewer data; the other windows carry it under "finfo" on
// the toplevel. The result can be null, which the callers test.
pkg_edit_info *vwin_finfo(windata_t *vwin)
{
    if (vwin->role == PKG_CODE_EDIT) return (pkg_edit_info *) vwin->data;
    return (pkg_edit_info *) g_object_get_data(G_OBJECT(vwin->toplevel), "finfo");
}

bool blank(const char *s)
{
    for (; s != nullptr && *s; s++) {
        // Bytes of non-ASCII characters don't count as space in this test, so one such character
        // makes the text non-blank.
        if (!g_ascii_isspace(*s)) return false;
    }
    return true;
}

// Takes ownership of text and frees it. Text of nothing but white space, such as "  \n", is stored
// as an empty string, so the callbacks that test for empty() treat it as absent.
void store_text(pkg_edit_info *finfo, std::string *field, gchar *text)
{
    *field = blank(text) ? std::string() : std::string(text);
    g_free(text);
    if (!finfo->modified) finfo_set_modified(finfo, 1);
}

// "void" is accepted by its name before the lookup; any other word passes if its type code is in
// the table.
bool type_word_ok(const std::string &w)
{
    static const int ok_types[] = {6, 7, 10, 12, 13, 22, 26, 27, 28, 29, 30, 36, 37};
    if (w == "void") return true;
    int t = sikvo_type_from_string(w.c_str());
    return std::find(std::begin(ok_types), std::end(ok_types), t) != std::end(ok_types);
}

// The word at p up to a blank or "(", p moved past it and the blanks after it.
std::string next_word(const char *&p)
{
    while (*p == ' ' || *p == '\t') p++;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '(' && *p != '\n' && *p != '\r') p++;
    // p is left on the character that ended the word. For "scalar foo(x)" one call gives "scalar",
    // the next skips the blank and gives "foo", with p on the bracket.
    return std::string(start, p);
}

// The window's record is freed by an earlier handler of the same signal,
// so it is only compared here, never read.
void forget_code_window(GtkWidget *w, pkg_edit_info *finfo)
{
    auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(w), "code-window");
    auto &v = finfo->code_windows;
    v.erase(std::remove(v.begin(), v.end(), vwin), v.end());
}

// Grows outwards from the insertion mark over letters, digits and underscores, staying within the
// line. With the cursor in the middle of "foo_bar(x)" the result is "foo_bar"; with no word
// character on either side it is empty.
std::string word_at_cursor(GtkTextView *view)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(view);
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_mark(buf, &start, gtk_text_buffer_get_insert(buf));
    end = start;
    auto word_char = [](gunichar c) { return g_unichar_isalnum(c) || c == '_'; };
    while (!gtk_text_iter_starts_line(&start)) {
        // The character before start is looked at through a copy, so start stays on the word's
        // first character when the loop breaks.
        GtkTextIter prev = start;
        gtk_text_iter_backward_char(&prev);
        if (!word_char(gtk_text_iter_get_char(&prev))) break;
        start = prev;
    }
    while (!gtk_text_iter_ends_line(&end) && word_char(gtk_text_iter_get_char(&end))) {
        gtk_text_iter_forward_char(&end);
    }
    gchar *s = gtk_text_buffer_get_text(buf, &start, &end, FALSE);
    std::string w = s;
    g_free(s);
    return w;
}

} // namespace

// Alt with the period key opens the function named at the cursor. FALSE passes the key on to other
// handlers, as happens with fewer than two functions, when there is no other one to go to; TRUE
// swallows it even if the word matches no function.
gboolean catch_codewin_key(GtkWidget *w, GdkEventKey *event, pkg_edit_info *finfo)
{
    size_t n = finfo->pubnames.size() + finfo->privnames.size();
    if (n < 2 || !(event->state & GDK_MOD1_MASK) || event->keyval != GDK_KEY_period) {
        return FALSE;
    }
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(w), "vwin");
    if (vwin == nullptr) return TRUE;
    std::string word = word_at_cursor(GTK_TEXT_VIEW(vwin->text));
    for (const auto *names : {&finfo->pubnames, &finfo->privnames}) {
        if (std::find(names->begin(), names->end(), word) != names->end()) {
            // edit_code_callback takes its function from active_func, so this must be set before
            // the call.
            finfo->active_func = word;
            edit_code_callback(nullptr, finfo);
            break;
        }
    }
    return TRUE;
}

void regular_help_text_callback(GtkWidget *, pkg_edit_info *finfo)
{
    open_text_window(finfo, &finfo->help_window, finfo->help, "%s help", 80, 400,
                     PKG_HELP_EDIT);
}

void gui_help_text_callback(GtkWidget *, pkg_edit_info *finfo)
{
    // The question is skipped while a GUI help window is open, even if nothing has been saved from
    // it; that window is then brought forward.
    if (finfo->gui_help.empty() && finfo->gui_help_window == nullptr) {
        GtkWidget *parent = finfo->extra_dialog != nullptr ? finfo->extra_dialog : finfo->window;
        int resp = yes_no_dialog("sikvo",
                                 _("This package has no GUI-specific help text at present.\n"
                                   "Would you like to add some?"),
                                 parent);
        if (resp != SIKVO_YES) return;
    }
    open_text_window(finfo, &finfo->gui_help_window, finfo->gui_help, "%s gui-help", 80, 400,
                     PKG_GUI_HELP_EDIT);
}

void edit_sample_callback(GtkWidget *, pkg_edit_info *finfo)
{
    // A starter line is offered when there is neither a stored script nor an open window. For a
    // package shown as "foo" it is "include foo.spk"; it exists in the window alone until Save
    // stores it.
    bool fresh = finfo->sample.empty() && finfo->sample_window == nullptr;
    std::string text = finfo->sample;
    if (fresh) text = "include " + finfo_display_name(finfo) + ".spk\n";
    windata_t *vwin = open_text_window(finfo, &finfo->sample_window, text, "%s sample script",
                                       78, 350, PKG_SAMPLE_EDIT);
    if (vwin != nullptr && fresh) cursor_to_end(vwin);
}

void edit_code_callback(GtkWidget *, pkg_edit_info *finfo)
{
    if (finfo->active_func.empty()) return;
    const std::string &name = finfo->active_func;
    char base[MAXLEN];
    sikvo_build_path(base, sikvo_dotdir(), "pkgedit", nullptr);
    // The file name does two jobs: it identifies a window already open for this function, and
    // update_func_code reads the function's name back from what follows the last dot.
    std::string fname = std::string(base) + "." + name;
    if (fname.size() > 1023) fname = base;
    for (windata_t *w : finfo->code_windows) {
        if (fname == w->fname) {
            sikvo_viewer_present(w);
            return;
        }
    }
    // The package's own function comes first; the general lookup by name serves when there is no
    // package yet or the package lacks it.
    ufunc *f = finfo->pkg != nullptr ? get_function_from_package(name.c_str(), finfo->pkg)
                                     : nullptr;
    if (f == nullptr) f = get_user_function_by_name(name.c_str());
    if (f == nullptr) {
        errbox_printf(_("Can't find the function '%s'"), name.c_str());
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    sikvo_function_print_code(f, tabwidth, prn);
    windata_t *vwin = view_buffer(prn, 78, 420, name.c_str(), PKG_CODE_EDIT, finfo);
    if (vwin == nullptr) return;
    finfo->code_windows.push_back(vwin);
    g_object_set_data(G_OBJECT(vwin->toplevel), "vwin", vwin);
    g_signal_connect(G_OBJECT(vwin->toplevel), "key-press-event", G_CALLBACK(catch_codewin_key),
                     finfo);
    // forget_code_window gets just the widget, so the pointer it must take off the list is stored
    // on that widget.
    g_object_set_data(G_OBJECT(vwin->toplevel), "code-window", vwin);
    g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(forget_code_window), finfo);
    if (sikvo_viewer_set_fname(vwin, fname.c_str()) == 0) vwin->flags |= VW_TEMP_FILE;
}

int update_spk_help_text(windata_t *vwin)
{
    pkg_edit_info *finfo = vwin_finfo(vwin);
    if (finfo == nullptr) return ERR_INVALID_ARG;
    // One Save action serves both help windows, and the role decides which field is written.
    std::string *field = vwin->role == PKG_GUI_HELP_EDIT ? &finfo->gui_help : &finfo->help;
    store_text(finfo, field, textview_get_wrapped_text(vwin->text));
    mark_vwin_content_saved(vwin);
    return 0;
}

int update_sample_script(windata_t *vwin)
{
    pkg_edit_info *finfo = vwin_finfo(vwin);
    if (finfo == nullptr) return ERR_INVALID_ARG;
    store_text(finfo, &finfo->sample, textview_get_text(vwin->text));
    mark_vwin_content_saved(vwin);
    return 0;
}

// Returns 0 if the text defines the function called name, else 2. The first line that begins with
// "function " after its blanks decides: for the name "foo", "function scalar foo(x)" passes and
// "function scalar bar(x)" is refused as a renaming.
int pretest_funcname(const char *text, const char *name)
{
    std::istringstream in(text != nullptr ? text : "");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 131072) line.resize(131072);
        const char *p = line.c_str();
        while (*p == ' ' || *p == '\t') p++;
        if (strncmp(p, "function ", 9) != 0) continue;
        p += 9;
        std::string type = next_word(p);
        if (type.empty() || type.size() > 31) return 2;
        if (!type_word_ok(type)) {
            sikvo_errmsg_sprintf(_("%s: bad or missing return type"), name);
            return 2;
        }
        std::string fn = next_word(p);
        if (fn.empty() || fn.size() > 31) return 2;
        if (fn != name) {
            sikvo_errmsg_set(_("You can't change the name of a function here"));
            return 2;
        }
        return 0;
    }
    // anything else would run as a script inside the package
    sikvo_errmsg_sprintf(_("%s: the text defines no function"), name);
    return 2;
}

// Checks the text, then executes it so that the function is defined anew within the package. On an
// error from either step the window stays unsaved and the package's modified mark is left alone.
int update_func_code(windata_t *vwin)
{
    pkg_edit_info *finfo = vwin_finfo(vwin);
    if (finfo == nullptr) return ERR_INVALID_ARG;
    // A file name ending in "pkgedit.foo" gives "foo".
    const char *dot = strrchr(vwin->fname, '.');
    std::string name = dot != nullptr ? dot + 1 : "";
    gchar *text = textview_get_text(vwin->text);
    int err = pretest_funcname(text, name.c_str());
    if (err) {
        gui_errmsg(err);
        g_free(text);
        return err;
    }
    // Batch mode is noted before the script runs and put back afterwards. Both it and the current
    // package are reset before the error test, so a failed script leaves neither behind.
    int batch = sikvo_in_batch_mode();
    set_current_function_package(finfo->pkg);
    err = execute_script(nullptr, text, nullptr, 4, nullptr);
    set_current_function_package(nullptr);
    sikvo_set_batch_mode(batch);
    g_free(text);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    mark_vwin_content_saved(vwin);
    if (!finfo->modified) finfo_set_modified(finfo, 1);
    return 0;
}

// Returns the script to run as a new string that the caller frees with g_free. The first line that
// includes this package itself is commented out, so "include foo.spk" becomes "# include foo.spk"
// and the run doesn't load the package file again.
gchar *package_sample_get_script(windata_t *vwin)
{
    gchar *text = textview_get_text(vwin->text);
    std::string s = text != nullptr ? text : "";
    g_free(text);
    pkg_edit_info *finfo = vwin_finfo(vwin);
    if (finfo != nullptr && finfo->pkg != nullptr && !s.empty()) {
        std::string pkgname = function_package_get_name(finfo->pkg);
        size_t pos = 0;
        while (pos < s.size()) {
            size_t eol = s.find('\n', pos);
            std::string line = s.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
            const char *p = line.c_str();
            while (*p == ' ' || *p == '\t') p++;
            if (strncmp(p, "include ", 8) == 0) {
                p += 8;
                while (*p == ' ' || *p == '\t') p++;
                size_t n = (size_t) sikvo_namechar_spn(p);
                // The lengths must agree as well as the characters, so for the package "foo" a
                // line including "foobar.spk" is left alone.
                if (n > 0 && n == pkgname.size() && strncmp(p, pkgname.c_str(), n) == 0) {
                    // The insertion shifts the text and makes pos and eol stale, so the loop ends
                    // here.
                    s.insert(pos, "# ");
                    break;
                }
            }
            if (eol == std::string::npos) break;
            pos = eol + 1;
        }
    }
    // The script ends in a newline in every case; an empty one becomes a single newline.
    if (s.empty() || s.back() != '\n') s += '\n';
    return g_strdup(s.c_str());
}
