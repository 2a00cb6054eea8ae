// The graphic saver: a shown graph written in another graphics format.
#ifndef GRAPHICS_H
#define GRAPHICS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

int save_graphic_to_file(gpointer data, const char *fname);

#endif
