// Library settings: one table, reached by numeric code from the programs
// and by name from the "set" command, written as "set" lines for sessions.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/random.h"
#include "sikvo/strutils.h"
#include "base_internal.h"

namespace {

enum kind { K_BOOL, K_INT, K_DOUBLE, K_STRING };

// One row of the table. Bool, int and double settings keep their value in val as a double, which
// holds a 32-bit int exactly; string settings use sval and leave val at 0. The type decides which
// of the two is read.
struct setting {
    const char *name;
    int code;            // 0 when reached by name only
    kind type;
    double def;          // default of bool, int and double settings
    double lo, hi;       // accepted range of int and double settings
    const char *sdef;    // default of string settings
    // A word's index is the stored value, so hi must equal the index of the last word: a larger hi
    // would let set_number store a value that value_text then looks up past the end of the array.
    const char *const *words; // int settings that take words, in value order
    double val;
    std::string sval;
};

// The order is part of the meaning: "HC3a" is stored as 4 and "HAC" as 5. The null at the end
// stops the search in libset_set_by_name.
const char *const hc_words[] = {"HC0", "HC1", "HC2", "HC3", "HC3a", "HAC", nullptr};
const char *const panel_words[] = {"Arellano", "PCSE", "SCC", nullptr};

// The rows are filled by position, in the order of the fields of setting. Bool rows need the range
// 0 to 1 because libset_set_int sends them through set_number, which then refuses a 2. The last
// two columns are placeholders that table() overwrites with the defaults.
std::vector<setting> default_table()
{
    return {
        {"use_cwd", USE_CWD, K_BOOL, 0, 0, 1, nullptr, nullptr, 0, ""},
        {"force_hc", FORCE_HC, K_BOOL, 0, 0, 1, nullptr, nullptr, 0, ""},
        {"lbfgs", USE_LBFGS, K_BOOL, 0, 0, 1, nullptr, nullptr, 0, ""},
        {"shell_ok", SHELL_OK, K_BOOL, 0, 0, 1, nullptr, nullptr, 0, ""},
        {"robust_z", ROBUST_Z, K_BOOL, 0, 0, 1, nullptr, nullptr, 0, ""},
        {"garch_vcv", GARCH_VCV, K_INT, 0, 0, 6, nullptr, nullptr, 0, ""},
        {"hc_version", HC_VERSION, K_INT, 1, 0, 5, nullptr, hc_words, 0, ""},
        {"panel_robust", PANEL_ROBUST, K_INT, 0, 0, 2, nullptr, panel_words, 0, ""},
        {"lbfgs_mem", LBFGS_MEM, K_INT, 8, 3, 20, nullptr, nullptr, 0, ""},
        {"bfgs_maxiter", BFGS_MAXITER, K_INT, 500, -1, 1e9, nullptr, nullptr, 0, ""},
        {"bootrep", BOOTREP, K_INT, 1999, 1, 1e9, nullptr, nullptr, 0, ""},
        {"bhhh_maxiter", BHHH_MAXITER, K_INT, 500, 1, 1e9, nullptr, nullptr, 0, ""},
        {"bfgs_toler", BFGS_TOLER, K_DOUBLE, 1.0e-7, 0, 1, nullptr, nullptr, 0, ""},
        {"bhhh_toler", BHHH_TOLER, K_DOUBLE, 1.0e-6, 0, 1, nullptr, nullptr, 0, ""},
        {"nadarwat_trim", NADARWAT_TRIM, K_DOUBLE, 4.0, 0, 1e9, nullptr, nullptr, 0, ""},
        {"plot_collection", PLOT_COLLECTION, K_INT, 0, 0, 2, nullptr, nullptr, 0, ""},
        {"mp_bits", MP_BITS, K_INT, 256, 256, 4096, nullptr, nullptr, 0, ""},
        // reached by name only
        {"echo", 0, K_BOOL, 1, 0, 1, nullptr, nullptr, 0, ""},
        {"messages", 0, K_BOOL, 1, 0, 1, nullptr, nullptr, 0, ""},
        {"warnings", 0, K_BOOL, 1, 0, 1, nullptr, nullptr, 0, ""},
        {"verbose", 0, K_BOOL, 1, 0, 1, nullptr, nullptr, 0, ""},
        {"max_verbose", 0, K_BOOL, 0, 0, 1, nullptr, nullptr, 0, ""},
        {"skip_missing", 0, K_BOOL, 1, 0, 1, nullptr, nullptr, 0, ""},
        {"hac_lag", 0, K_STRING, 0, 0, 0, "nw1", nullptr, 0, ""},
        {"hac_kernel", 0, K_STRING, 0, 0, 0, "bartlett", nullptr, 0, ""},
        {"csv_delim", 0, K_STRING, 0, 0, 0, "comma", nullptr, 0, ""},
        {"csv_na", 0, K_STRING, 0, 0, 0, "NA", nullptr, 0, ""},
        {"dbnomics_url", 0, K_STRING, 0, 0, 0, "https://api.db.nomics.world/v22", nullptr, 0, ""},
        {"tseries_hc", 0, K_STRING, 0, 0, 0, "HAC", nullptr, 0, ""},
        {"xsect_hc", 0, K_STRING, 0, 0, 0, "HC1", nullptr, 0, ""},
        {"garch_alt_vcv", 0, K_STRING, 0, 0, 0, "QML", nullptr, 0, ""},
        {"optimizer", 0, K_STRING, 0, 0, 0, "auto", nullptr, 0, ""},
        {"package_server", 0, K_STRING, 0, 0, 0, "https://sikvo.org/packages/", nullptr, 0, ""},
        {"digits", 0, K_INT, 6, 1, 17, nullptr, nullptr, 0, ""},
        {"seed", 0, K_DOUBLE, 0, 0, 4294967295.0, nullptr, nullptr, 0, ""},
        {"loop_maxiter", 0, K_INT, 100000, 1, 1e9, nullptr, nullptr, 0, ""},
        {"halt_on_error", 0, K_BOOL, 1, 0, 1, nullptr, nullptr, 0, ""},
    };
}

// The live settings, built on first use, so a getter called before libset_init already sees the
// defaults. The setters, the lookups and the save and restore of program state work on this one
// vector.
std::vector<setting> &table()
{
    static std::vector<setting> t = [] {
        auto v = default_table();
        for (auto &s : v) {
            s.val = s.def;
            if (s.sdef) s.sval = s.sdef;
        }
        return v;
    }();
    return t;
}

// A stack of whole copies of the table, one for each push_program_state not yet popped.
std::vector<std::vector<setting>> saved_states;
bool tex_use_pdf = true;
std::string mpi_variant = "OpenMPI";

setting *by_code(int code)
{
    for (auto &s : table()) {
        if (s.code == code) return &s;
    }
    return nullptr;
}

// Names match without regard to ASCII case, so "HC_Version" finds hc_version whatever the locale.
setting *by_name(const char *name)
{
    for (auto &s : table()) {
        if (g_ascii_strcasecmp(s.name, name) == 0) return &s;
    }
    return nullptr;
}

// Shared by the setters that take a code, both for a code that has no row and for a row whose type
// the setter does not handle.
int unknown_code(int code)
{
    sikvo_errmsg_sprintf("Error setting values: no library setting %d", code);
    return ERR_INVALID_ARG;
}

// The common path for numbers: it checks the range, stores, and restarts the random generator when
// the setting is the seed. On an error the old value stays.
int set_number(setting *s, double x)
{
    // NaN needs its own test because both comparisons are false for it and it would pass as in
    // range.
    if (std::isnan(x) || x < s->lo || x > s->hi) {
        sikvo_errmsg_sprintf("%s: value out of range", s->name);
        return ERR_INVALID_ARG;
    }
    // Int settings lose any fraction after the range check, so 20.5 for lbfgs_mem is refused
    // rather than cut to its maximum of 20. The upper limit of seed is the largest uint32_t, which
    // keeps the cast below in range.
    s->val = (s->type == K_DOUBLE) ? x : std::floor(x);
    // the setting is only a record unless the generator restarts from it
    if (!strcmp(s->name, "seed")) sikvo_rand_set_seed((uint32_t) s->val);
    return 0;
}

// This and word_is_false can both say no, as for "yes"; the caller then reports an error instead
// of picking a side.
bool word_is_true(const char *v)
{
    return !g_ascii_strcasecmp(v, "on") || !g_ascii_strcasecmp(v, "1") ||
        !g_ascii_strcasecmp(v, "true");
}

bool word_is_false(const char *v)
{
    return !g_ascii_strcasecmp(v, "off") || !g_ascii_strcasecmp(v, "0") ||
        !g_ascii_strcasecmp(v, "false");
}

// The text form of a value, in words that libset_set_by_name accepts, since libset_write_script
// puts it in "set" lines: a bool becomes on or off, and an hc_version of 4 becomes HC3a.
std::string value_text(const setting &s)
{
    char buf[64];
    switch (s.type) {
    case K_BOOL: return s.val ? "on" : "off";
    case K_INT:
        if (s.words) return s.words[(int) s.val];
        return std::to_string((long long) s.val);
    case K_DOUBLE: return sikvo_format_double(buf, sizeof buf, s.val);
    case K_STRING: return s.sval;
    }
    return "";
}

} // namespace

// Puts every setting back to its default, also when the table has been in use. It writes val
// directly, so resetting seed does not restart the generator.
void libset_init(void)
{
    for (auto &s : table()) {
        s.val = s.def;
        s.sval = s.sdef ? s.sdef : "";
    }
}

void libset_cleanup(void)
{
    saved_states.clear();
}

// An unknown code gives 0, which a caller can't tell from a stored 0. A double setting is cut
// towards zero.
int libset_get_int(int code)
{
    setting *s = by_code(code);
    return s ? (int) s->val : 0;
}

// Takes bool, int and double settings alike; only strings are refused. The row's range applies to
// all three.
int libset_set_int(int code, int value)
{
    setting *s = by_code(code);
    if (s == nullptr || s->type == K_STRING) return unknown_code(code);
    return set_number(s, value);
}

int libset_get_bool(int code)
{
    setting *s = by_code(code);
    return s ? (s->val != 0) : 0;
}

// Any nonzero value is stored as 1, so no range check is needed.
int libset_set_bool(int code, int value)
{
    setting *s = by_code(code);
    if (s == nullptr || s->type != K_BOOL) return unknown_code(code);
    s->val = value ? 1 : 0;
    return 0;
}

// NaN marks an unknown code, as set_number never stores one.
double libset_get_double(int code)
{
    setting *s = by_code(code);
    return s ? s->val : NAN;
}

int libset_set_double(int code, double value)
{
    setting *s = by_code(code);
    if (s == nullptr || s->type != K_DOUBLE) return unknown_code(code);
    return set_number(s, value);
}

// The route of the "set" command and of session scripts. The text is read according to the
// setting's type, and the old value is kept if it can't be read or is out of range.
int libset_set_by_name(const char *name, const char *value)
{
    if (name == nullptr || value == nullptr) {
        return ERR_INVALID_ARG;
    }
    setting *s = by_name(name);
    if (s == nullptr) {
        sikvo_errmsg_sprintf("set: unknown variable '%s'", name);
        return ERR_INVALID_ARG;
    }
    switch (s->type) {
    case K_BOOL:
        if (word_is_true(value)) { s->val = 1; return 0; }
        if (word_is_false(value)) { s->val = 0; return 0; }
        sikvo_errmsg_sprintf("set %s: expected on or off, got '%s'", name, value);
        return ERR_INVALID_ARG;
    case K_INT:
        // Words are tried first and a number is accepted as well, so both "hc3a" and "4" set
        // hc_version to 4.
        if (s->words) {
            for (int i = 0; s->words[i]; i++) {
                if (!g_ascii_strcasecmp(s->words[i], value)) { s->val = i; return 0; }
            }
        }
        if (check_atoi(value) == 0) return set_number(s, atoi(value));
        sikvo_errmsg_sprintf("set %s: invalid value '%s'", name, value);
        return ERR_INVALID_ARG;
    case K_DOUBLE: {
        int err = 0;
        // Under the C locale the decimal mark is a point, so "0.5" reads the same for every user.
        // The pop comes before the error test, which keeps pushes and pops paired on both paths.
        sikvo_push_c_numeric_locale();
        double x = sikvo_double_from_string(value, &err);
        sikvo_pop_c_numeric_locale();
        if (err) {
            sikvo_errmsg_sprintf("set %s: invalid value '%s'", name, value);
            return ERR_INVALID_ARG;
        }
        return set_number(s, x);
    }
    case K_STRING:
        s->sval = value;
        return 0;
    }
    return ERR_INVALID_ARG;
}

// The text is cut to fit bufsize and stays terminated; a cut is not reported. On an unknown name
// buf is left untouched.
int libset_get_by_name(const char *name, char *buf, size_t bufsize)
{
    setting *s = name ? by_name(name) : nullptr;
    if (s == nullptr) {
        return ERR_INVALID_ARG;
    }
    g_strlcpy(buf, value_text(*s).c_str(), bufsize);
    return 0;
}

// Writes "set" lines for every setting that differs from its default.
int libset_write_script(const char *fname)
{
    std::string out;
    for (const auto &s : table()) {
        bool changed = (s.type == K_STRING) ? s.sval != (s.sdef ? s.sdef : "") : s.val != s.def;
        // The seed is left out because reading it back would go through set_number and restart the
        // generator.
        if (changed && std::string(s.name) != "seed") {
            out += "set ";
            out += s.name;
            out += " ";
            out += value_text(s);
            out += "\n";
        }
    }
    return sikvo_write_file_atomic(fname, out.c_str(), out.size());
}

// Reads only "set NAME VALUE" lines (and comments); any other line is
// refused, so that the file cannot run commands.
int libset_read_script(const char *fname)
{
    gchar *text = nullptr;
    if (!g_file_get_contents(fname, &text, nullptr, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    int err = 0;
    gchar **lines = g_strsplit(text, "\n", -1);
    for (int i = 0; lines[i] != nullptr && !err; i++) {
        gchar *line = g_strstrip(lines[i]);
        if (*line == '\0' || *line == '#') continue;
        // At most three pieces are made, so the third keeps its inner blanks and a string value
        // may hold several words.
        gchar **w = g_strsplit_set(line, " \t", 3);
        if (w[0] && !strcmp(w[0], "set") && w[1] && w[2]) {
            err = libset_set_by_name(w[1], g_strstrip(w[2]));
        } else {
            sikvo_errmsg_sprintf("%s: line %d: only 'set' lines are allowed", fname, i + 1);
            err = ERR_PARSE;
        }
        g_strfreev(w);
    }
    g_strfreev(lines);
    g_free(text);
    return err;
}

int push_program_state(void)
{
    saved_states.push_back(table());
    return 0;
}

// Restores the most recently pushed table, strings included; without a matching push it does
// nothing.
void pop_program_state(void)
{
    if (!saved_states.empty()) {
        table() = saved_states.back();
        saved_states.pop_back();
    }
}

int get_sikvo_digits(void)
{
    setting *s = by_name("digits");
    return (int) s->val;
}

// A number outside the row's range of 1 to 17 is ignored without a message.
void set_sikvo_digits(int n)
{
    setting *s = by_name("digits");
    if (n >= s->lo && n <= s->hi) s->val = n;
}

static void set_hc_word(const char *name, const char *s)
{
    if (s != nullptr) {
        libset_set_by_name(name, s);
    }
}

// The name is kept as text in xsect_hc, and the estimator also becomes the current hc_version,
// except for "HAC", which leaves hc_version as it was.
void set_xsect_hccme(const char *s)
{
    set_hc_word("xsect_hc", s);
    if (s && strcmp(s, "HAC") != 0) libset_set_by_name("hc_version", s);
}

// "HAC" turns force_hc off; any other name turns it on and selects that hc_version.
// set_xsect_hccme writes the same hc_version, so the later call wins: HC1 there and then HC3a here
// leaves 4.
void set_tseries_hccme(const char *s)
{
    set_hc_word("tseries_hc", s);
    if (s && strcmp(s, "HAC") == 0) {
        libset_set_bool(FORCE_HC, 0);
    } else if (s) {
        libset_set_bool(FORCE_HC, 1);
        libset_set_by_name("hc_version", s);
    }
}

void set_panel_hccme(const char *s)
{
    if (s) libset_set_by_name("panel_robust", s);
}

void set_garch_alt_vcv(const char *s)
{
    set_hc_word("garch_alt_vcv", s);
    if (s) libset_set_int(GARCH_VCV, strcmp(s, "BW") == 0 ? 5 : 0);
}

int get_mp_bits(void)
{
    return libset_get_int(MP_BITS);
}

// Either pointer may be null when the caller wants only the other value.
void BFGS_defaults(int *maxit, double *tol, int ci)
{
    (void) ci;
    if (maxit) *maxit = libset_get_int(BFGS_MAXITER);
    if (tol) *tol = libset_get_double(BFGS_TOLER);
}

// A null name counts as pdf. Otherwise the name has to contain "pdf", "xe" or "lua": "pdflatex"
// and "xelatex" give true, "latex" gives false.
void set_tex_use_pdf(const char *prog)
{
    tex_use_pdf = !(prog && strstr(prog, "pdf") == nullptr && strstr(prog, "xe") == nullptr &&
                    strstr(prog, "lua") == nullptr);
}

int get_tex_use_pdf(void)
{
    return tex_use_pdf;
}

void set_mpi_variant(const char *s)
{
    mpi_variant = s ? s : "";
}

// The pointer belongs to the stored string and may go stale at the next set_mpi_variant.
const char *get_mpi_variant(void)
{
    return mpi_variant.c_str();
}
