// Calls between the files of the library's base that are not public.
#ifndef SIKVO_BASE_INTERNAL_H
#define SIKVO_BASE_INTERNAL_H

#include "sikvo/base.h"

void sikvo_paths_init(void);
const sikvo_paths *sikvo_get_paths(void);
void notify_workdir_changed(const char *dir);
void libset_init(void);
void libset_cleanup(void);

#endif
