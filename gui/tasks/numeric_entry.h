// Reading a number typed into an entry (the calculator, the plot editor):
// plain numbers in the user's locale, "e" and "pi", or "=expression"
// worked out by the core.
#ifndef NUMERIC_ENTRY_H
#define NUMERIC_ENTRY_H

#include <gtk/gtk.h>

enum entry_kind {
    ENTRY_INT_NONNEG,  // integer >= 0, -1 on failure
    ENTRY_INT_POS,     // integer >= 1, -1 on failure
    ENTRY_REAL,        // any finite real, NaN on failure
    ENTRY_REAL_POS,    // real > 0, NaN on failure
    ENTRY_PROB         // real strictly between 0 and 1, NaN on failure
};

// The value of the entry's text as the kind asks, integers as doubles. On
// failure the reason is shown, the entry's text is selected and focused,
// and the kind's failure value comes back: the caller stops quietly.
double entry_get_numeric_value(GtkWidget *entry, int kind);

// The same reading of a text, without widgets: *msg (may be NULL) gets the
// reason of a failure ("Incomplete entry", the core's message or
// "Invalid entry").
double numeric_text_value(const char *text, int kind, const char **msg);

#endif
