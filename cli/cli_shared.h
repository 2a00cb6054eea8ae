// What the console interpreter and the MPI batch runner share: start-up
// of the locale, the data a script has opened, the callback's common
// answers, the line that runs a script, and the halting message.
#ifndef CLI_SHARED_H
#define CLI_SHARED_H

#include <string>

#include "sikvo/libsikvo.h"

struct cli_data {
    int data_status = 0;
    std::string datafile;
};

// Installation folder and the user's locale, numbers read and printed
// with the locale's decimal point.
void cli_locale_startup(void);

// The argument is the short form s or the long form l of an option, or,
// with prefix, begins with l.
bool cli_option_is(const char *arg, const char *s, const char *l, bool prefix);

// The value of a "--scriptopt=" argument into *x and *given set; false
// for any other argument.
bool cli_read_scriptopt(const char *arg, double *x, bool *given);

// Drops the data set, the working model, the command context and the
// saved objects (those stay for "clear --dataset" and for an open with
// --preserve).
int cli_clear_data(exec_state *s, dataset_record *dset, cli_data &d);

// The console programs refuse the GUI's model table and graph page;
// true (message printed) for those commands.
bool cli_refuse_gui_command(exec_state *s);

// The report of an installed package, which the callback owns, is for a
// program with windows: dropped here; true when ptr was one.
bool cli_drop_package_report(exec_state *s, void *ptr);

// A data file has been opened under name (may be empty or NULL).
void cli_note_data_opened(cli_data &d, const void *name);

// "run <script>", the path quoted when it holds a space.
std::string cli_run_line(const std::string &script);

// On standard error: the halting note of program prog, then the line the
// parser failed on and the last line run, where they add something.
void cli_print_halt(const char *prog, const std::string &last);

// On standard error: the halting note for a script named on the command
// line, with the error's text (which names the failing line) unless
// standard output, which has shown it, goes to the same place.
void cli_print_script_halt(const char *prog, const std::string &why);

#endif
