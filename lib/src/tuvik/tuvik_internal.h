// What the parser, the recorder and the executor share inside the library.
#ifndef SIKVO_TUVIK_INTERNAL_H
#define SIKVO_TUVIK_INTERNAL_H

#include <string>
#include <vector>

#include "sikvo/exec.h"

// How the text after a command word is read.
enum tuvik_argkind {
    A_NONE,         // options only
    A_REST,         // the rest as one parameter, verbatim
    A_LIST,         // a series list
    A_ORDER_LIST,   // an order (number, scalar or {lag set}), then a list
    A_ORDER2_LIST,  // order and rank, then a list
    A_LIST_ORDER,   // a list, then an optional order
    A_ORDERS_LIST,  // leading parts of orders ("1 0 1 ;"), then a list
    A_PARAM_LIST,   // one parameter word, then a list
    A_TWO,          // a first word and the rest
    A_COUNT,        // one count
    A_FILE,         // a file name, then the rest
    A_FILE_LIST,    // a file name, then a list
    A_LIST_OR_REST  // a list when every word is a series, else verbatim
};

tuvik_argkind tuvik_command_argkind(int ci);

// s without white space at either end.
std::string tuvik_trim(const std::string &s);

// A word of text up to white space, keeping quoted parts, parenthesised
// and braced groups whole.
std::vector<std::string> tuvik_split_words(const std::string &text);
std::string tuvik_quote(const std::string &s);
// Splits "a, f(b, c), "x,y"" at the commas outside brackets and quotes,
// each part trimmed.
std::vector<std::string> tuvik_split_args(const std::string &text);

// A list as written back: " x y(-1) ; z".
std::string tuvik_list_text(const int *list, const dataset_record *dset);

// Option values as read from a line: bit and text, in the order written.
using option_values = std::vector<std::pair<sikvo_opt, std::string>>;
// Reads text that holds only long options of command ci.
int tuvik_read_options(const std::string &text, int ci, sikvo_opt *bits, option_values &vals);
// " --word --word=value ..." for the bits set, in the command's own order.
std::string tuvik_options_text(int ci, sikvo_opt bits, const option_values &vals);
// Options kept by "setopt" for the next command of their index: stored,
// and merged into that command's record before it runs.
int tuvik_setopt_exec(const sikvo_cmd *cmd);
void tuvik_setopt_apply(sikvo_cmd *cmd);

// The stored value of an option, as text for writing back ("" when none).
bool tuvik_optval_text(int ci, sikvo_opt opt, std::string &out);

// Registers the option tables of the commands the executor owns.
void tuvik_register_own_options(void);

// Resets a command record's parsed contents, keeping its block context.
void tuvik_cmd_clear(sikvo_cmd *cmd);

// Parses one line into cmd (in_comment is the block-comment flag).
int tuvik_parse_line(const char *line, sikvo_cmd *cmd, dataset_record *dset,
                     int *in_comment);

// Removes comments, carrying an open block comment in *in_comment.
std::string tuvik_strip_comments(const std::string &line, int *in_comment);

// if, elif, else, endif.
int tuvik_flow_if(int ci, const char *cond, dataset_record *dset, PRN *prn);
// break and continue inside a running loop.
int tuvik_loop_control(int ci);
// Starts collecting a function from its header ("scalar f(scalar x)").
int tuvik_function_start(const char *header);
// Drops a function definition left open.
void tuvik_abort_function(void);

// A user function as text, as a session file keeps it.
struct tuvik_function_text {
    std::string name;
    std::string rettype;                                     // type word
    std::vector<std::string> params;                         // declarations
    std::vector<std::string> lines;
};
// A function's own series came and went: the dataset's series array may
// have moved, which is no change the programs need to hear of.
void tuvik_changes_rebase(const dataset_record *dset, const void *oldZ);

// The free user functions defined now (not those of packages), by name.
std::vector<tuvik_function_text> tuvik_function_texts(void);
// Defines a function from its text, as a script definition would; a line
// that would open or end a definition is refused.
int tuvik_function_define(const tuvik_function_text &f);
// A foreign block: opened by "foreign language=..." with its options,
// fed its lines as written, and run at "end foreign".
int tuvik_foreign_start(const char *param, sikvo_opt opt);
int tuvik_foreign_append(const char *line);
int tuvik_foreign_end(exec_state *s, const dataset_record *dset);

// An "mpi" block: collected like a foreign block, run by sikvompi under
// the MPI launcher at "end mpi".
struct tuvik_mpi_request {
    sikvo_opt opt = OPT_NONE;
    int np = 0;          // number of processes; 0: as the launcher decides
    int omp_threads = 0; // threads per process; 0: not set
};
int tuvik_mpi_start(sikvo_opt opt);
// The options of the block's first line; an error for bad values.
int tuvik_mpi_request_read(sikvo_opt opt, tuvik_mpi_request *req);
// Runs the block's text as an MPI job, its output going into the state's
// print object as it comes.
int tuvik_mpi_run(const std::string &text, const tuvik_mpi_request &req, exec_state *s,
                  const dataset_record *dset);

#endif
