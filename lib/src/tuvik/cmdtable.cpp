// The command table: words of the tuvik commands by index, and aliases.
#include <cstring>

#include "sikvo/commands.h"
#include "sikvo/base.h"

namespace {

// Indexed by command index; index 0 is no command.
const char *const command_words[NC] = {
    "",
    "add", "adf", "anova", "append", "ar", "ar1", "arch", "arima", "bds", "biprobit",
    "bkw", "break", "boxplot", "chow", "clear", "coeffsum", "coint", "coint2", "continue", "corr",
    "corrgm", "cusum", "data", "dataset", "delete", "diff", "difftest", "discrete", "dpanel", "dummify",
    "duration", "elif", "else", "end", "endif", "endloop", "eqnprint", "equation", "estimate", "eval",
    "fcast", "flush", "foreign", "fractint", "freq", "function", "funcerr", "garch", "genr", "gini",
    "gmm", "gnuplot", "graph", "graphpg", "hausman", "heckit", "help", "hfplot", "hsk", "hurst",
    "if", "include", "info", "intreg", "join", "kdplot", "kpss", "labels", "lad", "lags",
    "ldiff", "leverage", "levinlin", "logistic", "logit", "logs", "loop", "mahal", "makepkg", "markers",
    "meantest", "midasreg", "mle", "modeltab", "modprint", "modtest", "mpi", "mpols", "negbin", "nls",
    "normtest", "nulldata", "ols", "omit", "open", "orthdev", "outfile", "panel", "panplot", "panspec",
    "pca", "pergm", "plot", "poisson", "print", "printf", "probit", "pvalue", "quantreg", "qlrtest",
    "qqplot", "quit", "rename", "reset", "restrict", "rmplot", "run", "runs", "scatters", "sdiff",
    "set", "setinfo", "setobs", "setopt", "shell", "sleep", "smpl", "spearman", "square", "stdize",
    "store", "summary", "system", "tabprint", "textplot", "tobit", "tsls", "var", "varlist", "vartest",
    "vecm", "vif", "wls", "xcorrgm", "xtab", "tsplots", "sprintf", "pkg", "setmiss",
};

// ci is a command index of the same kind that positions in command_words stand for.
struct alias { const char *word; int ci; };

// Words that run as another command: the type words of generation, and
// the Johansen test's own word.
const alias aliases[] = {
    {"series", GENR}, {"scalar", GENR}, {"matrix", GENR}, {"list", GENR},
    {"string", GENR}, {"bundle", GENR}, {"strings", GENR}, {"matrices", GENR},
    {"bundles", GENR}, {"lists", GENR}, {"arrays", GENR}, {"johansen", COINT2},
    {"!", SHELL},
};

} // namespace

// Matches whole words, case included, and gives 0 when nothing fits. The table is searched before
// the aliases, so a word found in both would keep its table index.
int sikvo_command_number(const char *word)
{
    if (word == nullptr || *word == '\0') {
        return 0;
    }
    // Starts at 1 to pass over the empty entry. Each slot below NC must hold a word, since strcmp
    // cannot take a null pointer.
    for (int i = 1; i < NC; i++) {
        if (strcmp(word, command_words[i]) == 0) {
            return i;
        }
    }
    for (const auto &a : aliases) {
        if (strcmp(word, a.word) == 0) {
            return a.ci;
        }
    }
    return 0;
}

// An index outside the table gives an empty string, not null, so the result can be printed or
// compared directly.
const char *sikvo_command_word(int ci)
{
    if (ci < 1 || ci >= NC) {
        return "";
    }
    return command_words[ci];
}

// Gives the first match in table order, not the shortest or the only one: "co" gives "coeffsum".
// Aliases are not offered.
const char *sikvo_command_complete(const char *partial)
{
    int idx = 0;
    return sikvo_command_complete_next(partial, &idx);
}

// Walks the matches one call at a time, with *idx as the cursor. Start it at 0 and pass it back
// unchanged: for "ar" the calls give "ar", "ar1", "arch" and "arima", then null.
const char *sikvo_command_complete_next(const char *text, int *idx)
{
    if (text == nullptr || idx == nullptr) {
        return nullptr;
    }
    size_t n = strlen(text);
    while (*idx < NC - 1) {
        // The cursor moves before the read, which skips entry 0 and leaves *idx on the word
        // returned, so the next call goes on after it. The loop bound of NC - 1 keeps the moved
        // index inside the table.
        const char *w = command_words[++(*idx)];
        if (strncmp(w, text, n) == 0) {
            return w;
        }
    }
    return nullptr;
}

int sikvo_help_index(const char *word)
{
    return sikvo_command_number(word);
}

// Maps a letter to one bit, with case ignored: 'a' and 'A' give 1, 'c' gives 4 and 'z' gives 1 <<
// 25. Any other character gives 0, which sets no option.
unsigned int opt_from_flag(unsigned char c)
{
    if (c >= 'a' && c <= 'z') {
        c = (unsigned char) (c - 'a' + 'A');
    }
    if (c < 'A' || c > 'Z') {
        return 0;
    }
    return 1u << (c - 'A');
}
