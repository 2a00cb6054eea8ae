// Stand-ins for functions of other modules that the command unit calls.
#include <glib/gi18n.h>

#include "gui_stubs_cmdunit.h"
#include "notyet.h"
#include "sikvo.h"

// Requests for real work show a message through not_available_yet and hand a non-zero or cancelled
// answer back, while hooks that only refresh or open other windows do nothing at all. Queries
// answer 0 without a message.
int maybe_save_graph(const char *name, int ci, sikvo_opt opt, PRN *prn)
{
    not_available_yet(_("Saving graphs to the session"));
    return 1;
}

int save_text_buffer(const char *savename, PRN *prn, int pos)
{
    not_available_yet(_("Saving text to the session"));
    return 1;
}

int modeltab_exec(const char *param, sikvo_opt opt, PRN *prn)
{
    return not_available_yet(_("Model table"));
}

void maybe_view_session(void) {}

void maybe_sensitize_iconview(void) {}

// Declines through *cancel rather than through an error code, so cancel must point to an int;
// *n_dropped is left as the caller set it.
int perma_sample_options(const char *param, int *list, dataset_record *dset, sikvo_opt opt,
                         PRN *prn, int *n_dropped, int *cancel)
{
    *cancel = 1;
    return 0;
}

int graph_page_exec(const char *param, const char *parm2, sikvo_opt opt)
{
    return not_available_yet(_("Graph page"));
}

int gui_console_help(const char *param) { return 0; }

void sync_scalars_window(void) {}

void sync_db_windows(void) {}

int maybe_prune_delete_list(int *list) { return 0; }

int iter_control_dialog(int *, int *, double *, int *, GtkWidget *)
{
    not_available_yet(_("Iteration controls"));
    // The caller's optimiser settings stay untouched, matching a cancelled dialog.
    return -1;
}
