// Plot windows.
#include <glib/gi18n.h>
#include <glib/gstdio.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpt_control.h"
#include "gpt_dialog.h"
#include "dialogs.h"
#include "graphics.h"
#include "base_utils.h"
#include "focus.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvo/strutils.h"
#include "toolbar.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// Turns gnuplot command files into plot windows that can be zoomed, rescaled and edited. A file is
// read into a plotspec, gnuplot draws it to a temporary PNG and a bounds file in the dot
// directory, and the image becomes the surface that the canvas paints. Later changes to the shown
// plot write a command file, run gnuplot again and end in render_png. The axis ranges and pixel
// bounds kept in the plot record turn pointer positions into data values. Plots of one size may
// share a window as a collection, whose handlers look up the member being shown. Once a plot has
// its window, destroying that window frees it.
std::string dot_file(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}

// The record starts zeroed, so unset pointers are null and no status flag is on; the freeing code
// relies on that. The 640 by 480 size holds until apply_size_flags, the bounds or the drawn image
// gives another.
png_plot *png_plot_new(void)
{
    png_plot *plot = static_cast<png_plot *>(g_malloc0(sizeof(png_plot)));
    plot->pixel_width = 640;
    plot->pixel_height = 480;
    return plot;
}

// Frees the record and its images only; the window, the editor and the plot file are left alone.
// plot_for_file calls this with a null spec when none could be made, so plotspec_destroy has to
// accept null.
void png_plot_free(png_plot *plot)
{
    plotspec_destroy(plot->spec);
    if (plot->surface != nullptr) cairo_surface_destroy(plot->surface);
    if (plot->pixbuf != nullptr) g_object_unref(plot->pixbuf);
    g_free(plot);
}

// Plots of these types are shown without zoom, editing or mouse tracking, and draw_for_screen
// patches their file instead of writing it afresh from the plotspec.
int type_not_editable(int t)
{
    static const int types[] = {10, 12, 13, 16, 20, 21, 22, 23, 34, 36, 37, 38};
    for (int x : types) if (x == t) return 1;
    return 0;
}

// get_plot_ranges gives up at once on these types and turns zoom and mouse off. The list overlaps
// the one above but is not the same: 20 is only in the first, 32 and 33 only in this one, so a new
// type must be considered for each.
int type_without_bounds(int t)
{
    static const int types[] = {10, 12, 13, 16, 21, 22, 23, 32, 33, 34};
    for (int x : types) if (x == t) return 1;
    return 0;
}

int plot_file_in_dotdir(const char *fname)
{
    const char *dot = sikvo_dotdir();
    // An empty directory name must be ruled out first: strncmp over zero characters would match
    // every file name, and release_own_data would then delete files that are not temporary.
    return fname != nullptr && *dot && !strncmp(fname, dot, strlen(dot));
}

void release_own_data(png_plot *plot)
{
    // the editor goes first: its end restores into the plotspec and
    // clears plot->editor, both freed below
    if (plot->editor != nullptr) gtk_widget_destroy(plot->editor);
    // The command file is deleted only when it is a temporary one in the dot directory and no
    // session graph refers to it. Files opened from elsewhere stay on disk.
    if (plot->session_graph == nullptr && plot->spec != nullptr &&
        plot_file_in_dotdir(plot->spec->file_name)) {
        g_remove(plot->spec->file_name);
    }
    if (plot->popup != nullptr) gtk_widget_destroy(plot->popup);
}

// The window's end: the other members of its collection go first.
void destroy_png_plot(GtkWidget *w, png_plot *plot)
{
    (void) w;
    // The members share one window, so its end must release all of them. The list is a separate
    // one, freed below, and so stays usable while the members it names are being freed.
    GList *others = plot_collection_others(plot);
    for (GList *l = others; l != nullptr; l = l->next) {
        png_plot *m = static_cast<png_plot *>(l->data);
        // The shell is already being destroyed and its one extra reference is dropped at the end
        // of this function, so the other members let go of it without an unref.
        m->shell = nullptr;
        m->collection = nullptr;
        png_plot_release(m);
    }
    g_list_free(others);
    plot_collection_forget(plot);
    release_own_data(plot);
    // Saved in a local because the record is freed first. The unref matches the reference taken in
    // plot_add_shell, which kept the pointer valid until now.
    GtkWidget *shell = plot->shell;
    png_plot_free(plot);
    if (shell != nullptr) g_object_unref(shell);
}

void copy_bounds(png_plot *plot, const png_bounds &b)
{
    // The height must be settled before the vertical bounds are worked out, since they are flipped
    // with it. A missing size, given as zero, leaves the old one in place.
    if (b.height >= 1) plot->pixel_height = b.height;
    if (b.width > 0) plot->pixel_width = b.width;
    plot->xmin = b.xmin;
    plot->xmax = b.xmax;
    plot->ymin = b.ymin;
    plot->ymax = b.ymax;
    plot->pixel_bounds[0] = b.xleft;
    plot->pixel_bounds[1] = b.xright;
    // The bounds file counts pixels from the bottom, the canvas from the top. With a height of
    // 480, ytop 460 and ybot 40 become 20 and 440, so index 2 is the upper edge and index 3 the
    // lower.
    plot->pixel_bounds[2] = plot->pixel_height - b.ytop;
    plot->pixel_bounds[3] = plot->pixel_height - b.ybot;
    plot->status |= PLOT_HAS_BOUNDS;
}

// Takes the size of a newly drawn image and reads the bounds again, because the frame moves with
// the size. If the plot had no bounds, or they can't be read now, zoom and mouse are switched off
// rather than left to work from an outdated frame.
void resize_png_plot(png_plot *plot, int width, int height)
{
    plot->pixel_width = width;
    plot->pixel_height = height;
    if (plot->canvas != nullptr) gtk_widget_set_size_request(plot->canvas, width, height);
    if (plot->status & (PLOT_NO_ZOOM | PLOT_DONT_MOUSE)) {
        return;
    }
    png_bounds b;
    if ((plot->status & PLOT_HAS_BOUNDS) && get_png_bounds_info(&b) == 0) {
        copy_bounds(plot, b);
    } else {
        plot->status |= PLOT_NO_ZOOM | PLOT_DONT_MOUSE;
    }
}

void set_scale_item_sensitive(png_plot *plot)
{
    if (plot->scale_item != nullptr) {
        // A rescale redraws the whole plot from a file written out of the plotspec, so the box is
        // off while a zoomed part is shown and for plots that can't be edited.
        gtk_widget_set_sensitive(plot->scale_item,
                                 !(plot->status & (PLOT_ZOOMED | PLOT_DONT_EDIT)));
    }
}

// The image gnuplot has just drawn, or NULL after an error box.
GdkPixbuf *load_png(const std::string &png)
{
    GError *gerr = nullptr;
    GdkPixbuf *pb = gdk_pixbuf_new_from_file(png.c_str(), &gerr);
    if (gerr != nullptr) {
        errbox(gerr->message);
        g_error_free(gerr);
        return nullptr;
    }
    if (pb == nullptr) {
        file_read_errbox(png.c_str());
        g_remove(png.c_str());
        return nullptr;
    }
    if (gdk_pixbuf_get_width(pb) == 0 || gdk_pixbuf_get_height(pb) == 0) {
        errbox(_("Malformed PNG file for graph"));
        g_object_unref(pb);
        return nullptr;
    }
    // The caller owns this reference. Both callers pass it on to set_image, which keeps it in the
    // plot.
    return pb;
}

// Takes over the caller's reference to the pixbuf and drops the one held before. A caller passing
// the plot's own pixbuf must therefore add a reference first, as render_png does, or the image
// would be freed while still in use.
void set_image(png_plot *plot, GdkPixbuf *pb)
{
    if (plot->pixbuf != nullptr) g_object_unref(plot->pixbuf);
    plot->pixbuf = pb;
    if (plot->surface != nullptr) cairo_surface_destroy(plot->surface);
    plot->surface = gdk_cairo_surface_create_from_pixbuf(pb, 1, nullptr);
    if (cairo_surface_status(plot->surface) != CAIRO_STATUS_SUCCESS) {
        fputs("copy_pixbuf_to_surface: failed\n", stderr);
        cairo_surface_destroy(plot->surface);
        // With a null surface plot_draw paints no image, so a failed conversion leaves an empty
        // canvas instead of an error.
        plot->surface = nullptr;
    }
}

// A member of a collection drawn afresh after its scale changed: its
// file, image, size and bounds; the shared canvas is the shown member's.
int redraw_member(png_plot *m)
{
    int err = plotspec_write_file(m->spec, 1);
    // Dropped right after the write, as in draw_for_screen and plot_do_rescale, so the flag does
    // not linger on the plotspec.
    m->spec->flags &= ~GPT_PRINT_FOR_SCREEN;
    if (!err) err = gnuplot_make_image(m->spec->file_name);
    if (err) return err;
    // Every plot is drawn to this same file name, so the image has to be loaded and removed before
    // gnuplot runs for the next member.
    std::string png = dot_file("sikvotmp.png");
    GdkPixbuf *pb = load_png(png);
    g_remove(png.c_str());
    if (pb == nullptr) return 1;
    m->pixel_width = gdk_pixbuf_get_width(pb);
    m->pixel_height = gdk_pixbuf_get_height(pb);
    set_image(m, pb);
    png_bounds b;
    if (get_png_bounds_info(&b) == 0) copy_bounds(m, b);
    return 0;
}

} // namespace

// Puts the latest image into the plot and brings size, labels, flags and window into line with it.
// PNG_START and PNG_REPLACE reuse an image the plot already holds; the other modes, or a plot with
// no image yet, load the temporary PNG. The caller must have run gnuplot before any mode that
// loads. Returns 1 if the image can't be loaded, with the old one still in place.
int render_png(png_plot *plot, int mode)
{
    std::string png = dot_file("sikvotmp.png");
    GdkPixbuf *pb = nullptr;
    if ((mode != PNG_START && mode != PNG_REPLACE) || plot->pixbuf == nullptr) {
        pb = load_png(png);
        if (pb == nullptr) return 1;
    } else {
        // The extra reference balances the one set_image drops, so the same pixbuf survives being
        // replaced by itself.
        pb = static_cast<GdkPixbuf *>(g_object_ref(plot->pixbuf));
    }
    // the surface is made afresh: whatever was drawn over the image goes
    set_image(plot, pb);
    int w = gdk_pixbuf_get_width(plot->pixbuf);
    int h = gdk_pixbuf_get_height(plot->pixbuf);
    // gnuplot decides the real size, which may differ from the one worked out beforehand; the
    // canvas and the bounds follow the image.
    if (w != plot->pixel_width || h != plot->pixel_height) {
        resize_png_plot(plot, w, h);
    }
    // hover labels go with the image; frozen ones stay what the file draws
    if (plot->spec->label_shown != nullptr && !(plot->spec->flags & GPT_PRINT_MARKERS)) {
        g_free(plot->spec->label_shown);
        plot->spec->label_shown = nullptr;
        plot->format &= ~PLOT_MARKERS_UP;
    }
    if (mode != PNG_REPLACE) g_remove(png.c_str());
    if (mode != PNG_START && plot->canvas != nullptr) gtk_widget_queue_draw(plot->canvas);
    // The flag changes only once the new image is in place. From then on get_data_xy reads
    // positions against the zoom ranges or, after an unzoom, against the full ones.
    if (mode == PNG_ZOOM) {
        plot->status |= PLOT_ZOOMED;
    } else if (mode == PNG_UNZOOM) {
        plot->status &= ~PLOT_ZOOMED;
    }
    set_scale_item_sensitive(plot);
    if (plot->shell != nullptr) gtk_window_present(GTK_WINDOW(plot->shell));
    return 0;
}

namespace {

// The canvas shows the member of the window's collection being shown.
gboolean plot_draw(GtkWidget *w, cairo_t *cr, png_plot *first)
{
    (void) w;
    // The canvas handlers are connected once, with the window's first plot as their data, so each
    // must ask which member is shown before it uses any plot state.
    png_plot *plot = plot_collection_shown(first);
    if (plot->surface != nullptr) {
        cairo_set_source_surface(cr, plot->surface, 0, 0);
        cairo_paint(cr);
    }
    paint_zoom_rectangle(plot, cr);
    return FALSE;
}

// A heat map shows the matrix element under the pointer: row from y,
// column from x, each rounded to the nearest cell.
void heatmap_value_text(png_plot *plot, double x, double y, char *buf, size_t bufsize)
{
    const sikvo_matrix *m = plot->spec->aux_data;
    if (m == nullptr || !isfinite(y)) return;
    int n = m->rows;
    // With y 0.4 and x 2.6 this picks row 0 and column 3. Outside the matrix, or on a missing
    // value, buf is left as it was, and the caller has set it to an empty string.
    int i = (int) lround(y), j = (int) lround(x);
    if (i < 0 || j < 0 || i >= n || j >= n || j >= m->cols) return;
    double r = sikvo_matrix_get(m, i, j);
    if (!isnan(r)) g_snprintf(buf, bufsize, "r = %.3f", r);
}

gboolean plot_motion_callback(GtkWidget *w, GdkEventMotion *event, png_plot *first)
{
    (void) w;
    png_plot *plot = plot_collection_shown(first);
    if (plot->err != 0 || !(plot->status & PLOT_TRACKING)) {
        return FALSE;
    }
    int x = (int) event->x, y = (int) event->y;
    // A hint event only says that the pointer has moved, so its present position is asked of the
    // window.
    if (event->is_hint && plot->canvas_window != nullptr) {
        gdk_window_get_device_position(plot->canvas_window, event->device, &x, &y, nullptr);
    }
    const int *pb = plot->pixel_bounds;
    char text[96] = "";
    // Only positions strictly inside the plot frame give a text. Elsewhere it stays empty, which
    // clears the cursor label below.
    if (x > pb[0] && x < pb[1] && y > pb[2] && y < pb[3]) {
        double dx, dy;
        get_data_xy(plot, x, y, &dx, &dy);
        // A heat map gets the value of its cell in place of coordinates, and neither hover labels
        // nor the zoom rectangle. The result of get_data_xy is not needed here, since a position
        // it can't work out comes back as NaN.
        if (isfinite(dx) && plot->spec->plot_type == PT_HEATMAP) {
            heatmap_value_text(plot, dx, dy, text, sizeof text);
        } else if (isfinite(dx)) {
            if (!(plot->status & PLOT_ZOOMING)) plot_hover_label(plot, x, y, dx, dy);
            plot_coordinate_text(plot, dx, dy, text, sizeof text);
            // The rectangle follows the pointer only while button 1 is held; before the press
            // there is no first corner to draw from.
            if ((plot->status & PLOT_ZOOMING) && (event->state & GDK_BUTTON1_MASK)) {
                draw_zoom_rectangle(plot, x, y);
            }
        }
    }
    if ((plot->status & PLOT_CURSOR_LABEL) && plot->cursor_label != nullptr) {
        gtk_label_set_text(GTK_LABEL(plot->cursor_label), text);
    }
    return FALSE;
}

// Undoes prepare_for_zoom: the flag, the crosshair and the status bar message. The pop must match
// the one push made there. The canvas is redrawn only if a rectangle was left on it.
void end_zoom_mode(png_plot *plot)
{
    plot->status &= ~PLOT_ZOOMING;
    if (plot->zoom_drawn && plot->canvas != nullptr) gtk_widget_queue_draw(plot->canvas);
    plot->zoom_drawn = 0;
    if (plot->canvas_window != nullptr) gdk_window_set_cursor(plot->canvas_window, nullptr);
    if (plot->statusbar != nullptr) gtk_statusbar_pop(GTK_STATUSBAR(plot->statusbar), plot->context_id);
}

// The modes are tried in order: a press in zoom mode sets the first corner, one in positioning
// mode delivers a position, and only otherwise does button 3 open the menu or another button close
// it. The first corner is stored in both data and pixel units, the pixels serving for the
// rectangle.
gboolean plot_button_press(GtkWidget *w, GdkEventButton *event, png_plot *first)
{
    (void) w;
    png_plot *plot = plot_collection_shown(first);
    double x, y;
    if (plot->status & PLOT_ZOOMING) {
        if (get_data_xy(plot, (int) event->x, (int) event->y, &x, &y)) {
            plot->zoom_xmin = x;
            plot->zoom_ymin = y;
            plot->drag_x = (int) event->x;
            plot->drag_y = (int) event->y;
        }
    } else if (plot->status & PLOT_POSITIONING) {
        if (plot->pos_entry != nullptr &&
            get_data_xy(plot, (int) event->x, (int) event->y, &x, &y)) {
            char buf[64];
            g_snprintf(buf, sizeof buf, "%g %g", x, y);
            gtk_entry_set_text(GTK_ENTRY(plot->pos_entry), buf);
        }
        // Any press ends positioning, even one where no position could be worked out; the entry
        // then keeps its text.
        terminate_plot_positioning(plot);
    } else if (event->button == 3) {
        plot_show_menu(plot, event->button, event->time);
    } else if (plot->popup != nullptr) {
        gtk_widget_destroy(plot->popup);
    }
    return TRUE;
}

gboolean plot_button_release(GtkWidget *w, GdkEventButton *event, png_plot *first)
{
    (void) w;
    png_plot *plot = plot_collection_shown(first);
    if (!(plot->status & PLOT_ZOOMING)) {
        return TRUE;
    }
    double x, y;
    // Zoom mode stays on when the release gives no usable position, so the user can drag again.
    if (!get_data_xy(plot, (int) event->x, (int) event->y, &x, &y)) {
        return TRUE;
    }
    plot->zoom_xmax = x;
    plot->zoom_ymax = y;
    // A drag may run in any direction, so the corners are put in order. From (8, 2) to (3, 5)
    // gives x from 3 to 8 and y from 2 to 5.
    if (plot->zoom_xmin > plot->zoom_xmax) std::swap(plot->zoom_xmin, plot->zoom_xmax);
    if (plot->zoom_ymin > plot->zoom_ymax) std::swap(plot->zoom_ymin, plot->zoom_ymax);
    // A plain click gives an empty range in x or y, which gnuplot could not draw. It leaves zoom
    // mode without a redraw.
    if (plot->zoom_xmin != plot->zoom_xmax && plot->zoom_ymin != plot->zoom_ymax) {
        repaint_png(plot, PNG_ZOOM);
    }
    end_zoom_mode(plot);
    return TRUE;
}

// The entries are written with a decimal point whatever the locale, which is why dot_atof reads
// them back. The plot given is the window's first; plot_do_rescale finds the one shown.
void graph_rescale_callback(GtkComboBox *cb, png_plot *plot)
{
    gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(cb));
    if (s != nullptr) {
        plot_do_rescale(plot, dot_atof(s));
        g_free(s);
    }
}

GtkToolItem *scale_tool_item(png_plot *plot)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    int active = -1, k = 0;
    // Lists the scales from the smallest up to 2.0. The small tolerance keeps 2.0 itself in the
    // list despite rounding, while the count of 20 and the test for a step that does not grow end
    // the loop whatever next_graph_scale returns.
    for (double s = min_graph_scale(); s > 0 && s <= 2.0 + 1e-9 && k < 20; s = next_graph_scale(s, 1), k++) {
        char buf[16];
        sikvo_push_c_numeric_locale();
        g_snprintf(buf, sizeof buf, "%.1f", s);
        sikvo_pop_c_numeric_locale();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), buf);
        // Compared with a tolerance because the scales are reached by stepping and may not equal
        // the stored value exactly. With no match the box shows no entry.
        if (fabs(s - plot->spec->scale) < 1e-6) active = k;
        double next = next_graph_scale(s, 1);
        if (next <= s) break;
    }
    if (active >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    // Connected after the current scale is selected, since selecting it emits "changed" and would
    // call the rescale handler while the window is still being built.
    g_signal_connect(combo, "changed", G_CALLBACK(graph_rescale_callback), plot);
    GtkToolItem *item = gtk_tool_item_new();
    gtk_widget_set_size_request(GTK_WIDGET(item), 30, -1);
    gtk_widget_set_tooltip_text(GTK_WIDGET(item), _("scale"));
    gtk_container_add(GTK_CONTAINER(item), combo);
    plot->scale_item = GTK_WIDGET(item);
    set_scale_item_sensitive(plot);
    return item;
}

void plot_winlist_popup(GtkToolButton *b, png_plot *plot)
{
    window_list_popup(GTK_WIDGET(b), nullptr, plot->shell);
}

// plot_toolbar inserts these by index, the first before the scale box and the second after it, so
// a new entry also needs its own insert call there.
const tool_item plotbar_items[] = {
    {N_("Menu"), "sikvo-menu", G_CALLBACK(graph_popup_callback), 0},
    {N_("Windows"), "sikvo-winlist", G_CALLBACK(plot_winlist_popup), 0},
};

GtkWidget *plot_toolbar(png_plot *plot)
{
    GtkWidget *tb = sikvo_toolbar_new(nullptr);
    sikvo_toolbar_insert(tb, &plotbar_items[0], plotbar_items[0].func, plot, -1);
    gtk_toolbar_insert(GTK_TOOLBAR(tb), scale_tool_item(plot), -1);
    sikvo_toolbar_insert(tb, &plotbar_items[1], plotbar_items[1].func, plot, -1);
    plot->toolbar = tb;
    return tb;
}

// Builds the window around a plot whose sizes and status flags are already settled: the canvas
// takes its size from them and the cursor label is made only if its flag is on. There is no image
// yet; render_png supplies it afterwards.
void plot_add_shell(png_plot *plot, const char *title)
{
    plot->shell = sikvo_gtk_window();
    // This reference keeps plot->shell valid until destroy_png_plot has finished with it, whoever
    // destroys the window.
    g_object_ref(plot->shell);
    g_object_set_data(G_OBJECT(plot->shell), "plot", plot);
    gchar *t = g_strdup_printf("sikvo: %s", title ? title : _("graph"));
    gtk_window_set_title(GTK_WINDOW(plot->shell), t);
    g_free(t);
    gtk_window_set_resizable(GTK_WINDOW(plot->shell), FALSE);
    // From here on the window owns the plot. Error paths must destroy the shell and not free the
    // record themselves, or it would be freed twice.
    g_signal_connect(plot->shell, "destroy", G_CALLBACK(destroy_png_plot), plot);

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_add(GTK_CONTAINER(plot->shell), vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 1);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
    GtkWidget *ebox = gtk_event_box_new();
    gtk_box_pack_start(GTK_BOX(vbox), ebox, FALSE, FALSE, 0);
    GtkWidget *status_hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_container_add(GTK_CONTAINER(ebox), status_hbox);

    plot->canvas = gtk_drawing_area_new();
    gtk_widget_set_size_request(plot->canvas, plot->pixel_width, plot->pixel_height);
    // A drawing area gets no pointer or key events unless they are asked for.
    gtk_widget_add_events(plot->canvas, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK |
                          GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                          GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
    gtk_widget_set_can_focus(plot->canvas, TRUE);
    g_signal_connect(plot->canvas, "button-press-event", G_CALLBACK(plot_button_press), plot);
    g_signal_connect(plot->canvas, "button-release-event", G_CALLBACK(plot_button_release), plot);
    g_signal_connect(plot->canvas, "key-press-event", G_CALLBACK(plot_key_handler), plot);
    gtk_box_pack_start(GTK_BOX(hbox), plot->canvas, FALSE, FALSE, 0);

    if (plot->status & PLOT_CURSOR_LABEL) {
        GtkWidget *frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        plot->cursor_label = gtk_label_new(" ");
        gtk_widget_set_size_request(plot->cursor_label, 160, -1);
        gtk_container_add(GTK_CONTAINER(frame), plot->cursor_label);
        gtk_box_pack_start(GTK_BOX(status_hbox), frame, FALSE, FALSE, 0);
    }
    plot->statusbar = gtk_statusbar_new();
    gtk_box_pack_start(GTK_BOX(status_hbox), plot->statusbar, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(status_hbox), plot_toolbar(plot), FALSE, FALSE, 5);

    plot->context_id = gtk_statusbar_get_context_id(GTK_STATUSBAR(plot->statusbar), "plot_message");
    // connected for every window: a collection's members may track the
    // pointer when the first does not (the handler asks the member shown)
    g_signal_connect(plot->canvas, "motion-notify-event", G_CALLBACK(plot_motion_callback), plot);
    // Realized early so that its GdkWindow exists: the cursor changes and pointer queries need it.
    gtk_widget_realize(plot->canvas);
    plot->canvas_window = gtk_widget_get_window(plot->canvas);
    // Stores a pointer into the plotspec and not a copy, so it is good only as long as the plot
    // lives.
    g_object_set_data(G_OBJECT(plot->shell), "plot-filename", plot->spec->file_name);
    window_list_add(plot->shell, GNUPLOT);
    gtk_widget_show_all(plot->shell);
    g_signal_connect(plot->canvas, "draw", G_CALLBACK(plot_draw), plot);
}

// Works out the size to expect before gnuplot runs. The plot type comes first, then the first
// matching size flag replaces it, and the scale is applied last to whatever was chosen. A roots
// plot starts at 480 by 480, but with GPT_XL it becomes 680 by 680 before scaling.
void apply_size_flags(png_plot *plot)
{
    int t = plot->spec->plot_type;
    if (t == PT_CUSUM) plot->status |= PLOT_NO_ZOOM;
    if (t == PT_ROOTS || t == PT_ELLIPSE) plot->pixel_width = plot->pixel_height = 480;
    int f = plot->spec->flags;
    if (f & GPT_LETTERBOX) { plot->pixel_width = 680; plot->pixel_height = 400; }
    else if (f & GPT_XL) { plot->pixel_width = 680; plot->pixel_height = 680; }
    else if (f & GPT_LARGE) { plot->pixel_width = 680; plot->pixel_height = 510; }
    else if (f & GPT_XW) { plot->pixel_width = 800; plot->pixel_height = 480; }
    if (plot->spec->scale != 1.0) {
        plot_get_scaled_dimensions(&plot->pixel_width, &plot->pixel_height, plot->spec->scale);
    }
}

// The command files from plotting commands carry no screen lines. A file
// that was read is written afresh from its plotspec (the terminal
// line then has the plot's own size and scale); any other gets the lines
// added. Then gnuplot draws the image and the bounds file.
int draw_for_screen(png_plot *plot)
{
    const char *fname = plot->spec->file_name;
    int err;
    // A plotspec with a read error, no lines or a type that can't be edited may not hold the whole
    // plot, so writing it out could lose content; the original text is kept then.
    if (plot->err == 0 && plot->spec->n_lines > 0 && !type_not_editable(plot->spec->plot_type)) {
        err = plotspec_write_file(plot->spec, 1);
        plot->spec->flags &= ~GPT_PRINT_FOR_SCREEN;
    } else {
        err = add_or_remove_png_term(fname, 1, nullptr);
    }
    if (!err) err = gnuplot_make_image(fname);
    return err;
}

// Marks the end of the header. What follows are plot elements and data, which the header scans
// must not take for settings.
int gp_line_begins_plot(const std::string &s)
{
    return s.compare(0, 4, "plot") == 0 || s.compare(0, 5, "splot") == 0;
}

int is_png_term_line(const std::string &s)
{
    return s.compare(0, 12, "set term png") == 0 || s.compare(0, 14, "# set term png") == 0;
}

// Lines that say where gnuplot writes (in any spelling: the file may come
// from outside) are the program's to write, as are the terminal and the
// bounds request.
int is_screen_line(const std::string &s)
{
    return set_print_line(s.c_str()) || is_png_term_line(s) || s.compare(0, 9, "set encod") == 0 ||
           gp_line_sets_output(s.c_str()) || s == "unset print";
}

std::vector<std::string> file_lines(const char *fname, int *err)
{
    std::vector<std::string> out;
    gchar *text = nullptr;
    if (!g_file_get_contents(fname, &text, nullptr, nullptr)) {
        file_read_errbox(fname);
        *err = 1;
        return out;
    }
    gchar **v = g_strsplit(text, "\n", -1);
    g_free(text);
    for (int i = 0; v[i] != nullptr; i++) out.push_back(v[i]);
    g_strfreev(v);
    // Text ending in a newline splits into one empty string too many: "a\\nb\\n" gives a, b and an
    // empty one. Dropping it lets the callers write each line plus a newline and get the same text
    // back.
    if (!out.empty() && out.back().empty()) out.pop_back();
    *err = 0;
    return out;
}

// What one of the core's line writers puts into a file, as text.
std::string captured(void (*writer)(FILE *))
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    if (mem == nullptr) return "";
    writer(mem);
    // The buffer and its length are settled only when the stream is closed, so the close must come
    // before they are read. The buffer then belongs to this function.
    fclose(mem);
    std::string s(buf, len);
    free(buf);
    return s;
}

// Fits write_plot_output_line to the one-argument form that captured takes.
void screen_output_line(FILE *fp)
{
    write_plot_output_line(nullptr, fp);
}

// Moves the screen lines to where they belong: terminal, encoding and output at the top, the
// bounds request at the end. Existing ones are left out of the copied text, so applying this twice
// does not double them.
std::string real_add_png_term_line(const std::vector<std::string> &lines)
{
    std::string term;
    int size_flags = 0, mw = 0, mh = 0;
    for (const auto &s : lines) {
        if (gp_line_begins_plot(s)) break;
        // The first terminal line in the header wins, whether active or commented out; a commented
        // one loses its leading "# ". This way a file keeps its own size and font when its screen
        // lines come back.
        if (term.empty() && s.compare(0, 12, "set term png") == 0) { term = s; continue; }
        if (term.empty() && s.compare(0, 14, "# set term png") == 0) { term = s.substr(2); continue; }
        // The order matters: "extra-large" also contains "large" and must be tested before it.
        if (s.find("letterbox") != std::string::npos) size_flags = GPT_LETTERBOX;
        else if (s.find("extra-large") != std::string::npos) size_flags = GPT_XL;
        else if (s.find("large") != std::string::npos) size_flags = GPT_LARGE;
        else if (s.find("extra-wide") != std::string::npos) size_flags = GPT_XW;
        sscanf(s.c_str(), "# geoplot %d %d", &mw, &mh);
    }
    std::string out;
    // With no terminal line to reuse, one is built from the size words in the header. A comment
    // such as "# geoplot 600 400" makes it a map terminal of 600 by 400 pixels.
    if (term.empty()) {
        char buf[512];
        if (mw > 0 && mh > 0) set_special_plot_size(mw, mh);
        term = sikvo_gnuplot_term_line(GP_TERM_PNG, mw > 0 && mh > 0 ? PT_MAP : PT_GENERIC,
                                       size_flags, nullptr, buf, sizeof buf);
    }
    out = term + "\n";
    if (term.find("encoding") == std::string::npos) out += "set encoding utf8\n";
    out += captured(screen_output_line);
    for (const auto &s : lines) {
        if (!is_screen_line(s)) out += s + "\n";
    }
    out += captured(write_plot_bounding_box_request);
    return out;
}

std::string real_remove_png_term_line(const std::vector<std::string> &lines, plotspec *spec)
{
    std::string out;
    int seen_term = 0;
    for (const auto &s : lines) {
        if (s.compare(0, 12, "set term png") == 0) {
            // Kept as a comment and not dropped, so that real_add_png_term_line can restore the
            // same terminal later. Further terminal lines are left out.
            if (!seen_term) out += "# " + s + "\n";
            seen_term = 1;
            continue;
        }
        if (s.compare(0, 14, "# set term png") == 0) {
            if (!seen_term) out += s + "\n";
            continue;
        }
        if (gp_line_sets_output(s.c_str()) || set_print_line(s.c_str()) || s == "unset print") {
            continue;
        }
        // An automatic fit that the plotspec marks as hidden is not written to the file. Callers
        // without a plotspec keep the line.
        if (spec != nullptr && (spec->flags & GPT_FIT_HIDDEN) && is_auto_fit_string(s.c_str())) {
            continue;
        }
        out += s + "\n";
    }
    return out;
}

// The copy of the plot file that gnuplot draws for a zoom (with the zoom
// ranges in place of the file's own) or for a plot saved to the session
// (whose terminal line is only a comment).
int zoom_file(png_plot *plot, int zoom, std::string &path)
{
    int err = 0;
    std::vector<std::string> lines = file_lines(plot->spec->file_name, &err);
    if (err) return err;
    std::string out;
    if (zoom) {
        // gnuplot expects a decimal point. In a locale with a decimal comma the ranges would
        // otherwise come out as "[0,25:3,5]" in place of "[0.25:3.5]".
        sikvo_push_c_numeric_locale();
        char buf[256];
        g_snprintf(buf, sizeof buf, "set xrange [%g:%g]\nset yrange [%g:%g]\n", plot->zoom_xmin,
                   plot->zoom_xmax, plot->zoom_ymin, plot->zoom_ymax);
        sikvo_pop_c_numeric_locale();
        out = buf;
    }
    int in_header = 1;
    for (const auto &s : lines) {
        if (gp_line_begins_plot(s)) in_header = 0;
        // The file's own ranges come after the zoom ranges written at the top and would override
        // them, so they are left out. Past the plot line the text is copied unchanged.
        if (zoom && in_header && (s.compare(0, 10, "set xrange") == 0 || s.compare(0, 10, "set yrange") == 0)) {
            continue;
        }
        if (in_header && (plot->status & PLOT_SAVED_ICON) && s.compare(0, 14, "# set term png") == 0) {
            out += s.substr(2) + "\nset encoding utf8\n" + captured(screen_output_line);
            continue;
        }
        out += s + "\n";
    }
    // The plot's own file is not touched, so undoing a zoom only means drawing from that file
    // again. The caller removes this copy.
    path = dot_file("altplot.gp");
    return sikvo_write_file_atomic(path.c_str(), out.c_str(), out.size());
}

} // namespace

// ---- reading the file into the plotspec ----

int read_plotspec_from_file(png_plot *plot)
{
    int err = plotspec_read_file(plot->spec, dataset);
    if (!err && plot->shell != nullptr) {
        // "OLS estimates" re-runs the fit on these series by number
        window_hold_series(plot->shell, plot->spec->regression_list);
    }
    return err;
}

// Builds the format flags from nothing, so flags from earlier settings disappear. It must run
// again whenever the plotspec changes, as redisplay_edited_plot does. Titles 0 to 3 are the title
// and the x, y and second y labels; a blank one counts as absent.
void set_plot_format_flags(png_plot *plot)
{
    plotspec *spec = plot->spec;
    plot->format = 0;
    auto set = [](const char *s) { return s != nullptr && !string_is_blank(s); };
    if (set(spec->titles[0])) plot->format |= PLOT_TITLE;
    if (set(spec->titles[1])) plot->format |= PLOT_XLABEL;
    if (set(spec->titles[2])) plot->format |= PLOT_YLABEL;
    if (spec->flags & GPT_Y2AXIS) plot->format |= PLOT_Y2AXIS;
    if (set(spec->titles[3])) plot->format |= PLOT_Y2LABEL;
    if (spec->flags & GPT_PRINT_MARKERS) plot->format |= PLOT_MARKERS_UP;
    if (spec->flags & GPT_POLAR) plot->format |= PLOT_POLAR;
}

// ---- showing plots ----

namespace {

// A new plot record with a plotspec naming the file, or NULL with the code.
png_plot *plot_for_file(const char *fname, int *err)
{
    // Cleared first because gnuplot_show_png compares the stored message after reading, and an old
    // one could be mistaken for this file's.
    sikvo_error_clear();
    png_plot *plot = png_plot_new();
    plot->spec = plotspec_new();
    *err = 0;
    if (plot->spec == nullptr) {
        png_plot_free(plot);
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // The name goes into a fixed array, so one place is kept for the terminating zero; strcpy
    // below depends on this test.
    if (strlen(fname) > sizeof plot->spec->file_name - 1) {
        png_plot_free(plot);
        sikvo_errmsg_set(_("Filename is too long"));
        *err = 2;
        return nullptr;
    }
    strcpy(plot->spec->file_name, fname);
    plot->spec->owner = plot;
    return plot;
}

// Zero means no collecting. register_graph takes 1 as the timed mode and other values as
// collecting without a time limit.
int collect_plots_mode(void)
{
    return libset_get_int(PLOT_COLLECTION);
}

// Members of a collection share one canvas of fixed size, so gnuplot_show_png lets a plot join
// only if its pixels match those of the owner.
bool same_size(const png_plot *a, const png_plot *b)
{
    return a->pixel_width == b->pixel_width && a->pixel_height == b->pixel_height;
}

} // namespace

int plot_show_in_new_window(png_plot *plot, const char *title)
{
    plot_add_shell(plot, title);
    int err = render_png(plot, PNG_START);
    if (err) {
        // This runs destroy_png_plot, which frees the plot. The caller must not touch the record
        // after an error.
        gtk_widget_destroy(plot->shell);
        return err;
    }
    g_object_set_data(G_OBJECT(plot->shell), "object", plot);
    return 0;
}

// For a plot without a window of its own: one that could not join a collection, or a member whose
// shared window is ending. Besides the record it disposes of the editor, the popup and a temporary
// plot file, but leaves the shell alone.
void png_plot_release(png_plot *plot)
{
    release_own_data(plot);
    png_plot_free(plot);
}

int gnuplot_show_png(const char *fname, const char *title, void *session_graph, png_plot *owner)
{
    int err = 0;
    png_plot *plot = plot_for_file(fname, &err);
    if (plot == nullptr) {
        return err;
    }
    // The read error is kept in the plot, apart from err: except when the file can't be opened,
    // the plot is still drawn, but without editing, zoom or mouse.
    plot->err = read_plotspec_from_file(plot);
    if (plot->err == ERR_FILE_OPEN) {
        png_plot_free(plot);
        return ERR_FILE_OPEN;
    }
    if (plot->err == 2 && !strcmp(sikvo_errmsg_get(), "Plot file is corrupted")) {
        // the plot is still shown, as far as gnuplot can draw it
        errbox(_("Plot file is corrupted"));
    }
    if (plot->err != 0 || type_not_editable(plot->spec->plot_type)) {
        plot->status |= PLOT_NO_ZOOM | PLOT_DONT_EDIT | PLOT_DONT_MOUSE;
    } else {
        set_plot_format_flags(plot);
    }
    apply_size_flags(plot);
    // gnuplot must run before the ranges are read, because get_plot_ranges takes them from the
    // bounds file it writes.
    err = draw_for_screen(plot);
    if (err) {
        png_plot_free(plot);
        return err;
    }
    if (plot->err == 0) {
        int ranges_err = get_plot_ranges(plot, plot->spec->plot_type);
        if (plot->spec->n_bars > 0) {
            // Bars are placed by the axis limits, so without usable ranges they are dropped.
            if (ranges_err) plot->spec->n_bars = 0;
            else plotspec_set_bars_limits(plot->spec, plot->xmin, plot->xmax, plot->ymin, plot->ymax);
        }
    }
    if (owner != nullptr && same_size(owner, plot)) {
        err = plot_collection_join(owner, plot);
        if (err) png_plot_release(plot);
        return err;
    }
    err = plot_show_in_new_window(plot, title);
    if (err) return err;
    if (session_graph != nullptr) {
        // Set only after the window exists. From here release_own_data keeps the plot file, as the
        // session needs it.
        plot->session_graph = session_graph;
    } else if (owner == nullptr && collect_plots_mode() != 0) {
        plot_collection_start(plot);
    }
    return 0;
}

// A map from the map package: the bundle names its command file, which
// already draws for the screen, and its pixel size. The file is not read
// into the plotspec.
int gnuplot_show_map(sikvo_bundle *b)
{
    sikvo_error_clear();
    int err = 0;
    const char *fname = sikvo_bundle_get_string(b, "plotfile", &err);
    const sikvo_matrix *dims = err ? nullptr : sikvo_bundle_get_matrix(b, "dims", &err);
    // Two numbers are needed, the width and then the height, which are read as the first two
    // values below.
    if (!err && (dims == nullptr || dims->rows * dims->cols < 2)) err = ERR_INVALID_ARG;
    if (err) {
        gui_errmsg(err);
        return err;
    }
    png_plot *plot = plot_for_file(fname, &err);
    if (plot == nullptr) {
        return err;
    }
    if (sikvo_test_fopen(fname, "r") != 0) {
        sikvo_errmsg_sprintf(_("Couldn't read '%s'"), fname);
        png_plot_free(plot);
        return ERR_FILE_OPEN;
    }
    err = gnuplot_make_image(fname);
    if (err) {
        png_plot_free(plot);
        return err;
    }
    plot->spec->plot_type = PT_MAP;
    // The file was not read into the plotspec, so a map can't be written out again for an edit or
    // a zoom. Tracking the pointer is still possible when bounds are found.
    plot->status |= PLOT_NO_ZOOM | PLOT_DONT_EDIT;
    plot->pixel_width = (int) dims->val[0];
    plot->pixel_height = (int) dims->val[1];
    png_bounds bounds;
    if (get_png_bounds_info(&bounds) != 0) {
        plot->status |= PLOT_DONT_MOUSE;
    } else {
        copy_bounds(plot, bounds);
        plot->status |= PLOT_TRACKING | PLOT_CURSOR_LABEL;
    }
    int dummy = 0;
    // The name is optional: it has an error variable of its own, so a map without one gets the
    // default title instead of failing.
    const char *mapname = sikvo_bundle_get_string(b, "mapname", &dummy);
    return plot_show_in_new_window(plot, dummy == 0 && mapname != nullptr ? mapname : _("map"));
}

// A new plot joins the current collection when collecting is "always", or
// "automatic" and the collection received a plot less than 1.25 s ago.
int register_graph(void)
{
    int mode = collect_plots_mode();
    png_plot *owner = plot_collection_receiver();
    // Times are in microseconds. In mode 1 a plot that comes 900000 after the last one joins it,
    // one that comes 1500000 after opens its own window.
    if (mode == 0 || owner == nullptr ||
        (mode == 1 && plot_collection_now() - owner->collection->last_added >= 1250000)) {
        owner = nullptr;
    }
    const char *name = sikvo_plotfile();
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    std::string fname = name;
    int err = gnuplot_show_png(fname.c_str(), nullptr, nullptr, owner);
    if (err) {
        // nobody else reports it: the command itself succeeded
        gui_errmsg(err);
        // No window owns these files after a failure, so the command file, its data file, the
        // image and the bounds are removed here.
        for (const std::string &f : {fname, fname + ".dat", dot_file("sikvotmp.png"),
                                     dot_file("sikvotmp.png.bounds")}) {
            g_remove(f.c_str());
        }
    }
    return err;
}

void gui_graph_handler(int err)
{
    if (err) {
        gui_errmsg(err);
    } else {
        register_graph();
    }
}

int display_session_graph(const char *fname, const char *title, void *session_graph)
{
    // A relative name is taken to lie in the dot directory. No owner is passed on, so a session
    // graph does not join a collection.
    std::string path = g_path_is_absolute(fname) ? fname : dot_file(fname);
    int err = gnuplot_show_png(path.c_str(), title, session_graph, nullptr);
    if (err != 0 && err != ERR_FILE_OPEN && err != ERR_NO_MEMORY && err != 2) {
        // gnuplot refused the commands: let the user see them
        view_file(path.c_str(), 0, 0, 78, 350, TEXT_FILE_VIEW);
    }
    if (err) gui_errmsg(err);
    return err;
}

int repaint_png(png_plot *plot, int mode)
{
    int err;
    // A zoom needs other ranges and a saved plot has its terminal line commented out, so both are
    // drawn from a temporary copy. Other plots are drawn from their own file.
    if (mode == PNG_ZOOM || (plot->status & PLOT_SAVED_ICON)) {
        std::string alt;
        if (zoom_file(plot, mode == PNG_ZOOM, alt) != 0) return 1;
        err = gnuplot_make_image(alt.c_str());
        g_remove(alt.c_str());
    } else {
        err = gnuplot_make_image(plot->spec->file_name);
    }
    if (err) {
        gui_errmsg(err);
        return err;
    }
    return render_png(plot, mode);
}

int plot_do_rescale(png_plot *first, double scale)
{
    png_plot *plot = plot_collection_shown(first);
    // Choosing the scale already in use does nothing, which saves a gnuplot run.
    if (plot == nullptr || scale == plot->spec->scale) {
        return 0;
    }
    // The scale must be in the plotspec before the file is written, since the new terminal line
    // takes its size from it.
    plot->spec->scale = scale;
    int err = plotspec_write_file(plot->spec, 1);
    plot->spec->flags &= ~GPT_PRINT_FOR_SCREEN;
    if (err) {
        file_write_errbox(plot->spec->file_name);
        return err;
    }
    err = repaint_png(plot, PNG_REDISPLAY);
    // The other members get the same scale so that all sizes still match on the shared canvas.
    // They are not on view, so they are redrawn without touching the window. The loop stops at the
    // first error.
    for (GList *l = plot->collection ? plot->collection->members : nullptr; !err && l; l = l->next) {
        png_plot *m = static_cast<png_plot *>(l->data);
        if (m == plot) continue;
        m->spec->scale = scale;
        err = redraw_member(m);
    }
    return err;
}

int redisplay_edited_plot(png_plot *shown)
{
    png_plot *plot = plot_collection_shown(shown);
    int err = plotspec_write_file(plot->spec, 1);
    if (err) return 1;
    err = gnuplot_make_image(plot->spec->file_name);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    set_plot_format_flags(plot);
    // Read again after gnuplot has run, because an edit may have changed the axes, and before the
    // image is shown, so the pointer works with the new ranges.
    get_plot_ranges(plot, plot->spec->plot_type);
    return render_png(plot, PNG_REDISPLAY);
}

namespace {

void editor_gone(GtkWidget *, png_plot *plot)
{
    // Cleared first: terminate_plot_positioning raises the editor if there is one, and this one is
    // being destroyed. Positioning must end here because its entry belongs to the editor.
    plot->editor = nullptr;
    terminate_plot_positioning(plot);
}

} // namespace

void start_editing_png_plot(png_plot *plot)
{
    if (plot->spec->n_lines == 0) {
        errbox(_("Couldn't access graph info"));
        plot->err = 1;
        return;
    }
    // A plot has at most one editor; asking again raises the open one.
    if (plot->editor != nullptr) {
        gtk_window_present(GTK_WINDOW(plot->editor));
        return;
    }
    plot->editor = plot_add_editor(plot);
    if (plot->editor != nullptr) {
        g_signal_connect(plot->editor, "destroy", G_CALLBACK(editor_gone), plot);
    }
}

// ---- accessors ----

plotspec *plot_get_spec(png_plot *plot) { return plot->spec; }
GtkWidget *plot_get_shell(png_plot *plot) { return plot->shell; }
int plot_is_saved(const png_plot *plot) { return plot->session_graph != nullptr; }
int plot_is_mouseable(const png_plot *plot) { return !(plot->status & PLOT_DONT_MOUSE); }
double plot_get_xmin(png_plot *plot) { return plot ? plot->xmin : -1; }
double plot_get_ymin(png_plot *plot) { return plot ? plot->ymin : -1; }

void plot_get_pixel_dims(png_plot *plot, double *width, double *height)
{
    *width = plot->pixel_width;
    *height = plot->pixel_height;
}

// Fills in the ranges only when xmin is positive and both ranges are not empty. Otherwise the
// outputs are untouched, a message is set and 2 is returned.
int plot_get_coordinates(png_plot *plot, double *xmin, double *xmax, double *ymin, double *ymax)
{
    if (plot != nullptr && plot->xmin > 0 && plot->xmin < plot->xmax && plot->ymax > plot->ymin) {
        *xmin = plot->xmin;
        *xmax = plot->xmax;
        *ymin = plot->ymin;
        *ymax = plot->ymax;
        return 0;
    }
    sikvo_errmsg_set(_("Couldn't get plot coordinates"));
    return 2;
}

void set_plot_has_y2_axis(png_plot *plot, gboolean s)
{
    if (s) plot->format |= PLOT_Y2AXIS;
    else plot->format &= ~PLOT_Y2AXIS;
}

int is_shell_for_plotfile(GtkWidget *w, const char *fname)
{
    // plot_add_shell stores this; another kind of window has no such data and so does not match.
    png_plot *plot = static_cast<png_plot *>(g_object_get_data(G_OBJECT(w), "plot"));
    return plot != nullptr && fname != nullptr && !strcmp(plot->spec->file_name, fname);
}

// Starts positioning for the entry attached to the clicked widget. The next press on the canvas
// writes its position there as two numbers, then terminate_plot_positioning puts back the cursor
// and the status bar.
void plot_position_click(GtkWidget *w, png_plot *plot)
{
    if (plot == nullptr) return;
    if (plot->canvas_window != nullptr) {
        GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(plot->canvas_window),
                                                  GDK_CROSSHAIR);
        gdk_window_set_cursor(plot->canvas_window, c);
        g_object_unref(c);
    }
    plot->pos_entry = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(w), "pos_entry"));
    plot->status |= PLOT_POSITIONING;
    gtk_statusbar_push(GTK_STATUSBAR(plot->statusbar), plot->context_id, _(" Click to set position"));
}

void terminate_plot_positioning(png_plot *plot)
{
    // Without this test a call outside positioning would pop a status bar message that was not
    // pushed for it. Callers such as editor_gone need not check first.
    if (!(plot->status & PLOT_POSITIONING)) return;
    plot->pos_entry = nullptr;
    plot->status &= ~PLOT_POSITIONING;
    if (plot->canvas_window != nullptr) gdk_window_set_cursor(plot->canvas_window, nullptr);
    gtk_statusbar_pop(GTK_STATUSBAR(plot->statusbar), plot->context_id);
    if (plot->editor != nullptr) gtk_window_present(GTK_WINDOW(plot->editor));
}

// ---- screen lines and bounds ----

int add_or_remove_png_term(const char *fname, int add, plotspec *spec)
{
    int err = 0;
    std::vector<std::string> lines = file_lines(fname, &err);
    if (err) return 1;
    std::string out = add ? real_add_png_term_line(lines) : real_remove_png_term_line(lines, spec);
    err = sikvo_write_file_atomic(fname, out.c_str(), out.size());
    if (err) fputs("warning: rename failed\n", stderr);
    return err;
}

int remove_png_term_from_plot_by_name(const char *fname)
{
    return add_or_remove_png_term(fname, 0, nullptr);
}

// What p points to depends on the action: a plot for SAVE_GRAPH, a graph saver for SAVE_GRAPHIC.
// Other actions, or no plotspec, give 0.
int gp_term_code(gpointer p, int action)
{
    if (action == SAVE_GRAPH && p != nullptr) {
        return static_cast<png_plot *>(p)->spec->terminal;
    }
    const plotspec *spec = action == SAVE_GRAPHIC ? graph_saver_get_plotspec(p) : nullptr;
    return spec != nullptr ? spec->terminal : 0;
}

// Finds the axis ranges and decides what the mouse may do. Returns 0 when ranges were found and 1
// when not. The ranges are zeroed first, and get_data_xy takes a range of zero to zero as unknown.
int get_plot_ranges(png_plot *plot, int ptype)
{
    plot->xint = plot->yint = 0;
    plot->xmin = plot->xmax = plot->ymin = plot->ymax = 0;
    if (type_without_bounds(ptype)) {
        plot->status |= PLOT_NO_ZOOM | PLOT_DONT_MOUSE;
        return 1;
    }
    int err = 0;
    std::vector<std::string> lines = file_lines(plot->spec->file_name, &err);
    if (err) {
        plot->status |= PLOT_NO_ZOOM | PLOT_DONT_MOUSE;
        return 1;
    }
    int got_x = 0, ts = 0;
    sikvo_push_c_numeric_locale();
    for (const auto &s : lines) {
        if (s.compare(0, 5, "plot ") == 0) break;
        if (sscanf(s.c_str(), "set xrange [%lf:%lf]", &plot->xmin, &plot->xmax) == 2) got_x = 1;
        if (s.compare(0, 13, "# timeseries ") == 0) ts = 1;
    }
    sikvo_pop_c_numeric_locale();
    plot->pd = plot->spec->frequency;
    png_bounds b;
    // The bounds gnuplot reports replace an xrange found in the header, as they describe what was
    // really drawn.
    if (get_png_bounds_info(&b) == 0) {
        copy_bounds(plot, b);
    } else if (!got_x) {
        plot->status |= PLOT_NO_ZOOM | PLOT_DONT_MOUSE;
        return 1;
    } else if (!(plot->status & PLOT_HAS_BOUNDS)) {
        // The header gave an x range, but with no pixel frame the pointer can't be mapped to it.
        // Zoom and mouse go off, yet the range counts as found.
        plot->status |= PLOT_NO_ZOOM | PLOT_DONT_MOUSE;
        return 0;
    }
    plot->status |= PLOT_TRACKING;
    if (ptype != PT_ROOTS && ptype != PT_ELLIPSE) plot->status |= PLOT_CURSOR_LABEL;
    const int *pb = plot->pixel_bounds;
    // Whole numbers are shown when one pixel covers a unit or more: a range of 1200 over 600
    // pixels gives 2 per pixel, so decimals would mean nothing. Time series always count in whole
    // steps.
    if (ts || (pb[1] > pb[0] && (plot->xmax - plot->xmin) / (pb[1] - pb[0]) >= 1.0)) plot->xint = 1;
    if (pb[3] > pb[2] && (plot->ymax - plot->ymin) / (pb[3] - pb[2]) >= 1.0) plot->yint = 1;
    return 0;
}

int activate_plot_font_choice(png_plot *plot, const char *fontname)
{
    char gpfont[256];
    if (fontname == nullptr || strlen(fontname) >= sizeof gpfont) {
        gui_errmsg(ERR_BAD_DATA);
        return ERR_BAD_DATA;
    }
    adjust_fontspec_string(gpfont, fontname, 0);
    int err = 0;
    std::vector<std::string> lines = file_lines(plot->spec->file_name, &err);
    if (err) return err;
    std::string out;
    int done = 0, bad = 0;
    for (const auto &s : lines) {
        if (!done && s.compare(0, 8, "set term") == 0) {
            done = 1;
            size_t f = s.find(" font ");
            // Finds the quoted name after " font " in either kind of quote, then the closing quote
            // of the same kind. Only the text between them is replaced, so the rest of the
            // terminal line stays.
            size_t q1 = f == std::string::npos ? f : s.find_first_of("\"'", f + 5);
            size_t q2 = q1 == std::string::npos ? q1 : s.find(s[q1], q1 + 1);
            std::string line;
            if (q2 != std::string::npos) line = s.substr(0, q1 + 1) + gpfont + s.substr(q2);
            if (line.empty() || line.size() >= 256) {
                bad = 1;
            } else {
                out += line + "\n";
                continue;
            }
        }
        out += s + "\n";
    }
    // The file is written only if its terminal line could be changed; otherwise it stays as it
    // was.
    if (bad || !done) {
        gui_errmsg(ERR_BAD_DATA);
        return ERR_BAD_DATA;
    }
    err = sikvo_write_file_atomic(plot->spec->file_name, out.c_str(), out.size());
    if (!err) err = gnuplot_make_image(plot->spec->file_name);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // The plotspec takes the new font only after gnuplot has drawn the plot with it.
    free(plot->spec->font);
    plot->spec->font = sikvo_strdup(gpfont);
    return render_png(plot, PNG_REDISPLAY);
}

// ---- pointer coordinates and zoom ----

int get_data_xy(png_plot *plot, int x, int y, double *data_x, double *data_y)
{
    double xmin, xmax, ymin, ymax;
    if (plot->status & PLOT_ZOOMED) {
        xmin = plot->zoom_xmin; xmax = plot->zoom_xmax;
        ymin = plot->zoom_ymin; ymax = plot->zoom_ymax;
    } else {
        xmin = plot->xmin; xmax = plot->xmax;
        ymin = plot->ymin; ymax = plot->ymax;
    }
    *data_x = *data_y = NAN;
    // get_plot_ranges leaves both ends at zero when it finds nothing, so this means unknown and
    // not a real range.
    if (xmin == 0 && xmax == 0) {
        fputs("get_data_xy: unknown x range\n", stderr);
        return 0;
    }
    const int *pb = plot->pixel_bounds;
    if (pb[1] == pb[0] || pb[3] == pb[2]) return 0;
    // Linear from the left edge: with the frame from 50 to 650 and a range of 0 to 40, pixel 200
    // gives 10. Pixels outside the frame run on past the range, so a caller that minds must test
    // the frame itself.
    double dx = xmin + (double) (x - pb[0]) / (pb[1] - pb[0]) * (xmax - xmin);
    if (!isfinite(dx)) return 0;
    if (ymin == 0 && ymax == 0) {
        fputs("get_data_xy: unknown y range\n", stderr);
        *data_x = dx;
        return 0;
    }
    // Pixels grow downward while y grows upward, so this counts down from ymax. With the frame
    // from 20 to 440 and a range of 0 to 8, pixel 125 gives 6.
    double dy = ymax - (double) (y - pb[2]) / (pb[3] - pb[2]) * (ymax - ymin);
    int ok = isfinite(dy);
    const plotspec *spec = plot->spec;
    int logs = 0;
    if (spec != nullptr && spec->log_bases[0] != 0) {
        logs = 1;
        // On a log axis equal distances are equal ratios. For a range of 1 to 100, the middle of
        // the axis is first read as 50.5, half the range, and then becomes 10. The base cancels
        // out and is not needed; a range that does not start above zero gives NaN.
        dx = xmin > 0 ? xmin * pow(xmax / xmin, (dx - xmin) / (xmax - xmin)) : NAN;
        if (isnan(dx)) ok = 0;
    }
    if (spec != nullptr && spec->log_bases[1] != 0) {
        logs = 1;
        dy = ymin > 0 ? ymin * pow(ymax / ymin, (dy - ymin) / (ymax - ymin)) : NAN;
        if (isnan(dy)) ok = 0;
    }
    // For a polar plot the result is the angle in radians as x and the radius as y: the point (0,
    // 2) becomes about 1.571 and 2.
    if (!logs && (plot->format & PLOT_POLAR)) {
        double a = atan2(dy, dx), r = sqrt(dx * dx + dy * dy);
        dx = a;
        dy = r;
    }
    *data_x = dx;
    *data_y = dy;
    return ok;
}

void plot_coordinate_text(png_plot *plot, double x, double y, char *buf, size_t bufsize)
{
    static char decpoint;
    // Looked up once and kept. g_snprintf writes the locale's decimal character, which is the one
    // to be replaced by a colon in dates.
    if (decpoint == 0) decpoint = get_local_decpoint();
    char xs[64], ys[64] = "";
    const plotspec *spec = plot->spec;
    if ((plot->pd == 4 || plot->pd == 12) && spec && (spec->flags & GPT_TS)) {
        // Quarterly and monthly positions are shown as year and period. With four periods, 1990.5
        // gives period 3, printed as 1990.3 and turned into 1990:3; with twelve it gives period 7
        // and 1990:07.
        double year = floor(x);
        // a small epsilon keeps 1.9999... from truncating to the wrong period
        int period = (int) ((1.0 / plot->pd + (x - year)) * plot->pd + 1e-9);
        g_snprintf(xs, sizeof xs, "%.*f", plot->pd == 4 ? 1 : 2,
                   year + period / (plot->pd == 4 ? 10.0 : 100.0));
        sikvo_charsub(xs, decpoint, ':');
    } else if (spec && (spec->flags & GPT_TIMEFMT)) {
        // The value is taken as seconds since 1970, so 86400 shows as 1970-01-02. A value outside
        // the range of dates gives an empty text.
        GDateTime *dt = g_date_time_new_from_unix_utc((gint64) x);
        gchar *s = dt ? g_date_time_format(dt, "%Y-%m-%d") : nullptr;
        g_strlcpy(xs, s ? s : "", sizeof xs);
        g_free(s);
        if (dt) g_date_time_unref(dt);
    } else if (spec && plot_format_is_numeric(spec->x_format)) {
        // the file's own format, used only when it takes exactly one number
        g_snprintf(xs, sizeof xs, spec->x_format, x);
    } else if (plot->xint && fabs(x) < 1.0e7) {
        g_snprintf(xs, sizeof xs, "%7d", (int) x);
    } else {
        g_snprintf(xs, sizeof xs, "%#7.4g", x);
    }
    if (isfinite(y)) {
        if (plot->status & PLOT_HAS_BOUNDS) {
            if (spec && plot_format_is_numeric(spec->y_format)) {
                ys[0] = ' ';
                g_snprintf(ys + 1, sizeof ys - 1, spec->y_format, y);
            } else if (plot->yint && fabs(y) < 1.0e7) {
                g_snprintf(ys, sizeof ys, " %-7d", (int) y);
            } else {
                g_snprintf(ys, sizeof ys, " %#-7.4g", y);
            }
        } else if (plot->yint && fabs(y) < 1.0e7) {
            g_snprintf(ys, sizeof ys, " %-7d", (int) y);
        } else {
            g_snprintf(ys, sizeof ys, " %#-6.3g", y);
        }
    }
    // Too long for the label together, so the x part is left out and only y is shown.
    if (strlen(xs) + strlen(ys) > 47) {
        fprintf(stderr, "label='%s', label_y='%s'\n", xs, ys);
        g_strlcpy(buf, ys, bufsize);
    } else {
        g_snprintf(buf, bufsize, "%s%s", xs, ys);
    }
}

// Turns zoom mode on; the canvas handlers do the rest. The press stores one corner, motion draws
// the rectangle, and the release zooms and calls end_zoom_mode, which takes back the cursor and
// the message set here.
void prepare_for_zoom(png_plot *plot)
{
    if (plot->canvas_window != nullptr) {
        GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(plot->canvas_window),
                                                  GDK_CROSSHAIR);
        gdk_window_set_cursor(plot->canvas_window, c);
        g_object_unref(c);
    }
    plot->status |= PLOT_ZOOMING;
    gtk_statusbar_push(GTK_STATUSBAR(plot->statusbar), plot->context_id,
                       _(" Drag to define zoom rectangle"));
}
