// Models and VARs entering the session: saved from their windows, or
// saved under a name by a script line ("name <- ols ...").
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "notyet.h"
#include "session.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "iconview.h"
#include "library.h"
#include "settings.h"
#include "sikvo.h"
#include "textbuf.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// The window of an object that no longer belongs to the session.
void close_window_of(void *obj)
{
    windata_t *vwin = get_viewer_for_data(obj);
    if (vwin != nullptr) sikvo_viewer_destroy(vwin);
}

// An unnamed object from a script is shown instead of being saved.
int show_object(void *obj, int type)
{
    // A missing name and an empty one are treated alike: a name is composed for the window title.
    // Null here means that composing failed too, and the caller gets 1.
    const char *name = sikvo_object_get_name(obj, type);
    if (name == nullptr || *name == '\0') name = sikvo_object_compose_unique_name(obj, type);
    if (name == nullptr) return 1;
    show_model_object(obj, type, name);
    return 0;
}

// VAR and VECM windows share one icon type, SYSTEM has its own, and other roles count as plain
// models.
int type_for_role(int role)
{
    if (role == VAR || role == VECM) return ICON_VAR;
    return role == SYSTEM ? ICON_SYSTEM : ICON_MODEL;
}

} // namespace

// Builds the record, appends it and lets the icon view react, without presenting a window that is
// already open. A failure in either of the first two steps comes back as ERR_NO_MEMORY, and pmod
// is written on success alone, so callers must not read it after an error.
int add_model_to_session(void *obj, const char *name, int type, session_model **pmod)
{
    session_model *mod = session_model_new(obj, name, type);
    if (mod == nullptr || session_append_model(mod) != 0) return ERR_NO_MEMORY;
    session_autoicon_step(0);
    if (pmod != nullptr) *pmod = mod;
    return 0;
}

// Takes an object saved by a script. Without a name it is shown and the session stays unmarked;
// under a name already in the session the existing record is kept and pointed at the new object;
// otherwise a new record is made.
int add_model_to_session_callback(void *ptr, int type, sikvo_opt opt)
{
    const char *name = sikvo_object_get_name(ptr, type);
    if (name == nullptr || *name == '\0') return show_object(ptr, type);
    session_model *old = get_session_model_by_name(name);
    if (old != nullptr) {
        // The window is closed before old->ptr is overwritten, because the window is looked up by
        // the old address and that address is lost afterwards. When the same object is saved again
        // nothing is swapped.
        if (old->ptr != ptr) {
            // the core has already put the new object on its stack in
            // place of the old one
            close_window_of(old->ptr);
            old->ptr = ptr;
            old->type = type;
        }
    } else if (add_model_to_session(ptr, name, type, nullptr) != 0) {
        return ERR_NO_MEMORY;
    }
    mark_session_changed();
    return 0;
}

void model_add_as_icon(GtkAction *action, gpointer data)
{
    windata_t *vwin = static_cast<windata_t *>(data);
    void *obj = vwin != nullptr ? vwin->data : nullptr;
    if (obj == nullptr) return;
    sikvo_error_clear();
    // The action's name decides what happens to the window: one containing "Close" saves and
    // closes, another saves and leaves the window open.
    bool close = action != nullptr && strstr(gtk_action_get_name(action), "Close") != nullptr;
    // An object already in the session is not added twice. A null action closes the window here,
    // as "Close" does, while a plain save gets the message.
    if (is_session_model(obj)) {
        if (close || action == nullptr) sikvo_viewer_destroy(vwin);
        else errbox(_("Model is already saved"));
        return;
    }
    int type = type_for_role(vwin->role);
    const char *name = sikvo_object_get_name(obj, type);
    if (name == nullptr || *name == '\0') name = sikvo_object_compose_unique_name(obj, type);
    if (name == nullptr) {
        nomem();
        return;
    }
    std::string nm = name;
    if (add_model_to_session(obj, nm.c_str(), type, nullptr) != 0) {
        gui_errmsg(ERR_NO_MEMORY);
        return;
    }
    mark_session_changed();
    if (close) sikvo_viewer_destroy(vwin);
    else set_model_save_state(vwin, FALSE);
}

// The bundle a window shows becomes a user variable, under a name the user
// gives (first offered: "bundle" and a number); its icon comes through the
// user-variable callback.
void bundle_add_as_icon(GtkAction *, gpointer data)
{
    windata_t *vwin = static_cast<windata_t *>(data);
    sikvo_bundle *b = vwin != nullptr ? static_cast<sikvo_bundle *>(vwin->data) : nullptr;
    // A bundle that is already the value of a user variable is left alone, so it does not end up
    // under two names.
    if (b == nullptr || get_user_var_by_data(b) != nullptr) return;
    char name[VNAMELEN];
    // The counter moves on before the dialog opens, so a cancelled save leaves a gap: after a
    // cancelled "bundle3" the next offer here is "bundle4".
    snprintf(name, sizeof name, "bundle%d", ++session_bundle_count);
    gchar *label = g_strdup_printf(_("Save bundle\nName (max. %d characters):"), VNAMELEN - 1);
    int resp = object_name_entry_dialog(name, TYPE_BUNDLE, label, nullptr, vwin->toplevel);
    g_free(label);
    if (resp < 0) return;
    int err = user_var_add(name, TYPE_BUNDLE, b);
    if (err) {
        gui_errmsg(err);
        return;
    }
    mark_session_changed();
    vwin_action_set_sensitive(vwin, "SaveAsIcon", FALSE);
}

namespace {

// Set when the icon view should have opened while output was still awaited; maybe_view_session()
// uses it up.
int view_session_deferred;

} // namespace

// Does nothing unless automatic icons are on. An open icon view is raised if present is set; a
// closed one is opened at once, or noted for later while output is pending.
void session_autoicon_step(int present)
{
    if (!autoicon_on()) return;
    if (iconview_window() != nullptr) {
        if (present) gtk_window_present(GTK_WINDOW(iconview_window()));
    } else if (waiting_for_output()) {
        view_session_deferred = 1;
    } else {
        open_iconview();
    }
}

void maybe_view_session(void)
{
    if (view_session_deferred) {
        // Cleared before opening, so several postponed requests lead to a single opening.
        view_session_deferred = 0;
        open_iconview();
    }
}

void maybe_sensitize_iconview(void)
{
    GtkWidget *w = iconview_window();
    if (w != nullptr && !gtk_widget_get_sensitive(w)) gtk_widget_set_sensitive(w, TRUE);
}

// Derives a text's name from its window title. The title "sikvo: model 3" gives "model 3"; if
// "model 3" and "model 3(4)" exist, most becomes 4 and the result is "model 3(5)". A title without
// the prefix gives "text".
std::string unique_text_name(const char *title)
{
    const char *prefix = "sikvo: ";
    char cand[32];
    g_strlcpy(cand, g_str_has_prefix(title, prefix) ? title + strlen(prefix) : "text", sizeof cand);
    sikvo_utf8_truncate(cand, 31);
    int most = 0;
    size_t len = strlen(cand);
    for (const session_text *t : session.texts) {
        const char *open = strrchr(t->name, '(');
        int n = 0;
        char close = '\0';
        // The bare name counts as number 1, so the first numbered one is "(2)".
        if (!strcmp(t->name, cand)) {
            most = std::max(most, 1);
        } else if (open != nullptr && (size_t) (open - t->name) == len && !strncmp(t->name, cand, len) &&
                   sscanf(open, "(%d%c", &n, &close) == 2 && close == ')' && open[strspn(open + 1, "0123456789") + 2] == '\0') {
            most = std::max(most, n);
        }
    }
    if (most == 0) return cand;
    char suffix[16];
    snprintf(suffix, sizeof suffix, "(%d)", most + 1);
    // The name must fit in 31 bytes with its suffix: "(12)" takes 4 and leaves 27 for the head.
    size_t keep = 31 - strlen(suffix);
    char head[32];
    g_strlcpy(head, cand, sizeof head);
    if (strlen(head) > keep) head[keep] = '\0';
    sikvo_utf8_truncate(head, keep);
    return std::string(head) + suffix;
}

void save_output_as_text_icon(struct windata_ *vwin)
{
    gchar *text = textview_get_text(vwin->text);
    if (text == nullptr) {
        errbox(_("Couldn't retrieve buffer"));
        return;
    }
    const char *title = gtk_window_get_title(GTK_WINDOW(vwin->toplevel));
    std::string name = unique_text_name(title != nullptr ? title : "");
    // The session gets a copy of its own, because the text from the window is released with g_free
    // just below.
    if (session_append_text(name.c_str(), sikvo_strdup(text)) == 0) session_autoicon_step(0);
    g_free(text);
}
