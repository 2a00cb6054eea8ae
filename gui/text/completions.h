// Completion in script editors and the console.
#ifndef COMPLETIONS_H
#define COMPLETIONS_H

#include <gtk/gtk.h>

#include "winstack.h"

// Installs the view's providers on first use and sets when they offer
// completions, by the setting for the role (console or editors).
void set_view_completion(GtkWidget *view, int role);
void set_sv_completion(windata_t *vwin);
void call_user_completion(GtkWidget *view);
// Non-zero when a Tab should ask for completion.
int maybe_try_completion(GtkWidget *view, int role);
// The word that ends at pos (starting with a letter), newly allocated, or NULL.
gchar *get_word_at_iter(GtkTextIter *pos);

#endif
