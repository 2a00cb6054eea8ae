// Functions of later modules that the main window, the menus and the
// viewers call. Each keeps its name and signature; its owner replaces the
// body with the real one in its own module and drops the line from here.
#ifndef GUI_STUBS_GUI6_H
#define GUI_STUBS_GUI6_H

#include <gtk/gtk.h>

#include "winstack.h"

// Series actions of the command layer.
void do_graph_var(int varnum);
void delete_single_var(int id);
void delete_selected_vars(void);
int have_session_objects(void);
void mark_session_changed(void);
// Series attributes dialog.
void varinfo_dialog(int varnum);
void maybe_reset_varinfo_dialog(void);
// Data opening and pasting.
int do_open_data(windata_t *fwin, int code);
int paste_data_dialog(int *append);
// Menu action handlers.
void genr_callback(void);
void minibuf_callback(void);
// Clipboard and console.
void selected_series_to_clipboard(void);
windata_t *sikvo_console(void);
void console_record_sample(const dataset_record *dset);
// Naming and selection dialogs.
int select_list_dialog(char *listname);
void blocking_edit_dialog(int ci, const char *title, const char *info, const char *deflt,
                          void (*okfunc)(GtkWidget *, gpointer), gpointer data,
                          int varclick, GtkWidget *parent, int *canceled);
// Command recording.
int lib_command_sprintf(const char *format, ...) G_GNUC_PRINTF(1, 2);
int record_command_verbatim(void);
// Function packages and the core's mail support.
int curl_does_smtp(void);
int pkg_get_data_requirement(gpointer ptr);
// Window list.
int get_script_output_number(void);

#endif
