// Calls of packaged functions from the GUI: the call record and its
// dialog, and the registry of packages attached to the menus.
#ifndef FNCALL_H
#define FNCALL_H

#include <gtk/gtk.h>

#include "winstack.h"

struct fncall_info;
struct selector_;

// ---- calls ----

int open_function_package(const char *pkgname, const char *filepath, windata_t *caller);
struct fncall_info *start_cinfo_for_package(const char *pkgname, int addon, const char *filepath,
                                            windata_t *caller, int *err);
// Owns cinfo from here on.
void call_function_package(struct fncall_info *cinfo, windata_t *caller, const char *filepath,
                           int from_browser);
void fncall_exec_callback(GtkWidget *button, struct fncall_info *cinfo);
void fncall_close(GtkWidget *button, struct fncall_info *cinfo);
void fncall_dialog_destruction(GtkWidget *dialog, struct fncall_info *cinfo);
int check_args_etc(struct fncall_info *cinfo);
int pre_process_args(struct fncall_info *cinfo, int *selpos, int *bad_arg, PRN *prn);
// Owns prn.
int real_GUI_function_call(struct fncall_info *cinfo, int close, PRN *prn);
void fncall_help(GtkWidget *button, struct fncall_info *cinfo);
void maybe_open_sample_script(struct fncall_info *cinfo, windata_t *caller, const char *filepath);
void function_call_cleanup(void);
void cinfo_free(struct fncall_info *cinfo);
// The one call dialog that may be open, or NULL.
GtkWidget *fncall_open_dialog(void);
// Whether that dialog calls a function of the package (which must then
// stay loaded).
int fncall_dialog_uses_package(const char *pkgname);

// ---- the dialog's services to other windows ----

void gui_define_list(GtkAction *action, gpointer data);
int do_make_list(struct selector_ *sr);
// Names to leave out of a list defined from a call dialog: a
// null-terminated array the caller frees (g_strfreev), or NULL.
char **get_listdef_exclude(GtkWidget *entry, int *minimum);
void get_fncall_param_info(GtkWidget *dlg, int *series_ok, char **name);
void fncall_register_genr(int n_added, gpointer p);

// ---- the registry of menu-attached packages ----

void maybe_add_packages_to_menus(windata_t *vwin);
void maybe_add_packages_to_model_menus(windata_t *vwin);
void destroy_gui_package_info(void);
void spk_menu_callback(GtkAction *action, gpointer data);
int pkg_get_data_requirement(gpointer action_group);
int gui_function_pkg_query_register(const char *filepath, GtkWidget *parent);
int update_gui_package_info(const char *name, const char *filepath, const char *label,
                            const char *path, int modelwin, int in_subdir, int dreq, int modelreq);
int gui_function_pkg_revise_status(const char *name, const char *filepath, const char *label,
                                   const char *attachment, int in_subdir, int dreq, int modelreq);
void gui_function_pkg_unregister(const char *name);
char *pkg_get_attachment(const char *attachment, int *modelwin);
int n_registered_packages(void);
int n_user_handled_packages(void);
void get_registered_pkg_info(int i, char **name, char **path, char **label, int *modelwin);
int package_is_available_for_menu(const char *name, const char *filepath);

// ---- later work of this subsystem ----

int edit_specified_package(const char *fname);
// The add-on front ends (fncall_addons.cpp): the main window's map
// display, and regularised least squares of the model dialog.
void geoplot_callback(GtkAction *action, gpointer data);
int real_do_kupod(const char *list, sikvo_opt opt, gpointer extra);

#endif
