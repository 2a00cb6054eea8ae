// The part of the program entry that every window shares: the program-wide
// globals, the pending file, the display's start and the key test of the
// key handlers. The
// editor links these too; its dataset stays empty.
#include <cstring>
#include <clocale>
#include <glib.h>
#include <glib/gi18n.h>

#include "sikvo.h"
#include "sikvowin32.h"
#include "sikvo/libsikvo.h"

dataset_record *dataset = nullptr;
MODEL *model = nullptr;
windata_t *mdata = nullptr;
int data_status = 0;
char datafile[MAXLEN];
char scriptfile[MAXLEN];
float gui_scale = 1.0f;
int mainwin_width = 520;
int mainwin_height = 420;
int main_x = -1;
int main_y = -1;

namespace {
char tryfile[TRYFILE_LEN];
// whether GDK_GL is ours to take back
bool gl_turned_off = false;
}

// Nothing here draws with OpenGL: opening the display without it saves
// loading and probing the system's GL drivers (with the compiler library
// of a software renderer, a good hundred megabytes), the larger part of
// what GTK's start costs. GDK reads the setting when its options are
// parsed; a GDK_GL the user set is left as it is, and the programs
// started from here do not inherit ours.
void display_gl_off(void)
{
    if (g_getenv("GDK_GL") == nullptr) {
        g_setenv("GDK_GL", "disable", TRUE);
        gl_turned_off = true;
    }
}

void display_gl_restore(void)
{
    if (gl_turned_off) {
        g_unsetenv("GDK_GL");
        gl_turned_off = false;
    }
}

void set_tryfile(const char *fname)
{
    tryfile[0] = '\0';
    if (fname == nullptr) {
        return;
    }
    if (strncmp(fname, "file://", 7) == 0) {
        fname += 7;
    }
    g_strlcpy(tryfile, fname, TRYFILE_LEN);
}

char *get_tryfile(void)
{
    return tryfile;
}

void clear_tryfile(void)
{
    tryfile[0] = '\0';
}

int tryfile_is_set(void)
{
    return tryfile[0] != '\0';
}

gboolean is_control_key(guint k)
{
    return k == GDK_KEY_Control_L || k == GDK_KEY_Control_R || k == GDK_KEY_Meta_L ||
           k == GDK_KEY_Meta_R || k == GDK_KEY_Alt_L || k == GDK_KEY_Alt_R || k == GDK_KEY_Escape;
}

void gui_nls_init(void)
{
    const char *lang = g_getenv("SIKVO_LANG");
    if (lang != nullptr && (!g_ascii_strcasecmp(lang, "english") || !g_ascii_strcasecmp(lang, "C"))) {
        return;
    }
    setlocale(LC_ALL, "");
    record_win32_locale(setlocale(LC_ALL, nullptr));
    char localedir[MAXLEN];
    sikvo_build_path(localedir, sikvo_home(), "locale", NULL);
    bindtextdomain("sikvo", localedir);
    textdomain("sikvo");
    bind_textdomain_codeset("sikvo", "UTF-8");
}
