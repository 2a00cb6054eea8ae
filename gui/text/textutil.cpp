// Copying and saving window content in several formats, and the text
// preparation that the clipboard and plain saves share.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "textutil.h"
#include "dialogs.h"
#include "fileselect.h"
#include "gui_hooks.h"
#include "sikvowin32.h"
#include "textbuf.h"

namespace {

// Decides how a window's content reaches the clipboard or a file, and converts plain text for that
// destination. window_copy_or_save() picks a route from the window's role and the format: hooks
// handle the formatted output, while plain, RTF-wrapped and selected text is read from the text
// view and goes through copy_or_save_text(). A save there passes through
// maybe_post_process_buffer() and then the file selector. The LaTeX callbacks go straight to the
// special_text_handler hook. The header below opens an RTF group that dosify_buffer() closes.
const char rtf_txt_header[] = "{\\rtf1\r\n"
                              "{\\fonttbl{\\f0\\fnil\\fprq1\\fcharset1 Consolas{\\*\\falt Courier New};}}\r\n"
                              "\\f0\\fs18\r\n";

bool role_in(int role, std::initializer_list<int> roles)
{
    for (int r : roles) {
        if (r == role) return true;
    }
    return false;
}

char *dup_string(const std::string &s)
{
    char *out = (char *) malloc(s.size() + 1);
    if (out != nullptr) {
        memcpy(out, s.c_str(), s.size() + 1);
    }
    return out;
}

// An RTF document keeps its own mark-up; only characters outside ASCII
// become escapes.
std::string rtf_escape_non_ascii(const char *s)
{
    std::string out;
    for (const char *p = s; *p;) {
        gunichar c = g_utf8_get_char_validated(p, -1);
        // An invalid or cut-off sequence gives one '?' and moves on by a single byte, so a damaged
        // lead byte cannot carry p past the terminator.
        if (c == (gunichar) -1 || c == (gunichar) -2) {
            out += '?';
            p++;
            continue;
        }
        if (c < 128) {
            out += (char) c;
        } else {
            int v = c > 32767 ? (int) c - 65536 : (int) c;
            out += "\\u" + std::to_string(v) + "?";
        }
        p = g_utf8_next_char(p);
    }
    return out;
}

// The text for an RTF destination: plain text is wrapped (its own
// backslashes and braces escaped), an RTF document only loses its
// non-ASCII characters to escapes.
int rtf_for_destination(const char *buf, int fmt, char **out)
{
    std::string src = buf;
    if (fmt == FORMAT_RTF_TXT) {
        char *e = utf8_to_rtf(buf);
        if (e == nullptr) return ERR_NO_MEMORY;
        src = e;
        free(e);
    } else if (utf8_encoded(buf)) {
        src = rtf_escape_non_ascii(buf);
    }
    // dosify_buffer() returns null for empty text, which the return below would take for a failed
    // allocation. Leaving here keeps *out as the caller set it.
    if (src.empty()) return 0;
    *out = dosify_buffer(src.c_str(), fmt);
    return *out != nullptr ? 0 : ERR_NO_MEMORY;
}

void copy_or_save_text(windata_t *vwin, gchar *text, guint fmt, int action)
{
    if (action == TEXT_ACTION_COPY) {
        // The PRN is given a duplicate because the caller still owns text and releases it with
        // g_free().
        PRN *prn = sikvo_print_new_with_buffer(sikvo_strdup(text));
        prn_to_clipboard(prn, (int) fmt);
        sikvo_print_destroy(prn);
        return;
    }
    char *prepared = nullptr;
    // A zero return with prepared still null means the text can be written as it stands; the PRN
    // below then gets a plain duplicate.
    if (maybe_post_process_buffer(text, (int) fmt, TEXT_ACTION_SAVE, &prepared)) {
        gui_errmsg(ERR_NO_MEMORY);
        return;
    }
    PRN *prn = sikvo_print_new_with_buffer(prepared != nullptr ? prepared : sikvo_strdup(text));
    sikvo_print_set_format(prn, (int) fmt);
    file_selector_with_parent(fmt == FORMAT_RTF_TXT ? SAVE_RTF : SAVE_OUTPUT, FSEL_DATA_PRN,
                              prn, vwin_toplevel(vwin));
    // The PRN goes as soon as the selector call returns, so nothing may hold on to it beyond that
    // call.
    sikvo_print_destroy(prn);
}

// The window's own text: all of it, or the selection.
gchar *shown_text(windata_t *vwin, guint fmt)
{
    if (vwin->text == nullptr) {
        return nullptr;
    }
    if (fmt != FORMAT_SELECTION) {
        return textview_get_text(vwin->text);
    }
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter a, b;
    // Without a selection the result is null, not the whole text, and window_copy_or_save() then
    // does nothing.
    if (!gtk_text_buffer_get_selection_bounds(tb, &a, &b)) {
        return nullptr;
    }
    return gtk_text_buffer_get_text(tb, &a, &b, FALSE);
}

} // namespace

int multiple_formats_ok(windata_t *vwin)
{
    if (vwin == nullptr) {
        return 0;
    }
    if (vwin->role == MODEL_WINDOW) {
        const MODEL *pmod = (const MODEL *) vwin->data;
        if (pmod == nullptr) {
            return 0;
        }
        // A LAD or QUANTREG model is refused only when it carries rq_tauvec data; without it, it
        // counts like other models.
        bool rq = pmod->ci == LAD || pmod->ci == QUANTREG;
        return !(rq && sikvo_model_get_data(pmod, "rq_tauvec") != nullptr);
    }
    return role_in(vwin->role, {CORR, FCAST, SUMMARY, VAR, VECM, VarSummary, SUMMARY_ALL,
                                CORR_ALL, COEFF_INTERVALS, COVAR_MATRIX, MODELTAB_VIEW,
                                VAR_IRF_VIEW, VAR_DECOMP_VIEW, FIT_RESID_VIEW})
               ? 1
               : 0;
}

void window_copy_or_save(windata_t *vwin, guint fmt, int action)
{
    // Tested before multiple_formats_ok(), so a model window refused there, such as a QUANTREG one
    // with rq_tauvec, still sends CSV to the special handler and not to copy_vars_formatted().
    if (fmt == FORMAT_CSV && (vwin->role == MODEL_WINDOW || vwin->role == FCAST)) {
        gui_hooks.special_text_handler(vwin, FORMAT_CSV, action);
        return;
    }
    if (multiple_formats_ok(vwin)) {
        // A bit test instead of equality, so combined values such as FORMAT_TEX | FORMAT_EQN match
        // too.
        if (fmt & (FORMAT_TEX | FORMAT_RTF)) {
            gui_hooks.special_text_handler(vwin, fmt, action);
            return;
        }
        if (fmt == FORMAT_CSV || fmt == FORMAT_TAB) {
            gui_hooks.copy_vars_formatted(vwin, (int) fmt, action);
            return;
        }
    } else if (fmt == FORMAT_CSV || fmt == FORMAT_TAB || fmt == FORMAT_RTF) {
        gui_hooks.copy_vars_formatted(vwin, (int) fmt, action);
        return;
    }
    // Other formats, for instance TeX for a window that multiple_formats_ok() refuses, end here
    // without a message.
    if (fmt != FORMAT_TXT && fmt != FORMAT_RTF_TXT && fmt != FORMAT_SELECTION) {
        return;
    }
    gchar *text = shown_text(vwin, fmt);
    if (text != nullptr) {
        // A selection is plain text from here on. maybe_post_process_buffer() has no case for
        // FORMAT_SELECTION and would leave such text unconverted.
        copy_or_save_text(vwin, text, fmt == FORMAT_SELECTION ? (guint) FORMAT_TXT : fmt, action);
    }
    g_free(text);
}

void window_copy(windata_t *vwin, guint fmt)
{
    window_copy_or_save(vwin, fmt, TEXT_ACTION_COPY);
}

void window_save(windata_t *vwin, guint fmt)
{
    window_copy_or_save(vwin, fmt, TEXT_ACTION_SAVE);
}

namespace {

void model_tex_action(GtkAction *action, gpointer data, int what)
{
    const char *name = gtk_action_get_name(action);
    // The view, copy and save callbacks each serve both kinds of action; "Eqn" in the action's
    // name is what adds FORMAT_EQN, so renaming an action can change its output.
    guint fmt = strstr(name, "Eqn") != nullptr ? (guint) (FORMAT_TEX | FORMAT_EQN) : (guint) FORMAT_TEX;
    gui_hooks.special_text_handler((windata_t *) data, fmt, what);
}

} // namespace

void model_tex_view(GtkAction *action, gpointer data)
{
    model_tex_action(action, data, TEXT_ACTION_VIEW);
}

void model_tex_copy(GtkAction *action, gpointer data)
{
    model_tex_action(action, data, TEXT_ACTION_COPY);
}

void model_tex_save(GtkAction *action, gpointer data)
{
    model_tex_action(action, data, TEXT_ACTION_SAVE);
}

void window_tex_callback(GtkWidget *w, windata_t *vwin)
{
    if ((vwin->role == VAR_IRF_VIEW || vwin->role == VAR_DECOMP_VIEW) && vwin->parent == nullptr) {
        warnbox(_("Not available"));
        if (w != nullptr) {
            gtk_widget_set_sensitive(w, FALSE);
        }
        return;
    }
    // The index of the chosen label is passed on as the action, so the order must match
    // TEXT_ACTION_VIEW, TEXT_ACTION_COPY and TEXT_ACTION_SAVE (0, 1, 2).
    const char *opts[] = {N_("View"), N_("Copy"), N_("Save")};
    int resp = radio_dialog(_("sikvo: LaTeX"), nullptr, opts, 3, 0, 0, vwin_toplevel(vwin));
    if (resp < 0) {
        return;
    }
    guint fmt = FORMAT_TEX;
    if (vwin->role == MODELTAB_VIEW) {
        fmt |= FORMAT_MODELTAB;  // the handler adds landscape when the table asks for it
    }
    gui_hooks.special_text_handler(vwin, fmt, resp);
}

// ---- text prepared for its destination ----

char *dosify_buffer(const char *buf, int fmt)
{
    if (buf == nullptr || *buf == '\0') {
        return nullptr;
    }
    const bool rtf = fmt == FORMAT_RTF_TXT;
    const char *eol = rtf ? "\\par\r\n" : "\r\n";
    std::string out;
    // One extra byte in 16 is an estimate for the added carriage returns; text with shorter lines
    // only makes the string grow again.
    out.reserve(strlen(buf) + strlen(buf) / 16 + (rtf ? sizeof rtf_txt_header + 4 : 0));
    if (rtf) {
        out += rtf_txt_header;
    }
    for (const char *p = buf; *p; p++) {
        // An existing CR LF pair counts as one line end, so it is not doubled: "a\nb\r\nc" becomes
        // "a\r\nb\r\nc". A lone CR is copied unchanged.
        if (*p == '\n') {
            out += eol;
        } else if (*p == '\r' && p[1] == '\n') {
            out += eol;
            p++;
        } else {
            out += *p;
        }
    }
    if (rtf) {
        // Closes the group that rtf_txt_header opened.
        out += "}\r\n";
    }
    return dup_string(out);
}

namespace {

// Plain text on the clipboard and in saved files follows the platform:
// CRLF and a byte-order mark before non-ASCII text on Windows, LF and no
// mark elsewhere, where a mark shows up as stray bytes in other programs.
#ifdef _WIN32
constexpr bool windows_text = true;
#else
// A constant tested in ordinary ifs keeps both branches compiled on either platform.
constexpr bool windows_text = false;
#endif

// The text with LF line ends; null when it holds no CRLF to change.
char *unixify_buffer(const char *buf)
{
    if (strstr(buf, "\r\n") == nullptr) {
        return nullptr;
    }
    std::string out;
    for (const char *p = buf; *p; p++) {
        // Only a CR directly before LF is dropped. Reading p[1] is valid at the last character
        // too, where it is the terminator.
        if (!(*p == '\r' && p[1] == '\n')) {
            out += *p;
        }
    }
    return dup_string(out);
}

} // namespace

int maybe_post_process_buffer(const char *buf, int fmt, int action, char **out)
{
    *out = nullptr;
    if (buf == nullptr) {
        return 0;
    }
    // RTF is prepared the same way for copying and saving, so the action is not looked at.
    if (fmt == FORMAT_RTF || fmt == FORMAT_RTF_TXT) {
        return rtf_for_destination(buf, fmt, out);
    }
    if (fmt == FORMAT_TXT && action == TEXT_ACTION_SAVE) {
        if (windows_text && utf8_encoded(buf)) {
            *out = dup_string(std::string("\xEF\xBB\xBF") + buf);
            return *out != nullptr ? 0 : ERR_NO_MEMORY;
        }
        return 0;
    }
    // Empty text is kept out because dosify_buffer() returns null for it, which would be reported
    // as ERR_NO_MEMORY.
    if ((fmt == FORMAT_TXT || fmt == FORMAT_CSV || fmt == FORMAT_TAB) &&
        action == TEXT_ACTION_COPY && *buf != '\0') {
        if (!windows_text) {
            *out = unixify_buffer(buf);
            return 0;
        }
        *out = dosify_buffer(buf, fmt);
        return *out != nullptr ? 0 : ERR_NO_MEMORY;
    }
    return 0;
}

int system_print_buf(const char *buf, FILE *fp)
{
    const char *p = buf != nullptr ? buf : "";
    for (; *p; p++) {
        // The LF after a CR is skipped so that a pair gives one line end: "a\r\nb\rc" is written
        // as "a\nb\nc" and then the final line feed.
        if (*p == '\r') {
            fputc('\n', fp);
            if (p[1] == '\n') p++;
        } else {
            fputc(*p, fp);
        }
    }
    size_t n = buf != nullptr ? strlen(buf) : 0;
    // Null or empty text still writes a single line feed.
    if (n == 0 || buf[n - 1] != '\n') {
        fputc('\n', fp);
    }
    // A stream's error flag stays set, so one test covers all the fputc() calls above.
    return ferror(fp) ? ERR_FILE_OPEN : 0;
}
