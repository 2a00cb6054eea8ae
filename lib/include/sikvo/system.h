/* Equation systems: the estimation methods and their names. */
#ifndef SIKVO_SYSTEM_H
#define SIKVO_SYSTEM_H

#include "sikvo/cmd.h"
#include "sikvo/dataset.h"
#include "sikvo/print.h"

enum system_method {
    SYS_METHOD_SUR = 0,
    SYS_METHOD_3SLS,
    SYS_METHOD_FIML,
    SYS_METHOD_LIML,
    SYS_METHOD_OLS,
    SYS_METHOD_TSLS,
    SYS_METHOD_WLS,
    SYS_METHOD_MAX
};

/* "sur", "3sls", ... (NULL outside the methods). */
const char *system_method_short_string(int method);
/* The method's full name, untranslated (NULL outside the methods). */
const char *system_method_full_string(int method);
/* The method of a short name, case ignored; SYS_METHOD_MAX when none. */
int system_method_from_string(const char *s);
/* Non-zero when the method can estimate the system (NULL: a new one). */
int system_supports_method(const equation_system *sys, int method);
/* The system's equations as a block of tuvik lines. */
int print_equation_system_info(const equation_system *sys, const dataset_record *dset,
                               sikvo_opt opt, PRN *prn);

#endif
