// The one helper for features that are not built yet: every function whose
// work is still to come calls it, so grepping for it shows what remains.
#ifndef NOTYET_H
#define NOTYET_H

#include <gtk/gtk.h>

// Tells the user that the feature is not available yet; returns
// ERR_NOT_IMPL, the error that callers of unfinished actions expect.
int not_available_yet(const char *what);

// In tests: no dialog, the calls are only counted.
void not_available_yet_set_quiet(int quiet);
int not_available_yet_count(void);
const char *not_available_yet_last(void);



// For menu actions: names the feature by the action's label.
void action_not_available_yet(GtkAction *action);
#endif
