// Recent-file lists.
#ifndef FILELISTS_H
#define FILELISTS_H

#include <cstdio>
#include <gtk/gtk.h>

// List codes: 0 data files, 1 sessions, 2 scripts, 3 function packages,
// 4 working directories. Each list holds at most MAXRECENT paths.
enum { FILE_LIST_DATA, FILE_LIST_SESSION, FILE_LIST_SCRIPT, FILE_LIST_SPK, FILE_LIST_WDIR };
#define MAXRECENT 6

void init_fileptrs(void);
void add_files_to_menus(void);

// Records a path as the most recent entry of a list; with copy set, the
// full (absolute, normalised) path is written back into fname, which must
// hold MAXLEN bytes.
void mkfilelist(int filetype, char *fname, int copy);
// 1 when the path was listed (and is now removed), else 0.
int delete_from_filelist(int filetype, const char *fname);

// The sections at the end of the settings file.
int rc_read_file_lists(FILE *fp, const char *prev);
void rc_save_file_lists(FILE *fp);

// The working-directory entries (strings borrowed; free the list only),
// or the home directory alone when there are none.
GList *get_working_dir_list(void);
// 0 when two paths name the same file.
int fnamecmp(const char *f1, const char *f2);
// The entry at position i of a list, or NULL (for tests and the menus).
const char *filelist_entry(int filetype, int i);

#endif
