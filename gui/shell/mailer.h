// Sending a file by mail: the dialog that asks for the message and the
// mail server, the password asked for each sending and kept nowhere.
#ifndef MAILER_H
#define MAILER_H

#include <gtk/gtk.h>

// Asks for the message and sends the file attached to it; 0 when it was
// sent or the user cancelled, else an error with its message set. help,
// when given, is what the dialog's Help button shows.
int email_file(const char *path, GtkWidget *parent, void (*help)(void));

// Offers email_file as the plug-in "email_file".
void register_mail_plugin(void);

// The mail settings file of the user (never holding a password).
const char *mail_settings_path(void);

#endif
