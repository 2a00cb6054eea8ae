// Lines typed into the console as the user types them, with the console
// open in its own main loop for the body of a test.
#ifndef CONSOLE_TEST_UTIL_H
#define CONSOLE_TEST_UTIL_H

#include <functional>
#include <string>
#include <gdk/gdkkeysyms.h>

#include "cmdunit_test_util.h"
#include "console.h"
#include "viewers.h"

inline GtkTextBuffer *cbuffer(void)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(console_vwin()->text));
}

inline void type_text(const char *s)
{
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(cbuffer(), &end);
    gtk_text_buffer_insert(cbuffer(), &end, s, -1);
}

// The line typed at the prompt and Return pressed.
inline void enter(const char *s)
{
    type_text(s);
    send_key(console_vwin()->text, GDK_KEY_Return);
}

// Runs body inside the console's own main loop, then closes the console.
inline void with_console(std::function<void()> body)
{
    static std::function<void()> pending;
    pending = body;
    g_idle_add(
        [](gpointer) -> gboolean {
            pending();
            if (console_vwin() != nullptr) {
                gtk_widget_destroy(console_vwin()->toplevel);
            }
            return FALSE;
        },
        nullptr);
    sikvo_console();
}

#endif
