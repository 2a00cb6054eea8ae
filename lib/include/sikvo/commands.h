/* The command table: tuvik command words and their indices. */
#ifndef SIKVO_COMMANDS_H
#define SIKVO_COMMANDS_H
#include "sikvo/api.h"

#include "sikvo/codes.h"
#include "sikvo/print.h"

SIKVO_API_BEGIN

/* Index of a command word (aliases included), 0 when it is no command. */
int sikvo_command_number(const char *word);
/* The command word of an index, "" for an index outside 1..NC-1. */
const char *sikvo_command_word(int ci);
/* The first command word that extends partial, or NULL. */
const char *sikvo_command_complete(const char *partial);
/* The next command word after position *idx that begins with text, or NULL;
   *idx starts at 0 (for readline completion). */
const char *sikvo_command_complete_next(const char *text, int *idx);
int sikvo_help_index(const char *word);
/* The option bit of a letter ('A' to 'Z', either case); 0 otherwise. */
unsigned int opt_from_flag(unsigned char c);

/* The block rules of scripts for a line's first word (at most 8
   characters): a block opener raises *next_level, a closer lowers the line's
   own level *this_level, "else" and "elif" do both. */
void adjust_indent(const char *word, int *this_level, int *next_level);
/* Writes text re-indented by its block structure, tabwidth blanks a level,
   into prn; 0 or an error code. */
int normalize_tuvik(const char *text, int tabwidth, PRN *prn);

SIKVO_API_END
#endif
