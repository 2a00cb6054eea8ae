// The package record and what the package modules share with each other
// and with the executor.
#ifndef SIKVO_PKG_INTERNAL_H
#define SIKVO_PKG_INTERNAL_H

#include <memory>
#include <string>
#include <vector>
#include <libxml/tree.h>

#include "sikvo/pkg.h"
#include "../tuvik/ufunc_internal.h"

struct function_package_ {
    std::string name;
    std::string fname;          // the package file
    std::string author, email, version, date, description, tags;
    std::string label, menu_attachment;
    std::string help, help_fname, gui_help, gui_help_fname;
    std::string sample, sample_fname;
    std::string provider, R_depends, conflict;
    std::string roles[UFUN_ROLE_MAX];   // function names by role, [0] unused
    int dreq = FN_NEEDS_DATA;
    int modelreq = 0;           // command index, 0 for any model
    int minver = 0;             // program version number, 0 for any
    bool data_access = false;
    bool in_subdir = false;     // lives in a folder of its own name
    bool pdf_help = false;      // the help is a PDF document beside the file
    std::vector<std::string> datafiles, depends;
    std::vector<char *> datafile_ptrs, depend_ptrs;  // what the getters hand out
    void *editor = nullptr;     // borrowed: the GUI's editor window
};

// A package's name for messages ("" for none).
const char *pkg_name_of(const function_package *pkg);
// Forgets every package record (their functions are gone already).
void pkg_forget_all(void);

// Keeps a function's sample changes from reaching its caller, and while
// the caller has not allowed full access, keeps the function's samples
// inside the caller's range.
class pkg_sample_guard {
public:
    pkg_sample_guard(dataset_record *dset, bool top);
    ~pkg_sample_guard();
    pkg_sample_guard(const pkg_sample_guard &) = delete;
    pkg_sample_guard &operator=(const pkg_sample_guard &) = delete;

private:
    dataset_record *dset_ = nullptr;
    int t1_ = 0, t2_ = 0;
};
// In the sample module: the bounds (t1 < 0 lifts them).
void sample_set_function_bounds(int t1, int t2);

// ---- reading package files (pkg_read.cpp) ----

// The function records of a package file, parsed and compiled but not
// entered anywhere yet.
struct pkg_parsed {
    std::unique_ptr<function_package> pkg;
    std::vector<std::unique_ptr<ufunc>> funcs;
};
// Reads and checks a package file: schema, fields, functions compiled.
int pkg_read_file(const char *fname, pkg_parsed &out);
// Like pkg_read_file without compiling (information and listing).
int pkg_read_file_quick(const char *fname, pkg_parsed &out);

// ---- the loaded packages (package.cpp) ----

function_package *pkg_find_loaded_by_file(const char *fname);
// Enters a parsed package and its functions; a package of the same name
// loaded before is replaced. Checks function names first.
int pkg_enter(pkg_parsed &parsed, function_package **entered);
// Unloads a loaded package (keep: its functions become free functions).
void pkg_unload(function_package *pkg, bool keep);
// The first installed file of a package name, or "".
std::string pkg_find_installed(const std::string &name);
// Non-zero when name is a plain package name (letters, digits, '_', '-').
bool pkg_name_ok(const std::string &name);

// ---- writing (pkg_write.cpp) ----

// The words of data requirements in files ("time-series", ...).
const char *pkg_dreq_word(int dreq);
int pkg_dreq_from_word(const std::string &w);

// ---- zip (pkg_zip.cpp) ----

// Unpacks a zip package into dir (every member must stay inside it);
// the package's ".spk" path (inside dir) goes to spk.
int pkg_unzip(const char *zipname, const std::string &dir, std::string &spk);

#endif
