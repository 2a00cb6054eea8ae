// Stand-ins for later modules: each does what its callers treat as
// "nothing happened", or, where that would lose data, the least that keeps
// it.
#include <string>
#include <glib/gi18n.h>

#include "gui_stubs_gui5.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "notyet.h"

namespace {
// The recent-file sections, kept verbatim from the settings file so that
// rewriting the file does not drop them.
std::string recent_sections;
}


void data_export_selection_wrapper(int)
{
    not_available_yet(_("Export data"));
}

GtkWidget *context_help_button(GtkWidget *, int) { return nullptr; }

void file_selector(int, int datatype, gpointer data)
{
    int err = not_available_yet(_("File chooser"));
    if (datatype == 4 && data != nullptr) {
        *(int *) data = err;
    }
}

void listbox_find(gpointer, gpointer)
{
    not_available_yet(_("Find"));
}

void listbox_find_again(gpointer, gpointer)
{
    not_available_yet(_("Find again"));
}

void rc_read_file_lists(FILE *fp, const char *prev)
{
    recent_sections = prev != nullptr ? prev : "";
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) {
        recent_sections.append(buf, n);
    }
}

void rc_save_file_lists(FILE *fp)
{
    fputs(recent_sections.c_str(), fp);
}
