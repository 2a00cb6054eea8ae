// The platform layer: what the program asks of the operating system.
#ifndef SIKVOWIN32_H
#define SIKVOWIN32_H

#include <cstddef>

#include "sikvo/libsikvo.h"

// Log handlers of the toolkit's domains: their messages go to standard
// error with debug set, and nowhere without it.
void sikvo_win32_debug_init(int debug);
// Not on this platform: the program's output already has its terminal.
void redirect_io_to_console(void);
// Reads the settings (administrator file, user file unless ignored,
// registry) and pushes them into the core library.
void sikvo_win32_init(int debug, int ignore_rc);
void record_win32_locale(const char *locale);
// The interface language that the system's locale asks for, 0 when none.
int win32_lang_id_from_locale(void);

// Opens a file, folder or URL with the desktop's default handler (else
// xdg-open); 0 when a program was started, else non-zero (the reason on
// standard error). That xdg-open found no program is known only when it
// ends, and goes to standard error then.
int win32_open_arg(const char *arg, const char *ext);
// The same for a file the user asked to see: a failure, also one that
// xdg-open reports when it ends, is shown with the file's path.
int win32_open_file(const char *fname);
// A PDF at a named destination: evince or okular (the desktop's viewer
// first) is asked to go there; without either the document opens at its
// start with the desktop's viewer. 0 on success.
int win32_open_pdf(const char *fname, const char *dest);
// The program the desktop opens a file type (".pdf") with, or NULL; the
// caller frees it.
char *get_exe_for_type(const char *type);
// A web address in the desktop's browser; 0 when a program was started.
// A failure is shown as for win32_open_file.
int browser_open(const char *url);
// The desktop's interface font ("Family Size") into buf.
void get_default_windows_app_font(char *buf, size_t size);
// 1 when the installation carries the Win11 themes.
int have_win11_themes(void);
// The locale of the user's messages ("es_ES.UTF-8", ...).
const char *win32_locale_name(void);
// Starts a program without waiting for it, from an argument vector (no
// shell): the program, the words of opts, then arg as one word. A program
// text that begins with a double quote and comes alone is read as a
// command line of its own. With bit 1 of flags a failure is shown.
// 0 or ERR_EXTERNAL.
int real_create_child_process(const char *prog, const char *arg, const char *opts, int flags);
// real_create_child_process(prog, arg, NULL, 1).
int win32_run_async(const char *prog, const char *arg);
// Starts the R command of the settings on the program's R start-up file,
// without waiting, in a terminal window (x-terminal-emulator, else xterm);
// when that R is not there, the R on PATH (which becomes the setting). An
// error, also that no terminal program is there, is shown. 0 or
// ERR_EXTERNAL.
int win32_start_R_async(void);
// Renames a folder; a trailing separator of either name is dropped.
int win32_rename_dir(const char *from, const char *to);

// The clipboard. Text goes on it in one of the copy formats (FORMAT_*),
// prepared for its destination (CRLF line ends, RTF wrapping); RTF formats
// are offered as rich text, the others as text. An empty text shows "Copy
// buffer was empty". 0 on success, else non-zero.
int real_buf_to_clipboard(const char *buf, int fmt);
int buf_to_clipboard(const char *buf);
// Takes the print object's text (the object stays the caller's, emptied).
int prn_to_clipboard(PRN *prn, int fmt);
// An image file (PNG or any format the image loader reads) as an image.
int emf_to_clipboard(const char *fname);

#endif
