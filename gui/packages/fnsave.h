// The package editor: editing, saving, validating and uploading function packages.
#ifndef FNSAVE_H
#define FNSAVE_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// Declares the calls that open, save, upload and query function packages. The editor's record is
// only forward-declared, so includers can pass pointers to it but cannot reach its fields. The
// save functions take an untyped gpointer, which means the compiler cannot check what a caller
// hands them.
struct pkg_edit_info;
typedef struct function_package_ function_package;

void edit_function_package(const char *fname);
int upload_specified_package(const char *fname);
int save_function_package(const char *fname, gpointer p);
int save_function_package_as_script(const char *fname, gpointer p);
int save_function_package_spec(const char *fname, gpointer p);
int save_function_package_zipfile(const char *fname, gpointer p);
int set_package_pdfname(const char *fname, gpointer finfo);
void get_default_package_name(char *fname, gpointer p, int action);
void get_spk_dir(char *dirname, gpointer p);
void get_spk_pdf_dir(char *dirname, gpointer p);
int package_editor_exit_check(GtkWidget *w);
int query_package_editor(GtkWidget *w, const char *pkgname);
void build_package_from_spec_file(struct windata_ *vwin);
int update_sample_script(struct windata_ *vwin);
int update_func_code(struct windata_ *vwin);
int update_spk_help_text(struct windata_ *vwin);
gchar *package_sample_get_script(windata_t *vwin);

// The selection of a new package's functions and the editor's
// add/remove-functions dialog.
void functions_selection_wrapper(GtkWidget *parent);
// Both name lists come in by const reference, so the dialog reads the caller's lists rather than
// editing them in place; package and editor are plain pointers.
void add_remove_functions_dialog(const std::vector<std::string> &pub,
                                 const std::vector<std::string> &priv, function_package *pkg,
                                 pkg_edit_info *editor);

#endif
