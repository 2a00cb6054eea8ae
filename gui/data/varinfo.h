// The series attributes dialog.
#ifndef VARINFO_H
#define VARINFO_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void varinfo_dialog(int varnum);
void maybe_reset_varinfo_dialog(void);

#endif
