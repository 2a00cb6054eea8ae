// The graphic saver.
#include <cstdio>
#include <cstring>
#include <glib/gi18n.h>

#include "graphics.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "gpt_control.h"
#include "graph_choosers.h"

namespace {

// The defaults for the rest of the run.
double pwidth = 5.0;
// Also the side of the square given to PT_ROOTS and PT_ELLIPSE plots.
double pheight = 3.5;
char font[64] = "Sans";
int fontsize = 12;
double lw_factor = 1.0;
int mono = 0;

// Filled by pdf_ps_saver_current_font and overwritten by its next call. It holds a family of 63
// characters, a space, three digits and the final zero.
char fontname[68];

const double CM = 2.54;

// Dimension spin buttons: which size they set, and in which unit.
enum { DIM_WIDTH = 0, DIM_HEIGHT = 1 };
enum { UNIT_INCH = 0, UNIT_CM = 1 };

// The starting size by the plot's kind; some kinds keep the remembered
// size for later plots and draw with a smaller font.
void choose_size(pdf_ps_saver *s)
{
    // Runs after pdf_ps_dialog has filled in the defaults, because some branches override
    // remember_size and font_size. A map without an owner has no pixel size to go by and falls
    // through to the later cases.
    const plotspec *spec = s->spec;
    png_plot *plot = static_cast<png_plot *>(spec->owner);
    if (spec->plot_type == PT_MAP && plot != nullptr) {
        double w, h;
        plot_get_pixel_dims(plot, &w, &h);
        double r = h / w;
        // The map keeps its shape inside 5.5 by 8.5 inches. At 400 by 800 pixels r is 2, above
        // 1.545, so height limits it: 4.25 by 8.5. At 600 by 300 r is 0.5 and width limits it: 5.5
        // by 2.75.
        if (r > 8.5 / 5.5) {
            s->width = 8.5 / r;
            s->height = 8.5;
        } else {
            s->width = 5.5;
            s->height = 5.5 * r;
        }
        s->remember_size = 0;
        // The product is cut to a whole number: a default of 12 gives 9.6 and so 9.
        s->font_size = (int) (fontsize * 0.8);
    } else if (spec->flags & GPT_LETTERBOX) {
        s->width = 5.3125;
        s->height = 35.0 / 12;
    } else if (spec->flags & (GPT_LARGE | GPT_XL)) {
        s->width = 5.3125;
        // GPT_LARGE decides the height when both flags are set.
        s->height = (spec->flags & GPT_LARGE) ? 3.71875 : 5.3125;
        s->remember_size = 0;
        s->font_size = (int) (fontsize * 0.8);
    } else if (spec->plot_type == PT_ROOTS || spec->plot_type == PT_ELLIPSE) {
        s->width = s->height = pheight;
    } else {
        s->width = pwidth;
        s->height = pheight;
    }
}

// Handles all four size buttons. The data on the button tells which dimension and unit it stands
// for; the saver always stores inches, and the partner in the other unit is brought into line.
// Entering 12.7 cm stores 5 inches and sets the inch button to 5.
void set_dim_callback(GtkSpinButton *spin, pdf_ps_saver *s)
{
    static int busy;
    // Setting the partner below emits its own value-changed and comes back here. The guard ends
    // that inner call, so the stored size stays the one derived from the button the user changed.
    if (busy) return;
    busy = 1;
    int dim = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(spin), "dim"));
    int unit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(spin), "unit"));
    double v = gtk_spin_button_get_value(spin);
    double inches = unit == UNIT_CM ? v / CM : v;
    (dim == DIM_WIDTH ? s->width : s->height) = inches;
    GtkWidget *other = unit == UNIT_CM ? (dim == DIM_WIDTH ? s->width_in : s->height_in)
                                       : (dim == DIM_WIDTH ? s->width_cm : s->height_cm);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(other), unit == UNIT_CM ? inches : v * CM);
    busy = 0;
}

void set_lw_callback(GtkSpinButton *spin, pdf_ps_saver *s)
{
    s->lw = gtk_spin_button_get_value(spin);
}

void set_color_mode(GtkToggleButton *mono_button, pdf_ps_saver *s)
{
    // Connected to the monochrome button alone: choosing colour switches that button off, which
    // also emits toggled, so one handler sees both changes.
    s->mono_chosen = gtk_toggle_button_get_active(mono_button);
}

void preview_callback(GtkButton *, pdf_ps_saver *s)
{
    char term[256];
    // The line is built anew on each click, so it reflects the current choices. A preview leaves
    // the remembered defaults alone, but does set or clear the plot's GPT_MONO flag.
    saver_make_term_string(s, term);
    fprintf(stderr, "termstr: '%s'\n", term);
    saver_preview_graph(s->spec, term);
}

void pdf_ps_save_callback(GtkButton *, pdf_ps_saver *s)
{
    // The saver travels as the chooser's data and is what save_graphic_to_file casts back.
    file_selector_with_parent(SAVE_GRAPHIC, FSEL_DATA_MISC, s, s->dialog);
}

GtkWidget *dim_spin(pdf_ps_saver *s, int dim, int unit, double inches)
{
    // The same limits in either unit, 1.5 to 10 inches or 3.81 to 25.4 cm, so a value allowed in
    // one button is allowed in its partner.
    double lo = unit == UNIT_CM ? 1.5 * CM : 1.5, hi = unit == UNIT_CM ? 10 * CM : 10;
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi, 0.01);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 2);
    // The value is set before the handler is connected. Otherwise set_dim_callback could run while
    // the partner button does not exist yet.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), unit == UNIT_CM ? inches * CM : inches);
    g_object_set_data(G_OBJECT(spin), "dim", GINT_TO_POINTER(dim));
    g_object_set_data(G_OBJECT(spin), "unit", GINT_TO_POINTER(unit));
    g_signal_connect(spin, "value-changed", G_CALLBACK(set_dim_callback), s);
    return spin;
}

GtkWidget *left_label(const char *text)
{
    GtkWidget *label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return label;
}

void add_size_table(pdf_ps_saver *s, GtkWidget *vbox)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("width")), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("height")), 1, 0, 1, 1);
    s->width_in = dim_spin(s, DIM_WIDTH, UNIT_INCH, s->width);
    s->height_in = dim_spin(s, DIM_HEIGHT, UNIT_INCH, s->height);
    s->width_cm = dim_spin(s, DIM_WIDTH, UNIT_CM, s->width);
    s->height_cm = dim_spin(s, DIM_HEIGHT, UNIT_CM, s->height);
    gtk_grid_attach(GTK_GRID(grid), s->width_in, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), s->height_in, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), left_label(_("inches")), 2, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), s->width_cm, 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), s->height_cm, 1, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), left_label(_("cm")), 2, 2, 1, 1);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 5);
}

void add_lw_spin(pdf_ps_saver *s, GtkWidget *vbox)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("line width factor")), FALSE, FALSE, 0);
    GtkWidget *spin = gtk_spin_button_new_with_range(0.5, 12, 0.1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), s->lw);
    g_signal_connect(spin, "value-changed", G_CALLBACK(set_lw_callback), s);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
}

void add_font_button(pdf_ps_saver *s, GtkWidget *vbox)
{
    // The label shows the font as it is when the dialog is built. The selector receives the button
    // as well as the saver.
    gchar *label = g_strdup_printf(_("font: %s"), pdf_ps_saver_current_font(s));
    GtkWidget *button = gtk_button_new_with_label(label);
    g_free(label);
    g_signal_connect(button, "clicked", G_CALLBACK(pdf_font_selector), s);
    // The empty label takes up the spare width of the row, so the button is not stretched.
    gtk_box_pack_start(GTK_BOX(pack_in_hbox(button, vbox, 5)), gtk_label_new(""), TRUE, TRUE, 0);
}

void add_color_radios(pdf_ps_saver *s, GtkWidget *vbox)
{
    GtkWidget *color = gtk_radio_button_new_with_label(nullptr, _("color"));
    GtkWidget *mono_button = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(color),
                                                                        _("monochrome"));
    // Set before connecting, so the starting state does not count as a user's choice. When it is
    // 0, the colour button stays active as the first of its group.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mono_button), s->mono_chosen);
    g_signal_connect(mono_button, "toggled", G_CALLBACK(set_color_mode), s);
    gtk_box_pack_start(GTK_BOX(vbox), color, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), mono_button, FALSE, FALSE, 0);
}

void add_separator(GtkWidget *vbox)
{
    gtk_box_pack_start(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 5);
}

void add_buttons(pdf_ps_saver *s)
{
    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(s->dialog));
    GtkWidget *preview = gtk_button_new_with_label(_("Preview"));
    g_signal_connect(preview, "clicked", G_CALLBACK(preview_callback), s);
    gtk_container_add(GTK_CONTAINER(area), preview);
    GtkWidget *save = gtk_button_new_from_stock(GTK_STOCK_SAVE);
    g_signal_connect(save, "clicked", G_CALLBACK(pdf_ps_save_callback), s);
    gtk_container_add(GTK_CONTAINER(area), save);
    GtkWidget *close = gtk_button_new_from_stock(GTK_STOCK_CLOSE);
    // The swapped connection passes the dialog, not the button, to gtk_widget_destroy.
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), s->dialog);
    gtk_container_add(GTK_CONTAINER(area), close);
}

} // namespace

void pdf_ps_dialog(plotspec *spec, GtkWidget *parent)
{
    // The saver lives on this function's stack and the callbacks keep its address, so the dialog
    // must be gone before the function returns.
    pdf_ps_saver s = {};
    s.spec = spec;
    s.mono_chosen = mono;
    s.remember_size = 1;
    g_strlcpy(s.font_family, font, sizeof s.font_family);
    s.font_size = fontsize;
    s.lw = lw_factor;
    // Must follow the defaults above, which it may replace, and precede add_size_table, which
    // reads the width and height it sets.
    choose_size(&s);
    gchar *title = g_strdup_printf("sikvo: %s", _("save graph"));
    s.dialog = sikvo_dialog_new(title, parent, DIALOG_BLOCKING);
    g_free(title);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(s.dialog));
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(spec->terminal == GP_TERM_EPS ? _("EPS file") : _("PDF file")),
                       FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), left_label(_("Plot dimensions:")), FALSE, FALSE, 5);
    add_size_table(&s, vbox);
    add_separator(vbox);
    add_lw_spin(&s, vbox);
    add_separator(vbox);
    add_font_button(&s, vbox);
    add_separator(vbox);
    add_color_radios(&s, vbox);
    add_buttons(&s);
    gtk_widget_show_all(s.dialog);
    // A preview or save may have set the flag on the plot window's own spec, so it is cleared once
    // the dialog is done.
    spec->flags &= ~GPT_MONO;
}

char *saver_make_term_string(pdf_ps_saver *s, char *buf)
{
    char lw[32] = "";
    char fontpart[128];
    // In a locale with a decimal comma %g would write 3,5 for 3.5, and the comma already separates
    // width from height. Every push needs the pop at the end.
    sikvo_push_c_numeric_locale();
    // A factor of exactly 1 adds nothing to the line.
    if (s->lw != 1.0) g_snprintf(lw, sizeof lw, " linewidth %g", s->lw);
    g_snprintf(fontpart, sizeof fontpart, "font \"%s,%d\"", s->font_family, s->font_size);
    const char *term = s->spec->terminal == GP_TERM_PDF ? "pdfcairo noenhanced" : "epscairo noenhanced";
    if (s->mono_chosen) {
        s->spec->flags |= GPT_MONO;
    } else {
        s->spec->flags &= ~GPT_MONO;
    }
    // With the starting defaults and a PDF this gives: set term pdfcairo noenhanced font "Sans,12"
    // size 5in,3.5in. The buffer length is fixed at 256 here, so callers must supply at least that
    // much.
    g_snprintf(buf, 256, "set term %s%s %s%s size %gin,%gin", term, s->mono_chosen ? " dashed" : "",
               fontpart, lw, s->width, s->height);
    sikvo_pop_c_numeric_locale();
    return buf;
}

int save_graphic_to_file(gpointer data, const char *fname)
{
    pdf_ps_saver *s = static_cast<pdf_ps_saver *>(data);
    char term[256];
    saver_make_term_string(s, term);
    // A failed save returns before any default is changed.
    int err = saver_save_graph(s->spec, term, fname);
    if (err) return err;
    // Skipped for kinds whose font choose_size reduced. Remembering it would shrink the font again
    // at each save, from 12 to 9 and then to 7. Family, colour mode and line width are remembered
    // in either case.
    if (s->remember_size) {
        pwidth = s->width;
        pheight = s->height;
        fontsize = s->font_size;
    }
    g_strlcpy(font, s->font_family, sizeof font);
    mono = s->mono_chosen;
    lw_factor = s->lw;
    return 0;
}

plotspec *graph_saver_get_plotspec(gpointer data)
{
    return data != nullptr ? static_cast<pdf_ps_saver *>(data)->spec : nullptr;
}

const char *pdf_ps_saver_current_font(pdf_ps_saver *s)
{
    g_snprintf(fontname, sizeof fontname, "%s %d", s->font_family, s->font_size);
    return fontname;
}

void pdf_ps_saver_set_fontname(pdf_ps_saver *s, const char *fontdesc)
{
    char family[GP_FAMILY_MAX + 1];
    int size = 0;
    split_graph_fontspec(fontdesc, family, &size);
    // A description without a family, or with a size of 1 or less, leaves the saver's font as it
    // was. The size starts at 0 so that it fails this test unless the split sets it.
    if (*family != '\0' && size > 1) {
        g_strlcpy(s->font_family, family, sizeof s->font_family);
        s->font_size = size;
    }
}
