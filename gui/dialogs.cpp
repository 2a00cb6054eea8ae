// Message boxes, questions and the exit check.
#include <cstdio>
#include <string>
#include <glib/gi18n.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "notyet.h"
#include "sikvo.h"

namespace {
// Shows messages in modal boxes and keeps a running count and the last text as shared state. In
// test mode or with no display, the text goes to stderr and no box is made. The question functions
// open no dialog: they say that questions are not available yet and answer no or cancel. Quitting
// from the menu passes the exit check before the main window is destroyed.
bool test_mode = false;
int n_messages = 0;
std::string last_message;

void message_box(const char *msg, GtkMessageType type)
{
    n_messages++;
    // Held as a copy, null becoming empty, so dialogs_last_message can return it until the next
    // message replaces it.
    last_message = msg ? msg : "";
    if (test_mode || gdk_display_get_default() == nullptr) {
        fprintf(stderr, "sikvo: %s\n", last_message.c_str());
        return;
    }
    GtkWidget *d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK,
                                          "%s", last_message.c_str());
    gtk_window_set_title(GTK_WINDOW(d), "sikvo");
    gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
}
}

void dialogs_set_test_mode(int on) { test_mode = on != 0; }
int dialogs_n_messages(void) { return n_messages; }
const char *dialogs_last_message(void) { return last_message.c_str(); }

void errbox(const char *msg) { message_box(msg, GTK_MESSAGE_ERROR); }
void warnbox(const char *msg) { message_box(msg, GTK_MESSAGE_WARNING); }
void infobox(const char *msg) { message_box(msg, GTK_MESSAGE_INFO); }

void gui_errmsg(int err)
{
    const char *msg = errmsg_get_with_default(err);
    errbox(msg != nullptr && *msg ? msg : _("Unspecified error"));
    // Cleared once shown, so a later failure without its own text does not repeat this one.
    sikvo_error_clear();
}

int no_yes_dialog(const char *title, const char *msg)
{
    not_available_yet(_("Questions"));
    return GTK_RESPONSE_NO;
}

int yes_no_dialog(const char *title, const char *msg, GtkWidget *parent)
{
    not_available_yet(_("Questions"));
    return GTK_RESPONSE_NO;
}

int script_start_dialog(const char *msg)
{
    not_available_yet(_("Questions"));
    return GTK_RESPONSE_CANCEL;
}

gboolean exit_check(GtkWidget *w, GdkEvent *event, gpointer data)
{
    return FALSE;
}

void menu_exit_check(GtkAction *action, gpointer data)
{
    // Destroying a window directly emits no "delete-event", so the check must be called here by
    // hand.
    if (!exit_check(nullptr, nullptr, nullptr) && mdata != nullptr) {
        gtk_widget_destroy(mdata->toplevel);
    }
}

void rand_seed_dialog(GtkAction *action, gpointer data) { action_not_available_yet(action); }
void range_dummy_dialog(GtkAction *action, gpointer data) { action_not_available_yet(action); }
void sample_range_dialog(GtkAction *action, gpointer data) { action_not_available_yet(action); }
void sample_restrict_dialog(GtkAction *action, gpointer data) { action_not_available_yet(action); }

void spk_open_dialog(const char *fname)
{
    not_available_yet(_("Function packages"));
}
