// The settings table, settings files, preferences and fonts.
#include <cstdio>
#include <glib/gi18n.h>

#include "sikvo/libsikvo.h"
#include "settings.h"
#include "dialogs.h"
#include "menustate.h"
#include "notyet.h"

// Writes a short configuration report to a text file in the working folder, and supplies the font,
// working folder, editor and external tool settings that other windows ask for. Apart from the
// report, the functions here do nothing, show a notice that the feature is not available yet, or
// return a fixed answer. Callers can therefore use the whole interface, but setting a font through
// it leaves fixed_font and the application font as they were.
int swallow = 0;

void dump_rc(void)
{
    // The file name is joined straight onto the working folder, so that folder's string has to end
    // in a separator.
    char fname[MAXLEN];
    snprintf(fname, sizeof fname, "%sconfig-dump.txt", sikvo_workdir());
    FILE *fp = sikvo_fopen(fname, "w");
    if (fp == nullptr) {
        gchar *msg = g_strdup_printf(_("Couldn't write to %s"), fname);
        errbox(msg);
        g_free(msg);
        return;
    }
    fprintf(fp, "sikvo version %s\n", SIKVO_VERSION);
    // These macros come from the headers used at build time, so the report can differ from the GTK
    // library loaded at run time.
    fprintf(fp, "built with GTK %d.%d.%d\n", GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION);
    const char *home = g_getenv("HOME");
    if (home != nullptr) {
        fprintf(fp, "HOME='%s'\n", home);
    } else {
        fputs("HOME not set\n", fp);
    }
    // Opening the folder serves only as the test that it is there; the handle is closed again
    // without reading an entry.
    GDir *dir = sikvo_opendir(sikvo_home());
    if (dir != nullptr) {
        fprintf(fp, "Directory '%s' exists, OK\n", sikvo_home());
        g_dir_close(dir);
    } else {
        fprintf(fp, "Directory '%s' does not exist\n", sikvo_home());
    }
    fclose(fp);
    printf("Config info written to %s\n", fname);
}

void force_english_help(void)
{
}

void set_up_windows_look(void)
{
}

void set_fixed_font(const char *fontname, int remember)
{
}

void set_app_font(const char *fontname, int remember)
{
}

const char *get_app_fontname(void)
{
    return nullptr;
}

void gui_set_working_dir(const char *dirname)
{
    set_workdir_label();
}

void workdir_dialog0(GtkAction *action, gpointer data) { action_not_available_yet(action); }

void workdir_dialog1(void)
{
    not_available_yet(_("Working directory"));
}

void font_scale_selector(GtkAction *action, gpointer data) { action_not_available_yet(action); }
void font_selector(GtkAction *action, gpointer data) { action_not_available_yet(action); }

// minimal version until the full one lands
int tabwidth = 4;
int script_line_numbers = 0;
int console_completion = 1;
// Stays NULL until something assigns it, so users must test it first, as font_has_symbol does.
PangoFontDescription *fixed_font = nullptr;
const char *get_sourceview_style(void) { return "classic"; }
int sourceview_style_is_dark(const char *id) { return id != nullptr && g_strcmp0(id, "dark") == 0; }
int dark_theme_active(void) { return 0; }
const char *blue_for_text(void) { return dark_theme_active() ? "#B0EFEE" : "blue"; }
int use_tabbed_editor(void) { return 0; }
int get_script_output_policy(void) { return 1; }
int get_tramo_ok(void) { return 0; }
int get_x12a_ok(void) { return 0; }
