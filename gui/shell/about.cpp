// The About box, the release notes and the licence text.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "about.h"
#include "dialogs.h"
#include "focus.h"
#include "settings.h"
#include "sikvowin32.h"
#include "update.h"
#include "viewers.h"
#include "sikvo/base.h"

namespace {

// Builds the About box and opens the pages it leads to. about_dialog fills in the usual name and
// first button and passes them to about_dialog_for, which stacks logo, heading, link and small
// print through the add_ helpers and then shows the box without waiting for an answer. From then
// on the signal handlers do the work: about_response acts on the buttons, and the link handlers
// open the website and switch the cursor.
const char *build_date = "2026-09-24";

// Joins the name directly to sikvo_home(), which must therefore end in a separator. The release
// notes and the licence share the LICENSE_VIEW role.
void view_installed_file(const char *name)
{
    std::string path = std::string(sikvo_home()) + name;
    view_file(path.c_str(), 0, 0, 78, 350, LICENSE_VIEW);
}

gboolean link_released(GtkWidget *, GdkEventButton *, gpointer)
{
    // Returning FALSE below lets other handlers still see the button release.
    show_website();
    return FALSE;
}

// GDK_LAST_CURSOR is used here as a marker for "no cursor of its own": it becomes NULL, and the
// window goes back to inheriting its parent's cursor. An unrealized widget has no GdkWindow yet,
// so nothing happens then.
void set_window_cursor(GtkWidget *w, GdkCursorType type)
{
    GdkWindow *win = gtk_widget_get_window(w);
    if (win == nullptr) return;
    GdkCursor *c = type == GDK_LAST_CURSOR ? nullptr : gdk_cursor_new_for_display(gdk_window_get_display(win), type);
    gdk_window_set_cursor(win, c);
    // The window keeps its own reference to the cursor, so the one made here has to be dropped or
    // each hover would leak a cursor.
    if (c != nullptr) g_object_unref(c);
}

gboolean link_enter(GtkWidget *w, GdkEventCrossing *, gpointer)
{
    set_window_cursor(w, GDK_HAND2);
    return FALSE;
}

// The link's event box has no visible window, so the hand was set on the window around it. Without
// this reset it would stay after the pointer has left the link.
gboolean link_leave(GtkWidget *w, GdkEventCrossing *, gpointer)
{
    set_window_cursor(w, GDK_LAST_CURSOR);
    return FALSE;
}

// The answer is fixed by the compiler's target macros, not asked of the running system; machine()
// works the same way.
const char *platform(void)
{
#if defined(__linux__)
    return "Linux";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Unix";
#endif
}

const char *machine(void)
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
    return "unknown";
#endif
}

void add_logo(GtkWidget *vbox)
{
    std::string path = std::string(sikvo_home()) + "sikvo-logo.png";
    GError *gerr = nullptr;
    GdkPixbuf *pix = gdk_pixbuf_new_from_file(path.c_str(), &gerr);
    // A missing or unreadable logo is reported, but the caller carries on and the box appears
    // without a picture.
    if (pix == nullptr) {
        errbox(gerr->message);
        g_error_free(gerr);
        return;
    }
    GtkWidget *image = gtk_image_new_from_pixbuf(pix);
    // The image holds its own reference to the pixbuf, so ours can go.
    g_object_unref(pix);
    gtk_box_pack_start(GTK_BOX(vbox), image, FALSE, FALSE, 20);
}

void add_heading(GtkWidget *vbox, const char *program)
{
    // The parenthesis is left open on purpose of the next format, which adds the toolkit and
    // closes it: "Linux (x86_64, " becomes "Linux (x86_64, gtk3)".
    gchar *sys = g_strdup_printf("%s (%s, ", platform(), machine());
    gchar *motto = g_strdup_printf("\"%s\"", _("Econometrics you can read"));
    // The escaping variant is needed because the label parses markup: an ampersand in a program
    // name or a translation would otherwise make the whole text invalid.
    gchar *markup = g_markup_printf_escaped("<span weight=\"bold\" size=\"x-large\">%s %s</span>\n%s%s)\n%s %s\n\n%s",
                                            program, SIKVO_VERSION, sys, "gtk3", _("build date"), build_date, motto);
    GtkWidget *label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
    g_free(markup);
    g_free(motto);
    g_free(sys);
}

void add_link(GtkWidget *vbox)
{
    // Formatting takes two passes. The first inserts the colour and turns %%s into %s; the second
    // puts the address there and escapes it.
    gchar *fmt = g_strdup_printf("<span color=\"%s\">%%s</span>", blue_for_text());
    gchar *markup = g_markup_printf_escaped(fmt, sikvo_website);
    GtkWidget *label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    g_free(markup);
    g_free(fmt);
    // A label has no window of its own to receive pointer events, so an event box around it
    // catches them. Keeping that box's window invisible leaves the dialog's background showing.
    GtkWidget *ebox = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(ebox), FALSE);
    gtk_widget_set_can_default(ebox, FALSE);
    gtk_container_add(GTK_CONTAINER(ebox), label);
    g_signal_connect(ebox, "button-release-event", G_CALLBACK(link_released), nullptr);
    g_signal_connect(ebox, "enter-notify-event", G_CALLBACK(link_enter), nullptr);
    g_signal_connect(ebox, "leave-notify-event", G_CALLBACK(link_leave), nullptr);
    gtk_box_pack_start(GTK_BOX(vbox), ebox, FALSE, FALSE, 0);
}

void add_small_line(GtkWidget *vbox, const char *text, int pad)
{
    gchar *markup = g_markup_printf_escaped("<span size=\"small\">%s</span>", text);
    GtkWidget *label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, pad);
    g_free(markup);
}

// Handles each response of the box. The first button and the licence button leave it open;
// whatever else arrives, such as Close or the window manager's close request, destroys it.
void about_response(GtkDialog *dlg, gint resp, gpointer first)
{
    // The user data is the function pointer given to about_dialog_for. It is called without a
    // test, so callers must pass a real function of exactly this type.
    if (resp == 1) ((void (*)(void)) first)();
    else if (resp == 2) license_callback();
    else gtk_widget_destroy(GTK_WIDGET(dlg));
}

} // namespace

void relnotes_callback(void) { view_installed_file("NEWS"); }

void license_callback(void) { view_installed_file("COPYING"); }

void show_website(void)
{
    browser_open(sikvo_website);
}

void about_dialog(GtkWidget *parent)
{
    about_dialog_for(parent, "sikvo", _("News"), relnotes_callback);
}

void about_dialog_for(GtkWidget *parent, const char *program, const char *first_label,
                      void (*first_action)(void))
{
    GtkWidget *dlg = sikvo_gtk_dialog();
    gtk_window_set_title(GTK_WINDOW(dlg), _("About sikvo"));
    // Without a parent the box is simply a free-standing window.
    if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dlg), GTK_WINDOW(parent));
    gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_MOUSE);
    gtk_window_set_titlebar(GTK_WINDOW(dlg), nullptr);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gtk_container_set_border_width(GTK_CONTAINER(content), 5);
    gtk_box_set_spacing(GTK_BOX(content), 5);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 5);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    add_logo(vbox);
    add_heading(vbox, program);
    add_link(vbox);
    add_small_line(vbox, _("Copyright the sikvo authors. See \"License\" for the terms of use."), 5);
    // gettext returns the key itself when there is no translation, so an unchanged string means
    // there are no credits to show.
    const char *credits = _("translator_credits");
    if (strcmp(credits, "translator_credits") != 0) add_small_line(vbox, credits, 0);
    gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), hbox, TRUE, TRUE, 0);
    // The numbers 1 and 2 are the contract with about_response; change them in both places
    // together.
    gtk_dialog_add_button(GTK_DIALOG(dlg), first_label, 1);
    gtk_dialog_add_button(GTK_DIALOG(dlg), _("License"), 2);
    GtkWidget *close = gtk_dialog_add_button(GTK_DIALOG(dlg), _("_Close"), GTK_RESPONSE_CLOSE);
    gtk_container_set_border_width(GTK_CONTAINER(gtk_widget_get_parent(close)), 5);
    // A widget must be allowed to be the default before it can grab that role; with it, Enter
    // closes the box.
    gtk_widget_set_can_default(close, TRUE);
    gtk_widget_grab_default(close);
    g_signal_connect(dlg, "response", G_CALLBACK(about_response), (gpointer) first_action);
    gtk_widget_show_all(dlg);
}
