// Find and replace, printing, and copying and saving window content in several formats.
#ifndef TEXTUTIL_H
#define TEXTUTIL_H

#include <cstdio>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// What copy and save do with the formatted content.
enum { TEXT_ACTION_VIEW = 0, TEXT_ACTION_COPY = 1, TEXT_ACTION_SAVE = 2 };

void model_tex_view(GtkAction *action, gpointer data);
void model_tex_copy(GtkAction *action, gpointer data);
void model_tex_save(GtkAction *action, gpointer data);
void text_replace(GtkWidget *w, gpointer data);
void window_print(GtkWidget *w, struct windata_ *vwin);
// The same print run, written as a PDF file instead of going to a printer
// through the print dialog; 0 on success.
int window_print_to_pdf(struct windata_ *vwin, const char *pdfname);

// Copy (action 1) or save (action 2) of a window's content in a format
// (FORMAT_*): rich windows print their object afresh, others hand on
// their text.
void window_copy_or_save(struct windata_ *vwin, guint fmt, int action);
void window_copy(struct windata_ *vwin, guint fmt);
void window_save(struct windata_ *vwin, guint fmt);
// Non-zero when the window's content can be printed afresh as TeX, RTF or
// delimited text.
int multiple_formats_ok(struct windata_ *vwin);
void window_tex_callback(GtkWidget *w, struct windata_ *vwin);
// Prints a rich window's object afresh in the format and views (0), copies
// (1) or saves (2) it; 0 or an error code (sikvo only: reached through the
// hooks elsewhere).
int special_text_handler(struct windata_ *vwin, guint fmt, int action);

// Text prepared for the clipboard (action 1) or a file (action 2): *out is
// a new text (free()) or NULL when the text is fine as it is; 0 or
// ERR_NO_MEMORY.
int maybe_post_process_buffer(const char *buf, int fmt, int action, char **out);
// CRLF line ends; FORMAT_RTF_TXT also wraps the text as a monospaced RTF
// document. A new text (free()), NULL for a NULL or empty one.
char *dosify_buffer(const char *buf, int fmt);
// Writes the text with LF line ends (CR LF and a lone CR become LF) and a
// final line feed; 0, or non-zero when the stream reports an error.
int system_print_buf(const char *buf, FILE *fp);

#endif
