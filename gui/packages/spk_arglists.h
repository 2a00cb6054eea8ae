// The arguments of the last call of each package function in this
// session, so that its dialog starts from them.
#ifndef SPK_ARGLISTS_H
#define SPK_ARGLISTS_H

#include "sikvo/libsikvo.h"

typedef struct arglist_ arglist;

arglist *arglist_new(const char *pkgname, const ufunc *func, int n);
arglist *arglist_lookup(const char *pkgname, const ufunc *func);
// 0, or ERR_BAD_DATA for no entry or a slot out of range.
int arglist_record_arg(arglist *a, int i, const char *text);
// The text of slot i (not a copy), or NULL.
const char *arglist_lookup_val(const arglist *a, int i);
void arglist_cleanup(void);

#endif
