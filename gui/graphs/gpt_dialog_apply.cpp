// Apply and OK of the plot editor: the controls written back into the
// plotspec in a fixed order, numbers and positions checked on the way, and
// the plot drawn again.
#include <cmath>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "gpt_dialog.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "graph_choosers.h"
#include "numeric_entry.h"
#include "session.h"
#include "settings.h"
#include "sikvo/strutils.h"

namespace {

// Writes the editor's controls back into its plotspec and has the plot redrawn. apply_gpt_changes
// runs the steps in a fixed order through apply_until_redisplay; a step that returns false ends
// the run, and what earlier steps wrote stays in the plotspec. The y-axis combos settle GPT_Y2AXIS
// before the axes are read, and the axis ranges are settled before the bars use them. Where
// usable() is asked, a missing or greyed control leaves its value alone; it looks at the widget's
// own flag, so a control inside a greyed box is still read.
bool usable(GtkWidget *w) { return w != nullptr && gtk_widget_get_sensitive(w); }

// A check box that was not built counts as unticked.
bool ticked(GtkWidget *w) { return w != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

// The caller frees the text with g_free. It is NULL when no row is active, so test it before
// comparing.
gchar *active_text(GtkWidget *combo)
{
    return gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
}

// Stops the apply with the position entry's text selected.
bool read_position(GtkWidget *entry, double *x, double *y)
{
    const char *s = gtk_entry_get_text(GTK_ENTRY(entry));
    double a, b;
    // Both numbers must be read: "3 7" gives x 3 and y 7, while "3" alone gives a count of 1 and
    // is refused. Text after the second number is ignored.
    if (sscanf(s, "%lf %lf", &a, &b) == 2) {
        *x = a;
        *y = b;
        return true;
    }
    errbox(_("Invalid position, must be X Y"));
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    *x = *y = NAN;
    return false;
}

void apply_titles(plot_editor *ed)
{
    for (int i = 0; i < 4; i++) {
        // A title with no entry keeps its text; one whose entry was emptied becomes NULL.
        if (ed->title_controls[i].entry != nullptr) {
            entry_to_gp_string(ed->title_controls[i].entry, &ed->spec->titles[i]);
        }
    }
    if (usable(ed->key_combo)) {
        gchar *s = active_text(ed->key_combo);
        if (s != nullptr) ed->spec->key_spec = gp_keyspec_from_string(s);
        g_free(s);
    }
}

void apply_line_axes(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    // Cleared first and set again only by a line found on the right axis, so moving the last such
    // line to the left also drops the second y axis.
    spec->flags &= ~GPT_Y2AXIS;
    bool single = ticked(ed->one_y_check);
    for (int i = 0; i < ed->line_count && i < spec->n_lines; i++) {
        spec->lines[i].y_axis = 1;
        GtkWidget *c = ed->yaxis_combos[i];
        // The line then stays on axis 1, as set just above.
        if (single || c == nullptr) continue;
        gchar *s = active_text(c);
        // Compared as translated text, so the word must stay the same message that yaxis_combo
        // puts in the list.
        if (s != nullptr && !strcmp(s, _("right"))) {
            spec->lines[i].y_axis = 2;
            spec->flags |= GPT_Y2AXIS;
        }
        g_free(s);
    }
}

// false when the apply is to stop short of the redisplay.
bool apply_axes(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    int pt = spec->plot_type;
    // Other plot types keep their ranges and log bases untouched.
    if (pt != PT_GENERIC && pt != PT_LEVERAGE && pt != PT_CURVE) return true;
    bool stop = false;
    // Y2 is read only when apply_line_axes has just put a line on it, which is why that step must
    // run first.
    int n_axes = (spec->flags & GPT_Y2AXIS) ? 3 : 2;
    for (int i = 0; i < n_axes; i++) {
        axis_control &ac = ed->axis_controls[i];
        if (ac.auto_radio != nullptr) {
            double *r = spec->ranges[i];
            if (ticked(ac.auto_radio)) {
                // NAN at both ends stands for an automatic range.
                r[0] = r[1] = NAN;
            } else {
                entry_to_gp_double(ac.min_entry, &r[0]);
                entry_to_gp_double(ac.max_entry, &r[1]);
                // An emptied entry leaves the old value in place, so it counts as missing only if
                // that value was NAN. A minimum above the maximum is accepted; equal ends are not.
                if (std::isnan(r[0]) || std::isnan(r[1]) || r[0] == r[1]) {
                    r[0] = r[1] = NAN;
                    stop = true;
                } else {
                    stop = false;
                }
            }
        }
        if (pt != PT_GENERIC || ac.base_entry == nullptr) continue;
        // A greyed base entry means no log scale, stored as base 0.
        if (!gtk_widget_get_sensitive(ac.base_entry)) {
            spec->log_bases[i] = 0;
            continue;
        }
        double base = entry_get_numeric_value(ac.base_entry, ENTRY_REAL_POS);
        if (std::isnan(base)) {
            stop = true;
        } else if (base < 1.1) {
            errbox("bad base");
            stop = true;
        } else {
            spec->log_bases[i] = base;
            // A log base on X also empties that axis's own number format and tics; the other axes
            // have nothing emptied here.
            if (i == 0) {
                spec->x_format[0] = '\0';
                spec->x_tics[0] = '\0';
            }
            stop = false;
        }
    }
    return !stop;
}

void apply_style(plot_editor *ed, int i)
{
    gp_line &l = ed->spec->lines[i];
    GtkWidget *sc = ed->style_combos[i];
    gchar *s = active_text(sc);
    // The name is the translated one from the combo. An empty one, shown for a style without a
    // spec, leaves the style as it was.
    if (s != nullptr && *s != '\0') l.style = gp_style_index_from_display_name(s);
    g_free(s);
    GtkWidget *psel = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(sc), "pointsel"));
    // Fixed styles get no point combo, and their point type is kept.
    if (usable(psel)) {
        l.point_type = point_type_from_choice(&l, i, gtk_combo_box_get_active(GTK_COMBO_BOX(psel)));
    }
}

void apply_lines(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    // Bounded by both counts, because the control vectors hold one cell per line the editor knows
    // of and the plotspec has its own count.
    for (int i = 0; i < ed->line_count && i < spec->n_lines; i++) {
        gp_line &l = spec->lines[i];
        if (usable(ed->style_combos[i])) apply_style(ed, i);
        if (usable(ed->legend_entries[i])) entry_to_gp_string(ed->legend_entries[i], &l.title);
        // The automatic fit's formula entry is greyed itself, so its text is not written back
        // here.
        if (usable(ed->formula_entries[i])) entry_to_gp_string(ed->formula_entries[i], &l.formula);
        if (usable(ed->width_spins[i])) {
            l.width = (float) gtk_spin_button_get_value(GTK_SPIN_BUTTON(ed->width_spins[i]));
        }
        unsigned int rgb;
        // A colour is written only when graph_button_color reports one; otherwise rgb is unset and
        // must not be used.
        if (usable(ed->color_buttons[i]) && graph_button_color(ed->color_buttons[i], &rgb)) {
            print_rgb_hash(l.color, rgb);
        }
        if (usable(ed->dash_combos[i])) {
            // Combo rows count from 0 and dash types from 1, so the third picture gives dash type
            // 3.
            l.dash_type = gtk_combo_box_get_active(GTK_COMBO_BOX(ed->dash_combos[i])) + 1;
        }
        if (usable(ed->pointsize_spins[i])) {
            l.point_size = (float) gtk_spin_button_get_value(GTK_SPIN_BUTTON(ed->pointsize_spins[i]));
        }
    }
}

bool apply_labels(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    for (int i = 0; i < ed->label_count && i < spec->n_labels; i++) {
        gp_label &lb = spec->labels[i];
        g_strlcpy(lb.text, gtk_entry_get_text(GTK_ENTRY(ed->label_text_entries[i])), sizeof lb.text);
        // The blank text is stored, but the position is not checked, so an unused label row cannot
        // stop the apply.
        if (string_is_blank(lb.text)) continue;
        if (!read_position(ed->label_pos_entries[i], &lb.x, &lb.y)) return false;
        lb.just = (char) gtk_combo_box_get_active(GTK_COMBO_BOX(ed->label_just_combos[i]));
    }
    return true;
}

bool apply_arrows(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    for (int i = 0; i < ed->arrow_count && i < spec->n_arrows; i++) {
        gp_arrow &a = spec->arrows[i];
        GtkWidget *from = ed->arrow_from_entries[i];
        // The result is held back until the two check boxes are read, so the flags are up to date
        // even when the position is refused.
        bool ok = read_position(from, &a.x0, &a.y0);
        GObject *o = G_OBJECT(from);
        a.flags = 0;
        if (ticked(static_cast<GtkWidget *>(g_object_get_data(o, "arrow_check")))) a.flags |= GP_ARROW_HEAD;
        if (ticked(static_cast<GtkWidget *>(g_object_get_data(o, "dots_check")))) a.flags |= GP_ARROW_DOTS;
        if (!ok) return false;
        GtkWidget *to = static_cast<GtkWidget *>(g_object_get_data(o, "pos_2"));
        if (to == nullptr || !read_position(to, &a.x1, &a.y1)) return false;
    }
    return true;
}

void apply_border_grid_font(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    if (ed->border_check != nullptr) spec->border = ticked(ed->border_check) ? -1 : 3;
    if (ed->grid_check != nullptr) {
        // Both bits are cleared before the combo's choice is added, so a grid direction dropped by
        // the user does not linger.
        spec->flags &= ~(GPT_GRID_X | GPT_GRID_Y);
        if (ticked(ed->grid_check)) {
            int k = gtk_combo_box_get_active(GTK_COMBO_BOX(ed->grid_combo));
            spec->flags |= k == 0 ? GPT_GRID_Y : k == 1 ? GPT_GRID_X : (GPT_GRID_X | GPT_GRID_Y);
        }
    }
    // With no font in the plotspec there is nothing to make the default, and the tick has no
    // effect.
    if (ticked(ed->default_font_check) && spec->font != nullptr && *spec->font != '\0') {
        set_sikvo_png_font(spec->font);
        update_persistent_graph_font();
    }
}

bool apply_fit(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    if (!usable(ed->fit_combo)) return true;
    int err = set_fit_type_from_combo(ed->fit_combo, spec);
    if ((spec->fit_kind == PLOT_FIT_NONE || spec->fit_kind == PLOT_FIT_LOESS) && ed->fit_formula_entry != nullptr &&
        spec->n_lines > 1 && spec->lines[1].formula != nullptr) {
        gp_line_set_formula(&spec->lines[1], nullptr);
    }
    return err == 0;
}

// Shows the error, then unticks the box so that the dialog does not claim bars the plot lacks.
void untick(GtkWidget *check, int err)
{
    gui_errmsg(err);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
}

void apply_bars(plot_editor *ed)
{
    plotspec *spec = ed->spec;
    if (!usable(ed->bars_check)) return;
    if (!ticked(ed->bars_check)) {
        // Unticking the box is how bars are taken off the plot.
        plotspec_remove_bars(spec);
        return;
    }
    double x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    // The bars need the extent of the plot as drawn; without it they are given up, but the rest of
    // the apply still counts.
    int err = plot_get_coordinates(ed->plot, &x0, &x1, &y0, &y1);
    if (err) {
        untick(ed->bars_check, err);
        return;
    }
    int k = gtk_combo_box_get_active(GTK_COMBO_BOX(ed->bars_combo));
    // The user's own file may not have been chosen yet. The NULL then ends the step before any
    // range is touched.
    const char *file = k == 0 ? plotbars_builtin_file() : (k == 1 ? ed->bars_file : nullptr);
    if (file == nullptr) return;
    GtkWidget *yauto = ed->axis_controls[1].auto_radio;
    // With an automatic y range the drawn limits are stored as a fixed range, so the bars and the
    // axis share the same top and bottom. A manual range, already written by apply_axes, is used
    // as it stands.
    if (yauto == nullptr || ticked(yauto)) {
        spec->ranges[1][0] = y0;
        spec->ranges[1][1] = y1;
    } else {
        y0 = spec->ranges[1][0];
        y1 = spec->ranges[1][1];
    }
    err = plotspec_add_bars_info(spec, x0, x1, y0, y1, file);
    if (err) untick(ed->bars_check, err);
}

bool apply_until_redisplay(plot_editor *ed)
{
    apply_titles(ed);
    apply_line_axes(ed);
    if (!apply_axes(ed)) return false;
    apply_lines(ed);
    // Arrows are not read after a bad label position, so one message box appears at a time.
    if (!apply_labels(ed) || !apply_arrows(ed)) return false;
    apply_border_grid_font(ed);
    if (!apply_fit(ed)) return false;
    apply_bars(ed);
    return true;
}

} // namespace

void apply_gpt_changes(GtkWidget *, plot_editor *ed)
{
    if (apply_until_redisplay(ed) && ed->plot != nullptr) {
        // Recorded before the redisplay, from the flag that apply_line_axes has just settled.
        set_plot_has_y2_axis(ed->plot, (ed->spec->flags & GPT_Y2AXIS) != 0);
        redisplay_edited_plot(ed->plot);
        if (plot_is_saved(ed->plot)) mark_session_changed();
    }
    editor_drop_saved(ed);
}

void entry_to_gp_string(GtkWidget *entry, char **s)
{
    g_return_if_fail(GTK_IS_ENTRY(entry));
    // The old string is freed, so *s must be NULL or memory from malloc. An empty entry leaves it
    // NULL rather than "".
    free(*s);
    *s = nullptr;
    const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (text != nullptr && *text != '\0') *s = strdup(text);
}

void entry_to_gp_double(GtkWidget *entry, double *x)
{
    if (entry == nullptr || !GTK_IS_ENTRY(entry)) return;
    const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (!strcmp(text, "NA")) {
        *x = NAN;
        return;
    }
    // An empty entry leaves *x as it was, unlike "NA", which sets NAN.
    if (*text == '\0') return;
    std::string s = text;
    // A decimal comma is accepted: "2,5" is read as 2.5. The C numeric locale below makes the
    // point the decimal sign for both the check and atof, and is popped on both ways out.
    for (char &c : s) if (c == ',') c = '.';
    sikvo_push_c_numeric_locale();
    if (check_atof(s.c_str())) {
        sikvo_pop_c_numeric_locale();
        errbox(sikvo_errmsg_get());
        return;
    }
    double v = atof(s.c_str());
    sikvo_pop_c_numeric_locale();
    // An infinite result is dropped and the old value kept.
    if (!std::isinf(v)) *x = v;
}

void double_to_gp_entry(double x, GtkWidget *entry)
{
    if (entry == nullptr || !GTK_IS_ENTRY(entry)) return;
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    if (!std::isfinite(x)) {
        g_strlcpy(buf, "NA", sizeof buf);
    } else {
        // Whole numbers keep one decimal and others up to ten digits: 2 becomes "2.0" and 0.25
        // stays "0.25". The decimal sign is a point in every locale, which entry_to_gp_double
        // reads back.
        g_ascii_formatd(buf, sizeof buf, x == std::floor(x) ? "%.1f" : "%.10g", x);
    }
    gtk_entry_set_text(GTK_ENTRY(entry), buf);
}
