// The settings table and the settings files: the administrator file, the
// user's ".sikvo2rc" and the registry stand-in; the values pushed into the
// core library; the small getters and setters.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "gui_hooks.h"
#include "sikvo/libsikvo.h"
#include "settings.h"
#include "dialogs.h"
#include "filelists.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "viewers.h"
#include "menustate.h"
#include "notyet.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "settings_priv.h"

#ifndef SIKVO_BUILD_DATE
// Fallback for builds that do not define it. rc_text writes it as build_date, and the next start
// passes that line to sikvo_is_updated.
#define SIKVO_BUILD_DATE "2026-09-24"
#endif

// The value in use for this run, as against swallow_pref, which holds the stored preference.
// find_and_set_rc_var copies the preference here while the settings file is read, so a later
// change in the preferences waits for a restart.
int swallow = 0;
PangoFontDescription *fixed_font = nullptr;

// The settings' own copy of the paths. push_settings and write_rc hand it to the library;
// sync_path_from_lib and update_persistent_graph_font copy single fields back. A path changed in
// the library alone would not be saved.
static sikvo_paths paths;

static int lcnumeric = 1;
#ifdef _WIN32
static char themepref[32] = "Windows-10";
#else
// the toolkit's own theme: the Windows themes are not there on this platform
static char themepref[32] = "Adwaita";
#endif
static int shellok = 0;
static int autoicon = 1;
static int tabbed_models = 0;
static int session_prompt = 1;
static int auto_collect = 0;
static int swallow_pref = 0;
static int icon_sizing = 0;
static int usecwd = 0;
static int keep_folder = 1;
static char langpref[32] = "";
static double graph_scale = 1.0;
static char graph_theme[24] = "dark2";
char Rcommand[MAXLEN] = "R";
char latex[MAXLEN] = "pdflatex";
// empty: the desktop's own calculator, looked for when the button is used
char calculator[MAXLEN] = "";
static char mpi_pref[8] = "OpenMPI";
static char http_proxy[128] = "";
static char pkg_upload_url[256] = "https://packages.sikvo.org/upload";
static char pkg_signup_url[256] = "https://packages.sikvo.org/apply";
static int use_proxy = 0;
// empty: the library's own default address
static char pkg_server[512] = "";
static char fixedfontname[512] = "Monospace 10";
// read_win32_config overwrites this with the font chosen for the locale before it reads any
// settings, so it keeps the default even when the user has set another font.
char default_fixedfont[512] = "Monospace 10";
static char appfontname[512] = "";
static char datapage[24] = "Sikvo";
static char scriptpage[24] = "Sikvo";
static char gpcolors[24] = "";
int tabwidth = 4;
int smarttab = 1;
int script_line_numbers = 0;
static int tabbed_editor = 1;
int tuvik_completion = 0;
int console_completion = 0;
int script_auto_bracket = 0;
static char sview_style[32] = "classic";
static int script_output_policy = 0;
static int hc_by_default = 0;
static int robust_z = 0;
// These arrays are just large enough for their names and the closing NUL: "HC3a" needs 5 bytes and
// "Arellano" 9. parse_text cuts longer values, so a longer name needs a larger array.
static char hc_xsect[5] = "HC1";
static char hc_tseri[5] = "HAC";
static char hc_garch[5] = "QML";
static char hc_panel[9] = "Arellano";
static int manpref = 0;
static int modtab_colheads = 0;
static int modtab_tstats = 0;
static int modtab_pvalues = 0;
static int modtab_asterisks = 1;
static int modtab_digits = 4;
static int modtab_decimals = 0;

static char author_mail[32] = "";
static char rcfile[MAXLEN] = "";
// Options passed with the later path updates. force_english_help adds OPT_N, which then stays set
// for the rest of the run, so write_rc does not undo the forced language.
static sikvo_opt update_paths_opt = OPT_NONE;
// Whether the program was found, as last determined by set_program_status. The data's frequency is
// not part of it; get_tramo_ok and get_x12a_ok add that test.
static int tramo_ok = 0;
static int x12a_ok = 0;

// PATHROW and TEXTROW take the length with sizeof, so the variable must be a char array; a pointer
// would give the size of the pointer. BOOLROW and INTROW need an int, since the parsers and
// writers cast the address to int *.
#define PATHROW(k, d, field, tab, fl) \
    {k, d, nullptr, paths.field, (fl), sizeof paths.field, tab, nullptr}
#define TEXTROW(k, d, var, tab, fl) {k, d, nullptr, var, (fl), sizeof var, tab, nullptr}
#define BOOLROW(k, d, var, tab, fl) {k, d, nullptr, &var, RC_BOOL | (fl), 0, tab, nullptr}
#define INTROW(k, d, var, tab, fl) {k, d, nullptr, &var, RC_INT | (fl), 0, tab, nullptr}

// The one list behind reading, writing, dumping and the registry. The loops stop at the row with a
// null key, so that row must stay last. The table is not const because the flags also record at
// run time where a value came from: RC_FIXED for the administrator's file, RC_USERSET for the
// user's. A key is what the files contain, so renaming one loses the value users have stored.
rc_var rc_vars[] = {
    PATHROW("sikvodir", N_("Main sikvo directory"), sikvodir, 1, RC_MACHINE | RC_BROWSE),
    PATHROW("workdir", N_("User's sikvo directory"), workdir, 1, RC_HIDDEN),
    BOOLROW("lcnumeric", N_("Use locale setting for decimal point"), lcnumeric, 1, 0),
    TEXTROW("themepref", N_("Theme preference"), themepref, 1, RC_LIST | RC_RESTART),
    BOOLROW("shellok", N_("Allow shell commands"), shellok, 1, 0),
    BOOLROW("autoicon", N_("Show icon view automatically"), autoicon, 1, 0),
    BOOLROW("tabmodels", N_("Model viewer uses tabs"), tabbed_models, 1, 0),
    BOOLROW("session_prompt", N_("Prompt to save session"), session_prompt, 1, 0),
    BOOLROW("collect_plots", N_("Enable collecting plots"), auto_collect, 2, 0),
    BOOLROW("swallow_console", N_("Main window includes console"), swallow_pref, 1, RC_RESTART),
    INTROW("icon_sizing", N_("Toolbar icon size"), icon_sizing, 1, RC_LIST | RC_RESTART),
    BOOLROW("usecwd", N_("Set working directory from shell"), usecwd, 0, RC_HIDDEN | RC_RESTART),
    BOOLROW("keepfolder", N_("File selector remembers folder"), keep_folder, 0, RC_HIDDEN),
    TEXTROW("langpref", N_("Language preference"), langpref, 1, RC_LIST | RC_RESTART),
    {"graph_scale", N_("Default graph scale"), nullptr, &graph_scale, RC_FLOAT | RC_LIST, 0, 2,
     nullptr},
    TEXTROW("graph_theme", N_("Graph theme"), graph_theme, 2, RC_LIST),
    TEXTROW("Rcommand", N_("Command to launch GNU R"), Rcommand, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("Rbin", N_("Path to R.exe"), rbinpath, 3, RC_MACHINE | RC_BROWSE),
    TEXTROW("latex", N_("Command to compile TeX files"), latex, 3, RC_MACHINE | RC_BROWSE),
    TEXTROW("calculator", N_("Calculator"), calculator, 3, RC_STRING | RC_BROWSE),
    PATHROW("x12a", N_("Path to x12arima (or x13)"), x12a, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("tramo", N_("Path to tramo"), tramo, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("Rlib", N_("Path to R library"), rlibpath, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("ox", N_("Path to oxl executable"), oxlpath, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("octave", N_("Path to octave executable"), octpath, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("stata", N_("Path to Stata executable"), statapath, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("python", N_("Path to Python executable"), pypath, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("julia", N_("Path to Julia executable"), jlpath, 3, RC_MACHINE | RC_BROWSE),
    PATHROW("mpiexec", N_("Path to mpiexec"), mpiexec, 7, RC_MACHINE | RC_BROWSE),
    PATHROW("mpi_hosts", N_("Path to MPI hosts file"), mpi_hosts, 7, RC_MACHINE | RC_BROWSE),
    TEXTROW("mpi_pref", N_("Installed MPI variant"), mpi_pref, 7, RC_LIST),
    TEXTROW("dbproxy", N_("HTTP proxy"), http_proxy, 5, RC_STRING),
    {"useproxy", N_("Use HTTP proxy"), nullptr, &use_proxy, RC_BOOL, 1, 5, nullptr},
    TEXTROW("pkgserver", N_("Package server"), pkg_server, 5, RC_STRING),
    TEXTROW("pkg_upload_url", N_("Package upload address"), pkg_upload_url, 5, RC_STRING),
    TEXTROW("pkg_signup_url", N_("Package author sign-up page"), pkg_signup_url, 0, RC_HIDDEN),
    TEXTROW("Fixed_font", N_("Monospaced font"), fixedfontname, 0, RC_STRING),
    TEXTROW("App_font", N_("Menu font"), appfontname, 0, RC_STRING),
    TEXTROW("DataPage", N_("Default data page"), datapage, 0, RC_HIDDEN),
    TEXTROW("ScriptPage", N_("Default script page"), scriptpage, 0, RC_HIDDEN),
    PATHROW("Png_font", N_("Graph font"), pngfont, 2, RC_STRING | RC_FONT),
    TEXTROW("Gp_extra_colors", N_("Gnuplot extra colors"), gpcolors, 0, RC_HIDDEN),
    INTROW("tabwidth", N_("Number of spaces per tab"), tabwidth, 4, RC_SPIN),
    BOOLROW("smarttab", N_("\"Smart\" Tab and Enter"), smarttab, 4, 0),
    BOOLROW("script_line_numbers", N_("Show line numbers"), script_line_numbers, 4, 0),
    BOOLROW("tabedit", N_("Script editor uses tabs"), tabbed_editor, 4, 0),
    INTROW("tuvik_completion", N_("Auto-completion"), tuvik_completion, 4, RC_LIST),
    INTROW("console_completion", N_("Auto-completion"), console_completion, 4,
           RC_LIST | RC_HIDDEN),
    BOOLROW("script_auto_bracket", N_("Enable auto-brackets"), script_auto_bracket, 4, 0),
    TEXTROW("sview_style", N_("Highlighting style"), sview_style, 4, RC_LIST),
    INTROW("main_width", N_("main window width"), mainwin_width, 0, RC_HIDDEN),
    INTROW("main_height", N_("main window height"), mainwin_height, 0, RC_HIDDEN),
    INTROW("main_x", N_("main window x position"), main_x, 0, RC_HIDDEN),
    INTROW("main_y", N_("main window y position"), main_y, 0, RC_HIDDEN),
    INTROW("script_output_policy", N_("stickiness of output"), script_output_policy, 0,
           RC_HIDDEN),
    BOOLROW("HC_by_default", N_("Use robust covariance matrix by default"), hc_by_default, 6, 0),
    BOOLROW("robust_z", N_("Use the normal distribution for robust p-values"), robust_z, 6, 0),
    TEXTROW("HC_xsect", N_("For cross-sectional data"), hc_xsect, 6, RC_LIST),
    TEXTROW("HC_tseri", N_("For time-series data"), hc_tseri, 6, RC_LIST),
    TEXTROW("HC_garch", N_("For GARCH estimation"), hc_garch, 6, RC_LIST),
    TEXTROW("HC_panel", N_("For panel data"), hc_panel, 6, RC_LIST),
    INTROW("manpref", N_("PDF manual preference"), manpref, 1, RC_LIST),
    INTROW("modtab_colheads", N_("Model table column heads"), modtab_colheads, 0, RC_HIDDEN),
    BOOLROW("modtab_tstats", N_("Model table t-ratios"), modtab_tstats, 0, RC_HIDDEN),
    BOOLROW("modtab_pvalues", N_("Model table p-values"), modtab_pvalues, 0, RC_HIDDEN),
    BOOLROW("modtab_asterisks", N_("Model table asterisks"), modtab_asterisks, 0, RC_HIDDEN),
    INTROW("modtab_digits", N_("Model table digits"), modtab_digits, 0, RC_HIDDEN),
    INTROW("modtab_decimals", N_("Model table decimal places"), modtab_decimals, 0, RC_HIDDEN),
    TEXTROW("author_mail", N_("Package author email"), author_mail, 0, RC_HIDDEN | RC_OPTIONAL),
    {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr}
};

namespace {
const int RC_LINELEN = 512;
// Longest key in characters; the key buffers add one byte for the NUL. split_rc_line rejects a
// line with a longer first word, so a new key in the table must stay within this.
const int RC_KEYLEN = 31;

// A value that cannot be read keeps what the setting held before the
// line (the default, or the administrator's value): a slip in the file
// must not turn a feature off or make a width 0.
// Booleans: "true" or "1"; also "false" or "0".
void parse_bool(rc_var *r, const char *val)
{
    if (!strcmp(val, "true") || !strcmp(val, "1")) {
        *(int *) r->var = 1;
    } else if (!strcmp(val, "false") || !strcmp(val, "0")) {
        *(int *) r->var = 0;
    }
}

// The whole value must be a number that fits an int: "12" is taken, while "12px" and "99999999999"
// leave the setting alone. The words true and false count as 1 and 0.
void parse_int(rc_var *r, const char *val)
{
    char *end = nullptr;
    // strtol signals overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    long k = strtol(val, &end, 10);
    if (end != val && *end == '\0' && errno == 0 && k >= INT_MIN && k <= INT_MAX) {
        *(int *) r->var = (int) k;
    } else if (!strcmp(val, "true")) {
        *(int *) r->var = 1;
    } else if (!strcmp(val, "false")) {
        *(int *) r->var = 0;
    }
}

void parse_float(rc_var *r, const char *val)
{
    // strtod follows the locale: under one with a decimal comma, "1.2" would stop at the point and
    // be refused. The pop below has to be reached on every path, so do not return early between
    // the two.
    sikvo_push_c_numeric_locale();
    char *end = nullptr;
    double x = strtod(val, &end);
    // strtod also accepts "inf" and "nan"; these are refused, as is trailing text.
    if (end != val && *end == '\0' && std::isfinite(x)) {
        *(double *) r->var = x;
    }
    sikvo_pop_c_numeric_locale();
}

void parse_text(rc_var *r, const char *val)
{
    // Text that is not valid UTF-8 is refused whole and the old value stays. Valid text that is
    // too long is cut to len - 1 bytes instead.
    if (!g_utf8_validate(val, -1, nullptr)) {
        return;
    }
    char *s = (char *) r->var;
    g_strlcpy(s, val, (gsize) r->len);
    // never leave half a character at the cut
    const char *end = nullptr;
    // With len 5 and the text "abc€", the copy holds abc and the first of the euro sign's three
    // bytes. end then points at index 3, and the value becomes "abc".
    if (!g_utf8_validate(s, -1, &end)) {
        s[end - s] = '\0';
    }
}

// A row with none of the three type flags is text, so its variable must be a char array with its
// size in len. setting_line tests the flags in the same order; a new type has to be added to both.
void set_rc_value(rc_var *r, const char *val)
{
    if (r->flags & RC_BOOL) {
        parse_bool(r, val);
    } else if (r->flags & RC_INT) {
        parse_int(r, val);
    } else if (r->flags & RC_FLOAT) {
        parse_float(r, val);
    } else {
        parse_text(r, val);
    }
}

// One "key = value" line: the key is the first word; the value begins
// three bytes after the key (the writer's " = ") and is stripped. FALSE
// when there is no value.
bool split_rc_line(char *line, char *key, char **val, bool skip_blanks)
{
    // With "tabwidth = 4" and a newline, n is 8 and len is 13; the value starts at 8 + 3 = 11 and
    // is stripped to "4". The value points into line, so it is good only until the next line is
    // read.
    char *p = line;
    // Only the administrator's file may indent its lines. Without skip_blanks a leading blank
    // makes n 0 and the line is rejected.
    if (skip_blanks) {
        p += strspn(p, " \t");
    }
    size_t n = strcspn(p, " \t\r\n");
    if (n == 0 || n > RC_KEYLEN) {
        return false;
    }
    memcpy(key, p, n);
    key[n] = '\0';
    size_t len = strlen(p);
    // Keeps the value pointer inside the string: "key =" has n + 3 = 6 but len 5 and is rejected.
    // When the two are equal the value is empty, which the last line turns into false.
    if (n + 3 > len) {
        return false;
    }
    *val = g_strstrip(p + n + 3);
    return **val != '\0';
}

// Writes what set_rc_value can read back, hence the C locale for floating-point numbers, as in
// parse_float. %g keeps six significant digits, enough for the steps in graph_scales.
std::string setting_line(const rc_var *r)
{
    gchar *s;
    if (r->flags & RC_BOOL) {
        s = g_strdup_printf("%s = %s\n", r->key, *(int *) r->var ? "true" : "false");
    } else if (r->flags & RC_INT) {
        s = g_strdup_printf("%s = %d\n", r->key, *(int *) r->var);
    } else if (r->flags & RC_FLOAT) {
        sikvo_push_c_numeric_locale();
        s = g_strdup_printf("%s = %g\n", r->key, *(double *) r->var);
        sikvo_pop_c_numeric_locale();
    } else {
        s = g_strdup_printf("%s = %s\n", r->key, (const char *) r->var);
    }
    std::string ret = s;
    g_free(s);
    return ret;
}

void write_row(FILE *fp, const rc_var *r, bool dump)
{
    // The description becomes a comment line, which both readers skip because of the '#'. It is
    // written untranslated, since N_ merely marks it for translation.
    fprintf(fp, "# %s\n", r->description);
    std::string line = setting_line(r);
    if (dump && !strcmp(r->key, "dbproxy")) {
        // a proxy may carry a user name and password: not in the dump
        const char *at = strrchr((const char *) r->var, '@');
        // The search runs from the right, so a password that itself contains '@' is hidden whole;
        // the text from the last '@' onwards is kept. A proxy without '@' is dumped as it stands.
        if (at != nullptr) {
            line = std::string(r->key) + " = ***" + at + "\n";
        }
    }
    fputs(line.c_str(), fp);
}

// An empty rcfile means that there is no place for the file: read_user_file then reports success
// and leaves the defaults, while write_rc fails.
void build_rcfile_path(void)
{
    const char *appdata = appdata_path();
    if (appdata == nullptr || *appdata == '\0') {
        rcfile[0] = '\0';
    } else {
        snprintf(rcfile, sizeof rcfile, "%s/sikvo/.sikvo2rc", appdata);
    }
}

// Must run before the user's file and the registry are read, because it marks its rows RC_FIXED
// and both of those respect the mark. Unknown keys are passed over. With no file the function
// changes nothing.
void read_admin_file(void)
{
    char *fname = get_sikvonet_filename();
    if (fname == nullptr) {
        return;
    }
    FILE *fp = sikvo_fopen(fname, "r");
    char line[RC_LINELEN], key[RC_KEYLEN + 1];
    char *val;
    while (fp != nullptr && fgets(line, sizeof line, fp)) {
        const char *p = line + strspn(line, " \t");
        if (*p == '#' || !split_rc_line(line, key, &val, true)) {
            continue;
        }
        rc_var *r = get_rc_var(key);
        if (r == nullptr) {
            continue;
        }
        // A sikvodir whose first character, case ignored, differs from that of this file's own
        // name ends the reading. "C:" and "c:" agree; "D:" and "C:" do not. Rows set before that
        // line keep their values and their mark.
        if (!strcmp(key, "sikvodir") && g_ascii_tolower(val[0]) != g_ascii_tolower(fname[0])) {
            break;
        }
        set_rc_value(r, val);
        r->flags |= RC_FIXED;
    }
    if (fp != nullptr) {
        fclose(fp);
    }
    g_free(fname);
}

// Returns 1 when the build date recorded in the file asks for the add-ons
// index to be refreshed.
int read_user_file(int *updated)
{
    *updated = 0;
    return rcfile[0] ? read_settings_file(rcfile, updated) : 0;
}


// The registry has the lowest rank above the built-in defaults: it fills RC_MACHINE rows that
// neither the administrator's nor the user's file has set. It therefore has to run after both. A
// failed or empty read leaves the row as it was.
void read_registry(int debug)
{
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        if (!(r->flags & RC_MACHINE) || (r->flags & (RC_FIXED | RC_USERSET)) ||
            !strcmp(r->key, "sikvodir")) {
            continue;
        }
        // The programs x12a and tramo are looked up in sections of their own; the other keys are
        // in the common one.
        const char *section = !strncmp(r->key, "x12a", 4)    ? "x12arima"
                              : !strncmp(r->key, "tramo", 5) ? "tramo"
                                                             : "sikvo";
        char val[MAXLEN] = "";
        int err = read_reg_val(0, section, r->key, val, MAXLEN);
        if (debug && *val) {
            fprintf(stderr, "reg: err = %d, '%s' -> '%s'\n", err, r->key, val);
        }
        if (!err && *val) {
            set_rc_value(r, val);
        }
    }
}

// Hands the finished settings to the library and to the interface, so it belongs after all the
// sources have been read. The order inside matters too: the program checks need the paths, and the
// decimal point needs the language. A failing step is reported or cleared and the remaining ones
// still run.
void push_settings(int updated)
{
    libset_set_bool(256, shellok);
    libset_set_bool(1, usecwd);
    libset_set_bool(4096, robust_z);
    char c0[11], c1[11];
    // Needs two words; otherwise the colours stay as they are. The width 10 matches the 11-byte
    // buffers, which leaves room for the NUL.
    if (sscanf(gpcolors, "%10s %10s", c0, c1) == 2) {
        set_graph_color_from_string(0, c0);
        set_graph_color_from_string(1, c1);
    }
    set_default_png_scale(graph_scale);
    set_xsect_hccme(hc_xsect);
    set_tseries_hccme(hc_tseri);
    set_panel_hccme(hc_panel);
    set_garch_alt_vcv(hc_garch);
    if (int err = sikvo_set_paths(&paths)) {
        gui_errmsg(err);
        set_sikvo_alarm(0);
    }
    sikvo_www_init(http_proxy, use_proxy);
    if (*pkg_server != '\0') libset_set_by_name("package_server", pkg_server);
    set_tex_use_pdf(latex);
    if (set_plotstyle(graph_theme) != 0) {
        sikvo_error_clear(); // a theme not installed: the built-in palette
    }
    // Both checks ask the library for the program's location, so they must follow sikvo_set_paths;
    // before it they would test the old paths.
    set_tramo_status();
    set_x12a_status();
    // The language comes before set_lcnumeric, which is given the same language id together with
    // the decimal-point preference.
    int langid = sikvo_lang_id_from_name(langpref);
    force_language(langid);
    if (langid == 1) {
        force_english_help();
    }
    set_lcnumeric(langid, lcnumeric);
    if (updated) {
        update_addons_index(0);
    }
}

// Writes the whole text beside the target, then renames it over the
// target: a kill or a full disk leaves the old file whole. The file is
// private to the user (it may hold a proxy password).
int write_file_atomic_private(const char *path, const std::string &text)
{
    // The temporary file sits in the target's directory because a rename replaces a file in one
    // step only within a file system. g_mkstemp_full writes the final name into the string, so it
    // must be writable.
    std::string tmpl = std::string(path) + ".XXXXXX";
    int fd = g_mkstemp_full(&tmpl[0], O_WRONLY, 0600);
    if (fd < 0) {
        return ERR_FILE_OPEN;
    }
    // A short write counts as failure, since the rest of the text would be lost.
    bool ok = write(fd, text.data(), text.size()) == (ssize_t) text.size();
    // The call stands before "&& ok" here and in the next line so that it runs even after an
    // earlier failure; the other way round, a failed write would leave the descriptor open.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // On failure the temporary file is removed and the old settings file is left as it was.
    if (!ok || g_rename(tmpl.c_str(), path) != 0) {
        g_remove(tmpl.c_str());
        return ERR_FILE_OPEN;
    }
    return 0;
}

std::string rc_text(void)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&buf, &size);
    if (fp == nullptr) {
        return std::string();
    }
    fputs("# sikvo config file\n", fp);
    fputs("# build date\n", fp);
    fprintf(fp, "build_date = %s\n", SIKVO_BUILD_DATE);
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        // sikvodir is left out here and ignored by read_settings_file, so it comes from the
        // administrator's file or the default. An empty optional row is left out as well.
        if (!strcmp(r->key, "sikvodir") ||
            ((r->flags & RC_OPTIONAL) && *(const char *) r->var == '\0')) {
            continue;
        }
        write_row(fp, r, false);
    }
    // The file lists must come last: read_settings_file hands over to their reader at the first
    // line that starts with "recent" and does not return to the settings.
    gui_hooks.rc_save_file_lists(fp);
    // open_memstream guarantees buf and size only after a flush or close, so the string is made
    // after this. The buffer is the caller's to free.
    fclose(fp);
    std::string text(buf, size);
    free(buf);
    return text;
}

// Quarterly and monthly series suit both programs; yearly ones (pd 1) pass only with x13 equal to
// 0. Without a dataset, or with one that is not a time series, the answer is false.
bool tramo_freq_ok(int x13)
{
    if (dataset == nullptr || dataset->structure != TIME_SERIES) {
        return false;
    }
    int pd = dataset->pd;
    return pd == 4 || pd == 12 || (!x13 && pd == 1);
}

void set_program_status(int *ok, const char *dir, const char *prog, const char *name,
                        const char *menupath, int x13)
{
    // An empty directory counts as not usable, without looking for the program.
    int usable = (dir != nullptr && *dir) ? check_for_program(prog) != 0 : 0;
    // The user is warned only when a program that was usable stops being so, for instance after a
    // path was edited. Since the flags start at 0, a program absent at start-up gives no warning.
    if (*ok && !usable && mdata != nullptr) {
        warnbox_printf(_("Invalid path for %s"), name);
    }
    *ok = usable;
    // Before the main window exists only the flag is updated. The status functions have to be
    // called again once the menus are there, or the items keep their initial state.
    if (mdata != nullptr) {
        flip(mdata->ui, menupath, usable && tramo_freq_ok(x13));
        // the greyed item says why
        GtkWidget *item = gtk_ui_manager_get_widget(mdata->ui, menupath);
        gchar *tip = usable ? nullptr
                            : g_strdup_printf(_("%s not found"),
                                              x13 ? "X-13ARIMA-SEATS" : "TRAMO/SEATS");
        if (item != nullptr) {
            // A null tip removes an earlier "not found" text when the program becomes usable.
            gtk_widget_set_tooltip_text(item, tip);
        }
        g_free(tip);
    }
}

void copy_cut(char *targ, const char *src, size_t size)
{
    g_strlcpy(targ, src, size);
}
}

// Returns the row in the table itself, so a change to its flags or value takes effect directly.
// Unknown keys give null, which the file readers use to skip lines they do not know.
rc_var *get_rc_var(const char *key)
{
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        if (!strcmp(r->key, key)) {
            return r;
        }
    }
    return nullptr;
}

// Returns 0 also when there is no file. *updated is cleared first and changes only on a build_date
// line. A read error is returned after the lines before it have been applied.
int read_settings_file(const char *path, int *updated)
{
    *updated = 0;
    // Cleared so that the ENOENT test below sees the result of this open and not an older error.
    errno = 0;
    FILE *fp = sikvo_fopen(path, "r");
    if (fp == nullptr) {
        // no file: the defaults stand; a file that is there but cannot be
        // opened is a failure
        return errno == ENOENT ? 0 : ERR_FILE_OPEN;
    }
    char line[RC_LINELEN], key[RC_KEYLEN + 1];
    char *val;
    while (fgets(line, sizeof line, fp)) {
        if (line[0] == '#') {
            continue;
        }
        if (!strncmp(line, "recent", 6)) {
            // The lists reader gets the line already read as well as the open file, because that
            // line cannot be read a second time.
            gui_hooks.rc_read_file_lists(fp, line);
            break;
        }
        if (!split_rc_line(line, key, &val, false) || !strcmp(key, "sikvodir")) {
            continue;
        }
        if (!strcmp(key, "build_date")) {
            *updated = sikvo_is_updated(val) != 0;
        } else {
            // The key userdir is accepted as another name for workdir.
            find_and_set_rc_var(!strcmp(key, "userdir") ? "workdir" : key, val);
        }
    }
    // The error state has to be asked for before fclose, which ends the stream.
    int err = ferror(fp) ? ERR_FILE_OPEN : 0;
    fclose(fp);
    return err;
}

const char *rc_file_path(void)
{
    // Built on first use, so write_rc works even if read_win32_config has not run. The result may
    // be an empty string but is not null.
    if (rcfile[0] == '\0') {
        build_rcfile_path();
    }
    return rcfile;
}

void find_and_set_rc_var(const char *key, const char *val)
{
    rc_var *r = get_rc_var(key);
    if (r == nullptr) {
        return;
    }
    // A row fixed by the administrator ignores the user's value. Otherwise RC_USERSET is set,
    // which later keeps read_registry from replacing the value.
    if (!(r->flags & RC_FIXED)) {
        set_rc_value(r, val);
        r->flags |= RC_USERSET;
        // Passed to the library at once, since push_settings does not cover this setting.
        if (!strcmp(key, "collect_plots")) {
            libset_set_int(32813, auto_collect);
        }
    }
    // Stands outside the test for RC_FIXED: if the administrator has fixed the preference, swallow
    // still takes that fixed value when the user's file has the key.
    if (!strcmp(key, "swallow_console")) {
        swallow = swallow_pref;
    }
}

int read_win32_config(int debug, int ignore)
{
#ifdef _WIN32
    if (chinese_locale()) {
        strcpy(fixedfontname, "NSimSun 10");
    } else if (japanese_locale()) {
        strcpy(fixedfontname, "MS Gothic 10");
    }
#endif
    // elsewhere "Monospace" is fontconfig's monospaced font for the
    // locale, which keeps the columns of the output aligned
    strcpy(default_fixedfont, fixedfontname);
    build_rcfile_path();
    // Filled in before the files are read, so that a workdir found there replaces it.
    if (paths.workdir[0] == '\0') {
        g_strlcpy(paths.workdir, sikvo_workdir(), MAXLEN);
    }
    // The order gives the ranking: the administrator's file fixes its rows, the user's file sets
    // others, and the registry fills what remains. push_settings then runs once with the result,
    // even if the user's file could not be read.
    read_admin_file();
    int updated = 0;
    // With ignore set the user's file is not opened, and the other sources still apply.
    int err = ignore ? 0 : read_user_file(&updated);
    if (err) {
        fprintf(stderr, "Couldn't read the settings file %s: %s\n", rcfile, g_strerror(errno));
    }
    read_registry(debug);
    push_settings(updated);
    if (debug) {
        fprintf(stderr, "read_win32_config: returning %d\n", err);
    }
    return err;
}

int write_rc(sikvo_opt opt)
{
    const char *fname = rc_file_path();
    int err = ERR_FILE_OPEN;
    if (*fname) {
        gchar *dir = g_path_get_dirname(fname);
        // Creates the folder, private to the user, on the first save. If that fails, the write
        // below fails too and is reported there.
        g_mkdir_with_parents(dir, 0700);
        g_free(dir);
        err = write_file_atomic_private(fname, rc_text());
    }
    if (err) {
        sikvo_error_clear();
        file_write_errbox(fname);
        return err;
    }
    // OPT_N saves without passing the paths to the library. sync_path_from_lib uses it, as its
    // value has just come from there.
    if (!(opt & OPT_N)) {
        sikvo_update_paths(&paths, update_paths_opt);
    }
    return 0;
}

// Writes a report for support into the working directory. Unlike rc_text it lists every row of the
// table, sikvodir and empty optional ones included, and asks write_row to mask the proxy's login.
void dump_rc(void)
{
    char fname[MAXLEN];
    // No separator is added, so this counts on sikvo_workdir ending in one.
    snprintf(fname, sizeof fname, "%sconfig-dump.txt", sikvo_workdir());
    FILE *fp = sikvo_fopen(fname, "w");
    if (fp == nullptr) {
        file_write_errbox(fname);
        return;
    }
    fprintf(fp, "sikvo version %s\n", SIKVO_VERSION);
    fprintf(fp, "built with GTK %d.%d.%d\n", GTK_MAJOR_VERSION, GTK_MINOR_VERSION,
            GTK_MICRO_VERSION);
    const char *home = g_getenv("HOME");
    if (home != nullptr) {
        fprintf(fp, "HOME='%s'\n", home);
    } else {
        fputs("HOME not set\n", fp);
    }
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        write_row(fp, r, true);
    }
    GDir *dir = sikvo_opendir(sikvo_home());
    if (dir != nullptr) {
        fprintf(fp, "Directory '%s' exists, OK\n", sikvo_home());
        g_dir_close(dir);
    } else {
        fprintf(fp, "Directory '%s' does not exist\n", sikvo_home());
    }
    fclose(fp);
    printf("Config info written to %s\n", fname);
}

// Serves both int and boolean rows. *changed gathers the outcome over several calls: 0 nothing, 1
// changed, 2 restart needed. A 2 is not lowered again, so the caller sets it to 0 once, before the
// first call.
void rcvar_set_int(rc_var *rcvar, int ival, int *changed)
{
    int *v = (int *) rcvar->var;
    if (*v == ival) {
        return;
    }
    *v = ival;
    if (rcvar->flags & RC_RESTART) {
        *changed = 2;
    } else if (*changed == 0) {
        *changed = 1;
    }
    // The decimal point is switched at once and needs no restart. With no language chosen and LANG
    // unset, the language id is taken from the system's locale.
    if (v == &lcnumeric) {
        int langid = sikvo_lang_id_from_name(langpref);
        if (langid == 0 && g_getenv("LANG") == nullptr) {
            langid = win32_lang_id_from_locale();
        }
        set_lcnumeric(langid, lcnumeric);
    }
}

// Null and an empty string differ: null clears the value, but only for mpi_hosts and dbproxy,
// while an empty string means no change. *changed is used as in rcvar_set_int.
void rcvar_set_string(rc_var *rcvar, const char *sval, int *changed)
{
    char *s = (char *) rcvar->var;
    if (sval == nullptr) {
        bool clearable = !strcmp(rcvar->key, "mpi_hosts") || !strcmp(rcvar->key, "dbproxy");
        if (!clearable || *s == '\0') {
            return;
        }
        *s = '\0';
    } else if (*sval == '\0' || !strcmp(s, sval)) {
        return;
    } else {
        parse_text(rcvar, sval);
    }
    if (rcvar->flags & RC_RESTART) {
        *changed = 2;
    } else if (*changed == 0) {
        *changed = 1;
    }
}

void force_english_help(void)
{
    update_paths_opt |= OPT_N;
    // Updates the paths again at once, now with OPT_N included.
    sikvo_update_paths(&paths, update_paths_opt);
}

// Copies a program path that was set in the library back into paths and saves it. An unknown id
// returns before anything is written.
void sync_path_from_lib(const char *path_id)
{
    if (!strcmp(path_id, "tramo")) {
        copy_cut(paths.tramo, sikvo_tramo(), MAXLEN);
    } else if (!strcmp(path_id, "x12a")) {
        copy_cut(paths.x12a, sikvo_x12_arima(), MAXLEN);
    } else {
        fprintf(stderr, "sync_path_from_lib: '%s' ??\n", path_id);
        return;
    }
    write_rc(OPT_N);
    infobox(_("This change will take effect when you restart sikvo"));
}

bool gtk_theme_installed(const char *name)
{
    for (const char *builtin : {"Adwaita", "HighContrast", "HighContrastInverse"}) {
        if (!strcmp(name, builtin)) {
            return true; // built into the toolkit
        }
    }
    std::vector<std::string> dirs = {std::string(sikvo_home()) + "themes",
                                     std::string(g_get_home_dir()) + "/.themes",
                                     std::string(g_get_user_data_dir()) + "/themes"};
    for (const gchar *const *d = g_get_system_data_dirs(); *d != nullptr; d++) {
        dirs.push_back(std::string(*d) + "/themes");
    }
    for (const auto &d : dirs) {
        std::string css = d + "/" + name + "/gtk-3.0";
        if (g_file_test(css.c_str(), G_FILE_TEST_IS_DIR)) {
            return true;
        }
    }
    return false;
}

void set_up_windows_look(void)
{
    // Comparing the first 10 characters lets variants such as "Windows-10-Dark" match as well.
    bool csd_off = !strncmp(themepref, "Windows-10", 10) || !strncmp(themepref, "Win11", 5);
    g_setenv("GTK_CSD", csd_off ? "0" : "1", TRUE);
    const char *theme = !strcmp(themepref, "Windows 7") ? "win32" : themepref;
    GtkSettings *settings = gtk_settings_get_default();
    // GTK has no default settings object without a display; the environment variable above has
    // been set by then.
    if (settings == nullptr) {
        return;
    }
    // Each setting is given only when it changes: GTK reads and parses the
    // whole theme again on every one, which would double the theme's share
    // of the start-up when the preference names the theme already in use.
    gchar *current = nullptr;
    gboolean dark = FALSE;
    g_object_get(G_OBJECT(settings), "gtk-theme-name", &current,
                 "gtk-application-prefer-dark-theme", &dark, nullptr);
    // only a theme that is there: a settings file from elsewhere may name
    // one that is not
    if (gtk_theme_installed(theme)) {
        if (g_strcmp0(current, theme) != 0) {
            g_object_set(G_OBJECT(settings), "gtk-theme-name", theme, nullptr);
        }
    } else {
        // a theme that is not installed: the default theme, in its dark
        // variant for a dark one, so that colours chosen for a dark theme
        // stay readable
        gboolean want = dark_theme_active() ? TRUE : FALSE;
        if (want != dark) {
            g_object_set(G_OBJECT(settings), "gtk-application-prefer-dark-theme", want, nullptr);
        }
    }
    g_free(current);
}

void set_sikvo_startdir(void)
{
    if (!usecwd) {
        return;
    }
    const char *s = g_getenv("SIKVO_STARTDIR");
    // The current directory is asked for only when SIKVO_STARTDIR is unset. cwd owns that string,
    // while the other two candidates are borrowed, so cwd alone is freed.
    gchar *cwd = s == nullptr ? g_get_current_dir() : nullptr;
    const char *dir = s != nullptr ? s : cwd != nullptr ? cwd : g_get_home_dir();
    if (sikvo_set_path_by_name("workdir", dir) != 0) {
        fprintf(stderr, "%s\n", sikvo_errmsg_get());
    }
    g_free(cwd);
}

int using_hc_by_default(void) { return hc_by_default; }
int get_manpref(void) { return manpref; }
void set_datapage(const char *title) { copy_cut(datapage, title, sizeof datapage); }
const char *get_datapage(void) { return datapage; }
void set_scriptpage(const char *title) { copy_cut(scriptpage, title, sizeof scriptpage); }
const char *get_scriptpage(void) { return scriptpage; }

void set_author_mail(const char *s)
{
    // An address that does not fit is dropped, not cut, because a shortened one would be wrong. 31
    // characters fit, 32 do not.
    if (s != nullptr && strlen(s) < sizeof author_mail) {
        strcpy(author_mail, s);
    } else {
        author_mail[0] = '\0';
    }
}

const char *get_author_mail(void) { return author_mail; }
const char *get_package_upload_url(void) { return pkg_upload_url; }
const char *get_package_signup_url(void) { return pkg_signup_url; }
const char *get_sourceview_style(void) { return sview_style; }

// Styles not in the list count as dark, so a new light style has to be added here.
int sourceview_style_is_dark(const char *id)
{
    static const char *light[] = {"classic", "build", "kate", "solarized-light", "tango"};
    for (const char *s : light) {
        if (!strcmp(id, s)) {
            return 0;
        }
    }
    return 1;
}

// The preference applies only when there is something to show: a dataset with series, a matrix or
// a bundle. Otherwise the answer is 0.
int autoicon_on(void)
{
    bool something = (dataset != nullptr && dataset->v > 0) || n_user_matrices() > 0 ||
                     n_user_bundles() > 0;
    return something ? autoicon : 0;
}

// Judges by the name alone: "Adwaita-dark" and "Windows-10-Dark" match, and a dark theme without
// that word in its name does not.
int dark_theme_active(void)
{
    return strstr(themepref, "Dark") != nullptr || strstr(themepref, "dark") != nullptr;
}

const char *blue_for_text(void)
{
    static const char *blue = nullptr;
    // Chosen on the first call and kept, in line with the theme preference, which takes effect
    // after a restart.
    if (blue == nullptr) {
        blue = dark_theme_active() ? "#B0EFEE" : "blue";
    }
    return blue;
}

int get_icon_sizing(void) { return icon_sizing; }
int use_tabbed_editor(void) { return tabbed_editor; }
int use_tabbed_model_viewer(void) { return tabbed_models; }
int session_prompt_on(void) { return session_prompt; }
void set_session_prompt(int val) { session_prompt = val; }
int get_keep_folder(void) { return keep_folder; }

void set_script_output_policy(int policy, windata_t *vwin)
{
    // Policies run from 0 to 3; anything else becomes 1 before it is stored and passed on.
    script_output_policy = (policy >= 0 && policy <= 3) ? policy : 1;
    set_reuseable_output_window(script_output_policy, vwin);
}

int get_script_output_policy(void) { return script_output_policy; }

// fmt receives a single character, not a string: 'f' for a fixed number of decimals, 'g' for
// significant digits. set_model_table_prefs stores any character other than 'f' as 'g'.
void get_model_table_prefs(int *colheads, int *use_tstats, int *do_pvals, int *do_asts,
                           int *figs, char *fmt)
{
    *colheads = modtab_colheads;
    *use_tstats = modtab_tstats;
    *do_pvals = modtab_pvalues;
    *do_asts = modtab_asterisks;
    *figs = modtab_digits;
    *fmt = modtab_decimals ? 'f' : 'g';
}

void set_model_table_prefs(int colheads, int use_tstats, int do_pvals, int do_asts,
                           int figs, char fmt)
{
    modtab_colheads = colheads;
    modtab_tstats = use_tstats;
    modtab_pvalues = do_pvals;
    modtab_asterisks = do_asts;
    modtab_digits = figs;
    modtab_decimals = fmt == 'f';
}

const char *get_app_fontname(void) { return appfontname; }
const char *get_fixed_fontname(void) { return fixedfontname; }

void update_persistent_graph_font(void)
{
    // Changes only the copy in memory; it reaches the file with the next write_rc.
    copy_cut(paths.pngfont, sikvo_png_font(), sizeof paths.pngfont);
}

void update_persistent_graph_colors(void)
{
    // push_settings reads this text back as two words of at most 10 characters. Two such words, a
    // space and the NUL take 22 of the 24 bytes.
    print_palette_string(gpcolors);
}

// The frequency is tested on each call, so the answer follows the current dataset while the
// program check is not repeated.
int get_tramo_ok(void) { return tramo_ok && tramo_freq_ok(0); }
int get_x12a_ok(void) { return x12a_ok && tramo_freq_ok(1); }

void set_tramo_status(void)
{
    set_program_status(&tramo_ok, sikvo_tramo_dir(), sikvo_tramo(), "TRAMO",
                       "/menubar/Variable/Tramo", 0);
}

void set_x12a_status(void)
{
    set_program_status(&x12a_ok, sikvo_x12_arima_dir(), sikvo_x12_arima(), "X-12-ARIMA",
                       "/menubar/Variable/X12A", 1);
}

// s must hold MAXLEN bytes. Actions without a folder of their own get the working directory.
char *get_default_dir_for_action(char *s, int action)
{
    const char *sub = action == SAVE_SPK ? "functions" : action == SAVE_FILE ? "data"
                      : action == 375    ? "db" : nullptr;
    *s = '\0';
    if (sub == nullptr) {
        strcpy(s, sikvo_workdir());
    } else {
        snprintf(s, MAXLEN, "%s%s", sikvo_dotdir(), sub);
        gchar *test = g_strdup_printf("%s%c%s", s, G_DIR_SEPARATOR, "wtest");
        // The folder is created if needed and then tried with a test file; if either fails, s is
        // emptied before slash_terminate.
        if (sikvo_mkdir(s) != 0 || sikvo_test_fopen(test, "w") != 0) {
            *s = '\0';
        }
        g_free(test);
    }
    return slash_terminate(s);
}

const char *get_default_hc_string(int ci)
{
    static const int qml_cmds[] = {BIPROBIT, DURATION, HECKIT, INTREG, LOGIT, MIDASREG,
                                   PROBIT, QUANTREG, TOBIT, OLOGIT, MLOGIT, OPROBIT,
                                   REPROBIT, COUNTMOD};
    static const char *hc_strs[] = {"HC0", "HC1", "HC2", "HC3", "HC3a", "HAC"};
    static const char *panel_strs[] = {"Arellano", "PCSE", "SCC"};
    // Commands in this list use QML whatever the data or settings, so they are dealt with before
    // the library is asked.
    for (int c : qml_cmds) {
        if (ci == c) {
            return "QML";
        }
    }
    if (ci == GARCH) {
        return libset_get_int(32772) == 5 ? "BW" : "QML";
    }
    int h = libset_get_int(32778), p = libset_get_int(32779);
    // An index outside the table falls back to "HC1", and for panels to "Arellano".
    const char *hc = hc_strs[h >= 0 && h < 6 ? h : 1];
    const char *panel = panel_strs[p >= 0 && p < 3 ? p : 0];
    if (dataset == nullptr || dataset->v == 0) {
        return ci == VAR ? hc : panel;
    }
    int s = dataset->structure;
    if (s == CROSS_SECTION) {
        return hc;
    }
    if (s == TIME_SERIES || s == SPECIAL_TIME_SERIES) {
        // Time series normally give "HAC"; a VAR, or the library switch tested here, gives the
        // cross-section choice instead.
        return (ci == VAR || libset_get_bool(64)) ? hc : "HAC";
    }
    return ci == VAR ? hc : panel;
}

// Must stay in ascending order: next_graph_scale steps to the neighbour, and min_graph_scale takes
// the first.
static const double graph_scales[] = {0.8, 1.0, 1.1, 1.2, 1.4, 1.6, 1.8, 2.0};

double next_graph_scale(double s, int dir)
{
    const int n = G_N_ELEMENTS(graph_scales);
    for (int i = 0; i < n; i++) {
        // Exact comparison works because the scales come from this table, and "1.1" read from the
        // file gives the same double as the literal. From 1.0 upwards the result is 1.1; above
        // 2.0, below 0.8 or from a value such as 1.3 it is NAN, which callers must test with
        // isnan.
        if (s == graph_scales[i]) {
            int j = dir > 0 ? i + 1 : i - 1;
            return (j >= 0 && j < n) ? graph_scales[j] : NAN;
        }
    }
    return NAN;
}

double min_graph_scale(void)
{
    return graph_scales[0];
}

// Repeats the part of push_settings that can be applied without touching paths, language or theme.
// A covariance setting added there belongs here too.
void push_robust_settings(void)
{
    libset_set_bool(256, shellok);
    libset_set_bool(4096, robust_z);
    set_xsect_hccme(hc_xsect);
    set_tseries_hccme(hc_tseri);
    set_garch_alt_vcv(hc_garch);
    set_panel_hccme(hc_panel);
}
