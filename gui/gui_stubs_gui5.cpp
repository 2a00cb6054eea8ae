// Stand-ins for later modules: each does what its callers treat as
// "nothing happened", or, where that would lose data, the least that keeps
// it.
#include <string>
#include <glib/gi18n.h>

#include "gui_stubs_gui5.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "notyet.h"

GtkWidget *open_edit_dialog = nullptr;

GtkWidget *get_active_edit_id(void) { return nullptr; }
GtkWidget *get_active_edit_name(void) { return nullptr; }
GtkWidget *get_active_edit_text(void) { return nullptr; }

void combo_opt_changed(GtkComboBox *box, struct opt_combo_spec_ *p)
{
    opt_combo_spec *spec = (opt_combo_spec *) p;
    gchar *s = combo_box_get_active_text(box);
    for (int i = 0; spec->strs[i] != nullptr; i++) {
        if (s != nullptr && strcmp(s, _(spec->strs[i])) == 0) {
            *spec->optp |= (sikvo_opt) spec->vals[i];
        } else {
            *spec->optp &= ~(sikvo_opt) spec->vals[i];
        }
    }
    g_free(s);
}

void data_export_selection_wrapper(int)
{
    not_available_yet(_("Export data"));
}

GtkWidget *context_help_button(GtkWidget *, int) { return nullptr; }



void listbox_find(gpointer, gpointer)
{
    not_available_yet(_("Find"));
}

void listbox_find_again(gpointer, gpointer)
{
    not_available_yet(_("Find again"));
}
