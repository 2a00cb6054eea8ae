/* Print objects: output into a growing memory buffer, a temporary file, a
   named file, standard output or a stream. Every printer accepts a NULL
   print object as a sink that discards. */
#ifndef SIKVO_PRINT_H
#define SIKVO_PRINT_H
#include "sikvo/api.h"

#include <stdio.h>
#include <stddef.h>
#include <glib.h>

#include "sikvo/base.h"

SIKVO_API_BEGIN

enum sikvo_print_kind {
    SIKVO_PRINT_STDOUT = 0,
    /* Value 2 is skipped, and sikvo_print_new() takes a plain int, so the compiler does not reject
       a number outside this enum. */
    SIKVO_PRINT_THROWAWAY = 1,   /* memory; the caller discards the text */
    SIKVO_PRINT_BUFFER = 3       /* growing memory buffer */
};

PRN *sikvo_print_new(int kind, int *err);
/* With no err argument, the returned pointer is all a caller can test. An unnoticed NULL does not
   stop later printing, it just discards the output. */
PRN *sikvo_print_new_with_buffer(char *buf);
/* gchar is GLib's typedef for char, so the compiler cannot tell a mix-up with
   sikvo_print_new_with_buffer(). */
PRN *sikvo_print_new_with_gchar_buffer(gchar *buf);
PRN *sikvo_print_new_with_filename(const char *fname, int *err);
PRN *sikvo_print_new_with_tempfile(int *err);
PRN *sikvo_print_new_with_stream(FILE *fp);
void sikvo_print_destroy(PRN *prn);

/* The attribute has the compiler check the arguments from the third on against fmt. Text that may
   hold a percent sign belongs in pputs() or behind "%s": in "5% level" the sign would start a
   conversion. */
int pprintf(PRN *prn, const char *fmt, ...) G_GNUC_PRINTF(2, 3);
/* Carries no format attribute, so mismatched arguments go unreported; a caller needing ap again
   afterwards must va_copy it first. */
int vpprintf(PRN *prn, const char *fmt, va_list ap);
int pputs(PRN *prn, const char *s);
int pputc(PRN *prn, int c);

const char *sikvo_print_get_buffer(PRN *prn);
const char *sikvo_print_get_trimmed_buffer(PRN *prn);
char *sikvo_print_steal_buffer(PRN *prn);
int sikvo_print_reset_buffer(PRN *prn);
void sikvo_print_get_size(PRN *prn, int *width, int *lines);
void sikvo_print_set_save_position(PRN *prn);
void sikvo_print_unset_save_position(PRN *prn);
char *sikvo_print_get_chunk(PRN *prn);
char *sikvo_print_get_chunk_at(PRN *prn, int pos);
int sikvo_print_tell(PRN *prn);
int sikvo_print_is_buffer(PRN *prn);

const char *sikvo_print_get_tempfile_name(PRN *prn);
char *sikvo_print_read_tempfile(PRN *prn, int *err);
int sikvo_print_rename_file(PRN *prn, const char *oldpath, const char *newpath);
void sikvo_print_flush_stream(PRN *prn);
int sikvo_print_has_tempfile(PRN *prn);
FILE *sikvo_print_get_stream(PRN *prn);

void sikvo_print_set_format(PRN *prn, int format);
int prn_format(PRN *prn);
int plain_format(PRN *prn);
int tex_format(PRN *prn);
int rtf_format(PRN *prn);
int csv_format(PRN *prn);
int tex_doc_format(PRN *prn);
void sikvo_print_toggle_doc_flag(PRN *prn);
void sikvo_print_set_has_minus(PRN *prn, int flag);
int sikvo_print_has_minus(PRN *prn);
char prn_delim(PRN *prn);
void sikvo_print_set_delim(PRN *prn, char c);

int print_redirection_level(PRN *prn);
int print_start_redirection(PRN *prn, FILE *fp, const char *fname);
int print_end_redirection(PRN *prn);

/* Here and in the next two printers prn comes last, not first as in pputs(). */
void bufspace(int n, PRN *prn);
void print_centered(const char *s, int width, PRN *prn);
void safe_print_line(const char *line, PRN *prn);
void sikvo_tex_preamble(PRN *prn, int fmt);

SIKVO_API_END
#endif
