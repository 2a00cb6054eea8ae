// The settings table, settings files, preferences and fonts.
#ifndef SETTINGS_H
#define SETTINGS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

enum rc_flags {
    RC_STRING = 1 << 0,
    RC_BOOL = 1 << 1,
    RC_INT = 1 << 2,
    RC_FLOAT = 1 << 3,
    RC_LIST = 1 << 4,
    RC_HIDDEN = 1 << 6,
    RC_FIXED = 1 << 7,
    RC_MACHINE = 1 << 8,
    RC_BROWSE = 1 << 9,
    RC_RESTART = 1 << 10,
    RC_USERSET = 1 << 11,
    RC_OPTIONAL = 1 << 12,
    RC_SPIN = 1 << 13,
    RC_FONT = 1 << 14
};

typedef struct rc_var_ {
    const char *key;
    const char *description;
    const char *link;
    void *var;
    unsigned int flags;
    int len;
    short tab;
    GtkWidget *widget;
} rc_var;

// The settings that other modules read directly.
extern int swallow;
extern int tabwidth;
extern int smarttab;
extern int script_line_numbers;
extern int script_auto_bracket;
extern int tuvik_completion;
extern int console_completion;
extern char latex[MAXLEN];
extern char Rcommand[MAXLEN];
extern char calculator[MAXLEN];
extern PangoFontDescription *fixed_font;

// The table, ended by a row with a NULL key.
extern rc_var rc_vars[];
rc_var *get_rc_var(const char *key);
const char *rc_file_path(void);

/* Reads the administrator file, the user's settings file and the registry
   and puts the settings in force; ERR_FILE_OPEN when the user's file is
   there but could not be read (what was read stands), else 0. */
int read_win32_config(int debug, int ignore);
/* Reads a settings file into the settings without putting them in force;
   *updated is 1 when its build date asks for the add-ons index to be
   refreshed. A value that cannot be read leaves the setting as it was.
   0, or ERR_FILE_OPEN when the file is there but could not be read. */
int read_settings_file(const char *path, int *updated);
void find_and_set_rc_var(const char *key, const char *val);
int write_rc(sikvo_opt opt);
void dump_rc(void);
void rcvar_set_int(rc_var *rcvar, int ival, int *changed);
void rcvar_set_string(rc_var *rcvar, const char *sval, int *changed);
void force_english_help(void);
void sync_path_from_lib(const char *path_id);
void set_up_windows_look(void);
void set_sikvo_startdir(void);

int using_hc_by_default(void);
int get_manpref(void);
void set_datapage(const char *title);
const char *get_datapage(void);
void set_scriptpage(const char *title);
const char *get_scriptpage(void);
void set_author_mail(const char *s);
const char *get_author_mail(void);
// Where packages are uploaded, and the page where authors apply for a login.
const char *get_package_upload_url(void);
const char *get_package_signup_url(void);
const char *get_sourceview_style(void);
int sourceview_style_is_dark(const char *id);
int autoicon_on(void);
int dark_theme_active(void);
const char *blue_for_text(void);
int get_icon_sizing(void);
int use_tabbed_editor(void);
int use_tabbed_model_viewer(void);
int session_prompt_on(void);
void set_session_prompt(int val);
int get_keep_folder(void);
void set_script_output_policy(int policy, windata_t *vwin);
int get_script_output_policy(void);
void get_model_table_prefs(int *colheads, int *use_tstats, int *do_pvals, int *do_asts,
                           int *figs, char *fmt);
void set_model_table_prefs(int colheads, int use_tstats, int do_pvals, int do_asts,
                           int figs, char fmt);
const char *get_app_fontname(void);
const char *get_fixed_fontname(void);
void update_persistent_graph_font(void);
void update_persistent_graph_colors(void);
int get_tramo_ok(void);
int get_x12a_ok(void);
void set_tramo_status(void);
void set_x12a_status(void);
char *get_default_dir_for_action(char *s, int action);
const char *get_default_hc_string(int ci);
double next_graph_scale(double s, int dir);
double min_graph_scale(void);

void set_fixed_font(const char *fontname, int remember);
void set_app_font(const char *fontname, int remember);
// Makes dirname the working directory: 0, or the core's error after an
// error box (the folder then leaves the recent list).
int gui_set_working_dir(const char *dirname);
// The core's note that its working directory changed.
void note_working_dir(const char *dirname);
void workdir_dialog0(GtkAction *action, gpointer data);
void workdir_dialog1(void);
void font_scale_selector(GtkAction *action, gpointer data);
void font_selector(GtkAction *action, gpointer data);


// The file chooser's answers for a settings row's path and for the
// working-directory combo.
void set_path_callback(gpointer var, char *path);
void set_working_dir_callback(gpointer combo, char *path);
// 1 when the user cancelled, else 0.
int preferences_dialog(int page, const char *varname, GtkWidget *parent);
// The rows of a tab (1-7) as widgets in a notebook page, or in a box for
// the console's dialog (console set, tab 4).
void make_prefs_tab(GtkWidget *container, int tab, int console);
// Reads the open dialog's widgets back into the table, saves the settings
// and hands them to the core and the editor window parent (may be NULL).
void apply_prefs_changes(GtkWidget *button, GtkWidget *parent);
// The shell switch and the robust estimators, handed to the core.
void push_robust_settings(void);
// The console's reduced preferences; 1 when cancelled.
int console_prefs_dialog(GtkWidget *parent);



#endif
