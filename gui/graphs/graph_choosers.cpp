// Colour and font choosers for graphs.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <glib/gi18n.h>

#include "graph_choosers.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "gpt_control.h"
#include "gpt_dialog.h"
#include "graphics.h"
#include "settings.h"
#include "sikvowin32.h"

namespace {

// The one open font chooser, or NULL. open_font_chooser sets it and font_chooser_gone clears it
// when the window is destroyed, so a set value means that a chooser is still on screen.
GtkWidget *fontsel;

// Scales 16 bits to 8 by dividing by 257 and rounding to the nearest, so 0 gives 0, 65535 gives
// 255 and 32768 (127.5019) gives 128.
unsigned int byte_of(guint16 v)
{
    return (unsigned int) lround(v * 255.0 / 65535.0);
}

// The chooser's colour-selection widget and its OK and Cancel buttons.
GtkColorSelection *chooser_selection(GtkWidget *chooser)
{
    return GTK_COLOR_SELECTION(
        gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(chooser)));
}

GtkWidget *chooser_button(GtkWidget *chooser, const char *which)
{
    GtkWidget *b = nullptr;
    g_object_get(G_OBJECT(chooser), which, &b, nullptr);
    // g_object_get hands over a reference of its own. Dropping it here means that callers get a
    // borrowed pointer, valid as long as the chooser keeps the button, and must not unref it.
    if (b != nullptr) g_object_unref(b);
    return b;
}

unsigned int chooser_color(GtkWidget *chooser)
{
    GtkColorSelection *sel = chooser_selection(chooser);
    GdkColor c;
    gtk_color_selection_get_current_color(sel, &c);
    return color_word_from_gdk(&c, gtk_color_selection_get_current_alpha(sel));
}

// A modal colour chooser with an opacity control, starting at the colour.
GtkWidget *color_chooser_new(const GdkColor &color, guint16 alpha)
{
    GtkWidget *chooser = gtk_color_selection_dialog_new(_("sikvo: graph color selection"));
    GtkColorSelection *sel = chooser_selection(chooser);
    gtk_color_selection_set_has_opacity_control(sel, TRUE);
    gtk_color_selection_set_current_color(sel, &color);
    gtk_color_selection_set_current_alpha(sel, alpha);
    return chooser;
}

// Returns at once, unlike open_font_chooser: the colour choosers do their work later, in the
// "clicked" handlers, which therefore must be connected before this call.
void show_modal(GtkWidget *w)
{
    gtk_widget_show(w);
    gtk_window_set_modal(GTK_WINDOW(w), TRUE);
}

// The colour a chooser for index starts from (as text).
void starting_color_text(GtkWidget *button, int index, char *buf)
{
    // A line's own colour wins only if the button carries a plotspec, index is one of its lines
    // and the colour text is not empty. Other cases fall through to the box colour or the palette.
    // The 32 below is the size of the buffer in graph_color_selector; keep the two equal.
    const plotspec *spec = static_cast<const plotspec *>(g_object_get_data(G_OBJECT(button), "plotspec"));
    if (spec != nullptr && index >= 0 && index < spec->n_lines && spec->lines[index].color[0]) {
        g_strlcpy(buf, spec->lines[index].color, 32);
    } else if (index == GRAPH_FILL_COLOR) {
        print_rgb_hash(buf, get_boxcolor());
    } else {
        print_rgb_hash(buf, get_graph_color(index));
    }
}

// A GtkButton holds a single child, so the old swatch has to be destroyed before the new one is
// added. When no image could be made, the button stays empty and storing NULL clears "image", so
// that the next call does not destroy a dead widget.
void set_button_swatch(GtkWidget *button, unsigned int color)
{
    GtkWidget *old = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(button), "image"));
    if (old != nullptr) gtk_widget_destroy(old);
    GtkWidget *image = get_image_for_color(color);
    if (image != nullptr) {
        gtk_container_add(GTK_CONTAINER(button), image);
        gtk_widget_show(image);
    }
    g_object_set_data(G_OBJECT(button), "image", image);
}

// ---- fonts ----

void font_chooser_gone(GtkWidget *, GMainLoop *loop)
{
    // Runs on every way of closing, since OK, Cancel and the window's close button all end in
    // destroying the dialog. It frees the slot for the next chooser and lets open_font_chooser
    // return.
    fontsel = nullptr;
    if (g_main_loop_is_running(loop)) g_main_loop_quit(loop);
}

// Anything but OK, including the response sent when the window is closed by its frame, just
// destroys the dialog. On OK, graph_font_selection_ok stores the choice and destroys it.
void font_chooser_response(GtkDialog *dialog, int response, gpointer)
{
    if (response == GTK_RESPONSE_OK) {
        graph_font_selection_ok(nullptr, GTK_WIDGET(dialog));
    } else {
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
}

// The chooser for a parent of the given type, starting at font ("Family
// Size" or "Family,Size"); returns when it is closed.
void open_font_chooser(GtkWidget *launcher, gpointer parent, int type, const char *font)
{
    if (fontsel != nullptr) {
        // The chooser keeps the launcher and parent it was opened with; those of the new request
        // are dropped, and this call returns without waiting.
        gtk_window_present(GTK_WINDOW(fontsel));
        return;
    }
    fontsel = gtk_font_chooser_dialog_new(_("Font for graphs"), nullptr);
    // The start string gets exactly the room of font and its terminator, so the adjusted text must
    // not be longer than the original.
    char *start = static_cast<char *>(g_malloc(strlen(font) + 1));
    adjust_fontspec_string(start, font, 1);
    gtk_font_chooser_set_font(GTK_FONT_CHOOSER(fontsel), start);
    g_free(start);
    // Without a launcher the data stays unset, reads back as NULL in graph_font_selection_ok, and
    // set_launcher_label then does nothing.
    if (launcher != nullptr) g_object_set_data(G_OBJECT(fontsel), "launcher", launcher);
    g_object_set_data(G_OBJECT(fontsel), "parent", parent);
    g_object_set_data(G_OBJECT(fontsel), "parent-type", GINT_TO_POINTER(type));
    gtk_window_set_position(GTK_WINDOW(fontsel), GTK_WIN_POS_MOUSE);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    // Connected before the loop runs, because this handler is what ends the loop. The loop is
    // passed as its data and so may be released only after g_main_loop_run has returned.
    g_signal_connect(fontsel, "destroy", G_CALLBACK(font_chooser_gone), loop);
    g_signal_connect(fontsel, "response", G_CALLBACK(font_chooser_response), nullptr);
    gtk_widget_show(fontsel);
    dialog_test_attach(fontsel);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// With the caption, "Sans 10" becomes "font: Sans 10" (translated); without it the label is the
// bare font name.
void set_launcher_label(GtkWidget *launcher, const char *font, bool with_caption)
{
    if (launcher == nullptr) return;
    if (with_caption) {
        gchar *s = g_strdup_printf(_("font: %s"), font);
        gtk_button_set_label(GTK_BUTTON(launcher), s);
        g_free(s);
    } else {
        gtk_button_set_label(GTK_BUTTON(launcher), font);
    }
}

} // namespace

// ---- colours ----

unsigned int color_word_from_gdk(const GdkColor *color, guint16 alpha)
{
    // The word stores transparency, not opacity, hence the subtraction. Opaque red (red 65535,
    // alpha 65535) gives 0x00FF0000; the same red with alpha 0 gives 0xFFFF0000.
    return (byte_of(65535 - alpha) << 24) | (byte_of(color->red) << 16) |
           (byte_of(color->green) << 8) | byte_of(color->blue);
}

void gdk_from_color_word(unsigned int word, GdkColor *color, guint16 *alpha)
{
    unsigned char t, r, g, b;
    decompose_argb(word, &t, &r, &g, &b);
    color->pixel = 0;
    // Multiplying by 257 spreads a byte over the full 16 bits (255 becomes 65535) and is undone
    // exactly by byte_of: 128 becomes 32896, and 32896 / 257 is 128 again.
    color->red = (guint16) (r * 257);
    color->green = (guint16) (g * 257);
    color->blue = (guint16) (b * 257);
    *alpha = (guint16) (65535 - 257 * t);
}

gboolean color_from_text(const char *text, GdkColor *color, guint16 *alpha)
{
    // A leading letter means a name, so a hexadecimal word that starts with a letter needs its
    // "#". For example "#80ff0000" has nine characters and goes on to the word branch, where
    // transparency 0x80 gives alpha 65535 - 257 * 128 = 32639.
    if (g_ascii_isalpha(text[0]) || (text[0] == '#' && strlen(text) == 7)) {
        *alpha = 65535;
        return gdk_color_parse(text, color);
    }
    const char *hex = text[0] == '#' ? text + 1 : text;
    // No digits at all, as in an empty text, read as word 0, which is opaque black. This branch
    // returns TRUE whatever the text holds.
    gdk_from_color_word((unsigned int) strtoul(hex, nullptr, 16), color, alpha);
    return TRUE;
}

GtkWidget *get_image_for_color(unsigned int color)
{
    GdkPixbuf *pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    if (pix == nullptr) return nullptr;
    unsigned char t, r, g, b;
    decompose_argb(color, &t, &r, &g, &b);
    // gdk_pixbuf_fill wants 0xRRGGBBAA with opacity last, so the channels move up and transparency
    // is inverted: 0x80FF0000 is filled as 0xFF00007F. The image holds its own reference to the
    // pixbuf, so ours is dropped afterwards.
    gdk_pixbuf_fill(pix, ((guint32) r << 24) | ((guint32) g << 16) | ((guint32) b << 8) | (255u - t));
    GtkWidget *image = gtk_image_new_from_pixbuf(pix);
    g_object_unref(pix);
    return image;
}

// Sets only the swatch, not the "rgb" data, so graph_button_color answers FALSE until a choice has
// been confirmed with OK.
GtkWidget *color_button_new(unsigned int color)
{
    GtkWidget *button = gtk_button_new();
    set_button_swatch(button, color);
    return button;
}

gboolean graph_button_color(GtkWidget *button, unsigned int *color)
{
    const unsigned int *rgb = static_cast<const unsigned int *>(g_object_get_data(G_OBJECT(button), "rgb"));
    if (rgb == nullptr) return FALSE;
    *color = *rgb;
    return TRUE;
}

void graph_color_selector(GtkWidget *button, gpointer p)
{
    int index = GPOINTER_TO_INT(p);
    char text[32];
    starting_color_text(button, index, text);
    // Given values beforehand because color_from_text can return FALSE for an unknown name and its
    // result is not looked at here.
    GdkColor color = {0, 0, 0, 0};
    guint16 alpha = 65535;
    color_from_text(text, &color, &alpha);
    GtkWidget *chooser = color_chooser_new(color, alpha);
    g_object_set_data(G_OBJECT(chooser), "color_button", button);
    // This mark, not the index, is what color_select_callback tests to tell the box colour from a
    // line colour.
    if (index == GRAPH_FILL_COLOR) g_object_set_data(G_OBJECT(chooser), "boxcolor", GINT_TO_POINTER(1));
    g_signal_connect(chooser_button(chooser, "ok-button"), "clicked", G_CALLBACK(color_select_callback), chooser);
    g_signal_connect(chooser_button(chooser, "cancel-button"), "clicked", G_CALLBACK(color_cancel), chooser);
    show_modal(chooser);
}

void color_select_callback(GtkWidget *, GtkWidget *chooser)
{
    // Must be read before the chooser is destroyed at the end.
    unsigned int word = chooser_color(chooser);
    GtkWidget *button = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(chooser), "color_button"));
    if (g_object_get_data(G_OBJECT(chooser), "boxcolor") != nullptr) {
        set_boxcolor(word);
        update_persistent_graph_colors();
    } else if (button != nullptr) {
        // A separate cell for the word lets "no choice yet" (NULL) differ from the colour 0,
        // opaque black. Setting the data again frees the previous cell through g_free, hence
        // g_malloc.
        unsigned int *cell = static_cast<unsigned int *>(g_malloc(sizeof *cell));
        *cell = word;
        g_object_set_data_full(G_OBJECT(button), "rgb", cell, g_free);
    }
    if (button != nullptr) set_button_swatch(button, word);
    gtk_widget_destroy(chooser);
}

void color_cancel(GtkWidget *, GtkWidget *chooser)
{
    gtk_widget_destroy(chooser);
}

void boxcolor_default_callback(GtkWidget *, GtkWidget *color_button)
{
    // The reset comes first, so that get_boxcolor already returns the default for the swatch and
    // the settings are updated from it.
    graph_palette_reset(GP_COLOR_BOX);
    set_button_swatch(color_button, get_boxcolor());
    update_persistent_graph_colors();
}

void show_color_tool(GtkAction *, gpointer)
{
    GdkColor white = {0, 65535, 65535, 65535};
    GtkWidget *chooser = color_chooser_new(white, 65535);
    GtkWidget *ok = chooser_button(chooser, "ok-button");
    GtkWidget *cancel = chooser_button(chooser, "cancel-button");
    gtk_button_set_label(GTK_BUTTON(ok), _("Copy color string"));
    gtk_button_set_label(GTK_BUTTON(cancel), _("Close"));
    g_signal_connect(ok, "clicked", G_CALLBACK(color_tool_copy), chooser);
    // Swapped, so gtk_widget_destroy receives the chooser as its first argument and not the button
    // that was clicked.
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(gtk_widget_destroy), chooser);
    show_modal(chooser);
}

void color_tool_copy(GtkWidget *, GtkWidget *chooser)
{
    char text[16];
    print_rgb_hash(text, chooser_color(chooser));
    buf_to_clipboard(text);
}

// ---- fonts ----

void graph_font_selector(GtkButton *button, plot_editor *editor)
{
    // NULL and an empty font are treated alike: both start the chooser from the general graph
    // font.
    const char *font = editor->spec->font;
    open_font_chooser(GTK_WIDGET(button), editor, FONT_PARENT_EDITOR,
                      font != nullptr && *font ? font : sikvo_png_font());
}

void pdf_font_selector(GtkButton *button, pdf_ps_saver *saver)
{
    open_font_chooser(GTK_WIDGET(button), saver, FONT_PARENT_SAVER, pdf_ps_saver_current_font(saver));
}

void plot_show_font_selector(png_plot *plot, const char *font)
{
    open_font_chooser(nullptr, plot, FONT_PARENT_PLOT, font != nullptr && *font ? font : sikvo_png_font());
}

void png_font_selector(GtkButton *button, gpointer parent)
{
    open_font_chooser(GTK_WIDGET(button), parent, FONT_PARENT_PREFS, sikvo_png_font());
}

void graph_font_selection_ok(GtkWidget *, GtkWidget *chooser)
{
    gchar *font = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(chooser));
    GtkWidget *launcher = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(chooser), "launcher"));
    gpointer parent = g_object_get_data(G_OBJECT(chooser), "parent");
    // The type decides what parent is cast to below, so each entry point must pass a type that
    // fits its pointer. For FONT_PARENT_PREFS the parent is not used at all.
    int type = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chooser), "parent-type"));
    // With no font to take, nothing is stored, but the chooser still closes.
    if (font != nullptr && *font) {
        if (type == FONT_PARENT_PLOT) {
            activate_plot_font_choice(static_cast<png_plot *>(parent), font);
        } else if (type == FONT_PARENT_PREFS) {
            set_launcher_label(launcher, font, false);
            set_sikvo_png_font(font);
        } else {
            set_launcher_label(launcher, font, true);
            if (type == FONT_PARENT_EDITOR) {
                plotspec *spec = static_cast<plot_editor *>(parent)->spec;
                // The plotspec owns its font and gets a copy, because the chooser's string is
                // released below with g_free. The old one goes through free, so the two kinds of
                // allocation must not be mixed here.
                free(spec->font);
                spec->font = sikvo_strdup(font);
            } else {
                pdf_ps_saver_set_fontname(static_cast<pdf_ps_saver *>(parent), font);
            }
        }
    }
    g_free(font);
    gtk_widget_destroy(chooser);
}

GtkWidget *graph_font_chooser(void)
{
    return fontsel;
}
