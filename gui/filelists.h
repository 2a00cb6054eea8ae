// Recent-file lists.
#ifndef FILELISTS_H
#define FILELISTS_H

void init_fileptrs(void);
void add_files_to_menus(void);

#endif
