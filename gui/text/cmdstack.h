// The command log: every command the user ran, as a replayable script.
#ifndef CMDSTACK_H
#define CMDSTACK_H

#include <gtk/gtk.h>

#include "winstack.h"

// unbroken: 1 for text already in final form, 0 for lines composed by hand
// (those are broken at blanks outside quotes to fit 74 and 72 columns).
int add_command_to_stack(const char *s, int unbroken);
int add_model_command_to_stack(const char *s, int model_id, int unbroken);
// The whole log, newly allocated, or NULL when nothing was logged.
char *get_logfile_content(int *err);
void view_command_log(GtkAction *action, gpointer data);
int is_command_log_viewer(GtkWidget *w);
void set_session_log(const char *dirname, int code);
void maybe_suspend_session_log(void);
void free_command_stack(void);
// Whether the user has run commands worth saving since the session began.
void set_commands_recorded(void);
void reset_commands_recorded(void);
int get_commands_recorded(void);

#endif
