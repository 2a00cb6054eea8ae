// The part of the program entry that every window shares: the program-wide
// globals, the pending file and the key test of the key handlers. The
// editor links these too; its dataset stays empty.
#include <cstring>
#include <glib.h>

#include "sikvo.h"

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
