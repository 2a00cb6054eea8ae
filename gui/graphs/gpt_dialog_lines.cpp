// The plot editor's Lines tab: per line its legend or formula, drawing
// style, dash pattern, width, colour, point type and size and y axis; and
// adding a line drawn from a typed formula.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "gpt_dialog.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "graph_choosers.h"
#include "helpfiles.h"

namespace {

// Builds the Lines tab from the plotspec and adds or removes lines. gpt_tab_lines plans each line
// with plan_line, then lays it out with formula_line or data_line, which store the controls in the
// editor's vectors at the line's index; Apply later reads them from there. lines_tab carries the
// grid and the next free row through these helpers. Adding or removing a line changes the plotspec
// first, then line_count, and then rebuilds the whole page, so that control i and line i match
// again.
const int N_DASHES = 5, N_POINTS = 13;

// A row must be exactly 60 characters long, the width that the picture header in dash_picture
// declares.
const char *dash_rows[N_DASHES] = {
    "............................................................",
    " .....        .....        .....        .....        .....  ",
    ".    .    .    .    .    .    .    .    .    .    .    .    ",
    ".    ..    ........    ..    ........    ..    ........    .",
    ".......    .    .    .........    .    .    .........    .  ",
};

// The five dash pictures, 60 by 11, built once for the run.
GdkPixbuf *dash_picture(int i)
{
    // Filled on first use and kept for the run. The caller borrows the picture and must not unref
    // it; the list store takes its own reference.
    static std::vector<std::string> xpm[N_DASHES];
    static GdkPixbuf *pix[N_DASHES];
    if (pix[i] == nullptr) {
        std::string blank(60, ' ');
        xpm[i] = {"60 11 2 1", "  c None", ". c #000000"};
        // Ten of the eleven rows are blank, and the dash pattern lies on the middle one, row 5.
        for (int r = 0; r < 11; r++) xpm[i].push_back(r == 5 ? dash_rows[i] : blank);
        std::vector<const char *> rows;
        for (const auto &s : xpm[i]) rows.push_back(s.c_str());
        pix[i] = gdk_pixbuf_new_from_xpm_data(rows.data());
    }
    return pix[i];
}

// The pictures of point types 1 to 13, as gnuplot's cairo terminals draw
// them: +, x, *, square, filled square, circle, filled circle, triangle,
// filled triangle, inverted triangle, filled, diamond, filled diamond.
GdkPixbuf *point_picture(int i)
{
    static GdkPixbuf *pix[N_POINTS];
    if (pix[i] != nullptr) return pix[i];
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.2);
    // The centre is 8 and the reach 5, so shapes span 3 to 13 in the 16 by 16 picture, leaving
    // room for the stroke.
    const double c = 8, r = 5;
    int pt = i + 1;
    // From 5 on, the odd types are the filled twins of the even type before them and share its
    // outline.
    bool fill = pt == 5 || pt == 7 || pt == 9 || pt == 11 || pt == 13;
    // Type 3 takes this branch and the next, so its star is the plus and the cross laid over each
    // other.
    if (pt == 1 || pt == 3) {
        cairo_move_to(cr, c - r, c); cairo_line_to(cr, c + r, c);
        cairo_move_to(cr, c, c - r); cairo_line_to(cr, c, c + r);
    }
    if (pt == 2 || pt == 3) {
        cairo_move_to(cr, c - r, c - r); cairo_line_to(cr, c + r, c + r);
        cairo_move_to(cr, c - r, c + r); cairo_line_to(cr, c + r, c - r);
    }
    if (pt == 4 || pt == 5) cairo_rectangle(cr, c - r, c - r, 2 * r, 2 * r);
    if (pt == 6 || pt == 7) cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    if (pt >= 8 && pt <= 11) {
        // Cairo's y grows downwards: with d = 1 the tip is at y 3 and the base at y 13, and with d
        // = -1 the triangle is turned over.
        double d = pt <= 9 ? 1 : -1;
        cairo_move_to(cr, c, c - d * r);
        cairo_line_to(cr, c + r, c + d * r);
        cairo_line_to(cr, c - r, c + d * r);
        cairo_close_path(cr);
    }
    if (pt >= 12) {
        cairo_move_to(cr, c, c - r); cairo_line_to(cr, c + r, c);
        cairo_line_to(cr, c, c + r); cairo_line_to(cr, c - r, c);
        cairo_close_path(cr);
    }
    if (fill) cairo_fill(cr); else cairo_stroke(cr);
    cairo_destroy(cr);
    // The pixbuf is a copy of the pixels, so the surface can be destroyed straight after.
    pix[i] = gdk_pixbuf_get_from_surface(s, 0, 0, 16, 16);
    cairo_surface_destroy(s);
    return pix[i];
}

GtkWidget *right_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(l), 1.0);
    return l;
}

// Relies on the order of the plot type constants: a type placed between these two counts as a
// filled one.
bool is_fill_type(int pt) { return pt >= PT_FREQ_NORMAL && pt <= PT_CORRELOGRAM; }

// The styles offered, in order.
std::vector<int> style_list(const plotspec *spec)
{
    // The first entry matters, as style_combo falls back on it. Filled plots start with boxes,
    // time series with lines and others with points. A time series gets lines, points,
    // linespoints, impulses, dots, steps, boxes.
    std::vector<int> v;
    bool fill = is_fill_type(spec->plot_type);
    if (fill) v.push_back(GP_STYLE_BOXES);
    if (spec->flags & GPT_TS) {
        v.insert(v.end(), {GP_STYLE_LINES, GP_STYLE_POINTS});
    } else {
        v.insert(v.end(), {GP_STYLE_POINTS, GP_STYLE_LINES});
    }
    v.insert(v.end(), {GP_STYLE_LINESPOINTS, GP_STYLE_IMPULSES, GP_STYLE_DOTS, GP_STYLE_STEPS});
    if (!fill) v.push_back(GP_STYLE_BOXES);
    return v;
}

// The translated name is also what Apply and style_of_combo turn back into a style index, so lists
// must show this text unchanged.
const char *style_shown_name(int style)
{
    const gp_style_spec *s = get_style_spec(style);
    return s != nullptr ? _(s->trname) : "";
}

// Styles the user may not change. Error bars, filled curves and candlesticks are not in
// style_list, so an ordinary combo would show its first entry instead and Apply would write that
// over the real style.
bool fixed_style(const plotspec *spec, int style)
{
    return style == GP_STYLE_ERRORBARS || style == GP_STYLE_FILLEDCURVE || style == GP_STYLE_CANDLESTICKS ||
           (style == GP_STYLE_POINTS && spec->plot_type == PT_BOXPLOTS);
}

int style_of_combo(GtkWidget *combo)
{
    gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    int st = gp_style_index_from_display_name(s);
    g_free(s);
    return st;
}

GtkWidget *spin_for(double value)
{
    // The spin button holds its value within 0.5 to 6: a width of 8 is shown as 6, and Apply
    // writes 6 back.
    GtkWidget *sp = gtk_spin_button_new_with_range(0.5, 6, 0.5);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(sp), 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(sp), value);
    return sp;
}

GtkWidget *yaxis_combo(const gp_line &line, bool hidden)
{
    GtkWidget *c = gtk_combo_box_text_new();
    // The order ties row 0 to axis 1 and row 1 to axis 2, while apply_line_axes recognises the
    // right axis by its text.
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), _("left"));
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), _("right"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), line.y_axis == 1 ? 0 : 1);
    if (hidden) gtk_widget_set_sensitive(c, FALSE);
    return c;
}

// Serves both the dash and the point lists; picture(k) gives the image of row k.
GtkWidget *picture_combo(GdkPixbuf *(*picture)(int), int n, int active)
{
    GtkListStore *store = gtk_list_store_new(1, GDK_TYPE_PIXBUF);
    for (int k = 0; k < n; k++) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, picture(k), -1);
    }
    GtkWidget *combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
    // The combo holds its own reference to the store, so ours is dropped and the store goes with
    // the combo.
    g_object_unref(store);
    GtkCellRenderer *r = gtk_cell_renderer_pixbuf_new();
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), r, TRUE);
    gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(combo), r, "pixbuf", 0, nullptr);
    // An index outside the list shows row 0, so a dash type of 0, passed as -1, appears as the
    // first pattern.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active >= 0 && active < n ? active : 0);
    return combo;
}

// What the tab decides for one line.
struct line_plan {
    bool dash_colour;   // dash pictures and colour button offered
    bool fitted;        // the automatic fit's line
    bool hidden;        // ... and that fit is hidden
    bool want_colour;
    // The style may not be changed, so the line gets no point controls and no dash pictures.
    bool fixed;
};

line_plan plan_line(const plotspec *spec, int i)
{
    const gp_line &l = spec->lines[i];
    line_plan p;
    // Only the first eight lines qualify, and none on the filled plot types.
    p.dash_colour = i < 8 && !is_fill_type(spec->plot_type);
    p.fitted = i == 1 && (spec->flags & GPT_AUTO_FIT);
    p.hidden = p.fitted && (spec->flags & GPT_FIT_HIDDEN);
    // Lines with a type of 0, or a negative one other than -2, get no colour button.
    p.want_colour = p.dash_colour && (l.line_type > 0 || l.line_type == -2);
    p.fixed = fixed_style(spec, l.style);
    return p;
}

struct lines_tab {
    plot_editor *ed;
    plotspec *spec;
    GtkWidget *grid;
    // Next free grid row. width_row and point_row advance it; attach_legend and type_row are given
    // a row and leave it to their caller.
    int row = 0;
    bool yaxis_choice;
    std::vector<int> styles;
};

GtkWidget *legend_entry(lines_tab &t, int i, const line_plan &p)
{
    plot_editor *ed = t.ed;
    gp_line &l = t.spec->lines[i];
    GtkWidget *e = gtk_entry_new();
    if (!p.hidden) {
        // strip_lr cuts the title inside the plotspec itself, not a copy. The text is set before
        // "changed" is connected, so filling the entry does not run linetitle_callback.
        if (l.title != nullptr && *strip_lr(l.title) != '\0') gtk_entry_set_text(GTK_ENTRY(e), l.title);
        g_signal_connect(e, "changed", G_CALLBACK(linetitle_callback), ed);
        g_signal_connect(e, "activate", G_CALLBACK(apply_gpt_changes), ed);
    }
    if (p.fitted) {
        ed->fit_legend_entry = e;
        // A hidden fit keeps an empty, greyed legend entry, which Apply then skips.
        gtk_widget_set_sensitive(e, !p.hidden);
    }
    ed->legend_entries[i] = e;
    return e;
}

void attach_legend(lines_tab &t, int i, const line_plan &p, int row)
{
    gtk_grid_attach(GTK_GRID(t.grid), right_label(_("legend")), 1, row, 1, 1);
    GtkWidget *e = legend_entry(t, i, p);
    gtk_widget_set_hexpand(e, TRUE);
    gtk_grid_attach(GTK_GRID(t.grid), e, 2, row, 3, 1);
}

GtkWidget *style_combo(lines_tab &t, int i, const line_plan &p)
{
    const gp_line &l = t.spec->lines[i];
    GtkWidget *c = gtk_combo_box_text_new();
    if (p.fixed) {
        // The only row is the current style, and the greyed combo makes Apply leave the style
        // alone.
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), style_shown_name(l.style));
        gtk_combo_box_set_active(GTK_COMBO_BOX(c), 0);
        gtk_widget_set_sensitive(c, FALSE);
        return c;
    }
    int active = 0;
    for (size_t k = 0; k < t.styles.size(); k++) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), style_shown_name(t.styles[k]));
        // A style that is not in the list leaves active at 0, the first entry.
        if (t.styles[k] == l.style) active = (int) k;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), active);
    return c;
}

// The type row: style combo, colour button, y-axis chooser. Returns the
// point-type combo, or NULL.
GtkWidget *type_row(lines_tab &t, int i, const line_plan &p, int row)
{
    plot_editor *ed = t.ed;
    const gp_line &l = t.spec->lines[i];
    gtk_grid_attach(GTK_GRID(t.grid), right_label(_("type")), 1, row, 1, 1);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *sc = style_combo(t, i, p);
    ed->style_combos[i] = sc;
    gtk_box_pack_start(GTK_BOX(hbox), sc, FALSE, FALSE, 0);
    GtkWidget *psel = nullptr;
    if (!p.fixed) {
        psel = picture_combo(point_picture, N_POINTS, line_point_picture(&l, i));
        // Lets apply_style find the point combo from the style combo. A fixed style has none, and
        // the NULL returned tells data_line to leave out the point row.
        g_object_set_data(G_OBJECT(sc), "pointsel", psel);
    }
    bool colour = p.want_colour && !(l.style == GP_STYLE_CANDLESTICKS && i > 0);
    GtkWidget *cb = colour ? line_color_button(t.spec, i) : nullptr;
    if (cb != nullptr) {
        ed->color_buttons[i] = cb;
        gtk_box_pack_start(GTK_BOX(hbox), cb, FALSE, FALSE, 20);
    }
    if (t.yaxis_choice) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("y axis")), FALSE, FALSE, 5);
        ed->yaxis_combos[i] = yaxis_combo(l, p.hidden);
        gtk_box_pack_start(GTK_BOX(hbox), ed->yaxis_combos[i], FALSE, FALSE, 5);
    }
    gtk_grid_attach(GTK_GRID(t.grid), hbox, 2, row, 3, 1);
    // The point combo has no parent yet; point_row packs it.
    return psel;
}

void width_row(lines_tab &t, int i, const line_plan &p, bool formula)
{
    plot_editor *ed = t.ed;
    const gp_line &l = t.spec->lines[i];
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    if (p.dash_colour && !p.fixed) {
        gtk_grid_attach(GTK_GRID(t.grid), right_label(_("line")), 1, t.row, 1, 1);
        // Dash types count from 1 and pictures from 0, so type 2 shows picture 1.
        GtkWidget *dc = picture_combo(dash_picture, N_DASHES, l.dash_type - 1);
        ed->dash_combos[i] = dc;
        gtk_box_pack_start(GTK_BOX(hbox), dc, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("width")), FALSE, FALSE, 0);
    } else {
        gtk_grid_attach(GTK_GRID(t.grid), right_label(_("line width")), 1, t.row, 1, 1);
    }
    GtkWidget *sp = spin_for(l.width);
    g_signal_connect(sp, "activate", G_CALLBACK(apply_gpt_changes), ed);
    ed->width_spins[i] = sp;
    gtk_box_pack_start(GTK_BOX(hbox), sp, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(t.grid), hbox, 2, t.row, 1, 1);
    GtkWidget *sc = ed->style_combos[i];
    // Formula lines have no style combo, and a fixed style cannot change, so neither needs the
    // handler.
    if (sc != nullptr && gtk_widget_get_sensitive(sc)) {
        // The box is greyed as a whole, while the spin button and dash combo inside keep their own
        // flags. Apply therefore still reads their values when the style does not use them.
        g_object_set_data(G_OBJECT(sc), "line-controls", hbox);
        g_signal_connect(sc, "changed", G_CALLBACK(adjust_line_controls), nullptr);
    }
    int st = l.style;
    // Candlesticks keep their width control here because their combo is greyed and
    // adjust_line_controls is not connected for them.
    bool on = st == GP_STYLE_CANDLESTICKS || (!p.hidden && (st == GP_STYLE_LINES || st == GP_STYLE_LINESPOINTS ||
                                                            st == GP_STYLE_IMPULSES));
    gtk_widget_set_sensitive(hbox, on);
    // A formula line has no type row to hold its colour button, so the button is placed here,
    // beside the width.
    if (formula && p.want_colour) {
        GtkWidget *cb = line_color_button(t.spec, i);
        if (cb != nullptr) {
            ed->color_buttons[i] = cb;
            GtkWidget *cbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            gtk_box_pack_start(GTK_BOX(cbox), cb, FALSE, FALSE, 0);
            gtk_widget_set_sensitive(cbox, !p.hidden);
            gtk_grid_attach(GTK_GRID(t.grid), cbox, 3, t.row, 1, 1);
        }
    }
    t.row++;
}

void point_row(lines_tab &t, int i, GtkWidget *psel)
{
    plot_editor *ed = t.ed;
    const gp_line &l = t.spec->lines[i];
    gtk_grid_attach(GTK_GRID(t.grid), right_label(_("point")), 1, t.row, 1, 1);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), psel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("size")), FALSE, FALSE, 0);
    // A point size that is zero or negative is shown as 1.0.
    GtkWidget *sp = spin_for(l.point_size > 0 ? l.point_size : 1.0);
    g_object_set_data(G_OBJECT(psel), "psize", sp);
    ed->pointsize_spins[i] = sp;
    gtk_box_pack_start(GTK_BOX(hbox), sp, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(t.grid), hbox, 2, t.row, 1, 1);
    GtkWidget *sc = ed->style_combos[i];
    if (gtk_widget_get_sensitive(sc)) {
        g_object_set_data(G_OBJECT(sc), "point-controls", hbox);
        // width_row may have connected the same handler already. It sets both boxes from the style
        // each time, so running twice changes nothing.
        g_signal_connect(sc, "changed", G_CALLBACK(adjust_line_controls), nullptr);
    }
    gtk_widget_set_sensitive(hbox, l.style == GP_STYLE_POINTS || l.style == GP_STYLE_LINESPOINTS);
    t.row++;
}

void formula_line(lines_tab &t, int i, const line_plan &p)
{
    plot_editor *ed = t.ed;
    gp_line &l = t.spec->lines[i];
    int head = t.row;
    gtk_grid_attach(GTK_GRID(t.grid), right_label(_("formula")), 1, head, 1, 1);
    GtkWidget *fe = gtk_entry_new();
    // As with the title, the axis marker is cut from the plotspec's own string.
    if (l.formula != nullptr && *strip_lr(l.formula) != '\0') gtk_entry_set_text(GTK_ENTRY(fe), l.formula);
    if (p.fitted) {
        ed->fit_formula_entry = fe;
        // The fit's formula is for reading only; greying the entry also keeps apply_lines from
        // writing it back.
        gtk_widget_set_sensitive(fe, FALSE);
    } else {
        g_signal_connect(fe, "activate", G_CALLBACK(apply_gpt_changes), ed);
    }
    ed->formula_entries[i] = fe;
    gtk_grid_attach(GTK_GRID(t.grid), fe, 2, head, 3, 1);
    t.row++;
    if (l.line_flags & GP_LINE_USER) item_remove_button(t.grid, t.row + 1, ed, i, ITEM_LINE);
    if (t.spec->plot_type != PT_BOXPLOTS) attach_legend(t, i, p, t.row);
    // The row is used up even for box plots, which get no legend. With the formula on row 4, the
    // width is on row 6 and the y-axis chooser, if offered, on row 7.
    t.row++;
    width_row(t, i, p, true);
    if (t.yaxis_choice) {
        gtk_grid_attach(GTK_GRID(t.grid), right_label(_("y axis")), 1, t.row, 1, 1);
        ed->yaxis_combos[i] = yaxis_combo(l, p.hidden);
        gtk_grid_attach(GTK_GRID(t.grid), ed->yaxis_combos[i], 2, t.row++, 3, 1);
    }
}

void data_line(lines_tab &t, int i, const line_plan &p)
{
    plot_editor *ed = t.ed;
    const gp_line &l = t.spec->lines[i];
    int head = t.row;
    if (l.line_flags & GP_LINE_USER) item_remove_button(t.grid, head + 1, ed, i, ITEM_LINE);
    GtkWidget *psel;
    if (t.spec->plot_type != PT_BOXPLOTS) {
        // From head 4 an ordinary line takes legend 4, type 5, width 6 and point 7, leaving row 8
        // for the separator. Box plots have no legend and start with the type row at head.
        attach_legend(t, i, p, head);
        psel = type_row(t, i, p, head + 1);
        t.row = head + 2;
    } else {
        psel = type_row(t, i, p, head);
        t.row = head + 1;
    }
    int st = l.style;
    // Of the fixed styles only error bars and candlesticks get a width row; filled curves and the
    // points of a box plot do not.
    if (!p.fixed || st == GP_STYLE_ERRORBARS || st == GP_STYLE_CANDLESTICKS) width_row(t, i, p, false);
    if (psel != nullptr) point_row(t, i, psel);
}

} // namespace

// Cuts the text in place and returns the same pointer, so the string must be writable. NULL comes
// back as NULL, and callers test for it first. What stands before the marker is kept, blanks
// included: "rate (left)" becomes "rate " in an English locale.
char *strip_lr(char *text)
{
    if (text == nullptr) return text;
    std::string left = std::string("(") + _("left") + ")", right = std::string("(") + _("right") + ")";
    char *p = strstr(text, left.c_str());
    // The right marker is looked for only when there is no left one.
    if (p == nullptr) p = strstr(text, right.c_str());
    if (p != nullptr) *p = '\0';
    return text;
}

std::string normalize_line_formula(const char *text, char decpoint)
{
    std::string s;
    for (const char *p = text; *p; p++) {
        // With ',' as decimal sign, "2,5*x^2" becomes "2.5*x**2". With '.', commas stay, so the
        // arguments in "atan2(x,2)" remain apart.
        if (*p == ',' && decpoint == ',') s += '.';
        else if (*p == '^') s += "**";
        else s += *p;
    }
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    // Text made only of blanks gives an empty string, which real_add_line refuses.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int line_point_picture(const gp_line *line, int i)
{
    // A point type of its own wins over the default. Without one, line type 3 shows picture 2, and
    // line type -2 shows the picture at the line's own index.
    if (line->point_type > 0) return line->point_type - 1;
    return line->line_type == -2 ? i : line->line_type - 1;
}

int point_type_from_choice(const gp_line *line, int i, int k)
{
    int d = line->line_type == -2 ? i : line->line_type - 1;
    // This test must come first. With line type 3 and point type 3, picture 2 is both the one
    // shown and the default; leaving it alone keeps 3 instead of resetting it to 0.
    if (k == line_point_picture(line, i)) return line->point_type;
    // With line type 3 and no point type, choosing picture 4 stores 5. Choosing picture 2 again
    // later stores 0, the default.
    return k == d ? 0 : k + 1;
}

void print_line_label(GtkWidget *table, int row, plotspec *spec, int i)
{
    gchar *text;
    if (spec->plot_type == PT_BOXPLOTS) {
        int n10 = 0;
        for (int j = 0; j < spec->n_lines; j++) n10 += spec->lines[j].style == GP_STYLE_CANDLESTICKS;
        const char *w = i == 0 ? N_("box") : i == 1 ? N_("median")
                        : n10 < 3 ? (i == 2 ? N_("mean") : N_("outliers"))
                        : (i <= 3 ? N_("c.i. bound") : N_("outliers"));
        // N_ above only marks the words for translation; the lookup happens here.
        text = g_strdup_printf("%s: ", _(w));
    } else {
        text = g_strdup_printf(_("line %d: "), i + 1);
    }
    GtkWidget *l = gtk_label_new(text);
    g_free(text);
    gtk_label_set_xalign(GTK_LABEL(l), 1.0);
    gtk_label_set_yalign(GTK_LABEL(l), 0.5);
    // The label goes one row above the row passed in, so gpt_tab_lines passes its next free row
    // plus one.
    gtk_grid_attach(GTK_GRID(table), l, 0, row - 1, 1, 1);
}

// Returns NULL when the line has no colour to choose, so callers test the result before packing
// it. The line's own colour comes first, then the shade colour for a filled curve, then the graph
// palette.
GtkWidget *line_color_button(plotspec *spec, int i)
{
    const gp_line &l = spec->lines[i];
    if (l.line_type == 0) return nullptr;
    unsigned int color;
    int index = i;
    if (l.color[0] != '\0') {
        color = sikvo_rgb_get(l.color);
    } else if (l.style == GP_STYLE_FILLEDCURVE) {
        color = get_shadecolor();
    } else {
        // Line type 3 uses palette entry 2, and type -2 the entry at the line's own index. An
        // entry at or beyond the number of lines gives no button.
        int k = l.line_type >= 1 ? l.line_type - 1 : l.line_type == -2 ? i : -1;
        if (k < 0 || k >= spec->n_lines) return nullptr;
        color = get_graph_color(k);
        index = k;
    }
    GtkWidget *b = color_button_new(color);
    if (b == nullptr) return nullptr;
    g_object_set_data(G_OBJECT(b), "plotspec", spec);
    // The handler receives the palette entry when the colour came from the palette, and the line's
    // index otherwise.
    g_signal_connect(b, "clicked", G_CALLBACK(graph_color_selector), GINT_TO_POINTER(index));
    return b;
}

void adjust_line_controls(GtkWidget *style_combo)
{
    int st = style_of_combo(style_combo);
    // Either box may be missing, since it is attached to the combo only when its row was built
    // with a changeable style.
    GtkWidget *pc = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(style_combo), "point-controls"));
    GtkWidget *lc = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(style_combo), "line-controls"));
    if (pc != nullptr) gtk_widget_set_sensitive(pc, st == GP_STYLE_POINTS || st == GP_STYLE_LINESPOINTS);
    if (lc != nullptr) {
        gtk_widget_set_sensitive(lc, st == GP_STYLE_LINES || st == GP_STYLE_LINESPOINTS || st == GP_STYLE_IMPULSES);
    }
}

void gpt_tab_lines(plot_editor *ed, plotspec *spec, int position)
{
    lines_tab t{ed, spec, nullptr, 0, false, {}};
    bool right = false;
    for (int i = 0; i < spec->n_lines; i++) right = right || spec->lines[i].y_axis == 2;
    // The chooser is offered for a generic plot with at least two lines, and for any plot that
    // already has a line on the right axis.
    t.yaxis_choice = (spec->plot_type == PT_GENERIC && spec->n_lines > 1) || (spec->n_lines > 0 && right);
    t.styles = style_list(spec);

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
    GtkWidget *page = vbox;
    // From three lines on, the page scrolls within a fixed height instead of stretching the
    // dialog.
    if (ed->line_count > 2) {
        page = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_widget_set_size_request(page, -1, 360);
        gtk_container_add(GTK_CONTAINER(page), vbox);
    }
    t.grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(t.grid), 5);
    gtk_grid_set_column_spacing(GTK_GRID(t.grid), 5);
    gtk_box_pack_start(GTK_BOX(vbox), t.grid, FALSE, FALSE, 0);

    for (int i = 0; i < ed->line_count && i < spec->n_lines; i++) {
        // On a rebuild these cells still point at destroyed widgets. They are cleared before the
        // line's new controls are stored, because Apply takes NULL to mean no such control. The
        // vectors must already hold line_count cells.
        for (auto *v : {&ed->formula_entries, &ed->legend_entries, &ed->style_combos, &ed->dash_combos,
                        &ed->width_spins, &ed->color_buttons, &ed->pointsize_spins, &ed->yaxis_combos}) {
            (*v)[i] = nullptr;
        }
        line_plan p = plan_line(spec, i);
        print_line_label(t.grid, t.row + 1, spec, i);
        if (plotspec_line_is_formula(spec, i)) {
            formula_line(t, i, p);
        } else {
            data_line(t, i, p);
        }
        // Closes the line's block and takes a row of its own, so the next line starts below it.
        gtk_grid_attach(GTK_GRID(t.grid), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, t.row++, 5, 1);
    }
    // Stops at eight lines, the same limit up to which plan_line offers dashes and colours.
    if ((spec->plot_type == PT_GENERIC || spec->plot_type == PT_CURVE) && spec->n_lines < 8) {
        GtkWidget *add = gtk_button_new_with_label(_("Add line..."));
        g_signal_connect(add, "clicked", G_CALLBACK(add_line_callback), ed);
        gtk_grid_attach(GTK_GRID(t.grid), add, 0, t.row, 1, 1);
    }
    GtkWidget *tab = gtk_label_new(_("Lines"));
    int pg = position < 1 ? gtk_notebook_append_page(GTK_NOTEBOOK(ed->notebook), page, tab)
                          : gtk_notebook_insert_page(GTK_NOTEBOOK(ed->notebook), page, tab, position);
    // Must happen before rebuild_lines_page selects the page, as a notebook does not switch to a
    // page whose widget is hidden.
    gtk_widget_show_all(page);
    // The index is kept so that rebuild_lines_page can replace the page in the same place.
    g_object_set_data(G_OBJECT(ed->notebook), "lines_page", GINT_TO_POINTER(pg));
}

namespace {

// Shared by add_line_callback, which owns it, and the OK handler, which must not free it.
struct line_adder {
    plot_editor *editor;
    GtkWidget *entry;
    GtkWidget *dialog;
};

// Removing the page destroys its widgets, and the new ones are filled from the plotspec, so the
// plotspec and line_count must be up to date before the call.
void rebuild_lines_page(plot_editor *ed)
{
    GtkNotebook *nb = GTK_NOTEBOOK(ed->notebook);
    int pg = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(nb), "lines_page"));
    gtk_notebook_remove_page(nb, pg);
    gpt_tab_lines(ed, ed->spec, pg);
    gtk_notebook_set_current_page(nb, pg);
}

bool grow_line_arrays(plot_editor *ed)
{
    for (auto *v : {&ed->formula_entries, &ed->legend_entries, &ed->style_combos, &ed->dash_combos,
                    &ed->width_spins, &ed->color_buttons, &ed->pointsize_spins, &ed->yaxis_combos}) {
        // Makes room for one more line, so it must run before line_count is raised: with three
        // lines each vector gets four cells.
        v->resize(ed->line_count + 1, nullptr);
    }
    return true;
}

void real_add_line(GtkWidget *, line_adder *a)
{
    plot_editor *ed = a->editor;
    plotspec *spec = ed->spec;
    const char *typed = gtk_entry_get_text(GTK_ENTRY(a->entry));
    std::string f = normalize_line_formula(typed, get_local_decpoint());
    if (f.empty()) {
        errbox(_("No formula was given"));
        // The dialog stays open so that a formula can still be typed.
        return;
    }
    // The undo copy must be taken before the plotspec changes, or closing the dialog would have no
    // earlier state to return to.
    if (!editor_save_lines(ed) || plotspec_add_line(spec) != 0) {
        // editor_save_lines gives its own message when it fails and then no copy is held. A held
        // copy means that plotspec_add_line failed, which still has to be reported.
        if (ed->saved_line_count >= 0) nomem();
        gtk_widget_destroy(a->dialog);
        return;
    }
    grow_line_arrays(ed);
    ed->line_count++;
    // Fetched only now that the plotspec has grown; the new line is its last.
    gp_line &l = spec->lines[spec->n_lines - 1];
    gp_line_set_formula(&l, f.c_str());
    l.style = GP_STYLE_LINES;
    l.line_flags = GP_LINE_USER;
    // The type follows the new count, so a third line gets type 3 and by default palette entry 2
    // and point picture 2.
    l.line_type = spec->n_lines;
    rebuild_lines_page(ed);
    // The second line takes index 1, the place of an automatic fit, so the fit is switched off and
    // its combo greyed.
    if (spec->n_lines == 2) {
        spec->fit_kind = PLOT_FIT_NA;
        if (ed->fit_combo != nullptr) gtk_widget_set_sensitive(ed->fit_combo, FALSE);
    }
    gtk_widget_destroy(a->dialog);
}

} // namespace

void add_line_callback(GtkWidget *, plot_editor *ed)
{
    line_adder *a = new (std::nothrow) line_adder{ed, nullptr, nullptr};
    if (a == nullptr) return;
    a->dialog = sikvo_dialog_new(nullptr, ed->dialog, DIALOG_BLOCKING);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(a->dialog));
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gchar *head = g_strdup_printf(_("line %d: "), ed->line_count + 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(head), 0, 0, 1, 1);
    g_free(head);
    gtk_grid_attach(GTK_GRID(grid), right_label(_("formula")), 1, 0, 1, 1);
    a->entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(a->entry), 32);
    // Enter in the entry presses the default button, which is OK, so the formula can be added from
    // the keyboard.
    gtk_entry_set_activates_default(GTK_ENTRY(a->entry), TRUE);
    gtk_grid_attach(GTK_GRID(grid), a->entry, 2, 0, 1, 1);
    gtk_box_pack_start(GTK_BOX(content), grid, FALSE, FALSE, 5);
    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(a->dialog));
    GtkWidget *cancel = cancel_button(area);
    // Cancel only destroys the dialog, which ends the blocking call below without touching the
    // plotspec.
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(gtk_widget_destroy), a->dialog);
    GtkWidget *ok = ok_button(area);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);
    g_signal_connect(ok, "clicked", G_CALLBACK(real_add_line), a);
    context_help_button(area, ADDLINE);
    gtk_widget_show_all(a->dialog);  // blocks until the dialog is gone
    // Freed here on both ways out, after the dialog and its handlers can no longer use it.
    delete a;
}

void remove_line(GtkWidget *button, plot_editor *ed)
{
    // Without an undo copy nothing is removed, as closing the dialog could not bring the line
    // back.
    if (!editor_save_lines(ed)) return;
    plotspec_delete_line(ed->spec, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "linenum")));
    // The vectors keep their length; the rebuild fills only the first line_count cells, so the
    // lines after the removed one move down an index together with their controls.
    ed->line_count--;
    rebuild_lines_page(ed);
}
