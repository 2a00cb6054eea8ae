// The platform layer: what the program asks of the operating system.
#ifndef SIKVOWIN32_H
#define SIKVOWIN32_H

void sikvo_win32_debug_init(int debug);
// Reads the settings (administrator file, user file unless ignored,
// registry) and pushes them into the core library.
void sikvo_win32_init(int debug, int ignore_rc);
void record_win32_locale(const char *locale);
// The interface language that the system's locale asks for, 0 when none.
int win32_lang_id_from_locale(void);

#endif
