// The update query and the add-ons download.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "update.h"
#include "dialogs.h"
#include "dlprogress.h"
#include "sikvo/net.h"
#include "sikvo/pkg.h"

// Shows what the update service answered and fetches the add-ons when an action needs them. The
// menu action asks for a reply, passes it to update_query_reply and frees it. The add-ons road is
// separate: it asks the user, downloads an archive, unpacks it, renews the index and then looks up
// the wanted path.
const char *sikvo_website = "https://sikvo.org/";

namespace {

// Tells three replies apart by their prefix: a version number, a message, or anything else, which
// counts as no news. The value is read after one separator character behind the colon, so
// "server-latest: 123" gives 123.
void show_update_reply(const char *reply)
{
    if (g_str_has_prefix(reply, "server-latest:")) {
        int latest = atoi(reply + 15);
        int running = sikvo_version_number(SIKVO_VERSION);
        char vstr[16];
        sikvo_version_string(vstr, latest);
        if (latest > running) {
            infobox_printf(_("You are running sikvo %s.\nVersion %s is available at %s\n"), SIKVO_VERSION, vstr,
                           sikvo_website);
        } else if (latest < running) {
            infobox_printf(_("You are running sikvo %s.\nThis seems to be a pre-release; the latest version "
                             "available at\n%s is %s"), SIKVO_VERSION, sikvo_website, vstr);
        } else {
            infobox_printf(_("You are running sikvo %s.\nThis is the current version."), SIKVO_VERSION);
        }
    } else if (g_str_has_prefix(reply, "message:")) {
        const char *msg = reply + 9;
        // GTK text has to be valid UTF-8, so a message from the network is checked before it is
        // shown.
        if (g_utf8_validate(msg, -1, nullptr)) infobox(msg);
        else warnbox(_("Received an invalid update message"));
    } else {
        infobox(_("No new files"));
    }
}

} // namespace

int update_query_reply(const char *reply)
{
    if (reply == nullptr) return 1;
    show_update_reply(reply);
    return 0;
}

void update_query(GtkAction *, gpointer)
{
    char *reply = nullptr;
    int err = get_update_info(&reply, 1);
    // asked for from the menu: a failed check is said, not passed over
    if (err) {
        gui_errmsg(err);
    } else {
        update_query_reply(reply);
    }
    // Freeing null is allowed, which covers a check that brought no reply.
    free(reply);
}

int maybe_download_addons(GtkWidget *parent, const char *name, char **path)
{
    const char *q = _("You have selected an action that requires access to\n"
                      "the sikvo addons. But these packages are missing,\n"
                      "incomplete, or not up to date.\n\n"
                      "Do you want to download and install the current\n"
                      "addons now?");
    if (yes_no_dialog("sikvo", q, parent) != SIKVO_YES) return 2;
    int err = 0;
    char *target = get_download_path("addons.tar.gz", &err);
    if (target != nullptr) {
        {
            // The inner block ends the progress display before unpacking starts.
            download_progress progress(parent, "addons.tar.gz");
            err = retrieve_addons_package(target);
        }
        // Each step runs if the one before it succeeded, and the first error is kept.
        if (!err) err = unpack_files_collection(target);
        if (!err) err = update_addons_index(0);
        // The archive is removed after a failed download or unpacking too.
        g_remove(target);
        free(target);
    }
    if (err || target == nullptr) return 1;
    if (name != nullptr && path != nullptr) {
        *path = g_str_has_suffix(name, ".pdf") ? get_addon_pdf_path(name) : sikvo_addon_get_path(name);
    }
    return 0;
}
