// The plot editor: a dialog of tabs showing a plot window's plotspec
// (titles, key, fitted line, axes, lines, labels, arrows, grid, border,
// shaded bars, font and fill colour). Apply and OK write the controls back
// and redraw the plot; closing without them undoes the lines, labels and
// arrows added or removed since the last Apply.
#ifndef GPT_DIALOG_H
#define GPT_DIALOG_H

#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

typedef struct png_plot_ png_plot;

// The range and log-scale controls of one axis (0 X, 1 Y, 2 Y2).
struct axis_control {
    int axis = 0;
    GtkWidget *auto_radio = nullptr;   // NULL: the axis has no range controls
    GtkWidget *min_entry = nullptr;
    GtkWidget *max_entry = nullptr;
    GtkWidget *base_entry = nullptr;   // NULL: no log-scale controls
};

// The entry of title i (plot, x, y, y2) and the tab showing it (0 Main,
// 1 X-axis, 2 Y-axis, 3 Y2-axis).
struct title_control {
    const char *caption;
    short tab;
    GtkWidget *entry = nullptr;
};

// One open plot editor. The colour and font choosers (graph_choosers.h)
// reach the edited plot through spec.
typedef struct plot_editor_ plot_editor;

struct plot_editor_ {
    GtkWidget *dialog = nullptr;
    GtkWidget *notebook = nullptr;
    plotspec *spec = nullptr;          // the plot window's, never freed here
    png_plot *plot = nullptr;          // the plot window's record
    char *bars_file = nullptr;         // the user's own bars file (owned)
    int bars_choice = -1;              // confirmed bars entry: 0 built-in, 1 own
    // per line, one cell a line; NULL: the line has no such control
    std::vector<GtkWidget *> formula_entries, legend_entries, style_combos, dash_combos,
        width_spins, color_buttons, pointsize_spins, yaxis_combos;
    GtkWidget *fit_formula_entry = nullptr;
    GtkWidget *fit_legend_entry = nullptr;
    std::vector<GtkWidget *> label_text_entries, label_just_combos, label_pos_entries;
    // "from" entries; each carries "pos_2", "arrow_check" and "dots_check"
    std::vector<GtkWidget *> arrow_from_entries;
    GtkWidget *key_combo = nullptr, *fit_combo = nullptr, *border_check = nullptr,
              *grid_check = nullptr, *grid_combo = nullptr, *one_y_check = nullptr,
              *bars_check = nullptr, *default_font_check = nullptr, *bars_combo = nullptr;
    int line_count = 0, label_count = 0, arrow_count = 0;
    axis_control axis_controls[3];
    title_control title_controls[4] = {
        {N_("Title of plot"), 0}, {N_("Title for axis"), 1},
        {N_("Title for axis"), 2}, {N_("Title for axis"), 3},
    };
    // undo copies of the first addition or removal; -1 while none is held
    int saved_line_count = -1, saved_label_count = -1, saved_arrow_count = -1;
    gp_line *saved_lines = nullptr;
    gp_label *saved_labels = nullptr;
    gp_arrow *saved_arrows = nullptr;
};

// The editor of a plot window, shown; NULL after "Out of memory!".
GtkWidget *plot_add_editor(png_plot *plot);
void plot_editor_destroy(plot_editor *editor);

// Tabs: axis 0 X, 1 Y, 2 Y2. A position below 1 appends the tab.
void gpt_tab_XY(plot_editor *editor, plotspec *spec, int axis);
void gpt_tab_labels(plot_editor *editor, plotspec *spec, int position);
void gpt_tab_arrows(plot_editor *editor, plotspec *spec, int position);
void gpt_tab_lines(plot_editor *editor, plotspec *spec, int position);

enum { ITEM_LINE = 0, ITEM_LABEL = 1, ITEM_ARROW = 2 };
void item_remove_button(GtkWidget *table, int row, plot_editor *editor, int index, int kind);
void add_label_callback(GtkWidget *button, plot_editor *editor);
void add_arrow_callback(GtkWidget *button, plot_editor *editor);
void remove_label(GtkWidget *button, plot_editor *editor);
void remove_arrow(GtkWidget *button, plot_editor *editor);
void add_line_callback(GtkWidget *button, plot_editor *editor);
void remove_line(GtkWidget *button, plot_editor *editor);

void fit_type_changed(GtkComboBox *combo, plot_editor *editor);
int set_fit_type_from_combo(GtkWidget *combo, plotspec *spec);
int ftype_from_selected(GtkWidget *combo);
void toggle_axis_selection(GtkWidget *check, plot_editor *editor);
void flip_manual_range(GtkWidget *radio, plot_editor *editor);
void set_keyspec_sensitivity(plot_editor *editor);
void linetitle_callback(GtkWidget *entry, plot_editor *editor);
void plot_bars_changed(GtkComboBox *combo, plot_editor *editor);
// The file chooser's answer for the bars file (NULL: nothing chosen).
void set_plotbars_filename(const char *fname, gpointer data);
// The built-in recession bars file.
const char *plotbars_builtin_file(void);

// The undo copy of the lines, taken at the first addition or removal;
// false after "Out of memory!". Apply drops every undo copy.
bool editor_save_lines(plot_editor *editor);
void editor_drop_saved(plot_editor *editor);

// Line controls.
void print_line_label(GtkWidget *table, int row, plotspec *spec, int i);
// Cuts a line title or formula at its "(left)" or "(right)" axis marker.
char *strip_lr(char *text);
GtkWidget *line_color_button(plotspec *spec, int i);
void adjust_line_controls(GtkWidget *style_combo);
// A typed formula as the plot keeps it: trimmed, "^" as "**", and with
// decpoint ',' every ',' as '.'.
std::string normalize_line_formula(const char *text, char decpoint);
// The point picture a line shows at first (0-based), and the point_type a
// chosen picture k gives: the old one when k is what was shown, 0 when k
// is the line's default picture, else k + 1.
int line_point_picture(const gp_line *line, int i);
int point_type_from_choice(const gp_line *line, int i, int k);

// Applying.
void apply_gpt_changes(GtkWidget *widget, plot_editor *editor);
void entry_to_gp_string(GtkWidget *entry, char **s);
void entry_to_gp_double(GtkWidget *entry, double *x);
void double_to_gp_entry(double x, GtkWidget *entry);

#endif
