// The About box, the release notes and the licence text.
#ifndef ABOUT_H
#define ABOUT_H

#include <gtk/gtk.h>

void about_dialog(GtkWidget *parent);
void relnotes_callback(void);
void license_callback(void);
void show_website(void);

#endif
