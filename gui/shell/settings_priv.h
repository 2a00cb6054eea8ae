// What the files of the settings module share among themselves.
#ifndef SETTINGS_PRIV_H
#define SETTINGS_PRIV_H

// The monospaced font before any settings file is read (it depends on
// the locale): what "Reset to default" goes back to.
extern char default_fixedfont[512];

// A GTK theme by that name is built into the toolkit or installed.
bool gtk_theme_installed(const char *name);

#endif
