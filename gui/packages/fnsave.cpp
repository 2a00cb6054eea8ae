// The package editor: editing, saving, validating and uploading function packages.
#include <glib/gi18n.h>

#include "fnsave.h"
#include "notyet.h"

void edit_function_package(const char *) { not_available_yet(_("Package editor")); }

int upload_specified_package(const char *) { return not_available_yet(_("Package upload")); }

int save_function_package(const char *, gpointer) { return not_available_yet(_("Package editor")); }

int save_function_package_as_script(const char *, gpointer)
{
    return not_available_yet(_("Package editor"));
}

int save_function_package_spec(const char *, gpointer)
{
    return not_available_yet(_("Package editor"));
}

int save_function_package_zipfile(const char *, gpointer)
{
    return not_available_yet(_("Package editor"));
}

int set_package_pdfname(const char *, gpointer) { return not_available_yet(_("Package editor")); }

void get_default_package_name(char *fname, gpointer, int) { *fname = '\0'; }

void get_spk_dir(char *dirname, gpointer) { *dirname = '\0'; }

void get_spk_pdf_dir(char *dirname, gpointer) { *dirname = '\0'; }

int package_editor_exit_check(GtkWidget *) { return 0; }

int query_package_editor(GtkWidget *, const char *) { return 0; }

void build_package_from_spec_file(struct windata_ *) { not_available_yet(_("Building packages")); }

int update_sample_script(struct windata_ *) { return not_available_yet(_("Package editor")); }

int update_func_code(struct windata_ *) { return not_available_yet(_("Package editor")); }

int update_spk_help_text(struct windata_ *) { return not_available_yet(_("Package editor")); }

gchar *package_sample_get_script(windata_t *vwin)
{
    not_available_yet(_("Package sample scripts"));
    return nullptr;
}
