// The package editor's record, shared by the editor window, its extra
// properties dialog, saving, spec files, validation and upload, and the
// editor's text windows.
#ifndef FNSAVE_PRIV_H
#define FNSAVE_PRIV_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "sikvo/pkg.h"
#include "winstack.h"

#define N_PKG_ROLES 11

// Bits of save_flags: the sample script goes into a script export (1);
// the sample script, help text and GUI help are written as files beside
// a spec file (2, 4, 8).
enum PkgSaveFlags {
    SAVE_SAMPLE_IN_SCRIPT = 1,
    SAVE_SAMPLE_FILE = 2,
    SAVE_HELP_FILE = 4,
    SAVE_GUI_HELP_FILE = 8
};

// Bits of a role's display attributes.
enum { ATTR_NOPRINT = 2, ATTR_MENU_ONLY = 4 };

// One editor window's copy of a package. Texts are empty when unset.
struct pkg_edit_info {
    GtkWidget *window = nullptr;
    GtkWidget *entries[5] = {};
    std::vector<GtkWidget *> datafile_entries;   // of the extra properties dialog
    std::vector<GtkWidget *> depends_entries;
    GtkWidget *provider_check = nullptr;
    GtkWidget *rdepends_entry = nullptr;
    GtkWidget *conflict_entry = nullptr;
    GtkWidget *func_selector = nullptr;
    GtkWidget *date_menu = nullptr;
    GtkWidget *extra_dialog = nullptr;
    GtkWidget *main_tree = nullptr;
    GtkWidget *model_tree = nullptr;
    GtkWidget *shown_tree = nullptr;
    GtkWidget *hidden_tree = nullptr;
    GtkWidget *tree_scroller = nullptr;
    GtkWidget *modelreq_combo = nullptr;
    GtkWidget *data_access_check = nullptr;
    GtkWidget *spec_dialog = nullptr;
    GtkWidget *validate_button = nullptr;
    GtkWidget *tag_combos[2] = {};
    GtkWidget *help_radio = nullptr;
    GtkWidget *pdf_radio = nullptr;
    windata_t *sample_window = nullptr;
    windata_t *help_window = nullptr;
    windata_t *gui_help_window = nullptr;
    GtkUIManager *save_menu_ui = nullptr;
    std::vector<windata_t *> code_windows;
    function_package *pkg = nullptr;   // none for a new package until its first save
    std::string new_name;
    std::string fname;
    std::string author, email, version, date, description;
    std::string tags;
    std::string sample, help, gui_help;
    std::string sample_fname, help_fname, gui_help_fname;
    std::string pdf_name;
    std::vector<std::string> pubnames, privnames, assign_names;
    std::string special_funcs[N_PKG_ROLES];
    std::vector<std::string> datafiles, depends;
    std::string rdepends, conflict, provider;
    int in_subdir = 0;
    int data_access = 0;
    int pdf_help = 0;
    std::string menu_path, menu_label;
    int menuwin = 0;
    std::string active_func;
    int data_req = 0;
    int model_req = 0;
    int min_version = 20180;
    int modified = 0;
    int writes = 0;                    // package files written so far
    int save_flags = SAVE_SAMPLE_FILE | SAVE_HELP_FILE | SAVE_GUI_HELP_FILE;
    unsigned char gui_attrs[N_PKG_ROLES] = {};
};

// ---- the editor window (fnsave.cpp) ----
pkg_edit_info *finfo_new(void);
void finfo_free(pkg_edit_info *finfo);
void finfo_dialog(pkg_edit_info *finfo);
void finfo_set_modified(pkg_edit_info *finfo, int s);
// The package's name, else the new package's name, else "untitled".
std::string finfo_display_name(const pkg_edit_info *finfo);
int edit_new_function_package(const char *name, std::vector<std::string> pubnames,
                              std::vector<std::string> privnames);
int no_user_functions_check(GtkWidget *parent);
void revise_function_package(pkg_edit_info *finfo, std::vector<std::string> pubnames,
                             std::vector<std::string> privnames);
void finfo_refill_func_selector(pkg_edit_info *finfo);
function_package *package_editor_get_pkg(GtkWidget *w);
int translate_program_version(int v, int mode);
// Minimum versions between the editor's numbering (year*10 + letter
// from 0) and the core's.
int min_version_from_core(int v);
int min_version_to_core(int v);
// A NULL-free array of pointers into names, for the core's calls.
std::vector<char *> name_ptrs(std::vector<std::string> &names);

// ---- saving (fnsave_save.cpp) ----
void pkg_save_popup(GtkWidget *button, pkg_edit_info *finfo);
void pkg_save_action(GtkAction *action, pkg_edit_info *finfo);
int finfo_save(pkg_edit_info *finfo);
int install_spk(pkg_edit_info *finfo);
int gui_pkg_make_zipfile(pkg_edit_info *finfo, char **made_path, const char *path);
// A printer writing to fname, or nullptr after telling the user it cannot be
// written (err then holds the error code).
PRN *open_package_output(const char *fname, int *err);
// The core's report of a build in a text window, transient for parent.
void show_build_report(PRN *prn, int height, const char *title, GtkWidget *parent);

// ---- spec files (fnsave_spec.cpp) ----
void pkg_write_spec_action(pkg_edit_info *finfo);

// ---- validation and upload (fnsave_upload.cpp) ----
int validate_package_file(const char *fname, int verbose);
void check_pkg_callback(GtkWidget *button, pkg_edit_info *finfo);
void pkg_upload_action(pkg_edit_info *finfo);

// ---- text windows (fnsave_text.cpp) ----
void regular_help_text_callback(GtkWidget *button, pkg_edit_info *finfo);
void gui_help_text_callback(GtkWidget *button, pkg_edit_info *finfo);
void edit_sample_callback(GtkWidget *button, pkg_edit_info *finfo);
void edit_code_callback(GtkWidget *button, pkg_edit_info *finfo);
int pretest_funcname(const char *text, const char *name);
gboolean catch_codewin_key(GtkWidget *w, GdkEventKey *event, pkg_edit_info *finfo);

// ---- the extra properties dialog (fnsave_extra.cpp) ----
void extra_properties_dialog(GtkWidget *button, pkg_edit_info *finfo);
int process_extra_properties(pkg_edit_info *finfo, int apply, int close);
// 0 when the data file lies beside the package file, 1 otherwise.
int data_file_check_existence(pkg_edit_info *finfo, const char *name);
GtkWidget *add_menu_navigator(GtkWidget *box, pkg_edit_info *finfo, int model);

#endif
