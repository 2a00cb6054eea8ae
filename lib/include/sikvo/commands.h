/* The command table: tuvik command words and their indices. */
#ifndef SIKVO_COMMANDS_H
#define SIKVO_COMMANDS_H

#include "sikvo/codes.h"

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

#endif
