// Plot collections.
#include <utility>
#include <glib/gi18n.h>

#include "plot_collection.h"
#include "gpt_control.h"
#include "toolbar.h"
#include "winstack.h"

namespace {

// The first record of the collection started last, or null once that collection has ended or its
// first record is forgotten.
png_plot *receiver;
int collection_count;

// Codes start at 1 because an object without "action" data reads back as 0, which
// for_each_pager_item takes to mean no pager button.
enum { PAGER_FIRST = 1, PAGER_PREVIOUS, PAGER_NEXT, PAGER_LAST };

const tool_item plot_pager_items[] = {
    {N_("First"), "gtk-goto-first", G_CALLBACK(plot_pager_call), PAGER_FIRST},
    {N_("Previous"), "gtk-go-back", G_CALLBACK(plot_pager_call), PAGER_PREVIOUS},
    {N_("Next"), "gtk-go-forward", G_CALLBACK(plot_pager_call), PAGER_NEXT},
    {N_("Last"), "gtk-goto-last", G_CALLBACK(plot_pager_call), PAGER_LAST},
};

const char *PAGER_SEPARATOR = "pager-separator";

// The first member is the record that keeps the window. The list must not be empty.
png_plot *first_of(const plot_collection_rec *rec)
{
    return static_cast<png_plot *>(rec->members->data);
}

void set_title(png_plot *first, int number)
{
    gchar *t = number > 0 ? g_strdup_printf(_("sikvo: plot collection %d"), number)
                          : g_strdup_printf("sikvo: %s", _("graph"));
    gtk_window_set_title(GTK_WINDOW(first->shell), t);
    g_free(t);
    plot_window_set_label(first->shell);
}

// The widgets of the window, shared by all members.
void share_widgets(const png_plot *from, png_plot *to)
{
    to->shell = from->shell;
    to->canvas = from->canvas;
    to->statusbar = from->statusbar;
    to->cursor_label = from->cursor_label;
    to->toolbar = from->toolbar;
    to->scale_item = from->scale_item;
    to->canvas_window = from->canvas_window;
    to->context_id = from->context_id;
}

// The record leaves the window; a pop-up menu it made stays its own, so
// that the menu's end finds the record it belongs to.
void unshare_widgets(png_plot *p)
{
    // Sharing from an empty record sets all the window fields to null or 0 in one go, and stays in
    // step with share_widgets if a field is added there.
    png_plot none = {};
    share_widgets(&none, p);
    p->collection = nullptr;
}

// What belongs to one plot moves between two records; the window's
// widgets stay where they are.
void swap_plots(png_plot *a, png_plot *b)
{
    std::swap(a->spec, b->spec);
    std::swap(a->pixbuf, b->pixbuf);
    std::swap(a->surface, b->surface);
    std::swap(a->editor, b->editor);
    std::swap(a->session_graph, b->session_graph);
    std::swap(a->xmin, b->xmin);
    std::swap(a->xmax, b->xmax);
    std::swap(a->ymin, b->ymin);
    std::swap(a->ymax, b->ymax);
    std::swap(a->pixel_width, b->pixel_width);
    std::swap(a->pixel_height, b->pixel_height);
    for (int i = 0; i < 4; i++) std::swap(a->pixel_bounds[i], b->pixel_bounds[i]);
    std::swap(a->xint, b->xint);
    std::swap(a->yint, b->yint);
    std::swap(a->pd, b->pd);
    std::swap(a->err, b->err);
    std::swap(a->status, b->status);
    std::swap(a->format, b->format);
    // The specs have changed places, so their back pointers must be set again. Both records need a
    // spec.
    a->spec->owner = a;
    b->spec->owner = b;
    // The window's file name follows record a, so a must be the one that keeps the window.
    g_object_set_data(G_OBJECT(a->shell), "plot-filename", a->spec->file_name);
}

void add_pager(png_plot *first)
{
    for (int i = 0; i < 4; i++) {
        const tool_item &row = plot_pager_items[i];
        GtkWidget *b = sikvo_toolbar_insert(first->toolbar, &row, row.func, first, i);
        g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(row.code));
    }
    GtkToolItem *sep = gtk_separator_tool_item_new();
    g_object_set_data(G_OBJECT(sep), PAGER_SEPARATOR, GINT_TO_POINTER(1));
    // Position 4 lies just behind the four buttons inserted at 0 to 3.
    gtk_toolbar_insert(GTK_TOOLBAR(first->toolbar), sep, 4);
    gtk_widget_show_all(first->toolbar);
}

// The pager's items on the toolbar: the buttons carry their action, the
// separator its mark.
template <typename Fn> void for_each_pager_item(png_plot *first, Fn fn)
{
    // This returns a separate list of the children, so fn may destroy a widget while the loop goes
    // on.
    GList *items = gtk_container_get_children(GTK_CONTAINER(first->toolbar));
    for (GList *l = items; l != nullptr; l = l->next) {
        GObject *o = G_OBJECT(l->data);
        int action = GPOINTER_TO_INT(g_object_get_data(o, "action"));
        if (action != 0 || g_object_get_data(o, PAGER_SEPARATOR) != nullptr) fn(GTK_WIDGET(o), action);
    }
    g_list_free(items);
}

void remove_pager(png_plot *first)
{
    for_each_pager_item(first, [](GtkWidget *w, int) { gtk_widget_destroy(w); });
}

void set_pager_sensitivity(png_plot *first, int current, int n)
{
    for_each_pager_item(first, [current, n](GtkWidget *w, int action) {
        if (action == PAGER_FIRST || action == PAGER_PREVIOUS) {
            // With three plots and the first one shown, First and Previous are off while Next and
            // Last are on.
            gtk_widget_set_sensitive(w, current > 0);
        } else if (action == PAGER_NEXT || action == PAGER_LAST) {
            gtk_widget_set_sensitive(w, current < n - 1);
        }
    });
}

void end_collection(plot_collection_rec *rec)
{
    // Fetched before the list is freed, as the window is still needed below. The record is freed
    // here, so callers must not use rec afterwards.
    png_plot *first = first_of(rec);
    if (receiver == first) receiver = nullptr;
    g_list_free(rec->members);
    g_free(rec);
    first->collection = nullptr;
    remove_pager(first);
    gtk_statusbar_pop(GTK_STATUSBAR(first->statusbar), first->context_id);
    set_title(first, 0);
}

// Shows member index on the window's canvas.
int show_member(plot_collection_rec *rec, int index)
{
    png_plot *m = static_cast<png_plot *>(g_list_nth_data(rec->members, index));
    // The current index moves on only after the plot was drawn; an index outside the list or a
    // failed drawing leaves it as it was.
    if (m == nullptr || render_png(m, PNG_REPLACE) != 0) return 1;
    rec->current = index;
    // This ends the collection and frees rec when one member is left, so after a successful
    // show_member the caller must not rely on rec.
    adjust_plot_pager(first_of(rec));
    return 0;
}

} // namespace

namespace {
plot_clock_func plot_clock = nullptr;
}

void plot_collection_set_clock(plot_clock_func clock) { plot_clock = clock; }

long long plot_collection_now(void)
{
    return plot_clock != nullptr ? plot_clock() : (long long) sikvo_monotonic_time();
}

png_plot *plot_collection_receiver(void)
{
    return receiver;
}

// A new collection has one member and no pager or changed title; those come with the second plot.
// If memory runs out the plot simply stays without a collection, and the receiver is unchanged.
void plot_collection_start(png_plot *plot)
{
    plot_collection_rec *rec = static_cast<plot_collection_rec *>(g_try_malloc0(sizeof *rec));
    if (rec == nullptr) return;
    rec->last_added = plot_collection_now();
    rec->members = g_list_append(nullptr, plot);
    rec->number = ++collection_count;
    plot->collection = rec;
    receiver = plot;
}

int plot_collection_join(png_plot *first, png_plot *plot)
{
    plot_collection_rec *rec = first->collection;
    // The plot is drawn before anything is shared, so a failure leaves the collection as it was.
    if (rec == nullptr || render_png(plot, PNG_START) != 0) {
        return 1;
    }
    share_widgets(first, plot);
    rec->members = g_list_append(rec->members, plot);
    rec->last_added = plot_collection_now();
    plot->collection = rec;
    // True just once while a collection grows, so the title and the pager are not added again for
    // later plots.
    if (g_list_length(rec->members) == 2) {
        set_title(first, rec->number);
        add_pager(first);
    }
    // the new plot is what the user asked for: show it, and the window
    int last = (int) g_list_length(rec->members) - 1;
    // If the new plot cannot be shown, the old one stays current, but the count has grown and the
    // pager must still follow: "plot 1 of 2" becomes "plot 1 of 3".
    if (show_member(rec, last) != 0) adjust_plot_pager(first);
    gtk_window_present(GTK_WINDOW(first->shell));
    return 0;
}

png_plot *plot_collection_shown(png_plot *plot)
{
    plot_collection_rec *rec = plot != nullptr ? plot->collection : nullptr;
    if (rec == nullptr) return plot;
    png_plot *m = static_cast<png_plot *>(g_list_nth_data(rec->members, rec->current));
    return m != nullptr ? m : plot;
}

int plot_in_collection(const png_plot *plot)
{
    // A collection that has been started but holds a single plot does not count.
    return plot->collection != nullptr && g_list_length(plot->collection->members) > 1;
}

// The caller frees the returned list but not the records in it. A plot that is not the first gets
// null.
GList *plot_collection_others(png_plot *first)
{
    plot_collection_rec *rec = first->collection;
    if (rec == nullptr || first_of(rec) != first) return nullptr;
    return g_list_copy(rec->members->next);
}

void plot_pager_call(GtkWidget *button, png_plot *first)
{
    plot_collection_rec *rec = first->collection;
    if (rec == nullptr) return;
    // A target of -1 means stay. With three plots and c at 2, Next fails 3 < 3 and does nothing,
    // while Previous goes to 1.
    int n = (int) g_list_length(rec->members), c = rec->current, target = -1;
    switch (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "action"))) {
    case PAGER_FIRST: target = n >= 1 ? 0 : -1; break;
    case PAGER_PREVIOUS: target = c >= 1 ? c - 1 : -1; break;
    case PAGER_NEXT: target = c + 1 < n ? c + 1 : -1; break;
    case PAGER_LAST: target = n - 1; break;
    default: break;
    }
    if (target >= 0) show_member(rec, target);
}

void adjust_plot_pager(png_plot *plot)
{
    plot_collection_rec *rec = plot->collection;
    if (rec == nullptr) return;
    int n = (int) g_list_length(rec->members);
    // Down to one plot, the window turns back into an ordinary one. Since rec is freed, the
    // function must return at once.
    if (n == 1) {
        end_collection(rec);
        return;
    }
    png_plot *first = first_of(rec);
    set_pager_sensitivity(first, rec->current, n);
    GtkStatusbar *sb = GTK_STATUSBAR(first->statusbar);
    // The old message is popped before the new one is pushed, so they do not pile up in this
    // context.
    gtk_statusbar_pop(sb, first->context_id);
    gchar *text = g_strdup_printf(_("\tplot %d of %d"), rec->current + 1, n);
    gtk_statusbar_push(sb, first->context_id, text);
    g_free(text);
}

// Takes one plot out of the window and either releases it or gives it a window of its own. If the
// first plot goes, its record survives with the second plot's contents, so the caller's pointer
// then stands for a different plot.
void plot_collection_remove_plot(png_plot *plot, int del)
{
    plot_collection_rec *rec = plot->collection;
    if (rec == nullptr || rec->members->next == nullptr) return;
    // Done before the swap, which would otherwise carry the editor over to the other record.
    if (plot->editor != nullptr) gtk_widget_destroy(plot->editor);
    png_plot *first = first_of(rec);
    png_plot *gone = plot;
    if (plot == first) {
        // the window stays with the first record, which takes over the
        // second plot; the second record leaves with the removed one
        gone = static_cast<png_plot *>(rec->members->next->data);
        swap_plots(first, gone);
    }
    rec->members = g_list_remove(rec->members, gone);
    // The record must let go of the shared widgets before it is released or given a new window,
    // since the remaining members still use them.
    unshare_widgets(gone);
    // May free rec when one member is left, so nothing below touches it.
    show_member(rec, 0);
    if (del) {
        png_plot_release(gone);
    } else {
        plot_show_in_new_window(gone, nullptr);
    }
}

void plot_collection_forget(png_plot *plot)
{
    if (receiver == plot) receiver = nullptr;
    plot_collection_rec *rec = plot->collection;
    // The shared record is freed through its first member alone; any other plot just drops its
    // pointer.
    if (rec != nullptr && first_of(rec) == plot) {
        g_list_free(rec->members);
        g_free(rec);
    }
    plot->collection = nullptr;
}

void reset_collection_count(void)
{
    // The next collection started is number 1 again.
    collection_count = 0;
}
