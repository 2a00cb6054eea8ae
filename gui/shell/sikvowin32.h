// The platform layer: what the program asks of the operating system.
#ifndef SIKVOWIN32_H
#define SIKVOWIN32_H

#include <cstddef>

#include "sikvo/libsikvo.h"

void sikvo_win32_debug_init(int debug);
// Reads the settings (administrator file, user file unless ignored,
// registry) and pushes them into the core library.
void sikvo_win32_init(int debug, int ignore_rc);
void record_win32_locale(const char *locale);
// The interface language that the system's locale asks for, 0 when none.
int win32_lang_id_from_locale(void);

// Opens a file, folder or URL with the desktop's default handler; 0 on
// success, else non-zero after an error box.
int win32_open_arg(const char *arg, const char *ext);
int win32_open_file(const char *fname);
// A web address in the desktop's browser; 0 on success.
int browser_open(const char *url);
// The desktop's interface font ("Family Size") into buf.
void get_default_windows_app_font(char *buf, size_t size);
// 1 when the installation carries the Win11 themes.
int have_win11_themes(void);
// Opens a PDF document at a named destination with a viewer that takes
// one (evince, okular), else at its start with the desktop's viewer.
int win32_open_pdf(const char *fname, const char *dest);
// The locale of the user's messages ("es_ES.UTF-8", ...).
const char *win32_locale_name(void);
// Starts a program (with one argument or none) without waiting for it;
// an error is shown. 0 or the core's error code.
int win32_run_async(const char *prog, const char *arg);
// Starts the R command of the settings on the program's R start-up file,
// without waiting; an error is shown. 0 or ERR_EXTERNAL.
int win32_start_R_async(void);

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
