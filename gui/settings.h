// The settings table, settings files, preferences and fonts.
#ifndef SETTINGS_H
#define SETTINGS_H

#include <gtk/gtk.h>

// Shares the preference variables and functions between the windows that need them. The variables
// are plain globals which any includer may read or write, with no notice to others when they
// change.
extern int swallow;

void dump_rc(void);
void force_english_help(void);
void set_up_windows_look(void);
void set_fixed_font(const char *fontname, int remember);
void set_app_font(const char *fontname, int remember);
const char *get_app_fontname(void);
void gui_set_working_dir(const char *dirname);
void workdir_dialog0(GtkAction *action, gpointer data);
void workdir_dialog1(void);
void font_scale_selector(GtkAction *action, gpointer data);
void font_selector(GtkAction *action, gpointer data);

extern int tabwidth;
extern int script_line_numbers;
extern int console_completion;
// May be NULL. Check it before handing it to Pango, which needs a real description.
extern PangoFontDescription *fixed_font;
const char *get_sourceview_style(void);
int sourceview_style_is_dark(const char *id);
int dark_theme_active(void);
const char *blue_for_text(void);
int use_tabbed_editor(void);
int get_script_output_policy(void);
int get_tramo_ok(void);
int get_x12a_ok(void);

#endif
