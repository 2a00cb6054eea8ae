// Line input of the console interpreter: GNU Readline with history and
// completion of command words, series and variable names.
#ifndef SIKVOCLI_COMPLETE_H
#define SIKVOCLI_COMPLETE_H

#include "sikvo/dataset.h"

void initialize_readline(const dataset_record *dset);
// The next line typed at prompt (borrowed until the next call), NULL at
// end of input.
const char *rl_gets(const char *prompt);
// The names completion offers after the first word of a line.
char *name_generator(const char *text, int state);

#endif
