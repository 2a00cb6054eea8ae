// The editor's script runs: a native script goes to a child sikvocli in
// exec mode, an outside program's script to that program, each in a
// worker thread; the output streams into an output window that belongs to
// the editor page and is reused by the page's later runs.
#ifndef EDIT_BASE_UTILS_EXEC_H
#define EDIT_BASE_UTILS_EXEC_H

#include <gtk/gtk.h>

#include "winstack.h"

struct exec_info;

// Frees the record's strings and the record (never its print object).
void exec_info_destroy(exec_info *info);

void do_run_script(GtkWidget *w, windata_t *vwin);
void run_script_silent(GtkWidget *w, windata_t *vwin);
void real_run_script(windata_t *vwin);
// 0 started, 2 no script text, 11 the temporary file not made.
int sikvocli_exec_script(windata_t *vwin);
// The Run/Stop tool button and the items of its run/load popup.
void exec_callback(GtkWidget *w, windata_t *vwin);
void exec_popup_callback(GtkMenuItem *item, windata_t *vwin);
// Stops the most recently started native run that is still going.
void cancel_run_script(void);
void modify_exec_button(windata_t *vwin, int running);
// The "Show stderr" tool item of an output window.
void show_stderr(GtkWidget *w, windata_t *vwin);
void viewer_show_stderr(windata_t *vwin);

// The console program the editor runs ("<program folder>sikvocli"); tests
// may name another.
const char *editor_console_program(void);
void set_editor_console_program(const char *path);
// Native runs still going.
int editor_runs_in_progress(void);

#endif
