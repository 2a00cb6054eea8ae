/* Function packages and the user functions they hold: loading, finding
   and unloading packages, their properties, writing and validating
   package files, zip packages, facts about functions and their
   parameters, and calls of functions with typed arguments.

   The package file format is described in docs/package-format.md; the
   schema that every file is checked against is "sikvofunc.xsd" in the
   "functions" folder of the installation. */
#ifndef SIKVO_PKG_H
#define SIKVO_PKG_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/dataset.h"
#include "sikvo/genr.h"

SIKVO_API_BEGIN

typedef struct function_package_ function_package;
typedef struct fncall_ fncall;

/* Data requirements of a package ("data-requirement"). */
enum {
    FN_NEEDS_DATA = 0,   /* a dataset must be present */
    FN_NEEDS_TS = 1,     /* time-series data */
    FN_NEEDS_QM = 2,     /* quarterly or monthly data */
    FN_NEEDS_PANEL = 3,  /* panel data */
    FN_NODATA_OK = 4     /* no dataset needed */
};

/* Special roles a package may give its functions, numbered 1 to 11. */
enum {
    UFUN_ROLE_NONE, UFUN_GUI_MAIN, UFUN_BUNDLE_PRINT, UFUN_BUNDLE_PLOT,
    UFUN_BUNDLE_TEST, UFUN_BUNDLE_FCAST, UFUN_BUNDLE_EXTRA, UFUN_GUI_PRECHECK,
    UFUN_PLOT_PRECHECK, UFUN_LIST_MAKER, UFUN_R_SETUP, UFUN_UI_MAKER,
    UFUN_ROLE_MAX
};

/* ---- loading, finding, unloading ---- */

/* Loads a package file (with the packages it depends on); 0, or
   ERR_PKG_WARNING when it loaded with a warning, or an error. A package
   that fails any check (schema, program version, dependencies, a
   function that does not compile, a name taken by another package)
   leaves nothing of itself loaded. */
int load_XML_functions_file(const char *fname, sikvo_opt opt, PRN *prn);
int include_spk(const char *fname, sikvo_opt opt, PRN *prn);
/* Non-zero when the package of that file is loaded. */
int spk_is_loaded(const char *fname);
/* Non-zero when loaded; *version (when given) gets a new copy of its version. */
int function_package_is_loaded(const char *fname, char **version);
function_package *get_function_package_by_name(const char *name);
/* The package of that file, loaded first when needed; NULL with *err set. */
function_package *get_function_package_by_filename(const char *fname, int *err);
/* The file of a loaded package, or NULL. */
const char *get_function_package_path_by_name(const char *name);
/* A new path of the installed file of the package, or NULL: kind 0 any
   installed place, 1 its own subfolder of a "functions" folder, 2 the
   top level of a "functions" folder. */
char *sikvo_function_package_get_path(const char *name, int kind);
/* Unloads a package with its functions. */
int function_package_unload_full_by_filename(const char *fname);
/* Unloads the package record; its functions stay as free functions. */
int function_package_unload_by_filename(const char *fname);
/* Unloads the package and deletes its file, and its own folder when it
   lives in one. */
int delete_function_package(const char *fname);
int n_loaded_packages(void);
function_package *get_loaded_package(int i);

/* Where the user's packages are installed: a constant path ending in the
   separator ("<dotdir>functions/"); the folder is made when missing. */
const char *sikvo_package_install_path(const char *kind);
/* The folders searched for packages (kind 2) or databases (kind 1), in
   order; free with strings_array_free(dirs, *n). */
char **get_plausible_search_dirs(int kind, int *n);

/* ---- reading package files without loading them ---- */

/* The header of a package file; texts newly allocated (free with free). */
int get_function_file_header(const char *fname, char **descrip, char **version,
                             char **date, char **author, int *pdfdoc);
int print_function_package_info(const char *fname, int gui, PRN *prn);
int print_function_package_sample(const char *fname, int tabwidth, PRN *prn);
int print_function_package_code(const char *fname, int tabwidth, PRN *prn);
/* The sample script of an installed or loaded package (a new text). The
   name must be a plain package name. */
int grab_package_sample(const char *name, char **text);
/* Non-zero when the file declares a menu attachment; the three texts are
   newly allocated. */
int package_has_menu_attachment(const char *fname, char **pkgname, char **attach,
                                char **label);

/* ---- validation ---- */

/* Checks a package file against the package schema. 0 when valid; else
   an error with the message (file, line, column and the first problem)
   set, and, when msg is given, a new copy of it there. */
int function_package_validate_file(const char *fname, char **msg);
/* The path of the package schema. */
const char *function_package_schema_path(void);

/* ---- properties ---- */

/* Reads properties by key, in pairs of key and address, ending with NULL:
   strings (char **, newly allocated, NULL when unset) for "name",
   "version", "date", "author", "email", "description", "tags", "label",
   "menu-attachment", "help", "help-fname", "gui-help", "gui-help-fname",
   "sample-script", "sample-fname", "provider", "R-depends", "conflict",
   "fname", the role keys ("gui-main", "bundle-print", ..., "ui-maker");
   ints (int *) for "data-requirement", "model-requirement", "min-version",
   "wants-data-access", "lives-in-subdir", "gui-main-id" (-1 when none),
   "pdf-help"; lists of function indices (int **, count in element 0,
   free with free) for "publist", "privlist", "gui-publist"; unknown keys
   are an error. */
int function_package_get_properties(function_package *pkg, ...);
/* Sets properties: strings as const char *, ints as int; "fname"
   relocates the package. */
int function_package_set_properties(function_package *pkg, ...);
/* A string property (not a copy), or NULL. */
const char *function_package_get_string(function_package *pkg, const char *key);
const char *function_package_get_name(function_package *pkg);
int function_package_has_gui_help(function_package *pkg);
/* Non-zero when the package has a PDF document; *path (when given) gets
   a new copy of its path. */
int function_package_has_PDF_doc(function_package *pkg, char **path);
/* The package's data files or dependencies (borrowed array of n). */
char **function_package_get_data_files(function_package *pkg, int *n);
char **function_package_get_depends(function_package *pkg, int *n);
int function_package_set_data_files(function_package *pkg, char **names, int n);
int function_package_set_depends(function_package *pkg, char **names, int n);
int function_package_set_must_assign(function_package *pkg, const char *fname, int flag);
/* The display attributes of a function of the package: bit 2 "no-print",
   bit 4 "menu-only" (other bits are ignored). */
int function_package_set_gui_attrs(function_package *pkg, const char *fname, int attrs);
void function_package_set_editor(function_package *pkg, void *editor);
void *function_package_get_editor(function_package *pkg);

const char *package_role_get_key(int role);
/* Gives the package's function fname the role key (a role key from
   package_role_get_key); an empty fname clears it. Refused when fname is
   not a function of the package or does not suit the role. */
int function_set_package_role(const char *fname, function_package *pkg, const char *key,
                              PRN *prn);
/* Non-zero when the function could take the role (its signature suits). */
int function_ok_for_package_role(const char *name, int role);

/* ---- making and writing packages ---- */

/* A new package on the given functions (by index), taken from the free
   functions; none of them may belong to another package. */
function_package *function_package_new(const char *fname, char **pubnames, int n_pub,
                                       char **privnames, int n_priv, int *err);
int function_package_connect_funcs(function_package *pkg, char **pubnames, int n_pub,
                                   char **privnames, int n_priv);
/* Writes the package file (through a temporary file and a rename). */
int function_package_write_file(function_package *pkg);
/* The package file's XML text (newly allocated). */
char *function_package_xml_text(function_package *pkg, int *err);
/* makepkg: a package from the functions defined now and the spec file
   beside target (same name, ".spec"); writes target. */
int create_and_write_function_package(const char *target, sikvo_opt opt, PRN *prn);
/* Functions defined meanwhile join pkg (NULL: none). */
void set_current_function_package(function_package *pkg);

/* ---- zip packages ---- */

/* Writes a zip holding <name>/<name>.spk, the PDF when pdf is set, and
   the data files, from the folder of spk; to path when given, else beside
   the spk file. *made (when given) gets a new copy of the zip's path. */
int package_make_zipfile(const char *spk, int pdf, char **datafiles, int n, char **made,
                         const char *path, sikvo_opt opt, PRN *prn);
/* Non-zero when the package must travel as a zip file (a PDF document or
   data files); *pdf, *datafiles (new array) and *n tell which. */
int package_needs_zipping(const char *fname, int *pdf, char ***datafiles, int *n);

/* ---- installing ---- */

/* Installs a local ".spk" or zip package into the user's functions
   folder and loads it; *installed (when given) gets a new copy of the
   installed file's path. Nothing is installed unless the package loads. */
int install_function_package(const char *fname, char **installed, PRN *prn);

/* ---- needs of a package ---- */

/* 0 when the dataset and the program meet the needs (data requirement,
   minimum program version); 2 when the data do not suit; other codes
   are errors. The message is set in both cases. */
int check_function_needs(const dataset_record *dset, int dreq, int minver,
                         function_package *pkg);
/* Called code may see observations outside the current sample. */
void allow_full_data_access(int flag);
int full_data_access_allowed(void);

/* Compares dotted versions part by part as integers ("1.10" is after
   "1.9", "2" equals "2.0"): negative, 0 or positive. */
int package_version_compare(const char *a, const char *b);

/* Official add-ons: never deleted. */
int is_sikvo_addon(const char *name);
char *sikvo_addon_get_path(const char *name);
/* The names of the official add-ons (the array is the library's). */
const char **get_addon_names(int *n);
/* The date and summary of an installed add-on and the path of its
   package file (new texts); an error when it is not installed. */
int get_addon_basic_info(const char *name, char **date, char **summary, char **path);
/* The "examples" folder of an installed add-on, or NULL; to be freed. */
char *get_addon_examples_dir(const char *name);
/* The PDF documentation ("name.pdf") of the installed package of that
   name, in its folder or the folder's "doc", or NULL. */
char *get_addon_pdf_path(const char *name);

/* ---- user functions ---- */

ufunc *get_user_function_by_index(int i);
const char *user_function_name_by_index(int i);
int user_function_index_by_name(const char *name, function_package *pkg);
ufunc *get_function_from_package(const char *name, function_package *pkg);
/* The number of function slots; get_user_function_by_index gives NULL
   for an emptied slot. */
int n_user_function_slots(void);
int n_free_functions(void);
/* The functions that can go into a package, one per call after
   function_names_init(): the free functions and those of pkg (when
   given), in slot order; NULL at the end. *idx gets the slot index. */
void function_names_init(void);
const char *next_available_function_name(function_package *pkg, int *idx);
const char *user_func_get_name(const ufunc *fn);
const char *user_func_get_docstr(const ufunc *fn);
/* A new text: the function's header as written in a script. */
char *sikvo_function_get_signature(const ufunc *fn);
function_package *sikvo_function_get_package(const ufunc *fn);
int user_func_is_menu_only(const ufunc *fn);
int user_func_is_noprint(const ufunc *fn);
int user_func_must_assign(const ufunc *fn);
int user_func_is_private(const ufunc *fn);
int user_func_get_return_type(const ufunc *fn);
int fn_n_params(const ufunc *fn);
int fn_param_type(const ufunc *fn, int i);
const char *fn_param_name(const ufunc *fn, int i);
const char *fn_param_descrip(const ufunc *fn, int i);
int fn_param_optional(const ufunc *fn, int i);
int fn_param_automatic(const ufunc *fn, int i);
int fn_param_const(const ufunc *fn, int i);
int fn_param_uses_xlist(const ufunc *fn, int i);
int fn_param_uses_mylist(const ufunc *fn, int i);
/* NaN when not declared. */
double fn_param_minval(const ufunc *fn, int i);
double fn_param_maxval(const ufunc *fn, int i);
double fn_param_step(const ufunc *fn, int i);
double fn_param_default(const ufunc *fn, int i);
int fn_param_has_default(const ufunc *fn, int i);
/* Borrowed texts, one per value from the minimum up, or NULL. */
const char **fn_param_value_labels(const ufunc *fn, int i, int *n);
int sikvo_function_print_code(const ufunc *fn, int tabwidth, PRN *prn);
/* The help of a function (OPT_M: as help mark-up; OPT_G: the package's
   GUI help when it has one). */
int user_function_help(const char *name, sikvo_opt opt, PRN *prn);

/* ---- calls with typed arguments ---- */

fncall *fncall_new(ufunc *fn, int preserve);
void fncall_destroy(fncall *call);
/* Adds the next argument: type and value as for a user variable (a
   double * for scalars, a NUL-terminated text for strings, the object
   otherwise; copied, the caller keeps its own). name (or uv's name) makes
   a reference argument of a variable. */
int push_function_arg(fncall *call, const char *name, void *uv, int type, void *value);
int push_anon_function_arg(fncall *call, int type, void *value);
/* Pairs of type and value, ending with -1. */
int push_function_args(fncall *call, ...);
/* Runs the call. The result, when wanted, has type rettype: TYPE_BUNDLE
   (sikvo_bundle **), TYPE_LIST (int **), TYPE_SCALAR (double *),
   TYPE_MATRIX (sikvo_matrix **), TYPE_STRING (char **), TYPE_BUNDLES
   (sikvo_array **); TYPE_NONE and a NULL result discard it. */
int sikvo_function_exec(fncall *call, int rettype, dataset_record *dset, void *result,
                        PRN *prn);
/* A call of a function of a loaded package, or of an installed package
   loaded for it (path NULL: looked up); NULL when not found. */
fncall *get_pkg_function_call(const char *fname, const char *pkgname, const char *path);

SIKVO_API_END
#endif
