// The About box, the release notes and the licence text.
#ifndef ABOUT_H
#define ABOUT_H

#include <gtk/gtk.h>

void about_dialog(GtkWidget *parent);
// The same box for another program of the family: its name in the heading
// and its own first button in place of "News".
void about_dialog_for(GtkWidget *parent, const char *program, const char *first_label,
                      void (*first_action)(void));
void relnotes_callback(void);
void license_callback(void);
void show_website(void);

#endif
