// Script windows: new and existing scripts in editors, and running an
// editor's text with the engine its role names.
#include <cstring>
#include <string>
#include <unistd.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "dialogs.h"
#include "filelists.h"
#include "gpt_control.h"
#include "winstack.h"
#include "toolbar.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "helpfiles.h"
#include "gui_utils.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "library.h"
#include "notyet.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Takes over a string allocated by GLib: the text is copied, the original freed, and null becomes
// "". The caller must not free or use the argument afterwards.
std::string take_text(gchar *s)
{
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

struct role_name {
    const char *action;
    int role;
};

// Searched by new_script_callback; an action whose name has no row here opens a native script
// editor instead.
const role_name script_roles[] = {
    {"GnuplotScript", GNUPLOT_SCRIPT_EDIT}, {"RScript", R_SCRIPT_EDIT},
    {"OxScript", OX_SCRIPT_EDIT},           {"OctaveScript", OCTAVE_SCRIPT_EDIT},
    {"PyScript", PYTHON_SCRIPT_EDIT},       {"StataScript", STATA_SCRIPT_EDIT},
    {"JuliaScript", JULIA_SCRIPT_EDIT},     {"DynareScript", DYNARE_SCRIPT_EDIT},
    {"lpsolveScript", LPSOLVE_SCRIPT_EDIT},
};

// Roles whose program runs with the script's own folder as the working folder. real_run_script
// asks twice: to leave the script directory setting alone, and to decide whether workdir_switch
// gets a folder. Gnuplot scripts and X13 specs are not among them.
bool runs_in_script_folder(int role)
{
    return role == R_SCRIPT_EDIT || role == OX_SCRIPT_EDIT || role == OCTAVE_SCRIPT_EDIT ||
           role == PYTHON_SCRIPT_EDIT || role == STATA_SCRIPT_EDIT || role == JULIA_SCRIPT_EDIT ||
           role == DYNARE_SCRIPT_EDIT || role == LPSOLVE_SCRIPT_EDIT;
}

// Stata writes its log into the working folder rather than to standard
// output.
int run_stata(const char *cmdline, PRN *prn)
{
    // The file name is appended directly, so the working folder has to end in a separator;
    // workdir_switch adds one when it sets the folder.
    std::string log = std::string(sikvo_workdir()) + "sikvotmp.log";
    std::string cwd = take_text(g_get_current_dir());
    int err = sikvo_chdir(sikvo_workdir());
    if (!err) {
        // A log left by an earlier run must go first, or it would be read below as the output of
        // this one.
        g_remove(log.c_str());
        err = sikvo_spawn(cmdline);
        gchar *text = nullptr;
        // Without a log nothing is printed, and run_foreign_program then finds the buffer empty
        // and says that there was no output.
        if (g_file_get_contents(log.c_str(), &text, nullptr, nullptr)) {
            pputs(prn, text);
            pputc(prn, '\n');
            g_free(text);
        }
        sikvo_chdir(cwd.c_str());
    }
    return err;
}

// The window gets the PRN itself; run_foreign_program destroys it only when there is nothing to
// show.
void show_script_output(PRN *prn)
{
    view_buffer(prn, 78, 350, _("sikvo: script output"), PRINT, nullptr);
}

// The folder of the window's own file, when it has one that is not a
// temporary script; else "".
std::string script_folder(windata_t *vwin)
{
    // A relative name is refused because its folder would depend on the process's current folder.
    // For example, /home/u/a.R gives /home/u, while a.R gives "".
    if (*vwin->fname == '\0' || strstr(vwin->fname, "script_tmp") != nullptr ||
        !g_path_is_absolute(vwin->fname)) {
        return "";
    }
    return take_text(g_path_get_dirname(vwin->fname));
}

// Moves the working folder (the core's and the process's) for the run and
// puts both back afterwards.
struct workdir_switch {
    std::string old_workdir, old_cwd;
    bool active = false;

    explicit workdir_switch(const std::string &dir)
    {
        // With no folder, active stays false and the destructor changes nothing.
        if (dir.empty()) {
            return;
        }
        old_workdir = sikvo_workdir();
        old_cwd = take_text(g_get_current_dir());
        // The core's setting needs the trailing separator because file names are appended to it;
        // the process's folder is set without one.
        std::string d = dir + G_DIR_SEPARATOR_S;
        active = sikvo_set_path_by_name("workdir", d.c_str()) == 0 && sikvo_chdir(dir.c_str()) == 0;
    }
    ~workdir_switch()
    {
        if (active) {
            sikvo_set_path_by_name("workdir", old_workdir.c_str());
            sikvo_chdir(old_cwd.c_str());
        }
    }
};

std::string editor_text(windata_t *vwin, int *selected)
{
    int role = vwin->role;
    *selected = 0;
    // This range test relies on the order of the role constants: each role from gnuplot to X13
    // must be an editor whose whole text is run, whatever is selected.
    if (role >= GNUPLOT_SCRIPT_EDIT && role <= X13_SPEC_EDIT) {
        return take_text(textview_get_text(vwin->text));
    }
    if (role == PKG_SAMPLE_EDIT) {
        return take_text(package_sample_get_script(vwin));
    }
    // The one branch that can set *selected, which makes dispatch_run treat the text as a
    // fragment.
    return take_text(textview_get_selection_or_all(vwin->text, selected));
}

void dispatch_run(windata_t *vwin, const std::string &text, int selected, int silent)
{
    // Points into the caller's string, so it holds only while that string is left unchanged.
    const char *buf = text.c_str();
    switch (vwin->role) {
    case GNUPLOT_SCRIPT_EDIT:
        run_gnuplot_script(buf, vwin);
        break;
    case R_SCRIPT_EDIT:
        run_R_script(buf, vwin);
        break;
    case OX_SCRIPT_EDIT:
    case OCTAVE_SCRIPT_EDIT:
    case PYTHON_SCRIPT_EDIT:
    case STATA_SCRIPT_EDIT:
    case JULIA_SCRIPT_EDIT:
    case DYNARE_SCRIPT_EDIT:
        run_foreign_program(buf, foreign_lang_of_role(vwin->role),
                            vwin->role == DYNARE_SCRIPT_EDIT ? OPT_Y : OPT_NONE);
        break;
    case LPSOLVE_SCRIPT_EDIT:
        call_lpsolve_function(buf, vwin->fname);
        break;
    case X13_SPEC_EDIT:
        run_x12a_script(buf);
        break;
    case TUVIK_SCRIPT_EDIT:
    case PKG_CODE_EDIT:
    case PKG_SAMPLE_EDIT:
        run_native_script(vwin, buf, nullptr, silent);
        break;
    default:
        // Part of a script goes to the fragment runner, which is not given the silent flag; a
        // whole script takes the same route as the native roles above.
        if (selected) {
            run_script_fragment(vwin, buf);
        } else {
            run_native_script(vwin, buf, nullptr, silent);
        }
    }
}

} // namespace

// Writes the text to a script file, builds the command line from the program's format, collects
// the output in a buffer and shows it. Returns the error of the step that failed, or 0.
int run_foreign_program(const char *text, int lang, sikvo_opt opt)
{
    const foreign_prog *prog = foreign_program(lang);
    if (prog == nullptr) {
        return ERR_INVALID_ARG;
    }
    char *fname = nullptr;
    int err = write_sikvo_foreign_script(text, lang, OPT_G | opt, dataset, &fname);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // The format must take two strings in this order: the program's path, then the script file.
    gchar *cmdline = g_strdup_printf(prog->format, prog->path(), fname);
    PRN *prn = nullptr;
    if (bufopen(&prn) == 0) {
        if (lang == 4) {
            err = run_stata(cmdline, prn);
        } else {
            // in the current folder: the script's own while it runs
            err = sikvo_win32_pipe_output(cmdline, nullptr, prn);
        }
        const char *out = sikvo_print_get_trimmed_buffer(prn);
        // An error is reported here only when there is no output. Otherwise the output window
        // appears and the error is just returned.
        if (out == nullptr || *out == '\0') {
            warnbox(_("No output was produced"));
            sikvo_print_destroy(prn);
            if (err) {
                gui_errmsg(err);
            }
        } else {
            show_script_output(prn);
        }
    }
    g_free(cmdline);
    // The command line names this file, so it is deleted only after the run.
    g_remove(fname);
    g_free(fname);
    return err;
}

void new_script_callback(GtkAction *action, gpointer)
{
    const char *name = gtk_action_get_name(action);
    int role = TUVIK_SCRIPT_EDIT;
    for (auto &r : script_roles) {
        if (strcmp(name, r.action) == 0) {
            role = r.role;
        }
    }
    do_new_script(role, nullptr, nullptr);
}

// Opens the file held by get_tryfile in the role given; returns 1 when it was opened and 0 when it
// could not be read.
int do_open_script(int role)
{
    const char *fname = get_tryfile();
    if (sikvo_test_fopen(fname, "r") != 0) {
        file_read_errbox(fname);
        // Drops an unreadable native script from both file lists, so that they no longer offer it.
        if (role == TUVIK_SCRIPT_EDIT) {
            delete_from_filelist(1, fname);
            delete_from_filelist(2, fname);
        }
        return 0;
    }
    if (role == TUVIK_SCRIPT_EDIT) {
        g_strlcpy(scriptfile, fname, MAXLEN);
        mkfilelist(2, scriptfile, 1);
        std::string dir = take_text(g_path_get_dirname(scriptfile));
        sikvo_set_script_dir(dir.c_str());
        // Scripts under a system prefix open in the viewing role, others in the editing role.
        if (has_system_prefix(scriptfile, 3)) {
            view_script(scriptfile, 0, SCRIPT_VIEW);
        } else {
            view_script(scriptfile, 1, TUVIK_SCRIPT_EDIT);
        }
    } else {
        view_script(fname, 1, role);
    }
    return 1;
}

void real_run_script(windata_t *vwin, int silent)
{
    int selected = 0;
    std::string text = editor_text(vwin, &selected);
    // Text of blanks and line ends counts as empty. Stopping here also guarantees that text.back()
    // below has a character to look at.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        warnbox(_("No commands to execute"));
        return;
    }
    std::string dir = script_folder(vwin);
    int role = vwin->role;
    if (!dir.empty() && !runs_in_script_folder(role) && role != GNUPLOT_SCRIPT_EDIT &&
        role != PKG_SAMPLE_EDIT) {
        sikvo_set_script_dir(dir.c_str());
    }
    // Must stay a named local: the folders are put back when it goes out of scope, which is after
    // dispatch_run has returned.
    workdir_switch ws(runs_in_script_folder(role) ? dir : "");
    // Ends the last line, so "x = 1" becomes "x = 1\n"; the sample script of a package is passed
    // on as it stands.
    if (role != PKG_SAMPLE_EDIT && text.back() != '\n') {
        text += '\n';
    }
    dispatch_run(vwin, text, selected, silent);
}

void do_run_script(GtkWidget *, windata_t *vwin)
{
    real_run_script(vwin, 0);
}

void run_script_silent(GtkWidget *, windata_t *vwin)
{
    real_run_script(vwin, 1);
}

void start_R(const char *buf, int send, int interactive)
{
    sikvo_opt opt = OPT_G;
    if (send) {
        if (!data_status) {
            warnbox(_("Please open a data file first"));
            return;
        }
        opt |= OPT_D;
        // The choice of format is offered only for time series of frequency 1, 4 or 12. Answer 1,
        // the data frame, adds OPT_F; answer 0 adds nothing, and a negative answer abandons the
        // start.
        if (dataset->structure == TIME_SERIES &&
            (dataset->pd == 1 || dataset->pd == 4 || dataset->pd == 12)) {
            const char *opts[] = {_("multiple time series object"), _("data frame")};
            int resp = radio_dialog(nullptr, _("Send data as"), opts, 2, 0, 0, nullptr);
            if (resp < 0) {
                return;
            }
            if (resp == 1) {
                opt |= OPT_F;
            }
        }
    }
    if (interactive) {
        // The files must be written before R starts; if that fails, whatever was written is
        // deleted and R is not started.
        int err = write_sikvo_R_files(buf, dataset, opt | OPT_I);
        if (err) {
            gui_errmsg(err);
            delete_sikvo_R_files();
        } else {
            win32_start_R_async();
        }
        return;
    }
    run_foreign_program(buf != nullptr ? buf : "", 1, opt);
}
