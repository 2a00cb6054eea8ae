/* The command record, the execution state, and the registries through
   which each area of the library supplies its commands' options and
   their execution. */
#ifndef SIKVO_CMD_H
#define SIKVO_CMD_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/model.h"

SIKVO_API_BEGIN

/* Flags of a command record. */
enum {
    CMD_BLOCK_COMMENT = 1,  /* an open block comment */
    CMD_PARAM_QUOTED = 2,   /* the file parameter was written quoted */
    CMD_CATCH = 8,          /* "catch": the error is recorded, not fatal */
    CMD_BLOCK_LINE = 16     /* a line inside a block (restrictions): text in param */
};

typedef struct sikvo_cmd_ {
    int ci;                /* command index; < 0 nothing to execute */
    int context;           /* index of the block being collected, 0 outside */
    sikvo_opt opt;         /* option bits */
    int flags;             /* CMD_* */
    int order;             /* lag order, or the n of nulldata */
    int aux;               /* VECM rank; dataset sub-command */
    int gtype;             /* generation: declared type, or TYPE_UNDECLARED */
    char word[VNAMELEN];   /* the command word as written */
    char *param;           /* parameter text, or NULL */
    char *parm2;           /* second parameter, or NULL */
    int *list;             /* series list, or NULL */
    int *auxlist;          /* ARIMA AR/MA lags, VAR lags, or NULL */
    char savename[VNAMELEN]; /* "name <-" save name, "" when none */
    char *vstart;          /* text after the command word (owned copy) */
    int err;
    char *flagtext;        /* the options as written when the command ran */
    char *listtext;        /* the list as written back, named when parsed */
    int plotted;           /* after running: the index of the command that
                              wrote a plot file, 0 when it drew none */
} sikvo_cmd;

typedef struct equation_system_ equation_system;
typedef struct VAR_model_ VAR_model;

/* exec_state flags. */
enum {
    CONSOLE_EXEC = 1,      /* console line, recorded */
    SCRIPT_EXEC = 2,       /* script from an editor */
    INCLUDE_EXEC = 4,      /* quiet included file (6: nested include) */
    PROMPT_WANTED = 16,    /* the core asks for the "$ " prompt */
    QUIET_FIRST = 64       /* quiet first line in exec mode */
};

typedef struct exec_state {
    int flags;
    int mode;              /* 0 script/console program, 1 one line, 2 function line */
    sikvo_cmd *cmd;        /* borrowed */
    PRN *prn;              /* borrowed, may be NULL */
    char *line;            /* the caller's line buffer (MAXLINE bytes) */
    char runfile[MAXLEN];  /* path of the running script, "" when none */
    MODEL *pmod;           /* the working model, borrowed */
    MODEL *prev_model;     /* the last model estimated, referenced */
    int prev_type;         /* its object type */
    equation_system *sys;  /* system under collection, owned */
    VAR_model *var;        /* last VAR, referenced */
    int in_comment;        /* inside a block comment */
    EXEC_CALLBACK callback;/* per-state callback, or NULL */
    sikvo_opt cb_opts;
    int funcdepth;         /* depth of user-function calls */
    void *priv;            /* the executor's private data */
} exec_state;

/* ---- registries ---- */

/* Runs the parsed command in s->cmd on dset; returns an error code. */
typedef int (*sikvo_cmd_handler)(exec_state *s, dataset_record *dset);

/* Each area of the library registers the handlers of its commands (at
   load time, from its own file); the executor runs them by index. */
void sikvo_register_command(int ci, sikvo_cmd_handler fn);
sikvo_cmd_handler sikvo_command_handler(int ci);

/* A long option of a command: "--word" or "--word=value" sets the bit. */
enum { OPTV_NONE = 0, OPTV_OPTIONAL = 1, OPTV_REQUIRED = 2 };

typedef struct {
    sikvo_opt bit;
    const char *word;
    int value;             /* OPTV_* */
} sikvo_option_word;

/* Registers the long options of a command; the parser reads them and
   print_flags() writes them in the order registered. */
void sikvo_register_options(int ci, const sikvo_option_word *words, int n);
const sikvo_option_word *sikvo_command_options(int ci, int *n);
#ifdef __cplusplus
/* The same for a whole table, its length taken from the array. */
template <unsigned long N>
inline void sikvo_register_options(int ci, const sikvo_option_word (&words)[N])
{
    sikvo_register_options(ci, words, (int) N);
}
#endif

/* Values attached to an option of a command ("--opt=value"); the next
   command of that index consumes them. */
int set_optval_string(int ci, sikvo_opt opt, const char *text);
int set_optval_int(int ci, sikvo_opt opt, int n);
int set_optval_double(int ci, sikvo_opt opt, double x);
const char *get_optval_string(int ci, sikvo_opt opt);
int get_optval_int(int ci, sikvo_opt opt, int *err);
double get_optval_double(int ci, sikvo_opt opt, int *err);

/* Calls the state's callback, else the program's (set_gui_callback); 0
   when there is none. */
int sikvo_exec_callback(exec_state *s, void *ptr, int type);

/* Release of a VAR record. */
void sikvo_VAR_free(VAR_model *var);

SIKVO_API_END
#endif
