// Export and copy selections: which series go to a data file or the
// clipboard. The chosen list waits here for the exporter or the clipboard
// writer; the file chooser for the chosen format opens afterwards.
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "fileselect.h"
#include "sikvo.h"

namespace {

// The export action of the format combo's bits, tested in this order.
int export_action(sikvo_opt opts)
{
    static const struct {
        sikvo_opt bit;
        int action;
    } formats[] = {
        {OPT_C, EXPORT_CSV},    {OPT_R, EXPORT_R},       {OPT_M, EXPORT_OCTAVE},
        {OPT_J, EXPORT_JMULTI}, {OPT_G, EXPORT_PCGIVE},  {OPT_S, EXPORT_STATA},
        {OPT_D, EXPORT_DB},     {OPT_P, EXPORT_GEOJSON}, {OPT_B, EXPORT_SDXB},
    };
    for (const auto &f : formats) {
        if (opts & f.bit) {
            return f.action;
        }
    }
    return EXPORT_SDX;
}

int left_rows(selector *sr)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list));
    return model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

void run_nested(selector *sr)
{
    sr->flags |= SR_NESTED_LOOP;
    gtk_main();
}

} // namespace

int data_export_selection_callback(selector *sr)
{
    const char *text = sr->cmdlist;
    bool empty = text == nullptr || *text == '\0';
    // nothing chosen from what is offered means all of it
    if (empty && sr->n_left == 0 && left_rows(sr) == 0) {
        warnbox(_("No variables are selected"));
        return 1;
    }
    int action = sr->ci == ExportData ? export_action(sr->opts) : sr->ci;
    if (text != nullptr) {
        set_selector_storelist(text);
    }
    gtk_widget_destroy(sr->dialog);
    if (action == EXPORT_CSV && csv_options_dialog(EXPORT_CSV, 4, nullptr) < 0) {
        set_selector_storelist(nullptr);
        return 0;
    }
    if (action != COPY_CSV) {
        file_selector(action, FSEL_DATA_NONE, nullptr);
    }
    return 0;
}

void data_export_selection_wrapper(int ci)
{
    set_selector_storelist(nullptr);
    const char *title = ci == COPY_CSV ? _("Copy data") : _("Export data");
    selector *sr = simple_selection(ci, title, data_export_selection_callback, nullptr);
    // another selection dialog that is open was only raised: this request
    // ends here, choosing nothing, rather than waiting on that dialog
    if (sr != nullptr && sr->ci == ci && !(sr->flags & SR_NESTED_LOOP)) {
        run_nested(sr);
    }
}
