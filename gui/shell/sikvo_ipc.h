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
int install_open_handler(void);
// Process ids of other running sikvo programs of this user.
std::vector<long> running_sikvo_pids(void);

#endif
