// Placeholders for functions of later modules (see gui_stubs_gui6.h).
#include <glib/gi18n.h>

#include "sikvo.h"
#include "notyet.h"
#include "gui_stubs_gui6.h"
#include "gui_utils.h"
#include "dialogs.h"
#include <cstring>
#include <string>

// Series and clipboard actions show a message and change nothing, while dialogs and queries return
// fixed answers in silence. The text functions do real work: formatted text for a viewer goes
// through the tag stripper and is appended, whereas search text replaces the buffer as it stands.
void do_graph_var(int varnum) { not_available_yet(_("Graph of a series")); }
void plot_from_selection(int code) { not_available_yet(_("Graph of the selected series")); }
void delete_single_var(int id) { not_available_yet(_("Deleting series")); }
void delete_selected_vars(void) { not_available_yet(_("Deleting series")); }
void varinfo_dialog(int varnum) { not_available_yet(_("Series attributes")); }
void maybe_reset_varinfo_dialog(void) {}
// Returns -1 without showing a dialog and leaves *append as it was.
int paste_data_dialog(int *append) { return -1; }
void selected_series_to_clipboard(void) { not_available_yet(_("Copy to clipboard")); }
int select_list_dialog(char *listname) { return -1; }
int curl_does_smtp(void) { return 0; }
int pkg_get_data_requirement(gpointer ptr) { return 0; }


// Inserts the text with the mark-up tags stripped.
void insert_text_with_markup(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *s, int role)
{
    std::string out;
    bool in_tag = false;
    for (const char *p = s; *p; p++) {
        // A '<' starts skipping and is itself dropped: "a <b>c</b>" comes out as "a c".
        if (*p == '<') {
            in_tag = true;
        } else if (*p == '>' && in_tag) {
            // Only a '>' that closes a tag is swallowed; outside a tag it falls through to the
            // next branch and is kept, so "a > b" survives whole.
            in_tag = false;
        } else if (!in_tag) {
            out += *p;
        }
    }
    // GTK moves iter to the end of the inserted text, so the caller can go on inserting with it;
    // -1 means the text is nul-terminated.
    gtk_text_buffer_insert(tbuf, iter, out.c_str(), -1);
}
void sikvo_viewer_set_formatted_buffer(windata_t *vwin, const char *buf)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter iter;
    // Starting at the end keeps text already in the view.
    gtk_text_buffer_get_end_iter(tbuf, &iter);
    insert_text_with_markup(tbuf, &iter, buf, vwin->role);
}
void textview_set_text_dbsearch(windata_t *vwin, const char *buf)
{
    // Replaces the whole contents, and tags in buf would show literally.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text)), buf, -1);
}
void set_up_helpview_menu(windata_t *hwin) {}
void add_help_navigator(windata_t *hwin, GtkWidget *hp) {}
void add_system_ui_to_vwin(windata_t *vwin) {}
void free_series_view(gpointer p) {}
void follow_if_link(GtkWidget *, GtkTextIter *, int) { not_available_yet(_("Following links")); }
