/*
 * Reports a feature as unavailable and gives the caller an error code to pass on. Menu actions
 * enter through action_not_available_yet, which turns the label into a plain name for
 * not_available_yet. That function updates the shared count and last name first, then picks stderr
 * or a modal dialog.
 */
#include <cstdio>
#include <string>
#include <glib/gi18n.h>

#include "sikvo/libsikvo.h"
#include "notyet.h"

namespace {
bool quiet = false;
int count = 0;
std::string last;
}

void not_available_yet_set_quiet(int q)
{
    quiet = q != 0;
}

int not_available_yet_count(void)
{
    return count;
}

const char *not_available_yet_last(void)
{
    // The pointer leads into last, so it holds only until the next report.
    return last.c_str();
}

int not_available_yet(const char *what)
{
    count++;
    last = what ? what : "";
    gchar *msg = g_strdup_printf(_("%s: not available yet"), last.c_str());
    // Without a display a dialog cannot be opened, so the message goes to stderr as in quiet mode.
    if (quiet || gdk_display_get_default() == nullptr) {
        fprintf(stderr, "sikvo: %s\n", msg);
    } else {
        GtkWidget *d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                              GTK_BUTTONS_OK, "%s", msg);
        gtk_window_set_title(GTK_WINDOW(d), "sikvo");
        gtk_dialog_run(GTK_DIALOG(d));
        gtk_widget_destroy(d);
    }
    g_free(msg);
    return ERR_NOT_IMPL;
}

void action_not_available_yet(GtkAction *action)
{
    const char *label = action ? gtk_action_get_label(action) : nullptr;
    std::string s;
    for (const char *p = label ? label : ""; *p; p++) {
        if (*p != '_') s += *p;
    }
    if (s.empty() && action) s = gtk_action_get_name(action);
    // "_Open..." is reported as "Open"; a label of just three dots is kept.
    if (!s.empty() && s.size() > 3 && s.substr(s.size() - 3) == "...") s.resize(s.size() - 3);
    not_available_yet(s.c_str());
}
