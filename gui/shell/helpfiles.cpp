// The help system and manuals.
#include <glib/gi18n.h>

#include "helpfiles.h"
#include "sikvowin32.h"
#include "notyet.h"

void helpfile_init(void)
{
}

void display_text_help(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void display_pdf_help(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

int sikvo_show_pdf(const char *fname, const char *)
{
    // a named destination would reach the viewer's command line: the
    // document opens at its start
    return win32_open_file(fname);
}

int gui_console_help(const char *param) { return 0; }

GtkWidget *context_help_button(GtkWidget *hbox, int)
{
    GtkWidget *b = gtk_button_new_from_stock("gtk-help");
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(+[](GtkButton *, gpointer) {
                         not_available_yet(_("Help on this dialog"));
                     }), nullptr);
    if (hbox != nullptr) {
        gtk_container_add(GTK_CONTAINER(hbox), b);
        if (GTK_IS_BUTTON_BOX(hbox)) {
            gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(hbox), b, TRUE);
        }
        gtk_widget_show(b);
    }
    return b;
}

void set_up_helpview_menu(windata_t *hwin) {}

void add_help_navigator(windata_t *hwin, GtkWidget *hp) {}

gboolean interactive_script_help(GtkWidget *widget, GdkEventButton *event, windata_t *vwin)
{
    if (vwin == nullptr || !(vwin->flags & VW_HELP_MODE)) {
        return FALSE;
    }
    vwin->flags &= ~VW_HELP_MODE;
    not_available_yet(_("Help on commands"));
    return TRUE;
}

void show_gui_help(int code) { not_available_yet(_("Help")); }
