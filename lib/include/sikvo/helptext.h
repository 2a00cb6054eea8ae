/* The mark-up of the help texts, read piece by piece, and the help texts
   as plain text. Every reader of the mark-up (the console's help, the
   GUI's help windows, the manuals) goes through help_markup_next, so the
   rules of the format live in one place:

   - "<code>" ... "</code>" and "<mono>" ... "</mono>" enclose program text
     (after the opening marker the blanks up to and including the line end
     are dropped, and so is a line end right after the closing marker);
   - "<indent>" ... "</indent>" enclose an indented block (a line end right
     after either marker is dropped);
   - "<subhead>" TEXT "</subhead>" is a subheading (after it the blanks and
     one more character, the line end, are dropped);
   - an inline item is '<@kind="payload">' with a three-letter kind (the
     payload starts seven characters after the "<" and runs to the first
     '">');
   - any other "<" is text. */
#ifndef SIKVO_HELPTEXT_H
#define SIKVO_HELPTEXT_H
#include "sikvo/api.h"

#include <stddef.h>

SIKVO_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    HM_END,         /* the end of the text */
    HM_TEXT,        /* plain text: s, len */
    HM_LT,          /* a "<" that is text */
    HM_CODE_ON,
    HM_CODE_OFF,
    HM_MONO_ON,
    HM_MONO_OFF,
    HM_INDENT_ON,
    HM_INDENT_OFF,
    HM_SUBHEAD,     /* the subheading's text: s, len */
    HM_ITEM         /* inline item: kind (three letters), payload s, len */
} help_markup_kind;

typedef struct {
    help_markup_kind kind;
    const char *s;
    size_t len;
    char item[4];
} help_markup_token;

/* Reads the piece of mark-up that starts at p into tok and returns where
   the next piece starts. At the end of the text tok->kind is HM_END. The
   "<" of an item without its closing '">' is text. */
const char *help_markup_next(const char *p, help_markup_token *tok);

/* The text as a reader of plain text sees it: markers dropped, items
   shown by their payload (an option's joiner dropped), lines of program
   text indented by four blanks and lines of an indented block by two. The
   caller frees the result. */
char *help_markup_to_plain(const char *text);

/* The topic of a help text whose name is word: the text after its topic
   line up to the next topic line, or NULL. A topic line is a line that
   follows a line end and is "# name section". The caller frees it. */
char *help_text_topic(const char *text, const char *word);

#ifdef __cplusplus
}
#endif

SIKVO_API_END
#endif
