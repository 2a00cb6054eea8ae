// The platform layer: what the program asks of the operating system.
#ifndef SIKVOWIN32_H
#define SIKVOWIN32_H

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
