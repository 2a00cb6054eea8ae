// The dialog that names a computed series before it joins the dataset.
#include <cstring>
#include <glib/gi18n.h>

#include "newseries_name.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "library_stats.h"
#include "sikvo.h"
#include "ssheet.h"

namespace {

// Links the dialog to its caller's variables. cancel, vname and descrip point to the caller's
// storage and are written on OK or cancel, so they must outlive the dialog. The struct itself is
// on the heap and is freed by the dialog's "destroy" handler.
struct name_setter {
    int *cancel;
    char *vname;
    char **descrip;
    GtkWidget *dialog;
    GtkWidget *name_entry;
    GtkWidget *descrip_entry;
};

// Trims a private copy of the entry's text; the caller must g_free it.
gchar *trimmed_text(GtkWidget *entry)
{
    return g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(entry))));
}

// A series that models or parents rely on is never overwritten; another
// existing one may be, after the question.
int validate_new_name(const char *name, GtkWidget *parent)
{
    int v = current_series_index(dataset, name);
    // A name is open if no series has it, or if its series has an ID above
    // max_untouchable_series_ID and is no parent. Otherwise the strict check applies.
    bool free_to_use = v < 0 || (!series_is_parent(dataset, v) && v > max_untouchable_series_ID());
    return free_to_use ? gui_validate_varname(name, TYPE_SERIES, parent)
                       : gui_validate_varname_strict(name, TYPE_SERIES, parent);
}

void set_series_name_and_desc(GtkWidget *, name_setter *ns)
{
    gchar *name = trimmed_text(ns->name_entry);
    // An unchanged name needs no check, since it was made unique when the dialog opened.
    if (strcmp(name, ns->vname) != 0) {
        // On refusal the caller's variables are untouched and the dialog stays open, with the text
        // selected for retyping.
        if (validate_new_name(name, ns->dialog) != 0) {
            g_free(name);
            gtk_editable_select_region(GTK_EDITABLE(ns->name_entry), 0, -1);
            gtk_widget_grab_focus(ns->name_entry);
            return;
        }
        g_strlcpy(ns->vname, name, VNAMELEN);
    }
    g_free(name);
    *ns->cancel = 0;
    gchar *desc = trimmed_text(ns->descrip_entry);
    // A missing description counts as empty, so leaving the entry blank keeps the caller's NULL.
    if (g_strcmp0(desc, *ns->descrip != nullptr ? *ns->descrip : "") != 0) {
        // The old text is released with g_free, so it must be GLib-allocated or NULL. The new one
        // then belongs to the caller.
        g_free(*ns->descrip);
        *ns->descrip = desc;
    } else {
        g_free(desc);
    }
    // This must come last, because destroying the dialog runs free_name_setter, which frees ns.
    gtk_widget_destroy(ns->dialog);
}

// Also empties the caller's name. Closing the window by other means leaves the name in place, so
// callers should test the cancel flag.
void name_setter_cancel(GtkWidget *, name_setter *ns)
{
    *ns->cancel = 1;
    ns->vname[0] = '\0';
    gtk_widget_destroy(ns->dialog);
}

// Tied to "destroy", so OK, cancel and closing the window all unlock the dataset and free ns once.
void free_name_setter(GtkWidget *, name_setter *ns)
{
    set_dataset_locked(0);
    g_free(ns);
}

GtkWidget *labelled_entry(GtkWidget *vbox, const char *label, int maxlen, const char *text)
{
    GtkWidget *l = gtk_label_new(label);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(vbox), l, FALSE, FALSE, 2);
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(e), maxlen);
    gtk_entry_set_text(GTK_ENTRY(e), text != nullptr ? text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    gtk_box_pack_start(GTK_BOX(vbox), e, FALSE, FALSE, 2);
    return e;
}

} // namespace

// The cancel flag starts at 1 and only a successful OK sets it to 0, so an early return or a
// closed window counts as cancelled. vname must have room for VNAMELEN bytes.
void name_new_series_dialog(char *vname, char **descrip, windata_t *vwin, int *cancel)
{
    *cancel = 1;
    if (maybe_raise_dialog()) {
        return;
    }
    auto *ns = (name_setter *) g_malloc0(sizeof(name_setter));
    ns->cancel = cancel;
    ns->vname = vname;
    ns->descrip = descrip;
    GtkWidget *parent = vwin != nullptr ? vwin_toplevel(vwin) : nullptr;
    ns->dialog = sikvo_dialog_new(_("sikvo: save series"), parent,
                                  DIALOG_BLOCKING | DIALOG_RESIZABLE);
    // Changes the caller's buffer, and must come before the name entry is filled from it.
    make_varname_unique(vname, 0, dataset);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(ns->dialog));
    ns->name_entry = labelled_entry(vbox, _("Name:"), VNAMELEN - 1, vname);
    gtk_entry_set_width_chars(GTK_ENTRY(ns->name_entry), 35);
    ns->descrip_entry = labelled_entry(vbox, _("Description:"), 127, *descrip);
    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(ns->dialog));
    GtkWidget *b = gtk_button_new_from_stock("gtk-cancel");
    gtk_container_add(GTK_CONTAINER(area), b);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(name_setter_cancel), ns);
    b = ok_button(area);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_series_name_and_desc), ns);
    gtk_widget_grab_default(b);
    gtk_widget_grab_focus(ns->name_entry);
    // Connected before the dataset is locked, so that the unlocking is already in place when the
    // lock is set.
    g_signal_connect(G_OBJECT(ns->dialog), "destroy", G_CALLBACK(free_name_setter), ns);
    set_dataset_locked(1);
    gtk_widget_show_all(ns->dialog);
}
