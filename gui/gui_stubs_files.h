// Functions of later modules that the file chooser hands its names to.
// Each keeps its name and signature; its owner replaces the body with the
// real one in its own module and drops the line from here.
#ifndef GUI_STUBS_FILES_H
#define GUI_STUBS_FILES_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// Databases and their browsers.
void database_description_dialog(const char *fname);
void open_rats_window(char *fname);
void open_bn7_window(char *fname);
int set_alternate_spk_dir(gpointer vwin, char *path);
int set_db_dir_callback(gpointer vwin, char *path);
// Observation markers and series labels from and to files.
int do_add_markers(const char *fname);
int do_add_labels(const char *fname);
int do_save_markers(const char *fname);
int do_save_labels(const char *fname);
// Function packages and their editor.
void edit_function_package(const char *fname);
int upload_specified_package(const char *fname);
int do_local_pkg_install(const char *fname);
int save_function_package(const char *fname, gpointer p);
int save_function_package_as_script(const char *fname, gpointer p);
int save_function_package_spec(const char *fname, gpointer p);
int save_function_package_zipfile(const char *fname, gpointer p);
int set_package_pdfname(const char *fname, gpointer finfo);
void get_default_package_name(char *fname, gpointer p, int action);
void get_spk_dir(char *dirname, gpointer p);
void get_spk_pdf_dir(char *dirname, gpointer p);
// Graphs: the plot editor's bars file and the graphic saver.
void set_plotbars_filename(const char *fname, gpointer data);
int save_graphic_to_file(gpointer data, const char *fname);
// TeX output.
int save_latex(PRN *prn, const char *fname);

#endif
