/* Lifetime of the library, the error state, paths and files, library
   settings, callbacks into the programs and plug-in lookup. */
#ifndef SIKVO_BASE_H
#define SIKVO_BASE_H
#include "sikvo/api.h"

#include <stdio.h>
#include <stdint.h>
#include <sys/stat.h>
#include <glib.h>

#include "sikvo/codes.h"

SIKVO_API_BEGIN

#define SIKVO_VERSION "2026c-git"
#define MAXLEN 1024       /* paths and file names */
#define MAXLINE 131072    /* command lines: at most MAXLINE - 1 characters */
#define VNAMELEN 32       /* series and object names, with the terminator */
#define OBSLEN 128        /* observation labels (markers), with the terminator */
#define DATELEN 16        /* a date or period the program writes ("2024-01-31", "1990:12") */
#define ERRLEN 2048       /* an error message */

struct exec_state;
struct sikvo_print_;
typedef struct sikvo_print_ PRN;
struct sikvo_model_;

/* ---- lifetime and program modes ---- */

void win32_set_sikvodir(void);
void libsikvo_init(void);
void libsikvo_cleanup(void);
void sikvo_set_gui_mode(void);
int sikvo_in_gui_mode(void);
void sikvo_set_tool_mode(void);
int sikvo_in_tool_mode(void);
void sikvo_set_no_plots(void);
int sikvo_no_plots(void);
void sikvo_set_batch_mode(int flag);
int sikvo_in_batch_mode(void);
void force_language(int code);
int get_forced_language(void);
void set_windebug(int level);
int get_windebug(void);
void set_sikvo_alarm(int flag);
const char *sikvo_version_string_current(void);
int sikvo_version_number(const char *text);
char *sikvo_version_string(char *buf, int version);
void gui_logo(PRN *prn);
void logo(int quiet);
void gui_script_logo(PRN *prn);
void session_time(PRN *prn);
char *print_time(char *buf);

/* ---- errors, warnings, stop requests ---- */

const char *sikvo_errmsg_get(void);
const char *errmsg_get_with_default(int err);
void errmsg(int err, PRN *prn);
void sikvo_errmsg_set(const char *text);
void sikvo_errmsg_sprintf(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
void sikvo_errmsg_ensure(const char *text);
void sikvo_errmsg_prepend(const char *line, int err);
void sikvo_errmsg_append(const char *text);
int sikvo_errmsg_is_set(void);
void sikvo_error_clear(void);
void sikvo_warnmsg_set(const char *text);
void sikvo_warnmsg_sprintf(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
int check_sikvo_warning(void);
const char *sikvo_warnmsg_get(void);
void warnmsg(PRN *prn);
int sikvo_error_is_fatal(int err);
void set_sikvo_errno(int err);
int get_sikvo_errno(void);
void set_user_stop(int flag);
int get_user_stop(void);
/* Reports "%s: not available in this build" and returns ERR_NOT_IMPL. */
int sikvo_not_implemented(const char *what);

/* ---- paths, files and directories ---- */

typedef struct sikvo_paths_ {
    char sikvodir[MAXLEN];
    char workdir[MAXLEN];
    char x12a[MAXLEN];
    char tramo[MAXLEN];
    char rbinpath[MAXLEN];
    char rlibpath[MAXLEN];
    char oxlpath[MAXLEN];
    char octpath[MAXLEN];
    char statapath[MAXLEN];
    char pypath[MAXLEN];
    char jlpath[MAXLEN];
    char unused[MAXLEN];
    char mpiexec[MAXLEN];
    char mpi_hosts[MAXLEN];
    char pngfont[128];
    char pad[4];
} sikvo_paths;

int sikvo_set_paths(sikvo_paths *paths);
int sikvo_update_paths(sikvo_paths *paths, sikvo_opt opt);
int sikvo_set_path_by_name(const char *name, const char *value);
const char *sikvo_home(void);
const char *sikvo_dotdir(void);
const char *sikvo_workdir(void);
const char *sikvo_bindir(void);
const char *sikvo_binbase(void);
const char *maybe_get_default_workdir(void);
char *sikvo_make_dotpath(const char *name);
char *sikvo_build_path(char *buf, const char *first, ...) G_GNUC_NULL_TERMINATED;
void sikvo_set_script_dir(const char *dir);
const char *sikvo_script_dir(void);
int get_full_filename(const char *fname, char *fullname, sikvo_opt opt);
void sikvo_maybe_prepend_dir(char *fname);
void sikvo_maybe_switch_dir(char *fname);
int sikvo_chdir(const char *path);
FILE *sikvo_fopen(const char *fname, const char *mode);
int sikvo_test_fopen(const char *fname, const char *mode);
int sikvo_remove(const char *path);
int sikvo_rename(const char *oldpath, const char *newpath);
int sikvo_copy_file(const char *src, const char *dest);
int sikvo_mkdir(const char *path);
int sikvo_isdir(const char *path);
int sikvo_file_exists(const char *path);
int sikvo_stat(const char *path, struct stat *buf);
GDir *sikvo_opendir(const char *path);
int sikvo_deltree(const char *path);
int sikvo_write_access(const char *path);
FILE *sikvo_mktemp(char *tmpl, const char *mode);
int has_system_prefix(const char *path, int kind);
/* ---- outside programs ---- */
/* The programs' paths as set, or their usual command names. */
const char *sikvo_oxl_path(void);
const char *sikvo_octave_path(void);
const char *sikvo_python_path(void);
const char *sikvo_julia_path(void);
const char *sikvo_stata_path(void);
const char *sikvo_rbin_path(void);
/* The MPI launcher (default "mpiexec" on PATH) and hosts file ("": none). */
const char *sikvo_mpiexec_path(void);
const char *sikvo_mpi_hosts_path(void);
/* Writes text as a program file of language lang (1 R, 2 Ox, 3 Octave,
   4 Stata, 5 Python, 6 Julia; 0 other) in the dot directory and gives its
   new path in *pfname. */
int write_sikvo_foreign_script(const char *text, int lang, sikvo_opt opt,
                               const struct dataset_record_ *dset,
                               char **pfname);
/* Runs a command line (split into an argument vector, no shell) in
   workdir, waits, and puts its standard output and error into prn;
   ERR_EXTERNAL with "%s: not found" when the program is not there, else its exit status
   as an error. */
int sikvo_win32_pipe_output(const char *cmdline, const char *workdir, PRN *prn);
/* Runs a command line (no shell) and waits: 0 or an error code. */
int sikvo_spawn(const char *cmdline);
/* Runs the program of the NULL-ended argument vector in workdir (NULL:
   the current folder), waits, and appends its standard output and error
   to *out when out is not NULL. Errors as for sikvo_win32_pipe_output. */
int sikvo_run_argv(const char *const *argv, const char *workdir, char **out);
/* As sikvo_run_argv, for programs that may run long: envp (NULL: this
   process's environment) is the program's environment; its standard
   output and error go into prn (NULL: nowhere) as they come; while it
   runs show_activity() is called about ten times a second, and a user
   stop ends the program and all it started (ERR_WARNING_ONLY, "Stopped by
   the user"). A non-zero exit status is ERR_EXTERNAL naming the program.
   on_output (may be NULL) is called with data after each piece of output
   has gone into prn, for a window that shows prn as it grows. */
typedef void (*SIKVO_OUTPUT_HOOK)(void *data);
/* Non-zero when prog (a path, or a name looked for in PATH) can be run. */
int sikvo_program_found(const char *prog);
int sikvo_run_argv_watched(const char *const *argv, const char *workdir, const char *const *envp,
                           PRN *prn, SIKVO_OUTPUT_HOOK on_output, void *data);
/* As sikvo_run_argv_watched, for a caller with several runs at once:
   stop_asked(data) (may be NULL) is asked about ten times a second, and
   a non-zero answer ends this run's program and all it started, as a
   user stop does. */
typedef int (*SIKVO_STOP_QUERY)(void *data);
int sikvo_run_argv_stoppable(const char *const *argv, const char *workdir, const char *const *envp,
                             PRN *prn, SIKVO_OUTPUT_HOOK on_output, SIKVO_STOP_QUERY stop_asked,
                             void *data);

const char *appdata_path(void);
const char *program_files_path(void);
char *get_sikvonet_filename(void);
int read_reg_val(int root, const char *section, const char *key, char *buf, int bufsize);
int write_reg_val(int root, const char *section, const char *key, const char *value);
char *helpfile_path(int kind, int cli, int english);
int using_translated_helpfile(int kind);
void show_paths(void);
/* Writes text to path through a temporary file and a rename. */
int sikvo_write_file_atomic(const char *path, const char *text, size_t len);

/* ---- library settings by numeric code ---- */

enum sikvo_libset_code {
    USE_CWD = 1, FORCE_HC = 64, USE_LBFGS = 128, SHELL_OK = 256,
    ROBUST_Z = 4096,
    GARCH_VCV = 32772, HC_VERSION = 32778, PANEL_ROBUST = 32779,
    LBFGS_MEM = 32783, BFGS_MAXITER = 32789, BOOTREP = 32791,
    BHHH_MAXITER = 32792, BFGS_TOLER = 32798, BHHH_TOLER = 32800,
    NADARWAT_TRIM = 32802, PLOT_COLLECTION = 32813, MP_BITS = 32821
};

int libset_get_int(int code);
int libset_set_int(int code, int value);
int libset_get_bool(int code);
int libset_set_bool(int code, int value);
double libset_get_double(int code);
int libset_set_double(int code, double value);
/* Settings by name, as the "set" command reaches them. */
int libset_set_by_name(const char *name, const char *value);
int libset_get_by_name(const char *name, char *buf, size_t bufsize);
int libset_write_script(const char *fname);
int libset_read_script(const char *fname);
int push_program_state(void);
void pop_program_state(void);
int get_sikvo_digits(void);
void set_sikvo_digits(int n);
void set_xsect_hccme(const char *s);
void set_tseries_hccme(const char *s);
void set_panel_hccme(const char *s);
void set_garch_alt_vcv(const char *s);
int get_mp_bits(void);
void BFGS_defaults(int *maxit, double *tol, int ci);
void set_tex_use_pdf(const char *prog);
int get_tex_use_pdf(void);
void set_mpi_variant(const char *s);
const char *get_mpi_variant(void);
void win32_cli_read_rc(void);

/* ---- callbacks the library calls ---- */

typedef void (*WORKDIR_FUNC)(const char *dir);
typedef void (*SHOW_ACTIVITY_FUNC)(void);
typedef GList *(*MODEL_LIST_FUNC)(GList *list);
typedef int (*EXEC_CALLBACK)(struct exec_state *s, void *ptr, int type);
typedef int (*USER_VAR_FUNC)(const char *name, int type, int event);
typedef void (*SCALAR_EDIT_FUNC)(void);

void set_workdir_callback(WORKDIR_FUNC fn);
void set_show_activity_func(SHOW_ACTIVITY_FUNC fn);
void show_activity(void);
void set_gui_model_list_callback(MODEL_LIST_FUNC fn);
MODEL_LIST_FUNC get_gui_model_list_callback(void);
void set_gui_callback(EXEC_CALLBACK fn);
EXEC_CALLBACK get_gui_callback(void);
void set_user_var_callback(USER_VAR_FUNC fn);
USER_VAR_FUNC get_user_var_callback(void);
void set_scalar_edit_callback(SCALAR_EDIT_FUNC fn);
SCALAR_EDIT_FUNC get_scalar_edit_callback(void);

/* ---- plug-in lookup ---- */

void *get_plugin_function(const char *name);
int register_plugin_function(const char *name, void *fn);
/* The library registers its own implementations with this at load time;
   a function the program registers under the same name comes first. */
int register_builtin_plugin(const char *name, void *fn);

/* ---- reference-counted objects (models, systems, VARs) ---- */

/* Each object kind registers how it is referenced and freed, so that the
   programs can hold objects of any kind through one pair of calls. */
typedef struct {
    void (*ref)(void *obj);
    int (*unref)(void *obj);   /* returns the remaining count */
} sikvo_object_ops;

void sikvo_register_object_ops(int type, const sikvo_object_ops *ops);
void sikvo_object_ref(void *obj, int type);
void sikvo_object_unref(void *obj, int type);

/* ---- settings pushed by the GUI at start-up ---- */

int sikvo_is_updated(const char *build_date);
int update_addons_index(int verbose);
/* The HTTP proxy ("host:port", maybe with "user:password@") of downloads,
   used while use_proxy is non-zero. */
int sikvo_www_init(const char *proxy, int use_proxy);
/* The graph theme: "classic" (the built-in palette) or the name of a
   "<name>.gpsty" file in the installation's "data" or "gnuplot" folder,
   whose "set linetype N lc rgb" lines recolour the line slots and whose
   other gnuplot lines go into every plot. The same name again keeps the
   colours as they are; an unknown name is an error and keeps the theme. */
int set_plotstyle(const char *style);
int set_graph_color_from_string(int i, const char *cstr);
void set_default_png_scale(double s);
void print_palette_string(char *s);
const char *sikvo_tramo(void);
const char *sikvo_tramo_dir(void);
const char *sikvo_x12_arima(void);
const char *sikvo_x12_arima_dir(void);
/* Non-zero when the configured seasonal-adjustment program is X-13. */
int sikvo_x12_is_x13(void);
int check_for_program(const char *prog);
int n_user_matrices(void);
int n_user_bundles(void);

SIKVO_API_END
#endif
