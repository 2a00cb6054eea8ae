/* Numeric locale, numbers in text, strings, names, paths, string arrays
   and series lists. */
#ifndef SIKVO_STRUTILS_H
#define SIKVO_STRUTILS_H
#include "sikvo/api.h"

#include <stddef.h>
#include <glib.h>

#include "sikvo/base.h"

SIKVO_API_BEGIN

/* ---- numeric locale and numbers ---- */

void sikvo_push_c_numeric_locale(void);
void sikvo_pop_c_numeric_locale(void);
char get_local_decpoint(void);
void reset_local_decpoint(void);
int sikvo_setenv(const char *name, const char *value);
void set_lcnumeric(int langid, int lcnumeric);
void try_for_CP_65001(void);
int sikvo_lang_id_from_name(const char *name);
const char *sikvo_lang_string_from_id(int id);
int test_locale(const char *langstr);
int chinese_locale(void);
int japanese_locale(void);
int in_usa(void);
double dot_atof(const char *s);
int check_atof(const char *s);
int check_atoi(const char *s);
double sikvo_double_from_string(const char *s, int *err);
int integer_string(const char *s);
int positive_int_from_string(const char *s);
char *comma_separate_numbers(char *s);
int sikvo_compare_doubles(const void *a, const void *b);
char *sikvo_fix_exponent(char *s);
/* Writes x locale-neutrally with enough digits to read it back exactly. */
char *sikvo_format_double(char *buf, size_t bufsize, double x);

/* ---- strings, names, paths ---- */

char *sikvo_strdup(const char *s);
char *sikvo_strndup(const char *s, size_t n);
char *sikvo_lower(char *s);
char *sikvo_charsub(char *s, char from, char to);
int sikvo_is_ascii(const char *s);
int string_is_blank(const char *s);
char *tailstrip(char *s);
char *sikvo_strstrip(char *s);
char *compress_spaces(char *s);
char *sikvo_trunc(char *s, size_t n);
char *sikvo_utf8_truncate(char *s, size_t nbytes);
char *sikvo_utf8_truncate_b(char *s, size_t nbytes);
int sikvo_namechar_spn(const char *s);
int sikvo_scan_varname(const char *text, char *name);
char *sikvo_normalize_varname(char *targ, const char *src, int underscore, int seq);
int utf8_encoded(const char *s);
/* Non-zero when a help text is written in simple Markdown: some line is an
   ATX heading ("#" to "######" then a blank) or opens a fenced code block. */
int simple_markdown_detect(const char *s);
char *utf8_to_rtf(const char *s);
int get_utf_width(const char *s, int width);
const char *strrslash(const char *s);
int has_suffix(const char *str, const char *sfx);
char *switch_ext(char *targ, const char *src, const char *ext);
int sikvo_dotpos(const char *s);
char *slash_terminate(char *path);
char *trim_slash(char *s);
char *sikvo_normalize_path(char *path);
int ends_with_backslash(const char *s);
char *unescape_url(char *s);

/* ---- string arrays (char ** with a count) ---- */

char **strings_array_new(int n);
char **strings_array_new_with_length(int n, int len);
int strings_array_add(char ***pS, int *n, const char *p);
int strings_array_delete(char ***pS, int *n, int pos);
void strings_array_free(char **strs, int nstrs);
char **sikvo_string_split(const char *s, int *n, const char *sep);

/* ---- series lists: int arrays with the count in element 0 ---- */

int *sikvo_list_new(int n);
int *sikvo_null_list(void);
int *sikvo_list_copy(const int *src);
int *sikvo_list_copy_from_pos(const int *src, int pos);
int *sikvo_list_resize(int **plist, int nterms);
int *sikvo_list_append_term(int **plist, int v);
int sikvo_list_delete_at_pos(int *list, int pos);
int sikvo_list_sort(int *list);
int sikvo_list_is_consecutive(const int *list);
int sikvo_list_cmp(const int *a, const int *b);
int in_sikvo_list(const int *list, int k);
int *sikvo_consecutive_list_new(int lmin, int lmax);
int *sikvo_lists_join_with_separator(const int *a, const int *b);
int sikvo_list_separator_position(const int *list);
int sikvo_list_has_separator(const int *list);
int *sikvo_list_from_string(const char *s, int *err);
/* The series named in s (blanks or commas between; "const" is 0). */
struct dataset_record_;
int *sikvo_list_from_varnames(const char *s, const struct dataset_record_ *dset, int *err);
char *sikvo_list_to_numeric_string(const int *list);
int *sikvo_list_add(const int *a, const int *b);
int *sikvo_list_union(const int *a, const int *b);

struct dataset_record_;
char *sikvo_list_to_string(const int *list, const struct dataset_record_ *dset, int *err);

/* Help mark-up from a package help text written in simple Markdown,
   into prn; 0 or an error. */
int md_to_sikvo(const char *text, PRN *prn);

SIKVO_API_END
#endif
