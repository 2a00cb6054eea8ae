// Completion in script editors and the console.
#ifndef COMPLETIONS_H
#define COMPLETIONS_H

#include <gtk/gtk.h>

#include "winstack.h"

void call_user_completion(GtkWidget *view);
// Non-zero when a Tab should ask for completion.
int maybe_try_completion(GtkWidget *view, int role);

#endif
