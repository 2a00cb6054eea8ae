// The command log's hooks that the session uses; the command log module
// defines them.
#ifndef CMDSTACK_STUBS_SESSION_H
#define CMDSTACK_STUBS_SESSION_H

char *get_logfile_content(int *err);
void set_session_log(const char *dirname, int code);
void maybe_suspend_session_log(void);

#endif
