// Writers of typeset and delimited output: TeX, RTF, CSV and the clipboard.
#ifndef GUIPRINT_H
#define GUIPRINT_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

int save_latex(PRN *prn, const char *fname);
void selected_series_to_clipboard(void);
int text_equation_ok(const MODEL *pmod);

#endif
