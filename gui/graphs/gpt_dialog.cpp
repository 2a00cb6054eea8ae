// The plot editor dialog: the record, the Main, axis, Labels and Arrows
// tabs, adding and removing labels and arrows with their undo copies, the
// fitted-line combo and the shaded-bars chooser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "gpt_dialog.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "gpt_control.h"
#include "graph_choosers.h"
#include "helpfiles.h"
#include "viewers.h"

namespace {

// The strings double as key specifications: add_key_combo passes each one to
// gp_keyspec_from_string and compares the result with the plot's own setting to choose the
// starting row.
const char *basic_key_strings[] = {
    N_("left top"), N_("right top"), N_("left bottom"), N_("right bottom"), N_("outside"), N_("none"),
};

// A computer mouse on the buttons that pick a position on the plot.
const char *mini_mouse_xpm[] = {
    "16 16 4 1",
    "  c None",
    ". c #000000",
    "X c #FFFFFF",
    "o c #808080",
    "      ....      ",
    "    ..XX.X..    ",
    "   .XXXX.XXX.   ",
    "   .XXXX.XXX.   ",
    "   .XXXX.XXX.   ",
    "   .oooo.ooo.   ",
    "   .XXXXXXXX.   ",
    "   .XXXXXXXX.   ",
    "   .XXXXXXXX.   ",
    "   .XXXXXXXX.   ",
    "   .XXXXXXXX.   ",
    "   .oXXXXXXo.   ",
    "    .oXXXXo.    ",
    "     ......     ",
    "                ",
    "                ",
};

// Carries a user's bars file from one editor to the next. plot_editor_destroy copies the path in,
// and add_bars_controls offers it again as a row of the combo. An empty string means no such file
// has been remembered.
char user_barsfile[1024];
// Path buffer filled on the first call of plotbars_builtin_file and reused afterwards; an empty
// first byte marks it as not built yet.
char barsname[1024];

GtkWidget *grid_new(int spacing)
{
    GtkWidget *g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), spacing);
    gtk_grid_set_column_spacing(GTK_GRID(g), spacing);
    return g;
}

GtkWidget *right_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(l), 1.0);
    return l;
}

// Enter in an entry applies the editor's controls.
void apply_on_enter(GtkWidget *entry, plot_editor *editor)
{
    g_signal_connect(entry, "activate", G_CALLBACK(apply_gpt_changes), editor);
}

// Makes an entry that applies the editor on Enter. A maxlen of 0 sets no length limit, and null or
// empty text leaves the entry blank.
GtkWidget *editor_entry(plot_editor *editor, const char *text, int maxlen = 0)
{
    GtkWidget *e = gtk_entry_new();
    if (maxlen > 0) gtk_entry_set_max_length(GTK_ENTRY(e), maxlen);
    if (text != nullptr && *text != '\0') gtk_entry_set_text(GTK_ENTRY(e), text);
    apply_on_enter(e, editor);
    return e;
}

// Adds a page to the notebook and returns the box to be filled, which is not the page itself when
// scrolled is true. Code that needs the page number has to climb back up from the box, as
// page_index_of does.
GtkWidget *tab_box(GtkWidget *notebook, const char *label, int position, bool scrolled)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
    GtkWidget *page = vbox;
    if (scrolled) {
        page = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_widget_set_size_request(page, -1, 360);
        // A plain box cannot scroll by itself, so GTK puts a viewport between it and the scrolled
        // window. The box is then two levels below the notebook page.
        gtk_container_add(GTK_CONTAINER(page), vbox);
    }
    GtkWidget *tab = gtk_label_new(label);
    // A position below 1 means "append", so 0 does not stand for the first page here. The first
    // build of the tabs passes 0, while rebuild_page passes the page's old index to put it back in
    // the same place.
    if (position < 1) {
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, tab);
    } else {
        gtk_notebook_insert_page(GTK_NOTEBOOK(notebook), page, tab, position);
    }
    // The page is shown straight away because a GTK notebook will not switch to a page whose child
    // is hidden, and rebuild_page makes that switch after the build.
    gtk_widget_show_all(page);
    return vbox;
}

// Finds the notebook page that holds a box from tab_box. An unscrolled box is the page itself; a
// scrolled one has a viewport as parent and the scrolled window, which is the page, as
// grandparent.
int page_index_of(GtkWidget *notebook, GtkWidget *vbox)
{
    GtkWidget *page = vbox;
    GtkWidget *parent = gtk_widget_get_parent(vbox);
    if (parent != nullptr && parent != notebook) {
        page = GTK_IS_VIEWPORT(parent) ? gtk_widget_get_parent(parent) : parent;
    }
    return gtk_notebook_page_num(GTK_NOTEBOOK(notebook), page);
}

// A page rebuilt in place after an addition or removal.
void rebuild_page(plot_editor *editor, const char *key,
                  void (*build)(plot_editor *, plotspec *, int))
{
    // The index stored under key comes from finish_items_tab. Taking the page out and inserting
    // its replacement at the same number leaves the other tabs where they were, so the index
    // stored for the other items tab stays valid.
    GtkNotebook *nb = GTK_NOTEBOOK(editor->notebook);
    int pg = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(nb), key));
    gtk_notebook_remove_page(nb, pg);
    // The builder reads the counts and the spec afresh, so both must be up to date before this
    // call. It also numbers the Remove buttons anew, which matters because each button carries the
    // index its item had when the page was built.
    build(editor, editor->spec, pg);
    gtk_notebook_set_current_page(nb, pg);
}

// Tells whether a column can be put on a log scale. Missing data, no observations or a column
// beyond the matrix all give false, so the fits that need logs are then not offered.
bool every_positive(const sikvo_matrix *m, int n, int col)
{
    if (m == nullptr || n <= 0 || m->cols <= col) return false;
    for (int t = 0; t < n; t++) {
        // Written as a negated test so that NaN fails too: a comparison with NaN is false, and its
        // negation rejects the column.
        if (!(sikvo_matrix_get(m, t, col) > 0)) return false;
    }
    return true;
}

// Rewrites a fit description for a time-series plot, where the regressor is time. Text with no
// colon is taken to hold no formula and is left as it is; otherwise each 'x' in the string becomes
// 't'.
void swap_x_for_t(std::string &s)
{
    if (s.find(':') == std::string::npos) return;
    for (char &c : s) if (c == 'x') c = 't';
}

// Puts one row on a grid and moves the caller's row counter on. With a label, the widget starts in
// column 1 and spans width columns; without one it starts in column 0 and spans 4, so both kinds
// end at the same edge by default.
void attach_row(GtkWidget *grid, int *row, GtkWidget *label, GtkWidget *w, int width = 3)
{
    if (label != nullptr) gtk_grid_attach(GTK_GRID(grid), label, 0, *row, 1, 1);
    if (w != nullptr) gtk_grid_attach(GTK_GRID(grid), w, label ? 1 : 0, *row, label ? width : 4, 1);
    (*row)++;
}

void add_key_combo(plot_editor *ed, GtkWidget *grid, int *row)
{
    ed->key_combo = gtk_combo_box_text_new();
    int active = -1;
    for (int i = 0; i < (int) G_N_ELEMENTS(basic_key_strings); i++) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ed->key_combo), basic_key_strings[i]);
        if (gp_keyspec_from_string(basic_key_strings[i]) == ed->spec->key_spec) active = i;
    }
    // The plot may have a key position that is not among the basic strings. It is then put in
    // front as an extra row and selected, so that opening the editor does not quietly show a
    // different setting.
    if (active < 0) {
        gtk_combo_box_text_prepend_text(GTK_COMBO_BOX_TEXT(ed->key_combo), gp_keyspec_string(ed->spec->key_spec));
        active = 0;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(ed->key_combo), active);
    attach_row(grid, row, right_label(_("key position")), ed->key_combo);
}

// Builds the list of fits the data allow. The semilog fit needs positive y values and the
// linear-log fit positive x values, with time counted as positive. A skipped fit shifts the rows
// after it, so a row number is not always a fit type.
void add_fit_combo(plot_editor *ed, GtkWidget *grid, int *row)
{
    plotspec *spec = ed->spec;
    bool ts = (spec->flags & GPT_TS) != 0;
    bool ypos = every_positive(spec->data, spec->n_obs, 1);
    bool xpos = ts || every_positive(spec->data, spec->n_obs, 0);
    GtkWidget *combo = gtk_combo_box_text_new();
    ed->fit_combo = combo;
    for (int k = 0; k <= PLOT_FIT_LINLOG; k++) {
        if ((k == PLOT_FIT_LOGLIN && !ypos) || (k == PLOT_FIT_LINLOG && !xpos)) continue;
        std::string s = _(fittype_strings[k]);
        if (ts) swap_x_for_t(s);
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), s.c_str());
    }
    // Tells ftype_from_selected that the LOGLIN row is absent. LINLOG, the next type, then sits at
    // the row number that LOGLIN would have had, and that function turns it back.
    if (!ypos) g_object_set_data(G_OBJECT(combo), "no-semilog", GINT_TO_POINTER(1));
    int active = spec->fit_kind;
    // The same shift in the other direction: with LOGLIN left out, the plot's LINLOG fit is found
    // one row higher than its type number.
    if (!ypos && active == PLOT_FIT_LINLOG) active--;
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    // Records the fit now in force, which set_fit_type_from_combo compares with the selection to
    // avoid fitting again. The row was set before the handler is connected, so opening the dialog
    // does not count as a change by the user.
    g_object_set_data(G_OBJECT(combo), "oldfit", GINT_TO_POINTER(spec->fit_kind));
    g_signal_connect(combo, "changed", G_CALLBACK(fit_type_changed), ed);
    attach_row(grid, row, right_label(_("fitted line")), combo);
}

// Offers at most one of two checks. A plot with a second y axis gets the one-axis choice;
// otherwise the border check appears for border values -1 (ticked) and 3 (unticked), and for other
// values the border is left out of the dialog.
void add_axis_border_checks(plot_editor *ed, GtkWidget *grid, int *row)
{
    plotspec *spec = ed->spec;
    if (spec->flags & GPT_Y2AXIS) {
        ed->one_y_check = gtk_check_button_new_with_label(_("Use only one y axis"));
        g_signal_connect(ed->one_y_check, "clicked", G_CALLBACK(toggle_axis_selection), ed);
        attach_row(grid, row, nullptr, ed->one_y_check);
    } else if (spec->border == -1 || spec->border == 3) {
        ed->border_check = gtk_check_button_new_with_label(_("Show full border"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->border_check), spec->border == -1);
        attach_row(grid, row, nullptr, ed->border_check);
    }
}

// Adds the grid check and its direction combo, except where both axes have no tics or the plot is
// a histogram or stacked bars. In those cases grid_check and grid_combo are not assigned here.
void add_grid_controls(plot_editor *ed, GtkWidget *grid, int *row)
{
    plotspec *spec = ed->spec;
    if ((!strcmp(spec->x_tics, "none") && !strcmp(spec->y_tics, "none")) ||
        spec->plot_type == PT_HISTOGRAM || spec->plot_type == PT_STACKED_BAR) {
        return;
    }
    bool gy = (spec->flags & GPT_GRID_Y) != 0, gx = (spec->flags & GPT_GRID_X) != 0;
    ed->grid_check = gtk_check_button_new_with_label(_("Show grid"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->grid_check), gx || gy);
    ed->grid_combo = gtk_combo_box_text_new();
    for (const char *s : {N_("horizontal"), N_("vertical"), N_("both")}) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ed->grid_combo), _(s));
    }
    // The row follows the order of the strings above: both flags give 2, the vertical grid lines
    // alone give 1, and horizontal or no grid gives 0. With no grid the combo still shows a row
    // but is greyed out.
    gtk_combo_box_set_active(GTK_COMBO_BOX(ed->grid_combo), gx && gy ? 2 : gx ? 1 : 0);
    gtk_widget_set_sensitive(ed->grid_combo, gx || gy);
    sensitize_conditional_on(ed->grid_combo, ed->grid_check);
    gtk_grid_attach(GTK_GRID(grid), ed->grid_check, 0, *row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ed->grid_combo, 1, *row, 1, 1);
    (*row)++;
}

// Returns a pointer into path, not a copy, so the result lasts only as long as path does. Without
// a separator the whole string is returned.
const char *base_name(const char *path)
{
    const char *p = strrchr(path, G_DIR_SEPARATOR);
    return p != nullptr ? p + 1 : path;
}

// Adds the shaded-bars check and chooser for time series with one of the listed frequencies. Row 0
// is the built-in file, the user's file comes next if there is one, and "other..." is last: row 2
// with a user's file and row 1 without.
void add_bars_controls(plot_editor *ed, GtkWidget *grid, int *row)
{
    plotspec *spec = ed->spec;
    int f = spec->frequency;
    if (!(spec->flags & GPT_TS) || !(f == 1 || f == 4 || f == 5 || f == 6 || f == 7 || f == 12)) return;
    ed->bars_check = gtk_check_button_new_with_label(_("Show bars"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->bars_check), spec->n_bars > 0);
    ed->bars_combo = gtk_combo_box_text_new();
    GtkComboBoxText *c = GTK_COMBO_BOX_TEXT(ed->bars_combo);
    gtk_combo_box_text_append_text(c, _("NBER recessions"));
    // The editor owns its own copy of the path. It is released in free_editor, or in
    // set_plotbars_filename when another file takes its place.
    if (*user_barsfile != '\0') ed->bars_file = g_strdup(user_barsfile);
    if (ed->bars_file != nullptr) gtk_combo_box_text_append_text(c, base_name(ed->bars_file));
    gtk_combo_box_text_append_text(c, _("other..."));
    // Keeps the last row that stands for a real file, so that plot_bars_changed can go back to it
    // when the user picks "other..." and then cancels.
    ed->bars_choice = ed->bars_file != nullptr ? 1 : 0;
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), ed->bars_choice);
    gtk_widget_set_sensitive(ed->bars_combo, spec->n_bars > 0);
    sensitize_conditional_on(ed->bars_combo, ed->bars_check);
    g_signal_connect(ed->bars_combo, "changed", G_CALLBACK(plot_bars_changed), ed);
    gtk_grid_attach(GTK_GRID(grid), ed->bars_check, 0, *row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ed->bars_combo, 1, *row, 1, 1);
    (*row)++;
}

void add_font_and_fill(plot_editor *ed, GtkWidget *grid, int *row)
{
    plotspec *spec = ed->spec;
    attach_row(grid, row, nullptr, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gchar *label = g_strdup_printf(_("font: %s"), spec->font != nullptr ? spec->font : sikvo_png_font());
    GtkWidget *fb = gtk_button_new_with_label(label);
    g_free(label);
    g_signal_connect(fb, "clicked", G_CALLBACK(graph_font_selector), ed);
    attach_row(grid, row, nullptr, fb);
    ed->default_font_check = gtk_check_button_new_with_label(_("Set as default"));
    attach_row(grid, row, nullptr, ed->default_font_check);
    // The fill colour is offered for the plot types from PT_FREQ_NORMAL to PT_CORRELOGRAM. The
    // test relies on the order of the plot type constants, so a type inserted between those two
    // gets the control as well.
    if (spec->plot_type < PT_FREQ_NORMAL || spec->plot_type > PT_CORRELOGRAM) return;
    attach_row(grid, row, nullptr, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Fill color")), FALSE, FALSE, 0);
    GtkWidget *cb = color_button_new(get_boxcolor());
    g_signal_connect(cb, "clicked", G_CALLBACK(graph_color_selector), GINT_TO_POINTER(GRAPH_FILL_COLOR));
    gtk_box_pack_start(GTK_BOX(hbox), cb, FALSE, FALSE, 0);
    attach_row(grid, row, nullptr, hbox);
    GtkWidget *hbox2 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *reset = gtk_button_new_with_label(_("Reset to default"));
    // The colour button is passed as the callback's data, not the editor.
    g_signal_connect(reset, "clicked", G_CALLBACK(boxcolor_default_callback), cb);
    gtk_box_pack_start(GTK_BOX(hbox2), reset, FALSE, FALSE, 0);
    attach_row(grid, row, nullptr, hbox2);
}

// Builds the Main tab from top to bottom. The helpers share one row counter and each moves it past
// what it adds, so a section that is skipped leaves no gap.
void gpt_tab_main(plot_editor *ed)
{
    GtkWidget *vbox = tab_box(ed->notebook, _("Main"), 0, false);
    GtkWidget *grid = grid_new(5);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    int row = 0;
    title_control &tc = ed->title_controls[0];
    tc.entry = editor_entry(ed, ed->spec->titles[0]);
    gtk_widget_set_hexpand(tc.entry, TRUE);
    attach_row(grid, &row, right_label(_(tc.caption)), tc.entry);
    add_key_combo(ed, grid, &row);
    // PLOT_FIT_NA marks a plot on which a fitted line makes no sense; such a plot has no fit combo
    // at all, which is different from a combo set to no fit.
    if (ed->spec->fit_kind != PLOT_FIT_NA) add_fit_combo(ed, grid, &row);
    add_axis_border_checks(ed, grid, &row);
    add_grid_controls(ed, grid, &row);
    add_bars_controls(ed, grid, &row);
    add_font_and_fill(ed, grid, &row);
    gtk_widget_show_all(vbox);
}

// The button that makes the next click on the plot fill entry.
GtkWidget *mouse_button(plot_editor *ed, GtkWidget *entry)
{
    GdkPixbuf *pix = gdk_pixbuf_new_from_xpm_data(mini_mouse_xpm);
    GtkWidget *b = gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(b), gtk_image_new_from_pixbuf(pix));
    // The image holds its own reference to the pixbuf, so the one obtained here can be dropped.
    g_object_unref(pix);
    gtk_widget_set_size_request(b, 32, 26);
    // plot_position_click receives the plot as its data, so the entry to be filled travels on the
    // button itself.
    g_object_set_data(G_OBJECT(b), "pos_entry", entry);
    g_signal_connect(b, "clicked", G_CALLBACK(plot_position_click), ed->plot);
    return b;
}

// Makes one "X Y" entry, with a mouse button beside it if the plot accepts clicks. The box is
// returned for the grid and the entry through pentry, because callers place the first but need to
// keep the second.
GtkWidget *position_box(plot_editor *ed, double x, double y, GtkWidget **pentry)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *e = editor_entry(ed, nullptr, 32);
    // The entry stays empty unless both coordinates are finite, so a half-set position is not
    // shown. For x = 2.5 and y = 10 the text is "2.5 10".
    if (std::isfinite(x) && std::isfinite(y)) {
        gchar *s = g_strdup_printf("%.10g %.10g", x, y);
        gtk_entry_set_text(GTK_ENTRY(e), s);
        g_free(s);
    }
    gtk_box_pack_start(GTK_BOX(hbox), e, TRUE, TRUE, 0);
    if (ed->plot != nullptr && plot_is_mouseable(ed->plot)) {
        gtk_box_pack_start(GTK_BOX(hbox), mouse_button(ed, e), FALSE, FALSE, 0);
    }
    *pentry = e;
    return hbox;
}

// Fills up to three columns of one row; a null widget leaves its cell free, which is where
// item_remove_button later puts its button in column 0.
void attach3(GtkWidget *grid, int row, GtkWidget *a, GtkWidget *b, GtkWidget *c)
{
    if (a) gtk_grid_attach(GTK_GRID(grid), a, 0, row, 1, 1);
    if (b) gtk_grid_attach(GTK_GRID(grid), b, 1, row, 1, 1);
    if (c) gtk_grid_attach(GTK_GRID(grid), c, 2, row, 1, 1);
}

// The labels or arrows tab's last row ("Add..." while there is room) and
// its page index on the notebook.
void finish_items_tab(plot_editor *ed, GtkWidget *vbox, GtkWidget *grid, int row, bool room, GCallback add,
                      const char *key)
{
    if (room) {
        GtkWidget *b = gtk_button_new_with_label(_("Add..."));
        g_signal_connect(b, "clicked", add, ed);
        gtk_grid_attach(GTK_GRID(grid), b, 0, row, 1, 1);
    }
    gtk_widget_show_all(vbox);
    // The index can be looked up only now that the page is in the notebook. It is stored again
    // after each rebuild for the next call of rebuild_page.
    g_object_set_data(G_OBJECT(ed->notebook), key, GINT_TO_POINTER(page_index_of(ed->notebook, vbox)));
}

// The undo copy of an array, taken once per editor; false after
// "Out of memory!".
template <typename T>
bool save_once(int *saved_count, T **saved, int n, T *(*clone)(const plotspec *, int *), plotspec *spec)
{
    // A negative count means no copy has been taken. Zero is a real copy of an empty array, so an
    // editor opened on a plot without labels can go back to having none. Later calls keep the
    // first copy, which holds the oldest state.
    if (*saved_count >= 0) return true;
    int err = 0;
    *saved = n > 0 ? clone(spec, &err) : nullptr;
    // On failure the count stays negative, so nothing will be restored from this attempt and a
    // later call tries again.
    if (err) {
        nomem();
        return false;
    }
    *saved_count = n;
    return true;
}

// The saved array put back in place of the plot's.
template <typename T>
void restore_saved(int *saved_count, T **saved, T **live, int *n, void (*free_items)(T *, int))
{
    // Without a copy the live array is left alone. Otherwise the live array is freed and the copy
    // changes hands, after which the count goes back to -1 so that the same memory is not restored
    // or freed twice.
    if (*saved_count < 0) return;
    free_items(*live, *n);
    *live = *saved;
    *n = *saved_count;
    *saved = nullptr;
    *saved_count = -1;
}

bool save_labels(plot_editor *ed)
{
    return save_once(&ed->saved_label_count, &ed->saved_labels, ed->spec->n_labels, plotspec_clone_labels, ed->spec);
}

bool save_arrows(plot_editor *ed)
{
    return save_once(&ed->saved_arrow_count, &ed->saved_arrows, ed->spec->n_arrows, plotspec_clone_arrows, ed->spec);
}

// The array is released as one block from the C allocator. The unused count is there to match the
// function type that restore_saved expects.
void free_labels(gp_label *l, int) { free(l); }

void free_arrows(gp_arrow *a, int) { free(a); }

// Brings the formula and legend entries into line with fit type f. It reads the spec, so
// fit_type_changed calls it after set_fit_type_from_combo has updated the fitted line. Both
// entries must exist.
void fit_entries_follow(plot_editor *ed, int f)
{
    plotspec *spec = ed->spec;
    GtkEntry *fe = GTK_ENTRY(ed->fit_formula_entry), *le = GTK_ENTRY(ed->fit_legend_entry);
    // The fitted line is expected at index 1, after the data series at index 0, so a plot with a
    // single line has none to read.
    const gp_line *l2 = spec->n_lines > 1 ? &spec->lines[1] : nullptr;
    if (f == PLOT_FIT_NONE) {
        gtk_entry_set_text(fe, "");
        gtk_entry_set_text(le, "");
        gtk_widget_set_sensitive(ed->fit_legend_entry, FALSE);
        return;
    }
    // A loess fit has no formula to show, so that entry is cleared, while its legend can still be
    // edited.
    if (f == PLOT_FIT_LOESS) {
        gtk_entry_set_text(fe, "");
    } else if (l2 != nullptr && l2->formula != nullptr) {
        gtk_entry_set_text(fe, l2->formula);
    }
    if (l2 != nullptr && l2->title != nullptr) gtk_entry_set_text(le, l2->title);
    gtk_widget_set_sensitive(ed->fit_legend_entry, TRUE);
}

void free_editor(plot_editor *editor)
{
    g_free(editor->bars_file);
    delete editor;
}

} // namespace

// Returns a pointer to a static buffer that the caller must not free. No separator is put between
// sikvo_home() and "data", so the home path has to end in one.
const char *plotbars_builtin_file(void)
{
    if (*barsname == '\0') {
        g_snprintf(barsname, sizeof barsname, "%sdata%cplotbars%cnber.txt", sikvo_home(), G_DIR_SEPARATOR,
                   G_DIR_SEPARATOR);
    }
    return barsname;
}

// Runs when the dialog is destroyed and undoes whatever still has an undo copy. Once
// editor_drop_saved has run, the counts are -1 and the plot keeps its changes. The editor itself
// is freed last and must not be used afterwards.
void plot_editor_destroy(plot_editor *editor)
{
    plotspec *spec = editor->spec;
    if (editor->saved_line_count >= 0) {
        // entries past n_lines may still hold strings
        plotspec_free_lines(spec->lines, std::max(spec->lines_alloc, spec->n_lines));
        spec->lines = editor->saved_lines;
        // The copy was made for saved_line_count lines, so both the size and the allocated size
        // take that number. Leaving the old allocated size would let later code write past the end
        // of the smaller array.
        spec->n_lines = spec->lines_alloc = editor->saved_line_count;
        editor->saved_lines = nullptr;
        editor->saved_line_count = -1;
    }
    restore_saved(&editor->saved_label_count, &editor->saved_labels, &spec->labels, &spec->n_labels,
                  free_labels);
    restore_saved(&editor->saved_arrow_count, &editor->saved_arrows, &spec->arrows, &spec->n_arrows,
                  free_arrows);
    // Done before free_editor, which releases the string being copied.
    if (editor->bars_file != nullptr) g_strlcpy(user_barsfile, editor->bars_file, sizeof user_barsfile);
    free_editor(editor);
}

// Builds one axis tab for axis 0 (x), 1 (y) or 2 (second y). Titles are shifted by one because
// index 0 is the main title: axis 1 uses tab 2 and titles[2]. Controls that do not apply to the
// plot are not created.
void gpt_tab_XY(plot_editor *ed, plotspec *spec, int axis)
{
    const char *names[] = {N_("X-axis"), N_("Y-axis"), N_("Y2-axis")};
    GtkWidget *vbox = tab_box(ed->notebook, _(names[axis]), 0, false);
    GtkWidget *grid = grid_new(5);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    int row = 0;
    for (title_control &tc : ed->title_controls) {
        if (tc.tab != axis + 1) continue;
        tc.entry = editor_entry(ed, spec->titles[axis + 1]);
        gtk_widget_set_hexpand(tc.entry, TRUE);
        gtk_grid_attach(GTK_GRID(grid), right_label(_(tc.caption)), 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), tc.entry, 1, row++, 1, 1);
    }
    axis_control &ac = ed->axis_controls[axis];
    ac.axis = axis;
    int pt = spec->plot_type;
    // A manual range is offered for three plot types, and not on an x axis in time format.
    bool ranges = (pt == PT_GENERIC || pt == PT_LEVERAGE || pt == PT_CURVE) &&
                  !(axis == 0 && (spec->flags & GPT_TIMEFMT));
    if (ranges) {
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(""), 0, row++, 2, 1);
        ac.auto_radio = gtk_radio_button_new_with_label(nullptr, _("auto axis range"));
        GtkWidget *manual = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(ac.auto_radio),
                                                                        _("manual range:"));
        for (GtkWidget *r : {ac.auto_radio, manual}) {
            // Both radios share one handler, which finds its axis_control from this number.
            g_object_set_data(G_OBJECT(r), "axis", GINT_TO_POINTER(axis));
            g_signal_connect(r, "clicked", G_CALLBACK(flip_manual_range), ed);
        }
        gtk_grid_attach(GTK_GRID(grid), ac.auto_radio, 0, row++, 2, 1);
        gtk_grid_attach(GTK_GRID(grid), manual, 0, row++, 2, 1);
        // Both entries have to exist before a radio changes state, since flip_manual_range sets
        // the sensitivity of each. That is why the manual radio is activated further down.
        ac.min_entry = editor_entry(ed, nullptr);
        ac.max_entry = editor_entry(ed, nullptr);
        gtk_grid_attach(GTK_GRID(grid), right_label(_("minimum")), 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), ac.min_entry, 1, row++, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), right_label(_("maximum")), 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), ac.max_entry, 1, row++, 1, 1);
        // A finite minimum stands for a manual range that is already set. Otherwise the automatic
        // radio stays on and the entries start greyed out.
        if (std::isfinite(spec->ranges[axis][0])) {
            double_to_gp_entry(spec->ranges[axis][0], ac.min_entry);
            double_to_gp_entry(spec->ranges[axis][1], ac.max_entry);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(manual), TRUE);
        } else {
            gtk_widget_set_sensitive(ac.min_entry, FALSE);
            gtk_widget_set_sensitive(ac.max_entry, FALSE);
        }
    }
    double lower = axis == 0 ? plot_get_xmin(ed->plot) : plot_get_ymin(ed->plot);
    // A log scale is offered on the x and first y axes when the lowest value is not negative. The
    // negated test also lets NaN through, so an unknown minimum does not hide the choice.
    if (pt == PT_GENERIC && axis < 2 && !(lower < 0)) {
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(""), 0, row++, 2, 1);
        GtkWidget *lin = gtk_radio_button_new_with_label(nullptr, _("linear scale"));
        GtkWidget *log = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(lin),
                                                                     _("logarithmic scale, base:"));
        GtkWidget *combo = combo_box_text_new_with_entry();
        for (const char *b : {"e", "2", "10"}) combo_box_append_text(combo, b);
        // The combo is editable, and the editor keeps its inner entry. A base may therefore be
        // typed freely as well as taken from the three rows.
        ac.base_entry = gtk_bin_get_child(GTK_BIN(combo));
        apply_on_enter(ac.base_entry, ed);
        gtk_grid_attach(GTK_GRID(grid), lin, 0, row++, 2, 1);
        gtk_grid_attach(GTK_GRID(grid), log, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), combo, 1, row++, 1, 1);
        // A stored base above 1.1 means the axis is already logarithmic: base 10 shows "10" and
        // selects the log radio. Anything lower counts as linear, with "e" waiting in the
        // greyed-out entry.
        if (spec->log_bases[axis] > 1.1) {
            gchar *s = g_strdup_printf("%g", spec->log_bases[axis]);
            gtk_entry_set_text(GTK_ENTRY(ac.base_entry), s);
            g_free(s);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(log), TRUE);
        } else {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
            gtk_widget_set_sensitive(ac.base_entry, FALSE);
        }
        sensitize_conditional_on(ac.base_entry, log);
    }
    gtk_widget_show_all(vbox);
}

// Builds the Labels tab from the spec and records each label's widgets in the editor's vectors.
// Those vectors must already have at least label_count elements, because they are written by index
// here and not grown.
void gpt_tab_labels(plot_editor *ed, plotspec *spec, int position)
{
    GtkWidget *vbox = tab_box(ed->notebook, _("Labels"), position, ed->label_count > 4);
    GtkWidget *grid = grid_new(5);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    int row = 0;
    for (int i = 0; i < ed->label_count; i++) {
        const gp_label &lb = spec->labels[i];
        gchar *head = g_strdup_printf(_("label %d: "), i + 1);
        GtkWidget *text = editor_entry(ed, lb.text, 31);
        gtk_widget_set_hexpand(text, TRUE);
        attach3(grid, row++, right_label(head), right_label(_("text")), text);
        g_free(head);
        GtkWidget *pos = nullptr;
        GtkWidget *pbox = position_box(ed, lb.x, lb.y, &pos);
        attach3(grid, row, nullptr, right_label(_("position (X Y)")), pbox);
        // The row is raised before the call, and item_remove_button subtracts one, so the button
        // lands beside the position. For the first label, text is in row 0, position and Remove in
        // row 1, justification in row 2 and the separator in row 3.
        item_remove_button(grid, ++row, ed, i, ITEM_LABEL);
        GtkWidget *just = gtk_combo_box_text_new();
        for (int j = 0; j < 3; j++) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(just), _(gp_justification_string(j)));
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(just), lb.just);
        attach3(grid, row++, nullptr, right_label(_("justification")), just);
        ed->label_text_entries[i] = text;
        ed->label_pos_entries[i] = pos;
        ed->label_just_combos[i] = just;
        // The separator is left out only below the last label of a full set of 8, where no
        // "Add..." button follows that needs setting apart.
        if (!(i == ed->label_count - 1 && spec->n_labels == 8)) {
            gtk_grid_attach(GTK_GRID(grid), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, row++, 3, 1);
        }
    }
    finish_items_tab(ed, vbox, grid, row, spec->n_labels < 8, G_CALLBACK(add_label_callback), "labels_page");
}

// Builds the Arrows tab. The editor keeps just the "from" entry of each arrow; arrow_from_entries
// must already have at least arrow_count elements.
void gpt_tab_arrows(plot_editor *ed, plotspec *spec, int position)
{
    GtkWidget *vbox = tab_box(ed->notebook, _("Arrows"), position, false);
    GtkWidget *grid = grid_new(5);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    int row = 0;
    for (int i = 0; i < ed->arrow_count; i++) {
        const gp_arrow &a = spec->arrows[i];
        GtkWidget *from = nullptr, *to = nullptr;
        GtkWidget *fbox = position_box(ed, a.x0, a.y0, &from);
        gtk_widget_set_hexpand(fbox, TRUE);
        attach3(grid, row, nullptr, right_label(_("from (X Y)")), fbox);
        item_remove_button(grid, ++row, ed, i, ITEM_ARROW);
        attach3(grid, row++, nullptr, right_label(_("to (X Y)")), position_box(ed, a.x1, a.y1, &to));
        GtkWidget *head = gtk_check_button_new_with_label(_("arrow has head"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(head), (a.flags & GP_ARROW_HEAD) != 0);
        attach3(grid, row++, nullptr, nullptr, head);
        GtkWidget *dots = gtk_check_button_new_with_label(_("line is dotted"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dots), (a.flags & GP_ARROW_DOTS) != 0);
        attach3(grid, row++, nullptr, nullptr, dots);
        // The arrow's other three widgets hang on its "from" entry, so code that has the entry can
        // reach the end point and both checks. The key names must match wherever they are read.
        g_object_set_data(G_OBJECT(from), "pos_2", to);
        g_object_set_data(G_OBJECT(from), "arrow_check", head);
        g_object_set_data(G_OBJECT(from), "dots_check", dots);
        ed->arrow_from_entries[i] = from;
        if (i < ed->arrow_count - 1) {
            gtk_grid_attach(GTK_GRID(grid), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, row++, 3, 1);
        }
    }
    finish_items_tab(ed, vbox, grid, row, spec->n_arrows < 6, G_CALLBACK(add_arrow_callback), "arrows_page");
}

// Adds a Remove button in column 0 of the row before the one given, since callers pass a counter
// that has already moved on. The index is stored on the button and is right only until the items
// are renumbered.
void item_remove_button(GtkWidget *table, int row, plot_editor *editor, int index, int kind)
{
    // kind is the index into both tables, so the ITEM_ constants must follow the order line,
    // label, arrow, and the two tables must stay in step.
    static const char *keys[] = {"linenum", "labelnum", "arrownum"};
    static const GCallback calls[] = {G_CALLBACK(remove_line), G_CALLBACK(remove_label),
                                      G_CALLBACK(remove_arrow)};
    GtkWidget *b = gtk_button_new_with_label(_("Remove"));
    g_object_set_data(G_OBJECT(b), keys[kind], GINT_TO_POINTER(index));
    g_signal_connect(b, "clicked", calls[kind], editor);
    gtk_grid_attach(GTK_GRID(table), b, 0, row - 1, 1, 1);
}

// The order matters: the undo copy is taken before the spec changes, the vectors grow before the
// page is built, and the count goes up before the builder loops over it. If the copy cannot be
// made, the label is not added.
void add_label_callback(GtkWidget *, plot_editor *ed)
{
    plotspec *spec = ed->spec;
    if (!save_labels(ed)) return;
    if (plotspec_add_label(spec) != 0) {
        nomem();
        return;
    }
    // Sizes the vectors to the new count. After a removal they may still have spare elements, so
    // with 3 elements and a count of 2 this leaves 3 and the rebuild overwrites them all.
    for (auto *v : {&ed->label_text_entries, &ed->label_just_combos, &ed->label_pos_entries}) {
        v->resize(ed->label_count + 1, nullptr);
    }
    ed->label_count++;
    rebuild_page(ed, "labels_page", gpt_tab_labels);
}

void add_arrow_callback(GtkWidget *, plot_editor *ed)
{
    plotspec *spec = ed->spec;
    if (!save_arrows(ed)) return;
    if (plotspec_add_arrow(spec) != 0) {
        nomem();
        return;
    }
    ed->arrow_from_entries.resize(ed->arrow_count + 1, nullptr);
    ed->arrow_count++;
    rebuild_page(ed, "arrows_page", gpt_tab_arrows);
}

// Removes the label whose index is on the button. That index is read before rebuild_page, which
// takes the button away together with the old page.
void remove_label(GtkWidget *button, plot_editor *ed)
{
    if (!save_labels(ed)) return;
    plotspec_delete_label(ed->spec, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "labelnum")));
    // The vectors are not shortened, so elements from label_count onward may point to destroyed
    // widgets. Code that walks them must stop at label_count.
    ed->label_count--;
    rebuild_page(ed, "labels_page", gpt_tab_labels);
}

// Works as remove_label does; arrow_from_entries likewise keeps its length, and arrow_count is the
// limit to go by.
void remove_arrow(GtkWidget *button, plot_editor *ed)
{
    if (!save_arrows(ed)) return;
    plotspec_delete_arrow(ed->spec, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "arrownum")));
    ed->arrow_count--;
    rebuild_page(ed, "arrows_page", gpt_tab_arrows);
}

// Lines are saved and restored through the same helpers by the Lines tab.
bool editor_save_lines(plot_editor *ed)
{
    return save_once(&ed->saved_line_count, &ed->saved_lines, ed->spec->n_lines, plotspec_clone_lines, ed->spec);
}

// Makes the changes so far permanent by discarding the undo copies, so plot_editor_destroy finds
// nothing to put back. A later addition or removal takes a new copy, and undo then goes back to
// this point instead of to the dialog's opening.
void editor_drop_saved(plot_editor *ed)
{
    // Lines go through plotspec_free_lines because they own strings; labels and arrows are single
    // blocks, and free accepts their null pointers when no copy was made.
    if (ed->saved_line_count >= 0) plotspec_free_lines(ed->saved_lines, ed->saved_line_count);
    free(ed->saved_labels);
    free(ed->saved_arrows);
    ed->saved_lines = nullptr;
    ed->saved_labels = nullptr;
    ed->saved_arrows = nullptr;
    ed->saved_line_count = ed->saved_label_count = ed->saved_arrow_count = -1;
}

// Turns the combo's row into a fit type, undoing the shift made by add_fit_combo when LOGLIN is
// absent. No combo, or no selected row (-1), gives 0, meaning no fit.
int ftype_from_selected(GtkWidget *combo)
{
    if (combo == nullptr || !GTK_IS_COMBO_BOX(combo)) return 0;
    int f = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
    if (f == PLOT_FIT_LOGLIN && g_object_get_data(G_OBJECT(combo), "no-semilog") != nullptr) {
        f = PLOT_FIT_LINLOG;
    }
    return f < 0 ? 0 : f;
}

// Applies the chosen fit to the spec. Returns 0 if nothing changed or the fit succeeded, and
// otherwise the error, after showing it and leaving the plot with no fit.
int set_fit_type_from_combo(GtkWidget *combo, plotspec *spec)
{
    int f = ftype_from_selected(combo);
    // An unchanged choice ends here, so the fit is not computed again.
    if (f == GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "oldfit"))) return 0;
    int err = 0;
    if (f >= PLOT_FIT_OLS && f <= PLOT_FIT_LINLOG) {
        err = plotspec_add_fit(spec, f);
        if (!err) {
            spec->flags &= ~GPT_FIT_HIDDEN;
            g_object_set_data(G_OBJECT(combo), "oldfit", GINT_TO_POINTER(f));
            return 0;
        }
        gui_errmsg(err);
    }
    // Reached when no fit was chosen or the fit failed. The fitted line is hidden by a flag and
    // stays in the array; a later successful fit clears the flag again.
    if (spec->n_lines > 1) spec->flags |= GPT_FIT_HIDDEN;
    spec->fit_kind = PLOT_FIT_NONE;
    g_object_set_data(G_OBJECT(combo), "oldfit", GINT_TO_POINTER(0));
    return err;
}

// Updates the key position, the suggested title and the fit entries for the new choice. The spec's
// fit is changed here only if both fit entries exist; without them only the widgets are updated.
void fit_type_changed(GtkComboBox *combo, plot_editor *ed)
{
    // Indexed by fit type, so the order must follow the PLOT_FIT_ constants. The null at 0 is
    // never used as a format, because f == 0 clears the title instead. Each format takes the y
    // name first and the x name second.
    static const char *titles[] = {
        nullptr,
        N_("%s versus %s (with least squares fit)"), N_("%s versus %s (with quadratic fit)"),
        N_("%s versus %s (with cubic fit)"), N_("%s versus %s (with inverse fit)"),
        N_("%s versus %s (with loess fit)"), N_("%s versus %s (with semilog fit)"),
        N_("%s versus %s (with linear-log fit)"),
    };
    plotspec *spec = ed->spec;
    int f = ftype_from_selected(GTK_WIDGET(combo));
    // On a time-series plot without legends the key combo is greyed out. Adding a fit brings a
    // second line to be told apart, so the key becomes available and starts at the first row.
    if ((spec->flags & GPT_TS) && f != 0 && ed->key_combo != nullptr &&
        !gtk_widget_get_sensitive(ed->key_combo)) {
        gtk_widget_set_sensitive(ed->key_combo, TRUE);
        gtk_combo_box_set_active(GTK_COMBO_BOX(ed->key_combo), 0);
    }
    GtkWidget *title = ed->title_controls[0].entry;
    if (*spec->y_var_name != '\0' && *spec->x_var_name != '\0' && title != nullptr) {
        if (f == 0) {
            gtk_entry_set_text(GTK_ENTRY(title), "");
        } else {
            // With y named "cost", x named "size" and a least squares fit, the title becomes "cost
            // versus size (with least squares fit)". It replaces whatever the title entry held.
            gchar *s = g_strdup_printf(_(titles[f]), spec->y_var_name, spec->x_var_name);
            gtk_entry_set_text(GTK_ENTRY(title), s);
            g_free(s);
        }
    }
    if (ed->fit_formula_entry != nullptr && ed->fit_legend_entry != nullptr) {
        // The spec is updated first, since fit_entries_follow copies the formula and legend of the
        // line that this call may have just created or replaced.
        set_fit_type_from_combo(GTK_WIDGET(combo), spec);
        fit_entries_follow(ed, f);
    }
}

void toggle_axis_selection(GtkWidget *check, plot_editor *ed)
{
    gboolean one = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    for (GtkWidget *c : ed->yaxis_combos) {
        // The combos start as null for each line, and those not created stay so; they are passed
        // over.
        if (c != nullptr) gtk_widget_set_sensitive(c, !one);
    }
}

// Runs for a click on either radio. It looks at the state of the automatic one and not at which
// was clicked, so the result is the same for both. A tab without range controls has no radio and
// is ignored.
void flip_manual_range(GtkWidget *radio, plot_editor *ed)
{
    int axis = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(radio), "axis"));
    axis_control &ac = ed->axis_controls[axis];
    if (ac.auto_radio == nullptr) return;
    gboolean manual = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ac.auto_radio));
    gtk_widget_set_sensitive(ac.min_entry, manual);
    gtk_widget_set_sensitive(ac.max_entry, manual);
}

// The key position can be changed only while at least one line has legend text, and not on
// boxplots. Null legend entries are passed over, and the loop stops at the first text it finds.
void set_keyspec_sensitivity(plot_editor *ed)
{
    if (ed->key_combo == nullptr) return;
    bool any = false;
    if (ed->spec->plot_type != PT_BOXPLOTS) {
        for (int i = 0; i < ed->line_count && !any; i++) {
            GtkWidget *e = ed->legend_entries[i];
            any = e != nullptr && *gtk_entry_get_text(GTK_ENTRY(e)) != '\0';
        }
    }
    gtk_widget_set_sensitive(ed->key_combo, any);
}

void linetitle_callback(GtkWidget *, plot_editor *ed)
{
    set_keyspec_sensitivity(ed);
}

// Handles a row picked by the user. Rows for an actual file are just remembered in bars_choice,
// while "other..." opens a question about supplying a file.
void plot_bars_changed(GtkComboBox *combo, plot_editor *ed)
{
    // Set while code changes the combo itself; without it, putting the row back would run this
    // handler again.
    if (g_object_get_data(G_OBJECT(combo), "ignore-changed") != nullptr) return;
    int k = gtk_combo_box_get_active(combo);
    // Row 1 is ambiguous: it is the user's file if there is one, and "other..." if not. The test
    // on bars_file tells them apart.
    if (k == 0 || (k == 1 && ed->bars_file != nullptr)) {
        ed->bars_choice = k;
        return;
    }
    if (k < 0) return;
    GtkWidget *d = gtk_message_dialog_new(GTK_WINDOW(ed->dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s",
                                          _("To add your own \"bars\" to a plot, you must supply the\n"
                                            "name of a plain text file containing pairs of dates."));
    gtk_window_set_title(GTK_WINDOW(d), "sikvo");
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    gtk_dialog_add_button(GTK_DIALOG(d), _("_Open"), 1);
    gtk_dialog_add_button(GTK_DIALOG(d), _("See example"), 2);
    gtk_dialog_add_button(GTK_DIALOG(d), _("_Cancel"), 3);
    dialog_test_attach(d);
    int resp = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    if (resp == 1) {
        // The name chosen comes back through set_plotbars_filename, so the combo is left on
        // "other..." for now.
        file_selector_with_parent(PLOTBARS_FILE, FSEL_DATA_MISC, ed, ed->dialog);
        return;
    }
    // For the example, for Cancel and for a dialog closed by other means, the combo returns to the
    // last real choice, because "other..." does not name a file.
    if (ed->bars_choice >= 0) {
        g_object_set_data(G_OBJECT(combo), "ignore-changed", GINT_TO_POINTER(1));
        gtk_combo_box_set_active(combo, ed->bars_choice);
        g_object_set_data(G_OBJECT(combo), "ignore-changed", nullptr);
    }
    if (resp == 2) view_file(plotbars_builtin_file(), 0, 0, 60, 420, TEXT_FILE_VIEW);
}

// Takes the chosen bars file and rebuilds the combo's rows around it. A null fname means none was
// chosen; if there is no user's file either, the combo goes back to row 0. fname must not point to
// ed->bars_file, which is freed before the name is copied.
void set_plotbars_filename(const char *fname, gpointer data)
{
    plot_editor *ed = static_cast<plot_editor *>(data);
    if (ed == nullptr || ed->bars_combo == nullptr) return;
    GObject *combo = G_OBJECT(ed->bars_combo);
    g_object_set_data(combo, "ignore-changed", GINT_TO_POINTER(1));
    if (fname != nullptr) {
        if (ed->bars_file != nullptr) {
            g_free(ed->bars_file);
            ed->bars_file = nullptr;
            // With an earlier file the rows are 0 built-in, 1 file, 2 "other...". Row 2 goes first
            // so that row 1 keeps its number for the removal below; without an earlier file, row 1
            // is "other..." itself. Row 0 remains, and the two new rows follow it.
            combo_box_remove(ed->bars_combo, 2);
        }
        combo_box_remove(ed->bars_combo, 1);
        ed->bars_file = g_strdup(fname);
        combo_box_append_text(ed->bars_combo, base_name(fname));
        combo_box_append_text(ed->bars_combo, _("other..."));
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    } else if (ed->bars_file == nullptr) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    }
    g_object_set_data(combo, "ignore-changed", nullptr);
}

// Creates the editor and its dialog and returns the dialog, or null when memory runs out. The
// editor belongs to the dialog from the moment the destroy handler is connected, and the plot's
// spec is edited in place, not copied.
GtkWidget *plot_add_editor(png_plot *plot)
{
    plotspec *spec = plot_get_spec(plot);
    plot_editor *ed = new (std::nothrow) plot_editor;
    if (ed == nullptr) {
        nomem();
        return nullptr;
    }
    ed->spec = spec;
    ed->plot = plot;
    if (spec->plot_type != PT_STACKED_BAR && spec->n_lines > 0) {
        ed->line_count = spec->n_lines;
        // The per-line vectors are sized and set to null before any tab is built, because the tabs
        // fill them by index and later code tests for null to skip controls that were not made.
        for (auto *v : {&ed->formula_entries, &ed->legend_entries, &ed->style_combos, &ed->dash_combos,
                        &ed->width_spins, &ed->color_buttons, &ed->pointsize_spins, &ed->yaxis_combos}) {
            v->assign(ed->line_count, nullptr);
        }
    }
    ed->label_count = spec->n_labels;
    for (auto *v : {&ed->label_text_entries, &ed->label_just_combos, &ed->label_pos_entries}) {
        v->assign(ed->label_count, nullptr);
    }
    ed->arrow_count = spec->n_arrows;
    ed->arrow_from_entries.assign(ed->arrow_count, nullptr);

    GtkWidget *shell = plot_get_shell(plot);
    ed->dialog = sikvo_dialog_new(_("sikvo plot controls"), shell, DIALOG_RESIZABLE);
    g_object_set_data(G_OBJECT(ed->dialog), "editor", ed);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(ed->dialog));
    gtk_box_set_spacing(GTK_BOX(content), 2);
    if (shell != nullptr) gtk_window_set_transient_for(GTK_WINDOW(ed->dialog), GTK_WINDOW(shell));
    // The swapped form passes the editor as the first argument, which is what plot_editor_destroy
    // takes. Every way of closing the dialog comes through here.
    g_signal_connect_swapped(ed->dialog, "destroy", G_CALLBACK(plot_editor_destroy), ed);

    ed->notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(content), ed->notebook, TRUE, TRUE, 0);
    gpt_tab_main(ed);
    gpt_tab_XY(ed, spec, 0);
    gpt_tab_XY(ed, spec, 1);
    if (spec->flags & GPT_Y2AXIS) gpt_tab_XY(ed, spec, 2);
    if (ed->line_count > 0 && spec->plot_type != PT_HISTOGRAM && spec->plot_type != PT_STACKED_BAR) {
        gpt_tab_lines(ed, spec, 0);
    }
    // Labels and arrows are placed by position on the plot, so their tabs exist only if the plot
    // accepts mouse clicks. They come last, after all tabs that are appended.
    if (plot_is_mouseable(plot)) {
        gpt_tab_labels(ed, spec, 0);
        gpt_tab_arrows(ed, spec, 0);
    }

    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(ed->dialog));
    GtkWidget *apply = apply_button(area);
    gtk_widget_set_can_default(apply, TRUE);
    gtk_widget_grab_default(apply);
    g_signal_connect(apply, "clicked", G_CALLBACK(apply_gpt_changes), ed);
    GtkWidget *close = close_button(area);
    gtk_widget_set_can_default(close, TRUE);
    // Close destroys the dialog without applying, so additions and removals that still have an
    // undo copy are reverted.
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), ed->dialog);
    GtkWidget *ok = ok_button(area);
    // Handlers run in the order they are connected. Applying must come first, since destroying the
    // dialog frees the editor and its entries.
    g_signal_connect(ok, "clicked", G_CALLBACK(apply_gpt_changes), ed);
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(gtk_widget_destroy), ed->dialog);
    context_help_button(area, TSPlot);

    // Called after the tabs are built, because it looks at the key combo from the Main tab and at
    // the legend entries.
    set_keyspec_sensitivity(ed);
    gtk_widget_show_all(ed->dialog);
    return ed->dialog;
}
