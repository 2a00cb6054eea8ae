// Writers of typeset and delimited output: TeX, RTF, CSV and the clipboard.
#include <glib/gi18n.h>

#include "guiprint.h"
#include "notyet.h"

int save_latex(PRN *, const char *) { return not_available_yet(_("TeX output")); }

void selected_series_to_clipboard(void) { not_available_yet(_("Copy to clipboard")); }

int text_equation_ok(const MODEL *) { return 0; }
