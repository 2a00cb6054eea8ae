/* Parsing, recording and executing tuvik command lines: the command
   record's life, option values, echo switches, the execution state, loops,
   user-function definitions, the if-state and the line tools. */
#ifndef SIKVO_EXEC_H
#define SIKVO_EXEC_H
#include "sikvo/api.h"

#include "sikvo/cmd.h"
#include "sikvo/print.h"

SIKVO_API_BEGIN

/* ---- the command record ---- */

int sikvo_cmd_init(sikvo_cmd *cmd);
void sikvo_cmd_free(sikvo_cmd *cmd);
/* Drops any block being collected (a session closes). */
void sikvo_cmd_destroy_context(sikvo_cmd *cmd);

/* ---- parsing ---- */

/* Parses s->line into s->cmd; dset may be NULL (names are then taken as
   written and lists are left empty). */
int parse_command_line(exec_state *s, dataset_record *dset, void *fcall);
/* Parses one line composed by the GUI into cmd. */
int parse_gui_command(const char *line, sikvo_cmd *cmd, dataset_record *dset);
/* Sets only s->cmd->ci (and the block context) while a loop is collected. */
int get_command_index(exec_state *s, int compmode, void *unused);
/* The line the parser last failed on, or NULL. */
const char *get_parser_errline(void);

/* ---- options and option values ---- */

/* The long options of opts for command ci, each with a leading blank. */
const char *print_flags(sikvo_opt opts, int ci);
int set_optval_string(int ci, sikvo_opt opt, const char *s);
int set_optval_int(int ci, sikvo_opt opt, int n);
int set_optval_double(int ci, sikvo_opt opt, double x);
const char *get_optval_string(int ci, sikvo_opt opt);
int get_optval_int(int ci, sikvo_opt opt, int *err);
double get_optval_double(int ci, sikvo_opt opt, int *err);
/* Registers a copy of s as the value of opt for the next ci command. */
int push_option_param(int ci, sikvo_opt opt, const char *s);
/* Forgets the values of ci: the command that used them has run. */
void clear_option_params(int ci);
/* ERR_BAD_OPTS when more than one bit of mask is set in opts. */
int incompatible_options(sikvo_opt opts, sikvo_opt mask);
void check_for_loop_only_options(int ci, sikvo_opt opts, PRN *prn);

/* ---- recording and echo ---- */

/* Writes the canonical one-line text of cmd (and a line end) into prn. */
int sikvo_record_command(sikvo_cmd *cmd, const char *line, PRN *prn);
/* The canonical text itself, newly allocated. */
char *sikvo_command_text(const sikvo_cmd *cmd);
void sikvo_echo_command(sikvo_cmd *cmd, const char *line, PRN *prn);
void set_sikvo_echo(int flag);
int sikvo_echo_on(void);
int sikvo_comments_on(void);
void set_sikvo_messages(int flag);
int sikvo_messages_on(void);

/* ---- the execution state ---- */

int sikvo_exec_state_init(exec_state *s, int mode, char *line, sikvo_cmd *cmd,
                          MODEL *pmod, PRN *prn);
void sikvo_exec_state_set_callback(exec_state *s, EXEC_CALLBACK fn, sikvo_opt opts);
void sikvo_exec_state_destroy(exec_state *s);
void sikvo_exec_state_transcribe_flags(exec_state *s, sikvo_cmd *cmd);
void sikvo_exec_state_uncomment(exec_state *s);

/* Executes the command parsed into s->cmd. */
int sikvo_cmd_exec(exec_state *s, dataset_record *dset);
/* The whole road for the line in s->line: function and loop collection,
   parsing, execution; "catch" errors are recorded, not returned. */
int sikvo_exec_line(exec_state *s, dataset_record *dset);
/* Runs a script file line by line (the run and include commands). */
int sikvo_run_script_file(exec_state *s, dataset_record *dset, const char *path);
/* The core's handling of a failed run/include inside a script. */
int process_command_error(exec_state *s, int err);

/* ---- loops ---- */

int sikvo_compiling_loop(void);
int sikvo_loop_append_line(exec_state *s, dataset_record *dset);
/* Non-zero once the outermost loop block has been completed. */
int sikvo_execute_loop(void);
int sikvo_loop_exec(exec_state *s, dataset_record *dset);
void sikvo_abort_compiling_loop(void);
int sikvo_looping(void);

/* ---- user-function definitions ---- */

int sikvo_compiling_function(void);
int sikvo_function_append_line(exec_state *s);
/* Forgets every user function. */
void sikvo_functions_cleanup(void);
int n_user_functions(void);

/* ---- foreign blocks ---- */

int sikvo_compiling_python(const char *line);

/* ---- the if-state ---- */

int sikvo_if_state_true(void);
int sikvo_if_state_false(void);
int sikvo_if_state_record(void);
/* An error (after repairing) when if-blocks opened above level are open. */
int sikvo_if_state_check(int level);
void sikvo_if_state_reset(int level);
void sikvo_if_state_clear(void);

/* ---- help ---- */

int cli_help(const char *param, const char *parm2, sikvo_opt opts, char **text, PRN *prn);

/* ---- line tools ---- */

void bufgets_init(const char *buf);
char *bufgets(char *s, size_t size, const char *buf);
void bufgets_finalize(const char *buf);
/* Trims line in place; non-zero when it ends in a continuation mark,
   which is removed. Sets *err for a line longer than maxlen - 1. */
int top_n_tail(char *line, size_t maxlen, int *err);

/* ---- what the programs ask after a command ---- */

/* The command index of a command that has just written a plot file
   (sikvo_plotfile), 0 when it drew nothing: a failed run, a plot into
   the text output, or no plot at all. */
int is_plotting_command(const sikvo_cmd *cmd);

/* Non-zero when the dataset's series or observations changed since the
   last call (or set_dataset_is_changed marked it). */
int check_dataset_is_changed(dataset_record *dset);
void set_dataset_is_changed(dataset_record *dset, int flag);

SIKVO_API_END
#endif
