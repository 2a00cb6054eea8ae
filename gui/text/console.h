// The console: tuvik commands typed one at a time, with history.
#ifndef CONSOLE_H
#define CONSOLE_H

#include <gtk/gtk.h>

#include "winstack.h"

windata_t *sikvo_console(void);
windata_t *console_window(int hsize, int vsize);
void clear_console(GtkAction *action, windata_t *vwin);
// Non-zero (after raising it) while a stand-alone console runs its own
// main loop, so that the program does not quit under it.
int console_is_busy(void);
void console_record_sample(const dataset_record *dset);
int console_sample_changed(const dataset_record *dset);
int emulate_console_command(const char *line);
void console_insert_prompt(GtkTextBuffer *buf, GtkTextIter *iter, const char *prompt);
gchar *console_get_current_line(GtkTextBuffer *buf, GtkTextIter *iter);
// The console's window record, or NULL when there is no console.
windata_t *console_vwin(void);

#endif
