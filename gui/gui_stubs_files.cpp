// Stand-ins for later modules that the file chooser calls: each tells the
// user that the feature is not available yet and reports the failure to
// its caller; queries answer "none".
#include <glib/gi18n.h>

#include "gui_stubs_files.h"
#include "notyet.h"
#include "settings.h"

// No function here opens or stores the name it receives: the parameters are left unnamed and the
// message names only the feature. Functions with an int result pass on what not_available_yet
// returns, so that value decides how the chooser carries on, while the void ones can only show the
// message. The get_ functions stay silent and hand back an empty string through the caller's
// buffer.
void database_description_dialog(const char *) { not_available_yet(_("Database descriptions")); }
void open_rats_window(char *) { not_available_yet(_("RATS databases")); }
void open_bn7_window(char *) { not_available_yet(_("PcGive databases")); }
int set_alternate_spk_dir(gpointer, char *) { return not_available_yet(_("Package browser")); }
int set_db_dir_callback(gpointer, char *) { return not_available_yet(_("Database browser")); }

int do_add_markers(const char *) { return not_available_yet(_("Observation markers")); }
int do_add_labels(const char *) { return not_available_yet(_("Series labels")); }
int do_save_markers(const char *) { return not_available_yet(_("Observation markers")); }
int do_save_labels(const char *) { return not_available_yet(_("Series labels")); }

void edit_function_package(const char *) { not_available_yet(_("Package editor")); }
int upload_specified_package(const char *) { return not_available_yet(_("Package upload")); }
int do_local_pkg_install(const char *) { return not_available_yet(_("Package installation")); }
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
// Writes just the terminator, so fname must be a valid buffer of at least one char; whatever it
// held before is dropped, and a caller that reads it back finds an empty name.
void get_default_package_name(char *fname, gpointer, int) { *fname = '\0'; }
// An empty string stands for "no directory"; the buffer needs room for one char and must not be
// NULL.
void get_spk_dir(char *dirname, gpointer) { *dirname = '\0'; }
void get_spk_pdf_dir(char *dirname, gpointer) { *dirname = '\0'; }

void set_plotbars_filename(const char *, gpointer) { not_available_yet(_("Plot bars")); }
int save_graphic_to_file(gpointer, const char *) { return not_available_yet(_("Saving graphics")); }

int save_latex(PRN *, const char *) { return not_available_yet(_("TeX output")); }

// With no int result, a caller cannot tell from here that the path was not taken over.
void set_path_callback(gpointer, char *) { not_available_yet(_("Preferences")); }
void set_working_dir_callback(gpointer, char *) { not_available_yet(_("Working directory")); }
