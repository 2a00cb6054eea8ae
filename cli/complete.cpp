// GNU Readline for sikvocli: history for the run, completion of command
// words at the start of a line and of series names after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <readline/history.h>
#include <readline/readline.h>

#include "sikvo/commands.h"
#include "complete.h"

namespace {

// Connects readline to the interpreter's words. initialize_readline installs sikvo_completion,
// which picks a generator by where the word starts; readline then calls that generator repeatedly
// until it returns NULL. The last line read and the data set pointer are kept here between calls.
char *line_read = nullptr;
const dataset_record *names_dset = nullptr; // borrowed

char *command_generator(const char *text, int state)
{
    static int list_index = 0;
    if (state == 0) list_index = 0;
    const char *word = sikvo_command_complete_next(text, &list_index);
    // Readline frees each match, so it must get a malloc'd copy.
    return word ? strdup(word) : nullptr;
}

char **sikvo_completion(const char *text, int start, int)
{
    if (start == 0) return rl_completion_matches(text, command_generator);
    char **m = rl_completion_matches(text, name_generator);
    // Stops readline from falling back to file names; with no matching series that fallback stays,
    // so paths can still be completed.
    if (m != nullptr) rl_attempted_completion_over = 1;
    return m;
}

} // namespace

char *name_generator(const char *text, int state)
{
    static int idx = 0;
    if (state == 0) idx = 0;
    size_t n = strlen(text);
    while (names_dset != nullptr && names_dset->varname != nullptr && idx < names_dset->v) {
        // The index moves on before the test, so the next call resumes after a match.
        const char *name = names_dset->varname[idx++];
        if (strncmp(name, text, n) == 0) return strdup(name);
    }
    return nullptr;
}

void initialize_readline(const dataset_record *dset)
{
    names_dset = dset;
    rl_readline_name = "sikvo";
    rl_attempted_completion_function = sikvo_completion;
}

const char *rl_gets(const char *prompt)
{
    free(line_read);
    line_read = readline(prompt);
    if (line_read != nullptr && *line_read != '\0') add_history(line_read);
    return line_read;
}
