// Placeholders for completion, until it is built.
#include <glib/gi18n.h>

#include "completions.h"
#include "notyet.h"

void call_user_completion(GtkWidget *view) { not_available_yet(_("Completion")); }
int maybe_try_completion(GtkWidget *view, int role) { return 0; }
