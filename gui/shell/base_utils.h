// Base utilities: modal counting, cursors, titles, print objects,
// allocation that reports failure, files, labels, fonts and plug-ins; and
// the script-window entry points.
#ifndef BASE_UTILS_H
#define BASE_UTILS_H

#include <string>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void sikvo_set_window_modal(GtkWidget *window);
void sikvo_set_window_quasi_modal(GtkWidget *window);
void decrement_modal_count(void);
int get_modal_count(void);

void set_wait_cursor(GdkWindow **pcwin);
void unset_wait_cursor(GdkWindow *cwin);
gboolean show_link_cursor(GtkWidget *w, GdkEvent *event, gpointer data);
gboolean revert_cursor(GtkWidget *w, GdkEvent *event, gpointer data);
gchar *sikvo_window_title(const char *s);

void dummy_call(void);
void nomem(void);
void *mymalloc(size_t size);
void *myrealloc(void *ptr, size_t size);

int bufopen(PRN **pprn);
// printf into a string.
std::string string_printf(const char *format, ...) G_GNUC_PRINTF(1, 2);
PRN *gui_prn_new(void);

FILE *sikvo_tempfile_open(char *fname);
int copyfile(const char *src, const char *dest);
int sikvo_file_get_contents(const gchar *fname, gchar **contents, gsize *size);
// The whole content of a file, or NULL after the error box.
gchar *sikvo_file_get_contents(const char *fname);
const char *path_last_slash_const(const char *path);
char *sikvo_basename(char *dest, const char *src, int addscore);
const char *print_today(void);

gchar *double_underscores(gchar *targ, const gchar *src);
gchar *double_underscores_new(const gchar *src);
char *adjust_fontspec_string(char *targ, const char *src, int mod);
int get_string_width(const gchar *str);
int font_has_symbol(PangoFontDescription *desc, int symbol);

void *gui_get_plugin_function(const char *funcname);

// Opens the pending file in an editor of the role: 1, or 0 when it cannot
// be read.
int do_open_script(int role);
// A new editor of the role (46: a new function) holding buf, bound to
// fname when given, else to a temporary file deleted on close.
windata_t *do_new_script(int role, const char *buf, const char *fname);

// The program and its command-line form ("%s" the program, then the
// script) of each outside language: 1 R, 2 Ox, 3 Octave, 4 Stata,
// 5 Python, 6 Julia; NULL for any other.
struct foreign_prog {
    int lang;
    const char *(*path)(void);
    const char *format;
};
const foreign_prog *foreign_program(int lang);
// The language of a script editor's role (Dynare runs under Octave); 0
// for native scripts, R and the roles no outside program runs.
int foreign_lang_of_role(int role);
void new_script_callback(GtkAction *action, gpointer data);

void real_run_script(windata_t *vwin, int silent);
void do_run_script(GtkWidget *w, windata_t *vwin);
void run_script_silent(GtkWidget *w, windata_t *vwin);
// Runs R code (buf, or an R session when NULL); send: with the data.
void start_R(const char *buf, int send, int interactive);

// Writes text as a program of the outside language lang (1 R, 2 Ox,
// 3 Octave, 4 Stata, 5 Python, 6 Julia), runs the program on it and shows
// what it printed; 0 or the error shown.
int run_foreign_program(const char *text, int lang, sikvo_opt opt);

#endif
