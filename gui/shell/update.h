// The update query and the add-ons download.
#ifndef UPDATE_H
#define UPDATE_H

#include <gtk/gtk.h>

#include "winstack.h"

// The project's web site, shown in the About box and the update replies.
extern const char *sikvo_website;

// Menu action "UpdateCheck": asks the update service and shows its reply.
void update_query(GtkAction *action, gpointer data);
// Shows an update reply; 0 after a reply was shown, 1 for none.
int update_query_reply(const char *reply);
// Offers to download the official add-ons when an action needs one that
// is missing; 0 after the download (with *path, when name and path are
// given, the installed add-on's package or, for a name ending in ".pdf",
// its document), 1 when it failed, 2 when the user declined.
int maybe_download_addons(GtkWidget *parent, const char *name, char **path);

#endif
