// Find and replace, printing, and copying and saving window content in several formats.
#include <glib/gi18n.h>

#include "textutil.h"
#include "notyet.h"

void model_tex_view(GtkAction *action, gpointer) { action_not_available_yet(action); }

void model_tex_copy(GtkAction *action, gpointer) { action_not_available_yet(action); }

void model_tex_save(GtkAction *action, gpointer) { action_not_available_yet(action); }

void text_replace(GtkWidget *, gpointer) { not_available_yet(_("Replace")); }

void window_print(GtkWidget *, struct windata_ *) { not_available_yet(_("Print")); }

void window_copy(struct windata_ *, guint fmt)
{
    not_available_yet(fmt == 64 ? _("Copy selection") : _("Copy text"));
}

int multiple_formats_ok(struct windata_ *) { return 0; }

void window_tex_callback(GtkWidget *, struct windata_ *) { not_available_yet(_("LaTeX")); }
