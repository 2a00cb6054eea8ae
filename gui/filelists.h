// Recent-file lists.
#ifndef FILELISTS_H
#define FILELISTS_H

void init_fileptrs(void);
void add_files_to_menus(void);

// Recent-file lists: code 0 data files, 1 sessions, 2 scripts,
// 3 function packages, 4 working directories.
void mkfilelist(int filetype, char *fname, int rebuild);
void delete_from_filelist(int filetype, const char *fname);

#endif
