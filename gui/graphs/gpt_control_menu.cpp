// The plot window's pop-up menu and keys. The menu is built afresh each
// time it opens and offers only what applies to the plot as it is now.
#include <cmath>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>

#include "gpt_control.h"
#include "calculator.h"
#include "fileselect.h"
#include "graph_choosers.h"
#include "graphics.h"
#include "base_utils.h"
#include "dialogs.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "library.h"
#include "notyet.h"
#include "session.h"
#include "settings.h"
#include "viewers.h"

namespace {

bool in_collection(const png_plot *p) { return plot_in_collection(p) != 0; }

// One line of the menu. The label is also the key by which the handlers recognise the action, and
// shown decides at each opening whether the line appears.
struct menu_entry {
    const char *label;
    bool (*shown)(const png_plot *);
    bool colors;   // has the sub-items "color" and "monochrome"
};

bool always(const png_plot *) { return true; }
bool type_is(const png_plot *p, int t) { return p->spec->plot_type == t; }
bool hover_labels_on(const png_plot *p) { return (p->format & PLOT_MARKERS_UP) != 0; }
bool all_labels_flag(const png_plot *p) { return (p->spec->flags & GPT_PRINT_MARKERS) != 0; }

// The lines appear in this order. A label changed here must be changed in the handler that
// compares it too, or choosing it ends in the "not available" message.
const menu_entry menu_entries[] = {
    {N_("Add another curve..."), [](const png_plot *p) { return type_is(p, PT_PROB_DIST); }, false},
    {N_("Save as Windows metafile (EMF)..."), always, true},
    {N_("Save as PNG..."), always, false},
    {N_("Save as postscript (EPS)..."), always, false},
    {N_("Save as PDF..."), always, false},
    {N_("Copy to clipboard"), always, true},
    {N_("Save to session as icon"),
     [](const png_plot *p) { return p->session_graph == nullptr && !in_collection(p); }, false},
    {N_("View gnuplot commands"), always, false},
    {N_("Freeze data labels"), [](const png_plot *p) { return hover_labels_on(p) && !all_labels_flag(p); }, false},
    {N_("All data labels"),
     [](const png_plot *p) {
         // With the flag set this is still offered while label_shown exists: "Freeze data labels"
         // sets the flag without discarding the list of hovered points, and the user may then want
         // the rest as well. set_all_labels discards the list, which takes the line away.
         return !(p->status & PLOT_DONT_EDIT) && p->err == 0 && p->spec->markers != nullptr &&
                (!all_labels_flag(p) || p->spec->label_shown != nullptr);
     }, false},
    {N_("Clear data labels"), hover_labels_on, false},
    {N_("Zoom..."), [](const png_plot *p) { return !(p->status & PLOT_NO_ZOOM) && !type_is(p, PT_ROOTS); }, false},
    {N_("Print"), always, true},
    {N_("Display PDF"), always, false},
    {N_("OLS estimates"),
     [](const png_plot *p) {
         int k = p->spec->fit_kind;
         return p->spec->regression_list != nullptr &&
                (k == PLOT_FIT_OLS || k == PLOT_FIT_QUADRATIC || k == PLOT_FIT_INVERSE);
     }, false},
    {N_("Numerical values"), [](const png_plot *p) { return type_is(p, PT_ROOTS); }, false},
    {N_("Numerical summary"), [](const png_plot *p) { return type_is(p, PT_BOXPLOTS); }, false},
    {N_("Edit"), [](const png_plot *p) { return p->editor == nullptr && !(p->status & PLOT_DONT_EDIT); }, false},
    {N_("Font"), [](const png_plot *p) { return p->editor == nullptr && (p->status & PLOT_DONT_EDIT) != 0; }, false},
    {N_("Help"), [](const png_plot *p) { return type_is(p, PT_RANGE_MEAN) || type_is(p, PT_HURST); }, false},
    {N_("Close"), [](const png_plot *p) { return !in_collection(p); }, false},
    {N_("Delete plot"), in_collection, false},
    {N_("Close collection"), in_collection, false},
    {N_("Extract plot"), in_collection, false},
};

// Shown in place of the full menu while the plot is zoomed, so saving, printing and editing are
// not offered there.
const menu_entry zoomed_entries[] = {
    {N_("Restore full view"), always, false},
    {N_("Replace full view"), always, false},
    {N_("Close"), [](const png_plot *p) { return !in_collection(p); }, false},
};

void color_popup_activated(GtkMenuItem *item, gpointer data);

GtkWidget *color_submenu(png_plot *plot, const char *parent_label)
{
    GtkWidget *sub = gtk_menu_new();
    const char *labels[] = {N_("color"), N_("monochrome")};
    for (const char *l : labels) {
        GtkWidget *it = gtk_menu_item_new_with_label(_(l));
        g_object_set_data(G_OBJECT(it), "plot", plot);
        // The untranslated label is stored as a bare pointer. It has to outlive the menu, which
        // holds for the string literals in the entry table.
        g_object_set_data(G_OBJECT(it), "parent-label", (gpointer) parent_label);
        g_signal_connect(it, "activate", G_CALLBACK(color_popup_activated), nullptr);
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), it);
        gtk_widget_show(it);
    }
    return sub;
}

// Runs when the menu is destroyed, so that plot_show_menu does not try to destroy it a second
// time.
void forget_popup(GtkWidget *, png_plot *plot)
{
    plot->popup = nullptr;
}

// The terminal goes into the spec before the chooser opens, because the chooser is given just the
// plot and the format must be found there.
void open_graph_chooser(png_plot *plot, int terminal)
{
    plot->spec->terminal = terminal;
    file_selector(SAVE_GRAPH, 0, plot);
}

void color_popup_activated(GtkMenuItem *item, gpointer)
{
    png_plot *plot = (png_plot *) g_object_get_data(G_OBJECT(item), "plot");
    const char *parent = (const char *) g_object_get_data(G_OBJECT(item), "parent-label");
    const char *label = gtk_menu_item_get_label(item);
    if (plot == nullptr || parent == nullptr) return;
    // The item's own label is compared in translation, as the user sees it, but the parent's was
    // stored untranslated and is compared as such below.
    if (!strcmp(label, _("monochrome"))) plot->spec->flags |= GPT_MONO;
    if (!strcmp(parent, N_("Save as Windows metafile (EMF)..."))) {
        open_graph_chooser(plot, GP_TERM_EMF);
    } else if (!strcmp(parent, N_("Copy to clipboard"))) {
        plot_copy_to_clipboard(plot);
    } else {
        // Print is the one remaining entry with colour sub-items; another such entry in the table
        // would need its own branch before this one.
        print_plot(plot, nullptr);
    }
    // the chooser has closed, written or not: later drawings are in colour
    plot->spec->flags &= ~GPT_MONO;
}

// The command window works on a session graph, so a plot that is not in the session is added
// first. If that fails no window opens.
void view_gnuplot_commands(png_plot *plot)
{
    if (plot->session_graph == nullptr && add_to_session_callback(plot) != 0) return;
    view_plot_commands(static_cast<session_graph *>(plot->session_graph));
}

void open_graphic_saver(png_plot *plot, int terminal)
{
    plot->spec->terminal = terminal;
    pdf_ps_dialog(plot->spec, plot->shell);
}

// Prints one line for each root: the real and imaginary parts come from the marker text, the
// modulus and the angle from the data matrix. The first root that cannot be read ends the listing
// with an error and no window. The buffer is destroyed here just on that path; otherwise it goes
// to view_buffer.
void list_roots(png_plot *plot)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    const plotspec *spec = plot->spec;
    pprintf(prn, "%s\n\n", _("roots (real, imaginary, modulus, frequency)"));
    bool point = get_local_decpoint() == '.';
    for (int i = 0; i < spec->n_markers; i++) {
        double re, im;
        sikvo_push_c_numeric_locale();
        int n = sscanf(spec->markers[i], "%lf,%lf", &re, &im);
        sikvo_pop_c_numeric_locale();
        if (n != 2 || spec->data == nullptr || i >= spec->data->rows || spec->data->cols < 2) {
            gui_errmsg(ERR_BAD_DATA);
            sikvo_print_destroy(prn);
            return;
        }
        // Column 0 holds the angle in radians and column 1 the modulus. Dividing by 2 pi turns the
        // angle into cycles per period: an angle of 1.5708 gives a frequency of 0.25.
        double mod = spec->data->val[i + spec->data->rows], freq = spec->data->val[i] / (2 * M_PI);
        // With a decimal comma the commas between the numbers are replaced by blanks, as they
        // could not be told apart.
        pprintf(prn, point ? "%2d: (%7.4f, %7.4f, %7.4f, %7.4f)\n" : "%2d: (%7.4f  %7.4f  %7.4f  %7.4f)\n",
                i + 1, re, im, mod, freq);
    }
    gchar *title = g_strdup_printf("sikvo: %s", _("roots"));
    view_buffer(prn, 72, 340, title, PRINT, nullptr);
    g_free(title);
}

void boxplot_summary(png_plot *plot)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    int err = boxplot_numerical_summary(plot->spec->file_name, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    view_buffer(prn, 84, 240, _("sikvo: boxplot data"), PRINT, nullptr);
}

void set_all_labels(png_plot *plot, bool on)
{
    if (on) {
        // The record of hovered points has no use once every label is drawn, and its absence also
        // removes "All data labels" from the menu.
        free(plot->spec->label_shown);
        plot->spec->label_shown = nullptr;
        plot->spec->flags |= GPT_PRINT_MARKERS;
    } else {
        plot->spec->flags &= ~GPT_PRINT_MARKERS;
    }
    // PLOT_MARKERS_UP follows the picture, so it changes only after the file was written and
    // redrawn. "Clear data labels" is offered according to this flag.
    if (rewrite_and_redraw(plot) == 0) {
        if (on) plot->format |= PLOT_MARKERS_UP;
        else plot->format &= ~PLOT_MARKERS_UP;
    }
}

// The actions that need no more than the plot; false when the label is
// not one of them.
bool plain_action(png_plot *plot, const char *label)
{
    // The menu item holds the translated text, so each key is translated before it is compared. N_
    // merely marks the string for the translators.
    auto is = [label](const char *s) { return !strcmp(label, _(s)); };
    if (is(N_("Save as PNG..."))) open_graph_chooser(plot, GP_TERM_PNG);
    else if (is(N_("Save as postscript (EPS)..."))) open_graphic_saver(plot, GP_TERM_EPS);
    else if (is(N_("Save as PDF..."))) open_graphic_saver(plot, GP_TERM_PDF);
    else if (is(N_("Save to session as icon"))) add_to_session_callback(plot);
    else if (is(N_("View gnuplot commands"))) view_gnuplot_commands(plot);
    else if (is(N_("Freeze data labels"))) {
        // The flag makes hovering stop adding labels, because plot_hover_label returns at once
        // when it is set.
        plot->spec->flags |= GPT_PRINT_MARKERS;
        redisplay_edited_plot(plot);
    } else if (is(N_("Clear data labels"))) set_all_labels(plot, false);
    else if (is(N_("All data labels"))) set_all_labels(plot, true);
    else if (is(N_("Zoom..."))) prepare_for_zoom(plot);
    else if (is(N_("Restore full view"))) repaint_png(plot, PNG_UNZOOM);
    else if (is(N_("Replace full view"))) zoom_replaces_plot(plot);
    else if (is(N_("Display PDF"))) graph_display_pdf(plot);
    else if (is(N_("Numerical values"))) list_roots(plot);
    else if (is(N_("Numerical summary"))) boxplot_summary(plot);
    else if (is(N_("OLS estimates"))) do_graph_model(plot->spec->regression_list, plot->spec->fit_kind);
    else if (is(N_("Help"))) show_gui_help(type_is(plot, PT_RANGE_MEAN) ? RMPLOT : HURST);
    else if (is(N_("Edit"))) start_editing_png_plot(plot);
    else if (is(N_("Font"))) plot_show_font_selector(plot, plot->spec->font);
    else if (is(N_("Close")) || is(N_("Close collection"))) gtk_widget_destroy(plot->shell);
    else if (is(N_("Delete plot"))) plot_collection_remove_plot(plot, 1);
    else if (is(N_("Extract plot"))) plot_collection_remove_plot(plot, 0);
    else return false;
    return true;
}

void put_entries(GtkWidget *menu, png_plot *plot, const menu_entry *entries, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const menu_entry &e = entries[i];
        // The condition is tested while the menu is being built; a later change in the plot shows
        // at the next opening.
        if (!e.shown(plot)) continue;
        GtkWidget *item = gtk_menu_item_new_with_label(_(e.label));
        if (e.colors) {
            // An entry with colours gets no handler of its own; the two items in its submenu carry
            // it.
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), color_submenu(plot, e.label));
        } else {
            g_signal_connect(item, "activate", G_CALLBACK(plot_popup_activated), plot);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show(item);
    }
}

// Returns 1 for larger, -1 for smaller, 0 for the normal scale and 2 for a key that has nothing to
// do with scaling. The equals sign is included because many keyboards have plus on the same key
// with shift.
int scale_key_step(guint key)
{
    switch (key) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_greater: case GDK_KEY_KP_Add: return 1;
    case GDK_KEY_minus: case GDK_KEY_less: case GDK_KEY_KP_Subtract: return -1;
    case GDK_KEY_0: case GDK_KEY_KP_0: return 0;
    default: return 2;
    }
}

// "0" goes back to the scale at which plots are drawn unscaled.
void scale_key(png_plot *plot, int step)
{
    double s = step == 0 ? 1.0 : next_graph_scale(plot->spec->scale, step);
    // A result that is not positive, or that equals the present scale, causes no redrawing.
    if (s > 0 && s != plot->spec->scale) plot_do_rescale(plot, s);
}

} // namespace

// Makes the menu without showing it and notes it in plot->popup. An older menu must be gone before
// this is called, as the pointer is overwritten.
GtkWidget *build_plot_menu(png_plot *plot)
{
    GtkWidget *menu = gtk_menu_new();
    if (plot->status & PLOT_ZOOMED) {
        put_entries(menu, plot, zoomed_entries, G_N_ELEMENTS(zoomed_entries));
    } else {
        put_entries(menu, plot, menu_entries, G_N_ELEMENTS(menu_entries));
    }
    plot->popup = menu;
    g_signal_connect(menu, "destroy", G_CALLBACK(forget_popup), plot);
    return menu;
}

void plot_show_menu(png_plot *plot, guint button, guint32 time)
{
    // Destroying the old menu runs forget_popup, which sets plot->popup to null. Done after
    // building, it would wipe out the pointer to the new menu.
    if (plot->popup != nullptr) gtk_widget_destroy(plot->popup);
    GtkWidget *menu = build_plot_menu(plot);
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, button, time);
}

void graph_popup_callback(GtkToolButton *, png_plot *plot)
{
    // The toolbar button is tied to one plot, but in a collection another may be on view, and the
    // menu must belong to that one.
    plot_show_menu(plot_collection_shown(plot), 1, gtk_get_current_event_time());
}

void plot_popup_activated(GtkMenuItem *item, png_plot *plot)
{
    plot = plot_collection_shown(plot);
    const char *label = gtk_menu_item_get_label(item);
    // plain_action has done the work if it returns true, even when the action itself failed; it
    // reports on the label and not on the outcome.
    if (label == nullptr || plain_action(plot, label)) return;
    if (strcmp(label, _("Add another curve...")) == 0) {
        dist_graph_add(plot);
        return;
    }
    // the rest belong to windows and dialogs of their own
    not_available_yet(label);
}

// Scaling keys come first, then Ctrl+C, and both work in a collection too. The letters after them
// act on a plot in a window of its own. TRUE is returned for each key, so GTK passes none of them
// on.
gboolean plot_key_handler(GtkWidget *, GdkEventKey *event, png_plot *plot)
{
    guint key = event->keyval;
    int step = scale_key_step(key);
    if (step != 2) {
        // A scaling key on a plot that cannot be edited does nothing, but it is still used up
        // here.
        if (!(plot->status & PLOT_DONT_EDIT)) scale_key(plot, step);
    } else if ((event->state & GDK_CONTROL_MASK) && (key == GDK_KEY_c || key == GDK_KEY_C)) {
        plot_copy_to_clipboard(plot);
    } else if (in_collection(plot)) {
        return TRUE;
    } else if (key == GDK_KEY_q || key == GDK_KEY_Q) {
        gtk_widget_destroy(plot->shell);
    } else if (key == GDK_KEY_s || key == GDK_KEY_S) {
        if (plot->session_graph == nullptr) add_to_session_callback(plot);
    } else if (key == GDK_KEY_z || key == GDK_KEY_Z) {
        // The same conditions as for "Zoom..." in the menu; the two should be changed together.
        if (!(plot->status & PLOT_NO_ZOOM) && plot->spec->plot_type != PT_ROOTS) prepare_for_zoom(plot);
    }
    return TRUE;
}

// Returns 0 when the plot has become a session icon. The plot is marked as saved after the session
// has accepted it, so a failure leaves it unmarked and the user can try again.
int add_to_session_callback(png_plot *plot)
{
    int kind = plot->spec->plot_type == PT_BOXPLOTS ? ICON_BOXPLOT : ICON_GRAPH;
    session_graph *graph = nullptr;
    int err = gui_add_graph_to_session(plot->spec->file_name, nullptr, kind, &graph);
    if (err) return err;
    add_or_remove_png_term(plot->spec->file_name, 0, plot->spec);
    // This stores the pointer and not a copy of the name, so the entry is good for as long as the
    // spec keeps that string.
    g_object_set_data(G_OBJECT(plot->shell), "plot-filename", plot->spec->file_name);
    plot->status |= PLOT_SAVED_ICON;
    // Other code here takes a non-null session_graph as the sign that the plot is in the session,
    // and so does not add it twice.
    plot->session_graph = graph;
    return 0;
}

int rewrite_and_redraw(png_plot *plot)
{
    int err = plotspec_write_file(plot->spec, 1);
    // The screen flag belongs to this one writing, so it is cleared whether or not the file was
    // written; a later export from the same spec must not find it set.
    plot->spec->flags &= ~GPT_PRINT_FOR_SCREEN;
    if (err) {
        file_write_errbox(plot->spec->file_name);
        gui_errmsg(ERR_FILE_OPEN);
        return err;
    }
    return repaint_png(plot, PNG_REDISPLAY);
}

// Makes the zoomed range the plot's own by rewriting the range lines in its file, then brings the
// fields in memory into line. The picture is not redrawn, as the zoomed view is already the one on
// show.
int zoom_replaces_plot(png_plot *plot)
{
    gchar *text = nullptr;
    if (!g_file_get_contents(plot->spec->file_name, &text, nullptr, nullptr)) {
        file_read_errbox(plot->spec->file_name);
        return ERR_FILE_OPEN;
    }
    std::string out;
    gchar **lines = g_strsplit(text, "\n", -1);
    char xr[128], yr[128];
    // Gnuplot needs a decimal point in the ranges. Zooming to 2.5 and 4 gives "set xrange
    // [2.5:4]", where another locale might write "2,5".
    sikvo_push_c_numeric_locale();
    g_snprintf(xr, sizeof xr, "set xrange [%g:%g]", plot->zoom_xmin, plot->zoom_xmax);
    g_snprintf(yr, sizeof yr, "set yrange [%g:%g]", plot->zoom_ymin, plot->zoom_ymax);
    sikvo_pop_c_numeric_locale();
    // Range lines are looked for up to the first plot or splot line. Whatever follows, such as
    // inline data, is copied as it stands.
    bool have_x = false, have_y = false, in_header = true;
    for (int i = 0; lines[i] != nullptr; i++) {
        // a file without range lines gets them before its plot command
        if (in_header && (g_str_has_prefix(lines[i], "plot") || g_str_has_prefix(lines[i], "splot"))) {
            if (!have_x) out += std::string(xr) + "\n";
            if (!have_y) out += std::string(yr) + "\n";
            in_header = false;
        }
        if (in_header && g_str_has_prefix(lines[i], "set xrange")) {
            out += xr;
            have_x = true;
        } else if (in_header && g_str_has_prefix(lines[i], "set yrange")) {
            out += yr;
            have_y = true;
        } else {
            out += lines[i];
        }
        // Newlines go between the pieces and not after the last, so the file ends just as it did:
        // a final newline leaves an empty last piece after the split.
        if (lines[i + 1] != nullptr) out += "\n";
    }
    g_strfreev(lines);
    g_free(text);
    // The file is replaced before any field changes. If writing fails, the plot is still zoomed
    // and still matches its old file.
    int err = sikvo_write_file_atomic(plot->spec->file_name, out.c_str(), out.size());
    if (err) {
        gui_errmsg(err);
        return err;
    }
    plot->spec->ranges[0][0] = plot->xmin = plot->zoom_xmin;
    plot->spec->ranges[0][1] = plot->xmax = plot->zoom_xmax;
    plot->spec->ranges[1][0] = plot->ymin = plot->zoom_ymin;
    plot->spec->ranges[1][1] = plot->ymax = plot->zoom_ymax;
    plot->status &= ~PLOT_ZOOMED;
    // The zoom fields are cleared after their values have been copied to the full range above; the
    // order matters.
    plot->zoom_xmin = plot->zoom_xmax = plot->zoom_ymin = plot->zoom_ymax = 0;
    if (plot->scale_item != nullptr) {
        // PLOT_ZOOMED has been cleared by now, so scaling becomes available again unless the plot
        // cannot be edited.
        gtk_widget_set_sensitive(plot->scale_item, !(plot->status & (PLOT_ZOOMED | PLOT_DONT_EDIT)));
    }
    return 0;
}
