// Numbers typed into entries of the calculator and the plot editor.
#ifndef NUMERIC_ENTRY_H
#define NUMERIC_ENTRY_H

#include <gtk/gtk.h>

// What an entry must hold; the value returned when it does not is -1 for
// the integer kinds and NaN for the real ones.
enum entry_kind {
    ENTRY_INT_NONNEG = 0,   // integer >= 0
    ENTRY_INT_POS = 1,      // integer >= 1
    ENTRY_REAL = 2,         // any real
    ENTRY_REAL_POS = 3,     // real > 0
    ENTRY_PROB = 4          // real strictly between 0 and 1
};

// The entry's number: a plain number, "e" or "pi" (real kinds), or "="
// and a scalar expression. Integers come back as doubles. A bad entry is
// reported in a message box, its text selected and focused, and the kind's
// failure value returned: callers stop without a message of their own.
double entry_get_numeric_value(GtkWidget *entry, int kind);

// The same check on a text, without messages: 0 and the value in *x, or
// non-zero.
int numeric_text_value(const char *text, int kind, double *x);

#endif
