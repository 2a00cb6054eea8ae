// User functions as the executor, the package layer and the session
// files share them: the function record, its parameters, the function
// table and the compiled bodies.
#ifndef SIKVO_UFUNC_INTERNAL_H
#define SIKVO_UFUNC_INTERNAL_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sikvo/exec.h"
#include "sikvo/pkg.h"

// A compiled function body (flow.cpp).
struct tuvik_block;
tuvik_block *tuvik_block_build(const std::vector<std::string> &lines, int *err);
void tuvik_block_free(tuvik_block *b);
// Runs a body as a function's: loop control and the if-state are the
// body's own; a "return" fills *ret.
int tuvik_block_run(exec_state *s, dataset_record *dset, tuvik_block *b, sikvo_value *ret);
struct tuvik_block_deleter {
    void operator()(tuvik_block *b) const noexcept { tuvik_block_free(b); }
};

enum fn_param_flag {
    FP_OPTIONAL = 1,  // null may be given (or the argument left out)
    FP_CONST = 2,     // the function promises not to change it
    FP_AUTO = 4,      // left out: the function works out a value itself
    FP_XLIST = 8,     // an int chosen from the caller's model's regressors
    FP_MYLIST = 16    // an int chosen from the package's list-maker's list
};

struct fn_param {
    std::string name;
    int type = TYPE_NONE;
    std::string descrip;
    std::vector<std::string> labels;  // value labels, from the minimum up
    double deflt = NAN, min = NAN, max = NAN, step = NAN;
    bool has_default = false;
    unsigned flags = 0;
};

enum ufunc_flag {
    UF_PRIVATE = 1,     // callable only from functions of its package
    UF_NOPRINT = 2,     // prints nothing worth a window
    UF_MENU_ONLY = 4,   // offered only through a menu item
    UF_MUST_ASSIGN = 8  // the caller must take the return value
};

struct ufunc_ {
    std::string name;
    int rettype = TYPE_VOID;
    std::vector<fn_param> params;
    std::vector<std::string> lines;
    std::unique_ptr<tuvik_block, tuvik_block_deleter> body;
    function_package *pkg = nullptr;  // borrowed: the package holding it
    unsigned flags = 0;
    std::string help;                 // the function's own help text
    int index = -1;                   // slot in the function table
};

// A parameter type from its word ("scalar", "matrix *", "matrix*"), or -1.
int ufunc_type_of_word(const std::string &w);
// The word of a type as a header writes it ("matrix *").
std::string ufunc_word_of_type(int type);
// Parses "type name(param, ...)" (the text after "function") into fn.
int ufunc_parse_header(const std::string &header, ufunc &fn);
// What a parameter declaration may hold (limits, labels); decl names it
// in the message.
int ufunc_check_param(const fn_param &p, const std::string &decl);
// One parameter's declaration as a header writes it.
std::string ufunc_param_text(const fn_param &p);
// The header text "type name(params)".
std::string ufunc_header_text(const ufunc &fn);
// Compiles fn->lines into fn->body.
int ufunc_compile(ufunc &fn);
// Enters fn into the table. A free function of that name is replaced; a
// name held by a function of another package is refused.
int ufunc_register(std::unique_ptr<ufunc> fn);
// 0 when fn's name is free for pkg, else the refusal with its message.
int ufunc_name_check(const std::string &name, const function_package *pkg);
// Removes every function of pkg (with keep, they become free functions).
void ufunc_release_package(function_package *pkg, bool keep);
// Functions of pkg, or free functions when pkg is NULL, in table order.
std::vector<ufunc *> ufunc_list(const function_package *pkg);
// Functions defined while a package is current join it.
function_package *ufunc_current_package(void);

#endif
