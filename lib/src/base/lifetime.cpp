// Start and end of the library, program modes, banners and versions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "sikvo/base.h"
#include "sikvo/genr.h"
#include "sikvo/print.h"
#include "sikvo/session.h"
#include "sikvo/strutils.h"
#include "base_internal.h"

void plugins_cleanup(void);

namespace {
bool gui_mode = false;
bool tool_mode = false;
bool no_plots = false;
int batch_mode = 0;
int forced_language = 0;
int windebug = 0;
bool initialized = false;
time_t start_time = 0;
}

void libsikvo_init(void)
{
    if (initialized) {
        return;
    }
    start_time = time(nullptr);
    sikvo_paths_init();
    libset_init();
    reset_local_decpoint();
    initialized = true;
}

void libsikvo_cleanup(void)
{
    libsikvo_session_cleanup(0);
    destroy_user_vars();
    libset_cleanup();
    plugins_cleanup();
    sikvo_error_clear();
    initialized = false;
}

void sikvo_set_gui_mode(void) { gui_mode = true; }
int sikvo_in_gui_mode(void) { return gui_mode; }
void sikvo_set_tool_mode(void) { tool_mode = true; }
int sikvo_in_tool_mode(void) { return tool_mode; }
void sikvo_set_no_plots(void) { no_plots = true; }
int sikvo_no_plots(void) { return no_plots; }
void sikvo_set_batch_mode(int flag) { batch_mode = flag; }
int sikvo_in_batch_mode(void) { return batch_mode; }
void force_language(int code) { forced_language = code; }
int get_forced_language(void) { return forced_language; }
void set_windebug(int level) { windebug = level; }
int get_windebug(void) { return windebug; }
void set_sikvo_alarm(int flag) { (void) flag; }

const char *sikvo_version_string_current(void)
{
    return SIKVO_VERSION;
}

// New-style versions are "YYYYx" (x a letter) and number as YYYY*10 + x;
// old-style "a.b.c" number as a*10000 + b*100 + c.
int sikvo_version_number(const char *text)
{
    if (text == nullptr) return 0;
    int y = 0;
    char c = 0;
    if (sscanf(text, "%4d%c", &y, &c) == 2 && y >= 2015 && c >= 'a' && c <= 'z') {
        return y * 10 + (c - 'a' + 1);
    }
    int a = 0, b = 0, d = 0;
    if (sscanf(text, "%d.%d.%d", &a, &b, &d) >= 2) {
        return a * 10000 + b * 100 + d;
    }
    return 0;
}

char *sikvo_version_string(char *buf, int version)
{
    if (version >= 20150) {
        snprintf(buf, 16, "%d%c", version / 10, 'a' + version % 10 - 1);
    } else {
        snprintf(buf, 16, "%d.%d.%d", version / 10000, (version / 100) % 100, version % 100);
    }
    return buf;
}

char *print_time(char *buf)
{
    time_t now = time(nullptr);
    strftime(buf, 48, "%Y-%m-%d %H:%M", localtime(&now));
    return buf;
}

// What the programs say of their terms: no licence has been chosen yet,
// so none is claimed (COPYING says the same).
#define SIKVO_TERMS "Copyright the sikvo authors.\n" \
                    "No licence is granted yet and there is no warranty: see the file COPYING.\n"

void gui_logo(PRN *prn)
{
    const char *text = "sikvo version " SIKVO_VERSION "\n" SIKVO_TERMS;
    if (prn == nullptr) {
        fputs(text, stdout);
    } else {
        pputs(prn, text);
    }
}

void logo(int quiet)
{
    printf("\nsikvocli %s\n", SIKVO_VERSION);
    if (!quiet) {
        fputs(SIKVO_TERMS, stdout);
    }
}

void gui_script_logo(PRN *prn)
{
    char tbuf[48];
    pprintf(prn, "sikvo version %s\n", SIKVO_VERSION);
    pprintf(prn, "Current session: %s\n", print_time(tbuf));
}

void session_time(PRN *prn)
{
    char tbuf[48];
    if (prn == nullptr) {
        printf("Current session: %s\n", print_time(tbuf));
    } else {
        pprintf(prn, "Current session: %s\n", print_time(tbuf));
    }
}

// The console programs read the same per-user settings file as the GUI
// and take from it what concerns the library: the working directory and
// the robust-covariance defaults.
// The machine settings of the MPI launcher and hosts file, as the GUI
// keeps them, for the mpi blocks of console scripts.
static void read_mpi_machine_settings(void)
{
    for (const char *key : {"mpiexec", "mpi_hosts"}) {
        char val[MAXLEN] = "";
        if (read_reg_val(0, "sikvo", key, val, MAXLEN) == 0 && *val) sikvo_set_path_by_name(key, val);
    }
}

void win32_cli_read_rc(void)
{
    read_mpi_machine_settings();
    std::string path = std::string(appdata_path()) + "/sikvo/.sikvo2rc";
    gchar *text = nullptr;
    if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) {
        return;
    }
    gchar **lines = g_strsplit(text, "\n", -1);
    for (int i = 0; lines[i] != nullptr; i++) {
        gchar *eq = strchr(lines[i], '=');
        if (lines[i][0] == '#' || eq == nullptr) continue;
        *eq = '\0';
        gchar *key = g_strstrip(lines[i]);
        gchar *val = g_strstrip(eq + 1);
        if (!strcmp(key, "workdir") && *val) {
            sikvo_set_path_by_name("workdir", val);
        } else if (!strcmp(key, "HC_xsect")) {
            set_xsect_hccme(val);
        } else if (!strcmp(key, "HC_tseri")) {
            set_tseries_hccme(val);
        } else if (!strcmp(key, "HC_panel")) {
            set_panel_hccme(val);
        } else if (!strcmp(key, "HC_garch")) {
            set_garch_alt_vcv(val);
        } else if (!strcmp(key, "mpi_pref")) {
            set_mpi_variant(val);
        }
    }
    g_strfreev(lines);
    g_free(text);
}
