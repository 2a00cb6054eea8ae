// Hand-off of files between instances, and the pid file of running
// instances.
#ifndef SIKVO_IPC_H
#define SIKVO_IPC_H

#include <vector>

long sikvo_prior_instance(void);
int forward_open_request(long pid, const char *path);
int write_pid_to_file(void);
void delete_pid_from_file(void);
int sikvo_sequence_number(void);
// The receiving side: listens on this instance's socket from the main
// loop. 0 (an instance that cannot listen just starts without it).
int install_open_handler(void);
// Writes the path (or "none") for the receiver pid; 1, or 0 on failure.
int write_request_file(long pid, const char *path);
// Reads and removes this instance's request file, brings the main window
// to the front and opens the file it names.
void process_handoff_message(void);
// Process ids of other running sikvo programs of this user.
std::vector<long> running_sikvo_pids(void);

#endif
