// Function-definition jumps and their back references. An entry keeps a
// mark in the buffer where the jump started; a buffer that is gone (its
// page closed) makes its entries void, and Back then does nothing.
#include <cstring>
#include <vector>
#include <glib/gi18n.h>

#include "backrefs.h"
#include "dialogs.h"
#include "load_functions.h"
#include "settings.h"
#include "textbuf.h"
#include "sikvo_edit.h"
#include "sikvo/libsikvo.h"
#include "base_utils.h"

namespace {

// A jump's starting point: the mark (referenced) in its page's buffer.
struct backref {
    GtkTextMark *mark;
};

std::vector<backref> editor_refs;
// The mark of the latest Back, held with its reference from editor_go_back until
// scroll_to_back_mark has used it.
GtkTextMark *back_mark = nullptr;

windata_t *page_at(GtkNotebook *nb, int i)
{
    GtkWidget *w = gtk_notebook_get_nth_page(nb, i);
    return w != nullptr ? (windata_t *) g_object_get_data(G_OBJECT(w), "vwin") : nullptr;
}

GtkTextBuffer *page_buffer(windata_t *page)
{
    return page != nullptr && page->text != nullptr ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(page->text))
                                                    : nullptr;
}

// The index of the native page whose buffer is buf, or -1.
int page_of_buffer(GtkNotebook *nb, GtkTextBuffer *buf)
{
    int n = gtk_notebook_get_n_pages(nb);
    for (int i = 0; i < n; i++) {
        // buf must not be null: page_buffer gives null for a page without text, and the two would
        // compare equal.
        if (page_buffer(page_at(nb, i)) == buf) {
            return i;
        }
    }
    return -1;
}

void show_page(GtkNotebook *nb, int i)
{
    if (gtk_notebook_get_current_page(nb) != i) {
        gtk_notebook_set_current_page(nb, i);
    }
}

void push_backref(windata_t *vwin)
{
    GtkTextBuffer *buf = page_buffer(vwin);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buf, &at, gtk_text_buffer_get_insert(buf));
    GtkTextMark *mark = gtk_text_buffer_create_mark(buf, nullptr, &at, FALSE);
    // The extra reference keeps the mark readable after its buffer is gone, so editor_go_back can
    // still ask whether it was deleted. With left gravity off, text inserted at the mark lands
    // before it.
    g_object_ref(mark);
    editor_refs.push_back({mark});
}

// Runs once from the idle loop: scrolls to the mark, removes it from the buffer and drops the
// reference. With back_mark already null it does nothing.
gboolean scroll_to_back_mark(gpointer data)
{
    windata_t *page = static_cast<windata_t *>(data);
    if (back_mark != nullptr && !gtk_text_mark_get_deleted(back_mark)) {
        GtkTextBuffer *buf = gtk_text_mark_get_buffer(back_mark);
        if (page_buffer(page) == buf) {
            gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(page->text), back_mark, 0.0, FALSE, 0, 0);
        }
        gtk_text_buffer_delete_mark(buf, back_mark);
    }
    if (back_mark != nullptr) {
        g_object_unref(back_mark);
        back_mark = nullptr;
    }
    return G_SOURCE_REMOVE;
}

gboolean link_clicked(GtkWidget *w, GdkEventButton *, gpointer tipwin)
{
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(w), "vwin");
    const char *needle = (const char *) g_object_get_data(G_OBJECT(w), "needle");
    if (vwin != nullptr && needle != nullptr) {
        find_in_notebook(vwin, needle);
    }
    // Comes last, because the needle belongs to the link inside this window and is freed with it.
    gtk_widget_destroy(GTK_WIDGET(tipwin));
    return TRUE;
}

} // namespace

// Goes through the script pages in tab order, vwin's own included, and jumps to the first match.
// Returns 1 for a jump and 0 when there is no notebook or no match.
int find_in_notebook(windata_t *vwin, const char *needle)
{
    GtkNotebook *nb = get_notebook();
    int n = nb != nullptr ? gtk_notebook_get_n_pages(nb) : 0;
    for (int i = 0; i < n; i++) {
        windata_t *page = page_at(nb, i);
        if (page == nullptr || page->role != TUVIK_SCRIPT_EDIT) {
            continue;
        }
        maybe_load_functions(page);
        GtkTextBuffer *buf = page_buffer(page);
        GtkTextIter start, mstart, mend;
        gtk_text_buffer_get_start_iter(buf, &start);
        if (!gtk_text_iter_forward_search(&start, needle, GTK_TEXT_SEARCH_TEXT_ONLY, &mstart,
                                          &mend, nullptr)) {
            continue;
        }
        // Recorded only once a match is certain, so a failed search adds no entry, and before the
        // cursor moves, since the match may lie in vwin's own buffer.
        push_backref(vwin);
        show_page(nb, i);
        gtk_text_buffer_place_cursor(buf, &mstart);
        gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(page->text), &mstart, 0.0, FALSE, 0, 0);
        gtk_widget_grab_focus(page->text);
        return 1;
    }
    return 0;
}

void alt_dot_find(windata_t *vwin)
{
    if (vwin == nullptr || vwin->text == nullptr) {
        return;
    }
    maybe_load_functions(vwin);
    int role = 0;
    gchar *name = get_identifier_at_cursor(page_buffer(vwin), &role);
    if (name == nullptr || *name == '\0') {
        g_free(name);
        return;
    }
    ufunc *fn = get_user_function_by_name(name);
    if (fn == nullptr) {
        warnbox(_("Function was not found"));
    } else {
        // The definition is searched for as text: for a function foo whose type name is matrix the
        // needle is "function matrix foo", with single spaces.
        gchar *needle = g_strdup_printf("function %s %s",
                                        sikvo_type_get_name(user_func_get_return_type(fn)), name);
        find_in_notebook(vwin, needle);
        g_free(needle);
    }
    g_free(name);
}

// Takes the newest entry off the list and returns to its place. An entry whose page is closed is
// used up without a jump; older ones wait for the next call.
void editor_go_back(void)
{
    GtkNotebook *nb = get_notebook();
    if (editor_refs.empty() || nb == nullptr) {
        if (back_mark != nullptr) {
            g_object_unref(back_mark);
            back_mark = nullptr;
        }
        return;
    }
    GtkTextMark *mark = editor_refs.back().mark;
    editor_refs.pop_back();
    // The deleted test comes first because a deleted mark has no buffer to look for.
    int i = gtk_text_mark_get_deleted(mark) ? -1 : page_of_buffer(nb, gtk_text_mark_get_buffer(mark));
    if (i < 0) {
        g_object_unref(mark);  // its page is gone
        return;
    }
    if (back_mark != nullptr) {
        g_object_unref(back_mark);
    }
    // The entry's reference passes to back_mark, so it isn't dropped here.
    back_mark = mark;
    show_page(nb, i);
    windata_t *page = page_at(nb, i);
    GtkTextBuffer *buf = page_buffer(page);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buf, &at, mark);
    gtk_text_buffer_place_cursor(buf, &at);
    gtk_widget_grab_focus(page->text);
    // Scrolling waits for the idle loop, as a page just shown may not have been laid out yet.
    g_idle_add(scroll_to_back_mark, page);
}

int editor_has_backref(void)
{
    return !editor_refs.empty();
}

void add_funcdef_finder(const char *signature, GtkWidget *box, windata_t *vwin)
{
    if (signature == nullptr || vwin == nullptr) {
        return;
    }
    // The needle ends before the parenthesis: "function scalar f(scalar x)" leaves "function
    // scalar f" as the text to find.
    const char *paren = strchr(signature, '(');
    gchar *needle = paren != nullptr ? g_strndup(signature, (gsize) (paren - signature))
                                     : g_strdup(signature);
    // Two passes: the first fills in the colour and turns %% into %, leaving one %s, through which
    // the second escapes the translated text for markup.
    gchar *fmt = g_strdup_printf("<span color=\"%s\">%%s</span>", blue_for_text());
    gchar *markup = g_markup_printf_escaped(fmt, _("Find definition"));
    GtkWidget *label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    g_free(fmt);
    // A label has no window of its own to receive events, so the event box takes the clicks.
    GtkWidget *ebox = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(ebox), label);
    gtk_widget_set_halign(ebox, GTK_ALIGN_CENTER);
    gtk_widget_add_events(ebox, GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_object_set_data(G_OBJECT(ebox), "vwin", vwin);
    g_object_set_data_full(G_OBJECT(ebox), "needle", needle, g_free);
    g_signal_connect(ebox, "enter-notify-event", G_CALLBACK(show_link_cursor), nullptr);
    g_signal_connect(ebox, "leave-notify-event", G_CALLBACK(revert_cursor), nullptr);
    // The top-level is looked up now, so box must already be inside the tip window that
    // link_clicked is to destroy.
    g_signal_connect(ebox, "button-release-event", G_CALLBACK(link_clicked), gtk_widget_get_toplevel(box));
    gtk_box_pack_start(GTK_BOX(box), ebox, FALSE, FALSE, 2);
}
