// Text views of program windows: the tag table, plain and source views,
// fonts, tab stops, split panes; reading and writing their text.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "textbuf.h"
#include "sikvo.h"
#include "settings.h"
#include "dialogs.h"
#include "base_utils.h"
#include "fontfilter.h"
#include "completions.h"
#include "winstack.h"
#include "viewers.h"
#include "toolbar.h"
#include "library.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "helpfiles.h"
#include "gui_utils.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"

namespace {

// The final newline is part of the marker, so remove_markers takes out the whole line and leaves
// no empty one where a region was folded.
const char *FOLD_MARKER = "hidden region\n";

// Shared for the whole run.
PangoTabArray *source_tabs = nullptr;
// Zero means not measured yet: get_screen_height fills it in on its first call and returns the
// stored value from then on.
int screen_height = 0;
// One description shared by the views that have been resized. text_change_size sets its size anew
// on each call, so the value left here belongs to whichever view was resized last; a view's own
// size is kept as "fsize" data on its widget.
PangoFontDescription *sized_font = nullptr;
// In whole points, taken from sized_font when that is made. It is the starting size for a view
// that has no "fsize" yet.
int base_font_size = 0;
// Shared by the console buffers, so a change to one of its tags, such as the colours
// set_style_for_buffer gives "output", shows in each open console.
GtkTextTagTable *console_tags = nullptr;

// The font of the settings if there is one, otherwise a fallback made once and kept. The result is
// borrowed: a caller that wants to alter it must copy it first, as text_change_size does.
const PangoFontDescription *text_font(void)
{
    static PangoFontDescription *fallback = nullptr;
    if (fixed_font != nullptr) {
        return fixed_font;
    }
    if (fallback == nullptr) {
        fallback = pango_font_description_from_string("monospace 10");
    }
    return fallback;
}

// The level says how many of the three tag sets sikvo_text_buf_new loads, and each level includes
// those below it. The tests run in order and the first match wins, so a role moved between them
// may change level. A role that matches none of them gets the basic set.
int tag_level(int role)
{
    if (role < 149 || (role >= SERIES_VIEW && role <= MODELTAB_VIEW) || role == PKG_CODE_VIEW ||
        role == PKG_SAMPLE_VIEW || role == FUNC_SIGNATURE) {
        return 0;
    }
    if (role == PKG_INFO_VIEW || role == PKG_HELP_EDIT || role == PKG_GUI_HELP_EDIT) {
        return 2;
    }
    if (role >= CMD_HELP && role <= FUNC_HELP_EN) {
        return 3;
    }
    return 1;
}

// The "mono" mark is what revise_mono_tag looks for when the text size changes: such a tag carries
// a whole font description, which overrides the font of the widget. A fixed-width tag made without
// this helper would keep its old size.
GtkTextTag *add_mono_tag(GtkTextTagTable *tab, const char *name)
{
    GtkTextTag *tag = gtk_text_tag_new(name);
    g_object_set(tag, "font-desc", text_font(), nullptr);
    g_object_set_data(G_OBJECT(tag), "mono", GINT_TO_POINTER(1));
    gtk_text_tag_table_add(tab, tag);
    // The table holds its own reference by now, so the tag lives as long as the table and the
    // returned pointer is borrowed.
    g_object_unref(tag);
    return tag;
}

// The arguments after name are property names and values in pairs, closed by a null pointer.
// Values are read by the type of the property, so an int property needs an int and a missing
// terminator reads past the arguments.
GtkTextTag *add_tag(GtkTextTagTable *tab, const char *name, const char *first, ...)
{
    GtkTextTag *tag = gtk_text_tag_new(name);
    va_list ap;
    va_start(ap, first);
    g_object_set_valist(G_OBJECT(tag), first, ap);
    va_end(ap);
    gtk_text_tag_table_add(tab, tag);
    g_object_unref(tag);
    return tag;
}

// Apart from "mono", these tags give at most a family, weight, style or colour and no size, so
// they follow the font size of the widget without being revised.
void add_level1_tags(GtkTextTagTable *tab)
{
    add_tag(tab, "bluetext", "foreground", blue_for_text(), nullptr);
    add_tag(tab, "redtext", "foreground", "red", nullptr);
    add_tag(tab, "greentext", "foreground", "green", nullptr);
    add_tag(tab, "bold", "family", "sans", "weight", PANGO_WEIGHT_BOLD, nullptr);
    add_tag(tab, "italic", "family", "sans", "style", PANGO_STYLE_ITALIC, nullptr);
    add_tag(tab, "replaceable", "family", "sans", "style", PANGO_STYLE_ITALIC, nullptr);
    add_tag(tab, "text", "family", "sans", nullptr);
    add_mono_tag(tab, "mono");
}

void add_level2_tags(GtkTextTagTable *tab)
{
    add_mono_tag(tab, "literal");
    // The negative indent gives a hanging paragraph: wrapped lines start 12 pixels further in than
    // the first one.
    add_tag(tab, "indented", "left_margin", 16, "indent", -12, nullptr);
    GtkTextTag *code = add_mono_tag(tab, "code");
    g_object_set(code, "paragraph-background", dark_theme_active() ? "#216fb6" : "#e6f3ff",
                 nullptr);
}

// Sizes and rises are in Pango units, so 15 * PANGO_SCALE is 15 points. The title, superscript and
// subscript sizes are fixed here and do not follow text_change_size; "optflag" does, being a mono
// tag.
void add_level3_tags(GtkTextTagTable *tab)
{
    add_tag(tab, "title", "justification", GTK_JUSTIFY_CENTER, "pixels_above_lines", 15,
            "family", "sans", "size", 15 * PANGO_SCALE, nullptr);
    add_tag(tab, "subhead", "family", "sans", "style", PANGO_STYLE_ITALIC, "pixels_below_lines",
            8, nullptr);
    add_tag(tab, "grayhead", "family", "sans", "foreground", "gray", "pixels_below_lines", 5,
            nullptr);
    add_tag(tab, "superscript", "family", "sans", "style", PANGO_STYLE_NORMAL, "rise",
            4 * PANGO_SCALE, "size", 8 * PANGO_SCALE, nullptr);
    add_tag(tab, "subscript", "family", "sans", "style", PANGO_STYLE_ITALIC, "rise",
            -3 * PANGO_SCALE, "size", 8 * PANGO_SCALE, nullptr);
    add_tag(tab, "subscript-numeral", "family", "sans", "style", PANGO_STYLE_NORMAL, "rise",
            -3 * PANGO_SCALE, "size", 8 * PANGO_SCALE, nullptr);
    GtkTextTag *opt = add_mono_tag(tab, "optflag");
    g_object_set(opt, "foreground", "#396d60", nullptr);
}

// func is the name of the public function, so that the logged message points at the caller's entry
// point and not at this helper.
bool is_text_view(GtkWidget *view, const char *func)
{
    if (view == nullptr || !GTK_IS_TEXT_VIEW(view)) {
        g_critical("%s: assertion 'GTK_IS_TEXT_VIEW(view)' failed", func);
        return false;
    }
    return true;
}

// Guard at the entry of the functions that take a view from outside: on null the caller gives up,
// and the reason is already logged. The buffer belongs to the view and must not be unreferenced.
GtkTextBuffer *buffer_of(GtkWidget *view, const char *func)
{
    if (!is_text_view(view, func)) {
        return nullptr;
    }
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    if (tbuf == nullptr) {
        g_critical("%s: assertion 'tbuf != NULL' failed", func);
    }
    return tbuf;
}

bool role_wraps(int role)
{
    static const int roles[] = {63, IMPORT_LOG, FILE_VIEW, PKG_INFO_VIEW, DBNOMICS_DATA,
                                BIBITEM_VIEW, DBNOMICS_SEARCH, PKG_HELP_EDIT, PKG_GUI_HELP_EDIT};
    for (int r : roles) {
        if (r == role) {
            return true;
        }
    }
    return role >= CMD_HELP && role <= FUNC_HELP_EN;
}

// Decides two things that belong together: new_source_buffer attaches the language manager for
// these roles, and create_source gives them a style scheme. For a role left out here,
// sourceview_apply_language finds no manager and does nothing.
bool role_has_syntax(int role)
{
    static const int roles[] = {CMDLOG_VIEW, SCRIPT_VIEW, PKG_CODE_VIEW, PKG_SAMPLE_VIEW,
                                FUNC_SIGNATURE, CONSOLE, TUVIK_SCRIPT_EDIT, PKG_CODE_EDIT,
                                PKG_SAMPLE_EDIT, SPEC_FILE_EDIT};
    for (int r : roles) {
        if (r == role) {
            return true;
        }
    }
    return role >= GNUPLOT_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT;
}

// These roles get folding through the "hidden" tag, completion and link signals, each tested for
// in a different function, so adding a role here turns on all three.
bool is_native_editor(int role)
{
    return role == TUVIK_SCRIPT_EDIT || role == PKG_CODE_EDIT || role == PKG_SAMPLE_EDIT;
}

bool role_completes(int role)
{
    return role == CONSOLE || is_native_editor(role);
}

// The override sets the font for text whose tags name none of their own. GTK 3 marks the call as
// deprecated, hence the guards around it.
void view_font_and_margins(GtkWidget *view, int left, int right)
{
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), left);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), right);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_override_font(view, text_font());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Default window size of a plain text view.
void text_default_size(windata_t *vwin, GtkWidget *view, int hsize, int vsize, int nlines)
{
    int cw = 0, ch = 0;
    get_char_width_and_height(view, &cw, &ch);
    int H = get_screen_height();
    int W = (hsize + 3) * cw;
    int role = vwin->role;
    // With a known line count the window fits the text within limits. For vsize 500, a character
    // height of 16 and a screen of 1000, 20 lines need 352, which is under 425, so 500 stays. 60
    // lines need 992, so vsize becomes 992 and is then cut to 700, 0.7 of the screen.
    if (nlines > 0) {
        int lh = (nlines + 2) * ch;
        if (lh > 0.85 * vsize) {
            vsize = lh;
        }
        if (lh > 0.7 * H) {
            vsize = (int) (0.7 * H);
        }
    } else {
        if (role == SCRIPT_OUTPUT) {
            if (vsize < 0.65 * H) {
                vsize = (int) (0.65 * H);
            } else if (vsize < 0.62 * W) {
                vsize = (int) (0.62 * W);
            }
        }
        // Keeps the window from being much wider than high. For hsize 80 and a character width of
        // 8, W is 83 * 8 = 664 and the height is at least 411.
        if (role != BIBITEM_VIEW && role != FUNC_SIGNATURE && vsize < 0.62 * W) {
            vsize = (int) (0.62 * W);
        }
    }
    if (vsize > 0) {
        GtkWidget *top = vwin_toplevel(vwin);
        int extra = (vwin->flags & VW_IN_TAB) ? 15 : 0;
        if (top != nullptr && GTK_IS_WINDOW(top)) {
            gtk_window_set_default_size(GTK_WINDOW(top), W, vsize + extra);
            // The help editors may be dragged no wider than their default width and no higher than
            // three times their default height.
            if (role == PKG_HELP_EDIT || role == PKG_GUI_HELP_EDIT) {
                GdkGeometry g = {};
                g.max_width = W;
                g.max_height = 3 * vsize;
                gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &g, GDK_HINT_MAX_SIZE);
            }
        }
    }
}

// The caller owns the reference returned. A null table is allowed and makes the buffer create its
// own; a table made here is handed over, so the local reference is dropped after the buffer has
// taken one.
GtkSourceBuffer *new_source_buffer(int role)
{
    GtkTextTagTable *tab = nullptr;
    if (is_native_editor(role)) {
        tab = gtk_text_tag_table_new();
        GtkTextTag *hidden = gtk_text_tag_new("hidden");
        // Folded text stays in the buffer and is merely not drawn. Reading without hidden
        // characters therefore skips it, and textview_get_tuvik must ask for it explicitly.
        g_object_set(hidden, "invisible", TRUE, nullptr);
        gtk_text_tag_table_add(tab, hidden);
        g_object_unref(hidden);
    } else if (role == FUNC_SIGNATURE) {
        tab = gtk_text_tag_table_new();
        // The colour is chosen once, when the buffer is made, to stay readable on the background
        // of the current style. textview_append_plain_text looks this tag up by name.
        add_tag(tab, "plain", "foreground",
                sourceview_style_is_dark(get_sourceview_style()) ? "white" : "black", "weight",
                PANGO_WEIGHT_NORMAL, nullptr);
    }
    GtkSourceBuffer *sbuf = gtk_source_buffer_new(tab);
    if (tab != nullptr) {
        g_object_unref(tab);
    }
    if (role_has_syntax(role)) {
        GtkSourceLanguageManager *lm = gtk_source_language_manager_get_default();
        ensure_sourceview_path(lm);
        // This data is how sourceview_apply_language recognises a buffer that should get
        // highlighting. The manager is the library's shared default one, so no reference is kept.
        g_object_set_data(G_OBJECT(sbuf), "languages-manager", lm);
    }
    return sbuf;
}

// Used both for a window's first view and for the second one of a split pane, so that the two look
// and behave alike. The font comes before the tab stops, whose spacing depends on the character
// width.
void source_view_setup(GtkWidget *view, int role, gboolean editable, int left)
{
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
    view_font_and_margins(view, left, 4);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 10);
    set_source_tabs(view, get_char_width(view));
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), editable);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), editable);
    if (role != DATA_DESCRIPTION_EDIT && role != FUNC_SIGNATURE && role != CONSOLE) {
        gtk_source_view_set_show_line_numbers(GTK_SOURCE_VIEW(view), script_line_numbers);
    }
}

// Views that are pages of a tabbed window get no key handler here. viewer_split_pane calls this
// again for its second view, with the same vwin as handler data, so handlers cannot tell from vwin
// alone which pane an event came from.
void connect_source_handlers(windata_t *vwin, GtkWidget *view, gboolean attach)
{
    int role = vwin->role;
    if (!(vwin->flags & VW_TAB_PAGE) && role != FUNC_SIGNATURE) {
        g_signal_connect(G_OBJECT(view), "key-press-event", G_CALLBACK(catch_viewer_key), vwin);
    }
    if (attach) {
        sourceview_attach_handlers(vwin, view);
    }
    if (is_native_editor(role)) {
        connect_link_signals(view);
    }
}

} // namespace

// ---- views ----

GtkTextBuffer *sikvo_text_buf_new(int role)
{
    GtkTextTagTable *tab = gtk_text_tag_table_new();
    // The levels add up: level 3 loads all three sets, level 0 none. With an empty table, text
    // written through insert_line or append_with_tag falls back to plain insertion.
    int level = tag_level(role);
    if (level >= 1) {
        add_level1_tags(tab);
    }
    if (level >= 2) {
        add_level2_tags(tab);
    }
    if (level >= 3) {
        add_level3_tags(tab);
    }
    GtkTextBuffer *tbuf = gtk_text_buffer_new(tab);
    g_object_unref(tab);
    return tbuf;
}

// An hsize of zero or less leaves the size of the window alone. The view keeps the only lasting
// reference to the buffer, so the buffer goes when the view does.
void create_text(windata_t *vwin, int hsize, int vsize, int nlines, gboolean editable)
{
    GtkTextBuffer *tbuf = sikvo_text_buf_new(vwin->role);
    GtkWidget *view = gtk_text_view_new_with_buffer(tbuf);
    g_object_unref(tbuf);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view),
                                role_wraps(vwin->role) ? GTK_WRAP_WORD : GTK_WRAP_NONE);
    if (vwin->role == DBNOMICS_SEARCH) {
        g_object_set_data(G_OBJECT(view), "vwin", vwin);
    }
    view_font_and_margins(view, 4, 4);
    if (hsize > 0 || nlines > 0) {
        if (hsize > 0) {
            text_default_size(vwin, view, hsize, vsize, nlines);
        }
    }
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), editable);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), editable);
    vwin->text = view;
}

void create_source(windata_t *vwin, int hsize, int vsize, int nlines, gboolean editable,
                   gboolean attach)
{
    int role = vwin->role;
    GtkSourceBuffer *sbuf = new_source_buffer(role);
    gtk_source_buffer_set_highlight_matching_brackets(sbuf, TRUE);
    GtkWidget *view = gtk_source_view_new_with_buffer(sbuf);
    // From here the view keeps the buffer alive. vwin->sbuf is a borrowed pointer, valid while
    // some view of this buffer exists.
    g_object_unref(sbuf);
    vwin->sbuf = sbuf;
    vwin->text = view;
    // set_sv_completion gets only vwin, so both vwin->text and vwin->sbuf have to be in place
    // before it is called.
    if (role_completes(role)) {
        set_sv_completion(vwin);
    }
    source_view_setup(view, role, editable, role == FUNC_SIGNATURE ? 10 : 4);
    if (hsize > 0 && !(vwin->flags & VW_EMBEDDED)) {
        int cw = 0, ch = 0;
        get_char_width_and_height(view, &cw, &ch);
        // For hsize 80 and a character width of 8 the usual width is 80 * 8 + 48 = 688 pixels. The
        // signature view allows six more characters instead of the fixed 48 pixels, so its
        // allowance grows with the font.
        int W = role == FUNC_SIGNATURE ? (hsize + 6) * cw : hsize * cw + 48;
        if (W > 0 && vsize > 0) {
            if (nlines < 1) {
                vsize += (vwin->flags & VW_IN_TAB) ? 15 : 0;
                if (vsize < 0.62 * W) {
                    vsize = (int) (0.62 * W);
                }
            } else {
                // Here the line count replaces the caller's height, which merely had to be
                // positive: 20 lines at a height of 16 give 22 * 16 + 20 = 372. Without a count
                // the caller's height is used, raised to 0.62 of the width when it is less.
                vsize = (nlines + 2) * ch + 20;
            }
            GtkWidget *top = vwin_toplevel(vwin);
            if (top != nullptr && GTK_IS_WINDOW(top)) {
                gtk_window_set_default_size(GTK_WINDOW(top), W, vsize);
            }
        }
    }
    // Only the colours are set here. The language follows when sourceview_insert_file or
    // sourceview_insert_buffer calls sourceview_apply_language, so a view filled in another way
    // has to call that itself.
    if (role_has_syntax(role)) {
        set_style_for_buffer(sbuf, get_sourceview_style(), role);
    }
    connect_source_handlers(vwin, view, attach);
}

// The counterpart of create_source for the console: its buffers share one tag table, and the
// language is applied at once since no file is loaded into it. vwin->vbox and vwin->toplevel must
// be set before the call.
void create_console(windata_t *vwin, int hsize, int vsize)
{
    if (console_tags == nullptr) {
        console_tags = gtk_text_tag_table_new();
        add_tag(console_tags, "prompt", "foreground", "red", nullptr);
        add_tag(console_tags, "output", "foreground", "black", "weight", PANGO_WEIGHT_NORMAL,
                nullptr);
        add_tag(console_tags, "bluetext", "foreground", blue_for_text(), "weight",
                PANGO_WEIGHT_NORMAL, nullptr);
        add_tag(console_tags, "redtext", "foreground", "red", nullptr);
    }
    GtkSourceLanguageManager *lm = gtk_source_language_manager_get_default();
    ensure_sourceview_path(lm);
    GtkSourceBuffer *sbuf = gtk_source_buffer_new(console_tags);
    gtk_source_buffer_set_highlight_matching_brackets(sbuf, TRUE);
    if (lm != nullptr) {
        g_object_set_data(G_OBJECT(sbuf), "languages-manager", lm);
        // Besides the scheme this sets the colours of the "output" tag, so the tag table has to
        // hold that tag already.
        set_style_for_buffer(sbuf, get_sourceview_style(), CONSOLE);
    }
    GtkWidget *view = gtk_source_view_new_with_buffer(sbuf);
    g_object_unref(sbuf);
    // real_textview_add_colorized reads this mark to give ordinary output lines the "output" tag.
    // Without it they would be highlighted as if they were script.
    g_object_set_data(G_OBJECT(view), "console", GINT_TO_POINTER(1));
    vwin->text = view;
    vwin->sbuf = sbuf;
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
    view_font_and_margins(view, 4, 4);
    set_source_tabs(view, get_char_width(view));
    if (console_completion) {
        set_sv_completion(vwin);
    }
    // An hsize below 1 is passed on as it is, so W fails the test for a positive width further
    // down and the window keeps its size.
    int W = hsize >= 1 ? hsize * get_char_width(view) + 48 : hsize;
    if (vsize < 0.62 * W) {
        vsize = (int) (0.62 * W);
    }
    if (vwin->vbox != vwin->toplevel && W > 0 && vsize > 0 && GTK_IS_WINDOW(vwin->toplevel)) {
        gtk_window_set_default_size(GTK_WINDOW(vwin->toplevel), W, vsize);
    }
    sourceview_apply_language(vwin);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), TRUE);
}

// Returns null when the "sikvo" language file cannot be found, so the caller must be ready to go
// without a sample. The view comes back unparented and belongs to whoever packs it.
GtkWidget *create_sample_source(const char *style)
{
    GtkSourceLanguageManager *lm = gtk_source_language_manager_get_default();
    ensure_sourceview_path(lm);
    GtkSourceLanguage *lang = gtk_source_language_manager_get_language(lm, "sikvo");
    if (lang == nullptr) {
        return nullptr;
    }
    GtkSourceBuffer *sbuf = gtk_source_buffer_new_with_language(lang);
    GtkWidget *view = gtk_source_view_new_with_buffer(sbuf);
    g_object_unref(sbuf);
    view_font_and_margins(view, 4, 4);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_source_buffer_set_highlight_syntax(sbuf, TRUE);
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(sbuf),
                             "# sample of highlighting style\n"
                             "open wages.sdx\n"
                             "series l_wage = log(wage)\n"
                             "ols l_wage 0 male school exper --robust\n",
                             -1);
    if (style != nullptr && *style) {
        // Role 0 keeps set_style_for_buffer from touching console colours. An unknown style name
        // leaves the default look.
        set_style_for_buffer(sbuf, style, 0);
    }
    return view;
}

// Applies the current settings to a window that is already open. A console is left without line
// numbers, in line with source_view_setup.
void update_script_editor_options(windata_t *vwin)
{
    ensure_sourceview_path(nullptr);
    if (vwin->role != CONSOLE) {
        gtk_source_view_set_show_line_numbers(GTK_SOURCE_VIEW(vwin->text), script_line_numbers);
    }
    set_style_for_buffer(vwin->sbuf, get_sourceview_style(), vwin->role);
    if (role_completes(vwin->role)) {
        set_sv_completion(vwin);
    }
}

// Does nothing for a plain view or for a buffer without a language manager, so the insert
// functions can call it for any window. A role missing from the table is taken as the program's
// own language.
void sourceview_apply_language(windata_t *vwin)
{
    if (vwin->sbuf == nullptr) {
        return;
    }
    auto *lm = (GtkSourceLanguageManager *) g_object_get_data(G_OBJECT(vwin->sbuf),
                                                               "languages-manager");
    if (lm == nullptr) {
        return;
    }
    static const struct { int role; const char *id; } ids[] = {
        {GNUPLOT_SCRIPT_EDIT, "gnuplot"}, {R_SCRIPT_EDIT, "r"}, {OX_SCRIPT_EDIT, "cpp"},
        {OCTAVE_SCRIPT_EDIT, "octave"}, {PYTHON_SCRIPT_EDIT, "python"},
        {STATA_SCRIPT_EDIT, "stata"}, {JULIA_SCRIPT_EDIT, "julia"}, {DYNARE_SCRIPT_EDIT, "cpp"},
        {LPSOLVE_SCRIPT_EDIT, "lpsolve"}, {SPEC_FILE_EDIT, "spkspec"},
    };
    const char *id = "sikvo";
    for (const auto &e : ids) {
        if (e.role == vwin->role) {
            id = e.id;
        }
    }
    GtkSourceLanguage *lang = gtk_source_language_manager_get_language(lm, id);
    if (lang != nullptr) {
        gtk_source_buffer_set_language(vwin->sbuf, lang);
        return;
    }
    // The text stays usable without highlighting, so this is reported on stderr and not in a
    // dialog. The search path is printed because a wrong directory is a likely cause.
    fprintf(stderr, "*** gtksourceview: lang is NULL for '%s'\n", id);
    const gchar *const *dirs = gtk_source_language_manager_get_search_path(lm);
    if (dirs == nullptr) {
        fputs("the gtksourceview search path is NULL!\n", stderr);
    } else {
        fputs("the gtksourceview search path:\n", stderr);
        for (int i = 0; dirs[i] != nullptr; i++) {
            fprintf(stderr, " %s\n", dirs[i]);
        }
    }
}

// Just the first call has an effect, whatever manager later calls pass. It must come before the
// first language lookup, since GtkSourceView takes a new search path only until it has loaded its
// language files.
void ensure_sourceview_path(GtkSourceLanguageManager *lm)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (lm == nullptr) {
        lm = gtk_source_language_manager_get_default();
    }
    gchar *dir = g_build_filename(sikvo_home(), "gtksourceview", nullptr);
    // The library expects the path in UTF-8, while the home directory may come in the encoding of
    // the locale. If the conversion fails, the path is used as it stands.
    if (!g_utf8_validate(dir, -1, nullptr)) {
        gchar *u = g_locale_to_utf8(dir, -1, nullptr, nullptr, nullptr);
        if (u != nullptr) {
            g_free(dir);
            dir = u;
        }
    }
    // This replaces the library's default directories instead of adding to them, so languages and
    // style schemes are found in this one folder only.
    const gchar *dirs[] = {dir, nullptr};
    gtk_source_language_manager_set_search_path(lm, (gchar **) dirs);
    GtkSourceStyleSchemeManager *sm = gtk_source_style_scheme_manager_get_default();
    gtk_source_style_scheme_manager_set_search_path(sm, (gchar **) dirs);
    gtk_source_style_scheme_manager_force_rescan(sm);
    g_free(dir);
}

// An empty or unknown id leaves the buffer as it was. The console needs more than the scheme,
// because the colours of its "output" tag override those of the scheme and would otherwise stay
// those of the old style.
void set_style_for_buffer(GtkSourceBuffer *sbuf, const char *id, int role)
{
    if (sbuf == nullptr || id == nullptr || *id == '\0') {
        return;
    }
    GtkSourceStyleSchemeManager *sm = gtk_source_style_scheme_manager_get_default();
    GtkSourceStyleScheme *scheme = gtk_source_style_scheme_manager_get_scheme(sm, id);
    if (scheme == nullptr) {
        return;
    }
    gtk_source_buffer_set_style_scheme(sbuf, scheme);
    if (role != CONSOLE) {
        return;
    }
    GtkTextTagTable *tab = gtk_text_buffer_get_tag_table(GTK_TEXT_BUFFER(sbuf));
    GtkTextTag *out = gtk_text_tag_table_lookup(tab, "output");
    if (out == nullptr) {
        return;
    }
    GtkSourceStyle *style = gtk_source_style_scheme_get_style(scheme, "text");
    gchar *fg = nullptr, *bg = nullptr;
    if (style != nullptr) {
        g_object_get(style, "foreground", &fg, "background", &bg, nullptr);
    }
    // Both colours come from the scheme or neither does. Mixing a scheme's foreground with a
    // default background could give unreadable text.
    if (fg != nullptr && bg != nullptr) {
        g_object_set(out, "foreground", fg, "background", bg, nullptr);
    } else if (dark_theme_active()) {
        g_object_set(out, "foreground", "#d3d7cf", "background", "#242424", nullptr);
    } else {
        g_object_set(out, "foreground", "black", "background", "white", nullptr);
    }
    g_free(fg);
    g_free(bg);
}

void set_style_for_textview(GtkWidget *text, const char *id)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
    if (GTK_SOURCE_IS_BUFFER(tbuf)) {
        set_style_for_buffer(GTK_SOURCE_BUFFER(tbuf), id, 0);
    }
}

// The array belongs to the scheme manager and must not be freed. The count leaves out the closing
// null and is 0 when there is no list.
const gchar *const *get_sourceview_style_ids(int *n)
{
    ensure_sourceview_path(nullptr);
    GtkSourceStyleSchemeManager *sm = gtk_source_style_scheme_manager_get_default();
    const gchar *const *ids = gtk_source_style_scheme_manager_get_scheme_ids(sm);
    *n = 0;
    while (ids != nullptr && ids[*n] != nullptr) {
        (*n)++;
    }
    return ids;
}

// The list is built once and then reused. The strings and the array stay owned by this function,
// and callers must free neither. "classic" goes in first, so the list is never empty and the
// folders are not searched again even when neither could be opened.
char **get_graph_theme_ids(int *n)
{
    static std::vector<char *> themes;
    if (themes.empty()) {
        themes.push_back(g_strdup("classic"));
        for (const char *sub : {"data", "gnuplot"}) {
            gchar *dirname = g_build_filename(sikvo_home(), sub, nullptr);
            GDir *dir = g_dir_open(dirname, 0, nullptr);
            const gchar *name;
            while (dir != nullptr && (name = g_dir_read_name(dir)) != nullptr) {
                if (g_str_has_suffix(name, ".gpsty") && !g_str_has_prefix(name, "default.") &&
                    !g_str_has_prefix(name, "classic.")) {
                    // Six characters is the length of ".gpsty", so "dark.gpsty" is listed as
                    // "dark". "classic" is in the list already, which is why files with that name
                    // are passed over above.
                    themes.push_back(g_strndup(name, strlen(name) - 6));
                }
            }
            if (dir != nullptr) {
                g_dir_close(dir);
            }
            g_free(dirname);
        }
    }
    *n = (int) themes.size();
    return themes.data();
}

// Measures one letter in text_font(), not in the widget's current font, so the result does not
// change with text_change_size. One letter is enough as long as the font is fixed-width. Either
// pointer may be null.
void get_char_width_and_height(GtkWidget *widget, int *width, int *height)
{
    PangoLayout *pl = gtk_widget_create_pango_layout(widget, "X");
    pango_layout_set_font_description(pl, text_font());
    int w = 0, h = 0;
    pango_layout_get_pixel_size(pl, &w, &h);
    g_object_unref(pl);
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

int get_char_width(GtkWidget *widget)
{
    int w = 0;
    get_char_width_and_height(widget, &w, nullptr);
    return w;
}

int get_char_height(GtkWidget *widget)
{
    int h = 0;
    get_char_width_and_height(widget, nullptr, &h);
    return h;
}

// The stops are worked out once, from the width passed by the first caller, and shared by later
// views. With a tab width of 4 and characters of 8 pixels they lie at 32, 64 and so on up to 320;
// the TRUE argument makes them pixels and not Pango units.
void set_source_tabs(GtkWidget *w, int cw)
{
    if (source_tabs == nullptr) {
        source_tabs = pango_tab_array_new(10, TRUE);
        for (int k = 0; k < 10; k++) {
            pango_tab_array_set_tab(source_tabs, k, PANGO_TAB_LEFT, (k + 1) * tabwidth * cw);
        }
    }
    gtk_text_view_set_tabs(GTK_TEXT_VIEW(w), source_tabs);
}

// Takes the primary monitor, or the first one when none is marked primary. Without any monitor the
// 768 preset in r remains.
int get_screen_height(void)
{
    if (screen_height == 0) {
        GdkDisplay *d = gdk_display_get_default();
        GdkMonitor *m = d != nullptr ? gdk_display_get_primary_monitor(d) : nullptr;
        if (m == nullptr && d != nullptr) {
            m = gdk_display_get_monitor(d, 0);
        }
        GdkRectangle r = {0, 0, 0, 768};
        if (m != nullptr) {
            gdk_monitor_get_geometry(m, &r);
        }
        screen_height = r.height;
    }
    return screen_height;
}

void text_table_setup(GtkWidget *vbox, GtkWidget *w)
{
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_box_pack_start(GTK_BOX(vbox), sw, TRUE, TRUE, 0);
    // viewer_split_pane finds the scrolled window through this data, so a view packed in another
    // way cannot be split.
    g_object_set_data(G_OBJECT(vbox), "sw", sw);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), w);
    gtk_widget_show(w);
    gtk_widget_show(sw);
}

// Called for each tag of a table; tags not made by add_mono_tag are left alone.
static void revise_mono_tag(GtkTextTag *tag, gpointer data)
{
    if (g_object_get_data(G_OBJECT(tag), "mono") != nullptr) {
        g_object_set(tag, "font-desc", (PangoFontDescription *) data, nullptr);
    }
}

// For a base size of 10, the first call with delta 1 finds no "fsize", starts from 10 and stores
// 11; the next call goes on from 11. The size is kept per view, so enlarging one window does not
// change where another starts.
void text_change_size(windata_t *vwin, int delta)
{
    if (vwin == nullptr || vwin->text == nullptr) {
        return;
    }
    if (sized_font == nullptr) {
        sized_font = pango_font_description_copy(text_font());
        base_font_size = pango_font_description_get_size(sized_font) / PANGO_SCALE;
    }
    int fsize = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(vwin->text), "fsize"));
    if (fsize == 0) {
        fsize = base_font_size;
    }
    // kept readable and within what the toolkit lays out sensibly
    fsize = CLAMP(fsize + delta, 1, 200);
    pango_font_description_set_size(sized_font, fsize * PANGO_SCALE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_override_font(vwin->text, sized_font);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_set_data(G_OBJECT(vwin->text), "fsize", GINT_TO_POINTER(fsize));
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    // The widget's font does not reach text whose tag names a font of its own, so the mono tags
    // are given the new one as well. Tags belong to the table, so buffers sharing it change
    // together.
    gtk_text_tag_table_foreach(gtk_text_buffer_get_tag_table(tbuf), revise_mono_tag, sized_font);
}

void text_larger(GtkWidget *w, gpointer data)
{
    text_change_size(static_cast<windata_t *>(data), 1);
}

void text_smaller(GtkWidget *w, gpointer data)
{
    text_change_size(static_cast<windata_t *>(data), -1);
}

// The "sw" and "paned" data on the box record the state: unsplit has just "sw", split has just
// "paned". A second call therefore finds no "sw" and returns, and viewer_close_pane turns the two
// round again.
void viewer_split_pane(windata_t *vwin, int vertical)
{
    GtkWidget *sw = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->vbox), "sw");
    if (sw == nullptr || vwin->text == nullptr) {
        return;
    }
    int width = 0, height = 0;
    GtkWidget *top = vwin_toplevel(vwin);
    if (top != nullptr && GTK_IS_WINDOW(top)) {
        gtk_window_get_size(GTK_WINDOW(top), &width, &height);
    }
    // The box holds the reference that keeps the scrolled window alive, and removing it would
    // destroy it along with the text view. This one holds until the paned widget has taken its
    // own.
    g_object_ref(sw);
    gtk_container_remove(GTK_CONTAINER(vwin->vbox), sw);
    GtkWidget *paned = gtk_paned_new(vertical ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    gtk_container_set_border_width(GTK_CONTAINER(paned), 0);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), paned, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(vwin->vbox), "paned", paned);
    g_object_set_data(G_OBJECT(vwin->vbox), "sw", nullptr);

    GtkTextView *first = GTK_TEXT_VIEW(vwin->text);
    GtkWidget *view;
    gboolean editable = gtk_text_view_get_editable(first);
    if (GTK_SOURCE_IS_VIEW(vwin->text)) {
        // Both views show the same buffer, so an edit in either appears in the other. The cursor
        // and the undo history are shared too, while each pane scrolls on its own.
        view = gtk_source_view_new_with_buffer(vwin->sbuf);
        if (is_native_editor(vwin->role)) {
            set_view_completion(view, vwin->role);
        }
        source_view_setup(view, vwin->role, editable, 4);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), gtk_text_view_get_cursor_visible(first));
        connect_source_handlers(vwin, view, TRUE);
    } else {
        view = gtk_text_view_new_with_buffer(gtk_text_view_get_buffer(first));
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
        view_font_and_margins(view, 4, 4);
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), editable);
    }
    g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(text_popup_handler), vwin);
    // The original view goes into the first half. viewer_close_pane relies on this, as it keeps
    // the first child and destroys the rest, and vwin->text must go on pointing at a living
    // widget.
    gtk_paned_add1(GTK_PANED(paned), sw);
    g_object_unref(sw);
    GtkWidget *sw2 = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw2), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw2), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw2), view);
    gtk_paned_add2(GTK_PANED(paned), sw2);
    // Just short of the middle: a width of 1000 puts the divider at 495, a height of 700 at 326.
    gtk_paned_set_position(GTK_PANED(paned), vertical ? width / 2 - 5 : height / 2 - 24);
    gtk_widget_show_all(paned);
}

void viewer_close_pane(windata_t *vwin)
{
    GtkWidget *paned = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->vbox), "paned");
    if (paned == nullptr) {
        return;
    }
    GtkWidget *sw = gtk_paned_get_child1(GTK_PANED(paned));
    // The first pane has to be out of the paned widget, and held by a reference, before that is
    // destroyed; otherwise vwin->text would go with it. The second view is destroyed with the
    // paned widget, and the shared buffer stays with the first.
    g_object_ref(sw);
    gtk_container_remove(GTK_CONTAINER(paned), sw);
    gtk_widget_destroy(paned);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), sw, TRUE, TRUE, 0);
    g_object_unref(sw);
    g_object_set_data(G_OBJECT(vwin->vbox), "paned", nullptr);
    g_object_set_data(G_OBJECT(vwin->vbox), "sw", sw);
}

namespace {

// Each call of the paginator does part of the work and returns true when it is finished, so the
// loop runs it to the end. The page count is known only then, and GTK needs it before it asks for
// pages.
void print_begin(GtkPrintOperation *op, GtkPrintContext *ctx, gpointer data)
{
    auto *comp = GTK_SOURCE_PRINT_COMPOSITOR(data);
    while (!gtk_source_print_compositor_paginate(comp, ctx)) {
    }
    gtk_print_operation_set_n_pages(op, gtk_source_print_compositor_get_n_pages(comp));
}

void print_page(GtkPrintOperation *op, GtkPrintContext *ctx, gint page, gpointer data)
{
    gtk_source_print_compositor_draw_page(GTK_SOURCE_PRINT_COMPOSITOR(data), ctx, page);
}

} // namespace

// vwin->text must be a source view. The operation runs until the dialog and the printing are done,
// so comp, which the two handlers use, can be released afterwards. A cancelled dialog is no error
// and gives no message.
void sourceview_print(windata_t *vwin)
{
    GtkSourcePrintCompositor *comp =
        gtk_source_print_compositor_new_from_view(GTK_SOURCE_VIEW(vwin->text));
    GtkPrintOperation *op = gtk_print_operation_new();
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_source_print_compositor_set_left_margin(comp, 60, GTK_UNIT_POINTS);
    gtk_source_print_compositor_set_right_margin(comp, 60, GTK_UNIT_POINTS);
    gtk_source_print_compositor_set_top_margin(comp, 54, GTK_UNIT_POINTS);
    gtk_source_print_compositor_set_bottom_margin(comp, 72, GTK_UNIT_POINTS);
    gtk_source_print_compositor_set_wrap_mode(comp, GTK_WRAP_WORD);
    gtk_source_print_compositor_set_body_font_name(comp, "Monospace 9");
    g_signal_connect(G_OBJECT(op), "begin-print", G_CALLBACK(print_begin), comp);
    g_signal_connect(G_OBJECT(op), "draw-page", G_CALLBACK(print_page), comp);
    GError *err = nullptr;
    GtkWidget *top = vwin_toplevel(vwin);
    GtkPrintOperationResult res = gtk_print_operation_run(
        op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
        top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, &err);
    if (res == GTK_PRINT_OPERATION_RESULT_ERROR) {
        errbox_printf(_("Error printing file:\n%s"), err != nullptr ? err->message : "");
        if (err != nullptr) {
            g_error_free(err);
        }
    }
    g_object_unref(op);
    g_object_unref(comp);
}

// ---- reading ----

namespace {

// Works on a copy and turns "a\nhidden region\nb\n" into "a\nb\n". The search begins again at the
// start after each removal until no marker is left.
std::string remove_markers(std::string s)
{
    size_t len = strlen(FOLD_MARKER), pos;
    while ((pos = s.find(FOLD_MARKER)) != std::string::npos) {
        s.erase(pos, len);
    }
    return s;
}

// The number of folded regions, kept as data on the buffer. A buffer that never had any reads as
// 0.
int n_hidden(GtkTextBuffer *tbuf)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden"));
}

// hidden tells whether text under an invisible tag is included. The caller frees the result with
// g_free.
gchar *whole_text(GtkTextBuffer *tbuf, gboolean hidden)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(tbuf, &start, &end);
    return gtk_text_buffer_get_text(tbuf, &start, &end, hidden);
}

} // namespace

gchar *textview_get_text(GtkWidget *view)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_get_text");
    return tbuf != nullptr ? whole_text(tbuf, FALSE) : nullptr;
}

gchar *textview_get_tuvik(GtkWidget *view, int include_folded)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_get_tuvik");
    if (tbuf == nullptr) {
        return nullptr;
    }
    // Without folds the text is returned untouched, so a line of the user's own that happens to
    // read like the marker survives.
    if (n_hidden(tbuf) < 1) {
        return whole_text(tbuf, FALSE);
    }
    // With folds, the hidden lines come along only if include_folded is set. The marker lines are
    // visible text, so they have to be taken out in both cases.
    gchar *raw = whole_text(tbuf, include_folded ? TRUE : FALSE);
    std::string s = remove_markers(raw);
    g_free(raw);
    return g_strdup(s.c_str());
}

namespace {

// Drops the blanks and tabs at the end of a line.
void trim_line_end(std::string &line)
{
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) {
        n--;
    }
    line.resize(n);
}

} // namespace

// Turns the line breaks seen on the screen into real ones, so the result depends on the current
// width of the view. A text of several displayed lines gets a newline after each of them, also
// after the last; a single line is returned without one added.
gchar *textview_get_wrapped_text(GtkWidget *view)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_get_wrapped_text");
    if (tbuf == nullptr) {
        return nullptr;
    }
    GtkTextView *tv = GTK_TEXT_VIEW(view);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(tbuf, &start, &end);
    GtkTextIter probe = start;
    if (!gtk_text_view_forward_display_line(tv, &probe) || gtk_text_iter_is_end(&probe)) {
        // one displayed line: the text as it is
        return gtk_text_buffer_get_text(tbuf, &start, &end, FALSE);
    }
    std::string out;
    GtkTextIter a = start;
    while (!gtk_text_iter_is_end(&a)) {
        GtkTextIter b = a;
        // The call reports false at the last displayed line. Going to the end of the buffer then
        // makes sure the loop moves on and finishes.
        if (!gtk_text_view_forward_display_line(tv, &b)) {
            b = end;
        }
        gchar *piece = gtk_text_buffer_get_text(tbuf, &a, &b, FALSE);
        std::string line = piece;
        g_free(piece);
        // A piece that closes a paragraph brings its own newline and a wrapped one does not.
        // Dropping it here and adding one below gives exactly one in both cases.
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        trim_line_end(line);
        out += line;
        out += '\n';
        a = b;
    }
    return g_strdup(out.c_str());
}

// A selection is returned just as it is; only the whole text has its fold markers removed.
// selected must not be null, and it is left unset when there is no buffer.
gchar *textview_get_selection_or_all(GtkWidget *view, int *selected)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_get_selection_or_all");
    if (tbuf == nullptr) {
        return nullptr;
    }
    GtkTextIter start, end;
    if (gtk_text_buffer_get_selection_bounds(tbuf, &start, &end)) {
        *selected = 1;
        return gtk_text_buffer_get_text(tbuf, &start, &end, FALSE);
    }
    *selected = 0;
    gchar *raw = whole_text(tbuf, FALSE);
    std::string s = remove_markers(raw);
    g_free(raw);
    return g_strdup(s.c_str());
}

gchar *textview_get_normalized_line(GtkWidget *view)
{
    gchar *s = textview_get_text(view);
    if (s == nullptr) {
        return nullptr;
    }
    g_strstrip(s);
    // Text on one line without double blanks needs no more than the stripping above, so the same
    // string is returned. Otherwise runs of white space become one blank: "a \n  b" gives "a b".
    // Either way the caller frees the result.
    if (strchr(s, '\n') == nullptr && strstr(s, "  ") == nullptr) {
        return s;
    }
    std::string out;
    bool space = false;
    for (const char *p = s; *p; p++) {
        if (g_ascii_isspace(*p)) {
            space = true;
            continue;
        }
        if (space && !out.empty()) {
            out += ' ';
        }
        space = false;
        out += *p;
    }
    g_free(s);
    return g_strdup(out.c_str());
}

static bool ident_char(gunichar c)
{
    return g_unichar_isalnum(c) || c == '_';
}

// Looks at the character to the right of the cursor, so a cursor just behind a word finds nothing
// and gives null. role is written only when the word looks like a function, so the caller has to
// set it beforehand.
gchar *get_identifier_at_cursor(GtkTextBuffer *buf, int *role)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_mark(buf, &start, gtk_text_buffer_get_insert(buf));
    if (!ident_char(gtk_text_iter_get_char(&start))) {
        return nullptr;
    }
    end = start;
    while (!gtk_text_iter_is_start(&start)) {
        GtkTextIter prev = start;
        gtk_text_iter_backward_char(&prev);
        gunichar c = gtk_text_iter_get_char(&prev);
        if (ident_char(c)) {
            start = prev;
        } else {
            // A dollar sign ends the search to the left but is kept as part of the name, so "$foo"
            // is returned whole.
            if (c == '$') {
                start = prev;
                *role = FUNC_HELP;
            }
            break;
        }
    }
    while (ident_char(gtk_text_iter_get_char(&end))) {
        gtk_text_iter_forward_char(&end);
    }
    // With the cursor inside "log" in "x = log(y)", the loops stop at the blank and at the
    // bracket, "log" is returned and role becomes FUNC_HELP. The bracket has to follow directly,
    // with no blank between.
    if (gtk_text_iter_get_char(&end) == '(') {
        *role = FUNC_HELP;
    }
    return gtk_text_buffer_get_text(buf, &start, &end, FALSE);
}

int viewer_char_count(windata_t *vwin)
{
    GtkTextBuffer *tbuf = buffer_of(vwin->text, "viewer_char_count");
    return tbuf != nullptr ? gtk_text_buffer_get_char_count(tbuf) : 0;
}

// Counts the empty line after a final newline as well: "a\nb\n" gives 3, and an empty buffer gives
// 1.
int textbuf_get_n_lines(windata_t *vwin)
{
    GtkTextBuffer *tbuf = buffer_of(vwin->text, "textbuf_get_n_lines");
    if (tbuf == nullptr) {
        return 0;
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(tbuf, &end);
    return gtk_text_iter_get_line(&end) + 1;
}

// ---- writing ----

int real_textview_set_text(GtkWidget *view, const gchar *text, guint flags)
{
    // Returns 1 when there is no buffer, 0 otherwise. A null text empties the view, and bit 0 of
    // flags selects the new text.
    GtkTextBuffer *tbuf = buffer_of(view, "textview_set_text");
    if (tbuf == nullptr) {
        return 1;
    }
    gtk_text_buffer_set_text(tbuf, text != nullptr ? text : "", -1);
    if ((flags & 1) && text != nullptr) {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(tbuf, &start, &end);
        gtk_text_buffer_select_range(tbuf, &start, &end);
    }
    return 0;
}

int textview_set_text(GtkWidget *view, const gchar *text)
{
    return real_textview_set_text(view, text, 0);
}

void textview_insert_text(GtkWidget *view, const char *text)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_insert_text");
    if (tbuf != nullptr && text != nullptr) {
        gtk_text_buffer_insert_at_cursor(tbuf, text, -1);
    }
}

// A tag the table lacks is not an error: the text goes in untagged. Neither the cursor nor the
// scroll position is moved on purpose, so a caller that wants the new text in sight has to scroll.
static void append_with_tag(GtkWidget *view, const char *text, const char *tag, const char *func)
{
    GtkTextBuffer *tbuf = buffer_of(view, func);
    if (tbuf == nullptr || text == nullptr) {
        return;
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(tbuf, &end);
    GtkTextTagTable *tab = gtk_text_buffer_get_tag_table(tbuf);
    if (tag != nullptr && gtk_text_tag_table_lookup(tab, tag) != nullptr) {
        gtk_text_buffer_insert_with_tags_by_name(tbuf, &end, text, -1, tag, nullptr);
    } else {
        gtk_text_buffer_insert(tbuf, &end, text, -1);
    }
}

void textview_append_text(GtkWidget *view, const char *text)
{
    append_with_tag(view, text, nullptr, "textview_append_text");
}

void textview_append_plain_text(GtkWidget *view, const char *text)
{
    append_with_tag(view, text, "plain", "textview_append_plain_text");
}

void textview_clear_text(GtkWidget *view)
{
    textview_set_text(view, nullptr);
}

// line counts from 0 here, while scroll_to_line counts from 1. The cursor moves but the view does
// not scroll.
int textview_set_cursor_at_line(GtkWidget *view, int line)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_set_cursor_at_line");
    if (tbuf == nullptr) {
        return 1;
    }
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_line(tbuf, &iter, line);
    gtk_text_buffer_place_cursor(tbuf, &iter);
    return 0;
}

// Loading is kept out of the undo history, so that undo cannot take the user back to an empty
// window. The modified flag is set after the text, because setting the text marks the buffer as
// changed.
static void source_set_whole_text(windata_t *vwin, const char *text, bool modified)
{
    GtkTextBuffer *tbuf = GTK_TEXT_BUFFER(vwin->sbuf);
    gtk_source_buffer_begin_not_undoable_action(vwin->sbuf);
    gtk_text_buffer_set_text(tbuf, text, -1);
    gtk_source_buffer_end_not_undoable_action(vwin->sbuf);
    gtk_text_buffer_set_modified(tbuf, modified);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    gtk_text_buffer_place_cursor(tbuf, &start);
}

gchar *script_text_to_utf8(const char *buf, const char *fname)
{
    // the locale's own encoding first; Latin-1, which takes any byte, else
    const char *charset = nullptr;
    g_get_charset(&charset);
    gchar *text = my_locale_to_utf8(buf);
    if (text == nullptr || !g_utf8_validate(text, -1, nullptr)) {
        g_free(text);
        charset = "ISO-8859-1";
        text = g_convert(buf, -1, "UTF-8", charset, nullptr, nullptr, nullptr);
    }
    // The last resort replaces the bytes that cannot be read, so the caller gets a string in any
    // case. It is newly allocated, and buf remains the caller's to free.
    if (text == nullptr) {
        text = g_utf8_make_valid(buf, -1);
        charset = "?";
    }
    warnbox_printf(_("%s is not valid UTF-8: it was read as %s and will be saved as UTF-8"),
                   fname, charset != nullptr ? charset : "?");
    return text;
}

void sourceview_insert_file(windata_t *vwin, const char *fname)
{
    sourceview_apply_language(vwin);
    if (fname == nullptr || vwin->sbuf == nullptr) {
        return;
    }
    // Emptied before reading, so a file that cannot be read leaves an empty view and not the text
    // of the previous one.
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(vwin->sbuf), "", -1);
    gchar *buf = sikvo_file_get_contents(fname);
    if (buf == nullptr) {
        return;
    }
    gchar *text = buf;
    if (!g_utf8_validate(buf, -1, nullptr)) {
        // After a conversion text is a new string and buf is finished with; without one both point
        // at the same memory. Either way the single g_free at the end is right.
        text = script_text_to_utf8(buf, fname);
        g_free(buf);
    }
    // A package sample counts as modified as soon as it is loaded; other roles start out
    // unmodified.
    source_set_whole_text(vwin, text, vwin->role == PKG_SAMPLE_EDIT);
    g_free(text);
}

void sourceview_insert_buffer(windata_t *vwin, const char *text)
{
    sourceview_apply_language(vwin);
    if (vwin->sbuf != nullptr) {
        source_set_whole_text(vwin, text != nullptr ? text : "", false);
    }
}

// Waiting for the clipboard runs the main loop, so other events may be handled before the text
// arrives. An existing selection is replaced, and zero-width characters, which would be invisible
// in a script, are dropped first.
void text_paste(GtkWidget *w, windata_t *vwin)
{
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar *text = gtk_clipboard_wait_for_text(cb);
    if (text == nullptr) {
        return;
    }
    text_delete_invisibles(text);
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    gtk_text_buffer_delete_selection(tbuf, FALSE, TRUE);
    gtk_text_buffer_insert_at_cursor(tbuf, text, -1);
    g_free(text);
}

void text_undo(GtkWidget *w, windata_t *vwin)
{
    if (vwin->sbuf != nullptr && gtk_source_buffer_can_undo(vwin->sbuf)) {
        gtk_source_buffer_undo(vwin->sbuf);
    } else {
        warnbox(_("No undo information available"));
    }
}

void text_redo(GtkWidget *w, windata_t *vwin)
{
    if (vwin->sbuf != nullptr && gtk_source_buffer_can_redo(vwin->sbuf)) {
        gtk_source_buffer_redo(vwin->sbuf);
    } else {
        warnbox(_("No redo information available"));
    }
}

int text_can_undo(windata_t *vwin)
{
    return vwin->sbuf != nullptr && gtk_source_buffer_can_undo(vwin->sbuf);
}

// ---- cursor and scrolling ----

// Through a mark: scrolling to an iterator before the view is laid out
// would not happen.
static void scroll_to_iter(GtkWidget *view, GtkTextBuffer *tbuf, GtkTextIter *iter)
{
    // If the view has to put off the scroll it keeps a mark of its own, so this temporary one can
    // be deleted straight away.
    GtkTextMark *mark = gtk_text_buffer_create_mark(tbuf, nullptr, iter, FALSE);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view), mark, 0.0, FALSE, 0, 0);
    gtk_text_buffer_delete_mark(tbuf, mark);
}

void cursor_to_top(windata_t *vwin)
{
    GtkTextBuffer *tbuf = buffer_of(vwin->text, "cursor_to_top");
    if (tbuf == nullptr) {
        return;
    }
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    gtk_text_buffer_place_cursor(tbuf, &start);
    scroll_to_iter(vwin->text, tbuf, &start);
}

// Moves the cursor without scrolling; scroll_to_foot does the opposite and leaves the cursor where
// it is.
void cursor_to_end(windata_t *vwin)
{
    GtkTextBuffer *tbuf = buffer_of(vwin->text, "cursor_to_end");
    if (tbuf != nullptr) {
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(tbuf, &end);
        gtk_text_buffer_place_cursor(tbuf, &end);
    }
}

void scroll_to_foot(windata_t *vwin)
{
    GtkTextBuffer *tbuf = buffer_of(vwin->text, "scroll_to_foot");
    if (tbuf == nullptr) {
        return;
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(tbuf, &end);
    scroll_to_iter(vwin->text, tbuf, &end);
}

// line counts from 1, as in messages to the user, and the buffer counts from 0.
void scroll_to_line(windata_t *vwin, int line)
{
    GtkTextBuffer *tbuf = buffer_of(vwin->text, "scroll_to_line");
    if (tbuf == nullptr) {
        return;
    }
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_line(tbuf, &iter, line - 1);
    gtk_text_buffer_place_cursor(tbuf, &iter);
    scroll_to_iter(vwin->text, tbuf, &iter);
}

// The text window does not exist until the view is realized, and before that the call does
// nothing. Type 0 restores the inherited cursor. The question mark is kept for reuse; others are
// made per call and released once the window holds them.
void text_set_cursor(GtkWidget *view, GdkCursorType type)
{
    GdkWindow *win = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
    if (win == nullptr) {
        return;
    }
    static GdkCursor *question = nullptr;
    if (type == 0) {
        gdk_window_set_cursor(win, nullptr);
    } else if (type == GDK_QUESTION_ARROW) {
        if (question == nullptr) {
            question = gdk_cursor_new_for_display(gdk_window_get_display(win), type);
        }
        gdk_window_set_cursor(win, question);
    } else {
        GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(win), type);
        gdk_window_set_cursor(win, c);
        g_object_unref(c);
    }
}

// ---- script output and reports ----

gchar *unctrlr(const gchar *s)
{
    // Plays out carriage returns as a terminal would: they go back to the start of the line and
    // what follows overwrites it byte by byte. "10%\r50%\n" becomes "50%\n", while "abcdef\rXY"
    // becomes "XYcdef", since a shorter text leaves the rest standing.
    std::string out, line;
    size_t pos = 0;
    for (const char *p = s; *p; p++) {
        if (*p == '\r') {
            pos = 0;
        } else if (*p == '\n') {
            out += line;
            out += '\n';
            line.clear();
            pos = 0;
        } else {
            if (pos < line.size()) {
                line[pos] = *p;
            } else {
                line += *p;
            }
            pos++;
        }
    }
    out += line;
    return g_strdup(out.c_str());
}

static bool ends_with_backslash(const std::string &line)
{
    // Blanks and the line end after the backslash are ignored, so a continuation is recognised
    // even with trailing space.
    size_t n = line.find_last_not_of(" \t\r\n");
    return n != std::string::npos && line[n] == '\\';
}

// Checks for the tag first, since GTK warns about an unknown name. iter is moved behind the
// inserted text, which lets callers write line after line with the same iterator.
static void insert_line(GtkTextBuffer *tbuf, GtkTextIter *iter, const std::string &line,
                        const char *tag)
{
    if (tag != nullptr && gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(tbuf), tag)) {
        gtk_text_buffer_insert_with_tags_by_name(tbuf, iter, line.c_str(), -1, tag, nullptr);
    } else {
        gtk_text_buffer_insert(tbuf, iter, line.c_str(), -1);
    }
}

static void real_textview_add_colorized(GtkWidget *view, const char *text, bool append,
                                        bool skip2)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_add_colorized");
    if (tbuf == nullptr || text == nullptr) {
        return;
    }
    GtkTextIter iter;
    if (append) {
        gtk_text_buffer_get_end_iter(tbuf, &iter);
    } else {
        gtk_text_buffer_get_start_iter(tbuf, &iter);
    }
    // Output with carriage returns is cleaned and put in as one piece, without colours, line
    // skipping or the merging of blank lines done below.
    if (strchr(text, '\r') != nullptr) {
        gchar *clean = unctrlr(text);
        gtk_text_buffer_insert(tbuf, &iter, clean, -1);
        g_free(clean);
        return;
    }
    const char *plain = g_object_get_data(G_OBJECT(view), "console") ? "output" : nullptr;
    bool in_comment = false, continued = false, last_blank = false;
    int lineno = 0;
    for (const char *p = text; *p;) {
        const char *nl = strchr(p, '\n');
        size_t len = nl != nullptr ? (size_t) (nl - p + 1) : strlen(p);
        std::string line(p, len);
        p += len;
        // The count goes up only while skip2 is set, so exactly the first two lines are dropped,
        // blank ones included.
        if (skip2 && lineno++ < 2) {
            continue;
        }
        if (line == "\n") {
            // A run of blank lines shrinks to one.
            if (!last_blank) {
                gtk_text_buffer_insert(tbuf, &iter, "\n", -1);
            }
            last_blank = true;
            continue;
        }
        last_blank = false;
        bool blue = line[0] == '#' || line[0] == '>' || line[0] == '?' || in_comment || continued;
        if (line.compare(0, 2, "/*") == 0) {
            blue = true;
            in_comment = line.find("*/") == std::string::npos;
        }
        if (line.find("*/") != std::string::npos) {
            in_comment = false;
            continued = false;
        } else {
            // Only a blue line can hand its colour on, so program output that happens to end in a
            // backslash does not colour the line after it.
            continued = blue && ends_with_backslash(line);
        }
        insert_line(tbuf, &iter, line, blue ? "bluetext" : plain);
    }
}

void textview_set_text_colorized(GtkWidget *view, const char *text)
{
    real_textview_add_colorized(view, text, false, false);
}

void textview_append_text_colorized(GtkWidget *view, const char *text, int skip)
{
    real_textview_add_colorized(view, text, true, skip != 0);
}

// Replaces the marks in a report by coloured, translated words: "Test 1: <@ok>" shows "Test 1: OK"
// with the OK in green. Each insertion moves iter on, so the pieces keep their order; text already
// in the buffer ends up behind them.
void textview_set_text_report(GtkWidget *view, const char *text)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_set_text_report");
    if (tbuf == nullptr || text == nullptr) {
        return;
    }
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(tbuf, &iter);
    const char *p = text, *q;
    while ((q = strstr(p, "<@")) != nullptr) {
        gtk_text_buffer_insert(tbuf, &iter, p, (int) (q - p));
        if (strncmp(q, "<@ok>", 5) == 0) {
            insert_line(tbuf, &iter, _("OK"), "greentext");
            p = q + 5;
        } else if (strncmp(q, "<@fail>", 7) == 0) {
            insert_line(tbuf, &iter, _("failed"), "redtext");
            p = q + 7;
        } else {
            // An unknown mark is shown as it stands. Going on behind its two characters keeps the
            // search from finding the same spot again.
            gtk_text_buffer_insert(tbuf, &iter, "<@", 2);
            p = q + 2;
        }
    }
    gtk_text_buffer_insert(tbuf, &iter, p, -1);
}

void textview_add_processing_message(GtkWidget *view)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_add_processing_message");
    if (tbuf == nullptr) {
        return;
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(tbuf, &end);
    // Both marks have left gravity: "pstart" stays in front of the message inserted next, and
    // "pstop" stays right behind it when more output is added. Deleting between them later removes
    // the message and nothing else.
    gtk_text_buffer_create_mark(tbuf, "pstart", &end, TRUE);
    insert_line(tbuf, &end, _("processing...\n"), "redtext");
    GtkTextMark *stop = gtk_text_buffer_create_mark(tbuf, "pstop", &end, TRUE);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view), stop, 0.0, FALSE, 0, 0);
}

void textview_delete_processing_message(GtkWidget *view)
{
    GtkTextBuffer *tbuf = buffer_of(view, "textview_delete_processing_message");
    if (tbuf == nullptr) {
        return;
    }
    GtkTextMark *m0 = gtk_text_buffer_get_mark(tbuf, "pstart");
    GtkTextMark *m1 = gtk_text_buffer_get_mark(tbuf, "pstop");
    // Without the marks there is no message to remove, so this can be called when none was added.
    // The marks go along with the message, so a second call does nothing.
    if (m0 == nullptr || m1 == nullptr) {
        return;
    }
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_mark(tbuf, &a, m0);
    gtk_text_buffer_get_iter_at_mark(tbuf, &b, m1);
    gtk_text_buffer_delete(tbuf, &a, &b);
    gtk_text_buffer_delete_mark(tbuf, m0);
    gtk_text_buffer_delete_mark(tbuf, m1);
}

// Whole lines are validated, so a character is never split between two
// pieces of a line.
void textview_insert_file(windata_t *vwin, const char *fname)
{
    // Appends the file to the text already there, line by line. Lines that are not UTF-8 are
    // converted from the locale's encoding one at a time, so a file that mixes both can still be
    // read.
    FILE *fp = sikvo_fopen(fname, "r");
    if (fp == nullptr) {
        file_read_errbox(fname);
        return;
    }
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter iter;
    gtk_text_buffer_get_end_iter(tbuf, &iter);
    bool first_conv = true, continued = false;
    char *raw = nullptr;
    size_t cap = 0;
    ssize_t got;
    while ((got = getline(&raw, &cap, fp)) > 0) {
        std::string line(raw, (size_t) got);
        if (!g_utf8_validate(line.c_str(), (gssize) line.size(), nullptr)) {
            gchar *u = first_conv ? my_locale_to_utf8(line.c_str())
                                  : my_locale_to_utf8_next(line.c_str());
            first_conv = false;
            // A line that cannot be converted is left out and reading goes on with the next.
            if (u == nullptr) {
                continue;
            }
            line = u;
            g_free(u);
        }
        const char *tag = nullptr;
        if (line[0] == '?') {
            tag = vwin->role == CONSOLE ? "redtext" : "bluetext";
        } else if (line[0] == '#' || (vwin->role == SCRIPT_OUTPUT && continued)) {
            // In script output a command carried on with a backslash stays blue on its further
            // lines; in other views each line is judged by its first character alone.
            tag = "bluetext";
        }
        continued = ends_with_backslash(line);
        if (vwin->role == LICENSE_VIEW && line.find('<') != std::string::npos) {
            insert_text_with_markup(tbuf, &iter, line.c_str(), LICENSE_VIEW);
        } else {
            insert_line(tbuf, &iter, line, tag);
        }
    }
    free(raw);
    fclose(fp);
}

// Works in place, as the result is never longer than the input: "a", a zero-width space and "b"
// shrink from five bytes to two. The soft hyphen is kept. A string that is not valid UTF-8 is left
// as it is, because stepping through it by characters needs valid input.
void text_delete_invisibles(char *s)
{
    if (s == nullptr || !g_utf8_validate(s, -1, nullptr)) {
        return;
    }
    char *out = s;
    for (const char *p = s; *p;) {
        const char *next = g_utf8_next_char(p);
        gunichar c = g_utf8_get_char(p);
        if (!g_unichar_iszerowidth(c) || c == 0x00AD) {
            memmove(out, p, (size_t) (next - p));
            out += next - p;
        }
        p = next;
    }
    *out = '\0';
}
