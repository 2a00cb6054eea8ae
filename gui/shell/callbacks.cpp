// Callbacks of the menu actions: most turn the action's name into a code
// and open the dialog for it; a few do a small job themselves.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "callbacks.h"
#include "about.h"
#include "fileselect.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "winstack.h"
#include "toolbar.h"
#include "varinfo.h"
#include "datawiz.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "textbuf.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "library.h"
#include "library_stats.h"
#include "menustate.h"
#include "notyet.h"
#include "selector.h"
#include "session.h"
#include "session_xml.h"
#include "settings.h"
#include "sikvo.h"
#include "treeutils.h"
#include "viewers.h"

namespace {

// A row of a table that ends with a null name, which is where code_of_action stops.
struct action_code {
    int code;
    const char *name;
};

const action_code open_data_codes[] = {
    {OpenData, "OpenData"}, {AppendData, "AppendData"}, {AddMarkers, "AddMarkers"},
    {RATSDB, "RATSDB"},     {PcGiveDB, "PcGiveDB"},     {0, nullptr},
};

// Looks the action's name up row by row and returns 0 when the table does not hold it. The
// overload further down takes the table's length and a default instead of an end row.
int code_of_action(GtkAction *action, const action_code *table)
{
    const char *name = gtk_action_get_name(action);
    for (const action_code *p = table; p->name != nullptr; p++) {
        if (strcmp(name, p->name) == 0) {
            return p->code;
        }
    }
    return 0;
}

bool action_is(GtkAction *action, const char *name)
{
    return strcmp(gtk_action_get_name(action), name) == 0;
}

std::string take_text(gchar *s)
{
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// Null as long as mdata is not set, in which case a dialog given this as parent has none.
GtkWidget *main_window(void)
{
    return mdata != nullptr ? mdata->toplevel : nullptr;
}

// The values of the listed series over the current sample, one column a
// series, leaving out observations with a missing value.
sikvo_matrix *data_matrix_for_list(const int *list, int *err)
{
    // Works in two passes: the first counts the complete observations to size the matrix, the
    // second copies them. list[0] holds the number of series and their numbers follow from
    // list[1].
    int k = list[0], t1 = dataset->t1, t2 = dataset->t2, n = 0;
    for (int t = t1; t <= t2; t++) {
        bool ok = true;
        for (int i = 1; i <= k && ok; i++) {
            ok = !std::isnan(dataset->Z[list[i]][t]);
        }
        // Adds 1 for a complete observation and 0 otherwise. With two series over three
        // observations, one of which lacks a value in the second series, n ends as 2.
        n += ok;
    }
    // With no complete observation there is no matrix to allocate; the caller gets null and the
    // reason in *err.
    if (n == 0) {
        *err = ERR_MISSING;
        return nullptr;
    }
    sikvo_matrix *m = sikvo_matrix_alloc(n, k);
    if (m == nullptr) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    int row = 0;
    for (int t = t1; t <= t2; t++) {
        // Must be the same test as in the counting pass. If it let more observations through, row
        // would run past the n rows allocated.
        bool ok = true;
        for (int i = 1; i <= k && ok; i++) {
            ok = !std::isnan(dataset->Z[list[i]][t]);
        }
        if (ok) {
            for (int i = 1; i <= k; i++) {
                // Values are stored column by column, n to a column. With n = 5, row 1 of the
                // second series (i = 2) lands at 1 + 1 * 5 = 6.
                m->val[row + (i - 1) * n] = dataset->Z[list[i]][t];
            }
            row++;
        }
    }
    return m;
}

// Inverts X'X in place: 0 when the check may go on; otherwise the reason
// has been shown.
int invert_for_collinearity(sikvo_matrix *xtx)
{
    // The inversion works in place, so the rank has to be taken from a copy made beforehand.
    sikvo_matrix *copy = sikvo_matrix_copy(xtx);
    int err = sikvo_invert_symmetric_matrix(xtx);
    if (err == ERR_SINGULAR && copy != nullptr) {
        int rerr = 0;
        int rank = sikvo_matrix_rank(copy, NAN, &rerr);
        // Three columns of rank 2 are reported as dimension 3 but rank 2. If the rank cannot be
        // found or is full, the general message for the error is shown instead.
        if (!rerr && rank < copy->cols) {
            infobox_printf(_("X'X is singular to machine precision:\n"
                             "it is of dimension %d but rank %d."),
                           copy->cols, rank);
        } else {
            gui_errmsg(err);
        }
    } else if (err) {
        gui_errmsg(err);
    }
    sikvo_matrix_free(copy);
    // This is the result of the inversion; a failure in finding the rank does not replace it.
    return err;
}

// These types have to match the plugin functions exactly, since the casts from
// gui_get_plugin_function's result check nothing.
typedef int (*bkw_func)(const sikvo_matrix *, const char **, PRN *, int *);
typedef int (*nist_func)(const char *, const char *, int);
typedef int (*email_func)(const char *, GtkWidget *, void (*)(void));

// A fresh folder of the dot directory for a file that is to be mailed.
std::string fresh_mail_folder(void)
{
    std::string tmpl = std::string(sikvo_dotdir()) + "mail_XXXXXX";
    // g_mkdtemp replaces the XXXXXX in the string it is given, hence the writable copy. It returns
    // null on failure, which take_text turns into "" for email_data to test.
    gchar *dir = g_mkdtemp(g_strdup(tmpl.c_str()));
    return take_text(dir);
}

// The data file's name without its folder (a name typed at the console
// may have none) and without its last suffix.
std::string mail_file_base(void)
{
    std::string base;
    if (datafile[0] != '\0') {
        base = take_text(g_path_get_basename(datafile));
    }
    // Only the last suffix goes: /home/u/wage.sdx gives wage and a.b.csv gives a.b. A name such as
    // .csv is left empty and becomes "untitled" below.
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        base.resize(dot);
    }
    return base.empty() || base == "." || base == G_DIR_SEPARATOR_S ? "untitled" : base;
}

} // namespace

// ---- file actions ----

void open_data(GtkAction *action, gpointer)
{
    // While the dataset is locked the action does nothing, so no other data can be chosen.
    if (dataset_locked()) {
        return;
    }
    file_selector(code_of_action(action, open_data_codes), 0, nullptr);
}

// Sends each save code to the dialog that can serve it: exports go through the choice of series
// first, the others straight to the file selector.
void file_save(windata_t *vwin, int code)
{
    if (code == ExportData || code == EXPORT_CSV) {
        data_export_selection_wrapper(code);
    } else if (code == SAVE_DATA || code == SaveDataAs || code == SAVE_SCRIPT || code == 338 ||
               (code >= SAVE_GNUPLOT && code <= 354)) {
        // The selector's last argument differs between these two branches: here it is the window
        // itself, below it is the data the window holds, or null without a window.
        file_selector(code, 2, vwin);
    } else if (code == SAVE_TEX || code == SAVE_TEXT) {
        file_selector(code, 3, vwin != nullptr ? vwin->data : nullptr);
    } else {
        dummy_call();
    }
}

void fsave_callback(GtkAction *action, gpointer data)
{
    // Stands for every action name other than the two tested below.
    int code = SAVE_DATA;
    if (action_is(action, "SaveDataAs")) {
        code = SaveDataAs;
    } else if (action_is(action, "ExportData")) {
        code = ExportData;
    }
    file_save(static_cast<windata_t *>(data), code);
}

void auto_store(GtkAction *action, gpointer)
{
    // Data belonging to a session are saved within it, so neither a file name nor the list of
    // series is needed.
    if (data_status & SESSION_DATA) {
        save_session_dataset();
        return;
    }
    // Cleared before both routes below, so that a list set for an earlier save does not limit this
    // one.
    set_selector_storelist(nullptr);
    // The file is written again without asking only if it is the user's own and has a native
    // suffix; in other cases a name must be chosen, so that, for example, an imported file is not
    // overwritten in another format.
    if ((data_status & USER_DATA) && has_native_data_suffix(datafile)) {
        do_store(datafile, SAVE_DATA_AUTO, nullptr);
    } else {
        file_selector(SAVE_DATA, 0, nullptr);
    }
}

// Handed to the mail plugin as its help callback, which is why it takes no arguments.
void mailer_help(void)
{
    show_gui_help(MAILER);
}

void send_attachment(const char *filename)
{
    email_func mail = reinterpret_cast<email_func>(gui_get_plugin_function("email_file"));
    if (mail == nullptr) {
        return;
    }
    // The flag covers just the plugin's call and is cleared before a possible error message, on
    // success and failure alike.
    set_plugin_dialog_open(1);
    int err = mail(filename, main_window(), mailer_help);
    set_plugin_dialog_open(0);
    if (err) {
        gui_errmsg(err);
    }
}

// The data go out under the data file's name, written into a folder of
// their own so that no file of the user's is overwritten or deleted.
void email_data(GtkAction *action, gpointer data)
{
    std::string dir = fresh_mail_folder();
    if (dir.empty()) {
        gui_errmsg(ERR_FILE_OPEN);
        return;
    }
    // For wage.csv the attachment is named wage.sdx, inside the new folder.
    std::string path = dir + G_DIR_SEPARATOR_S + mail_file_base() + ".sdx";
    int err = sikvo_write_sdx(path.c_str(), nullptr, dataset, OPT_Z, 0);
    if (err) {
        gui_errmsg(err);
    } else {
        send_attachment(path.c_str());
    }
    // Runs after a failed write too, as a partial file may exist. The file has to go first because
    // g_rmdir removes only an empty folder.
    g_remove(path.c_str());
    g_rmdir(dir.c_str());
}

void newdata_callback(GtkAction *action, gpointer) { new_data_structure_dialog(); }

void open_script_callback(GtkAction *action, gpointer) { file_selector(OPEN_SCRIPT, 0, nullptr); }
void open_session_callback(GtkAction *action, gpointer) { file_selector(OPEN_SESSION, 0, nullptr); }
void edit_spec_callback(GtkAction *action, gpointer) { file_selector(OPEN_SPEC, 0, nullptr); }
void upload_package_callback(GtkAction *action, gpointer) { file_selector(UPLOAD_PKG, 0, nullptr); }
void install_pkg_callback(GtkAction *action, gpointer) { file_selector(INSTALL_PKG, 0, nullptr); }
void map_save_callback(GtkAction *action, gpointer) { file_selector(STORE_GEOJSON, 0, nullptr); }

void edit_spk_callback(GtkAction *action, gpointer)
{
    std::string sys = std::string(sikvo_home()) + "functions";
    std::string personal = std::string(sikvo_dotdir()) + "functions";
    // A result of 0 means that the folder can be written to; only such folders are offered as
    // starting points.
    bool sys_ok = sikvo_write_access(sys.c_str()) == 0;
    bool personal_ok = sikvo_write_access(personal.c_str()) == 0;
    // With a single place left to look in, the question is skipped.
    if (!sys_ok && !personal_ok) {
        file_selector(OPEN_SPK, 0, nullptr);
        return;
    }
    // dirs and opts are filled in step, so an answer below n indexes both. The third place in opts
    // is for the working directory, which has no entry in dirs.
    const char *opts[3];
    std::string dirs[2];
    int n = 0;
    if (sys_ok) {
        dirs[n] = sys, opts[n++] = _("system spk directory");
    }
    if (personal_ok) {
        dirs[n] = personal, opts[n++] = _("personal spk directory");
    }
    // Stored at n without raising n, so the answer n means the working directory. If only the
    // personal folder is writable, n is 1: answer 0 is that folder and answer 1 the working
    // directory.
    opts[n] = _("current working directory");
    int resp = radio_dialog(_("Open .spk file"), _("Start looking in:"), opts, n + 1, 0, 0,
                            main_window());
    if (resp < 0) {
        return;
    }
    if (resp < n) {
        file_selector_with_startdir(OPEN_SPK, dirs[resp].c_str(), main_window());
    } else {
        file_selector(OPEN_SPK, 0, nullptr);
    }
}

void new_spk_callback(GtkAction *, gpointer)
{
    functions_selection_wrapper(mdata != nullptr ? mdata->toplevel : nullptr);
}

// ---- data and sample ----

void varinfo_callback(GtkAction *action, gpointer) { varinfo_dialog(mdata->active_var); }
void worksheet_edit(GtkAction *, gpointer) { show_worksheet(SHEET_EDIT_SELECTED); }
void new_matrix_callback(GtkAction *, gpointer) { gui_new_matrix(nullptr); }
void tdisagg_callback(GtkAction *, gpointer) { tdisagg_dialog(mdata_active_var()); }
void bds_callback(GtkAction *, gpointer) { bdstest_dialog(mdata_active_var(), nullptr); }

void pc_change_callback(GtkAction *action, gpointer)
{
    // Only the index values are refused for panel data; the percentage changes go on to their
    // dialog.
    if (action_is(action, "idxvals") && dataset->structure == STACKED_TIME_SERIES) {
        warnbox(_("This option is not available for panel data"));
        return;
    }
    int which = action_is(action, "idxvals") ? 1 : 0;
    int *list = main_window_selection_as_list();
    // Worked out before the list is freed. No selection at all counts as not one, and so leads to
    // the dialog for several series.
    bool one = list != nullptr && list[0] == 1;
    free(list);
    if (one) {
        single_percent_change_dialog(mdata_active_var(), which);
    } else {
        multi_percent_change_dialog(which);
    }
}

void show_sample_callback(GtkAction *action, gpointer)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    pprintf(prn, "%s\n\n", _("sample status"));
    print_sample_status(dataset, prn);
    // The text is taken out of the PRN, so destroying the PRN does not touch it; take_text copies
    // and frees it.
    std::string text = take_text(sikvo_print_steal_buffer(prn));
    sikvo_print_destroy(prn);
    infobox(text.c_str());
}

void restore_sample_callback(GtkAction *action, gpointer)
{
    if (dataset == nullptr || dataset->Z == nullptr) {
        return;
    }
    // Everything after this depends on its success: a failed restore neither marks the session as
    // changed nor records a command.
    int err = restore_full_sample(dataset, nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    mark_session_changed();
    // the label's refresh sets the sample items for the full range
    set_sample_label(dataset);
    // Sets the command text that record_command_verbatim then records, so the two calls must stay
    // together in this order.
    lib_command_sprintf("%s", "smpl --full");
    record_command_verbatim();
}

namespace {

const char *genr_prompt(void)
{
    // Beyond 5000 observations the prompt no longer suggests typing the values by hand; at exactly
    // 5000 it still does.
    return dataset != nullptr && dataset->n > 5000
               ? _("Enter formula for new variable")
               : _("Enter formula for new variable\n(or just a name, to enter data manually)");
}

} // namespace

void genr_callback(void)
{
    edit_dialog(GENR, _("sikvo: add var"), genr_prompt(), nullptr, do_genr, nullptr, 2,
                main_window());
}
void minibuf_callback(void)
{
    edit_dialog(MINIBUF, _("sikvo: command entry"), _("Type a command:"), nullptr, do_minibuf,
                nullptr, 0, nullptr);
}

// ---- models, tests and graphs ----

namespace {

// The block editors and the command entry that sikvo_callback opens.
struct edit_action {
    const char *name;
    int ci;
    // Title and prompt are only marked for translation in the table with N_; the code that opens
    // the dialog translates them with _().
    const char *title;
    const char *prompt;
    edit_dialog_ok_func okfunc;
    int varclick;
};

// Used in two ways: sikvo_callback finds a row by its action name, revise_nl_model by the command
// code of a model.
const edit_action edit_actions[] = {
    {"gmm", GMM, N_("sikvo: GMM"), N_("GMM: Specify function and orthogonality conditions:"),
     do_gmm_model, 3},
    {"mle", MLE, N_("sikvo: maximum likelihood"),
     N_("MLE: Specify function, and derivatives if possible:"), do_mle_model, 3},
    {"nls", NLS, N_("sikvo: nonlinear least squares"),
     N_("NLS: Specify function, and derivatives if possible:"), do_nls_model, 3},
    {"system", SYSTEM, N_("sikvo: simultaneous equations system"), N_("Specify simultaneous equations:"),
     do_eqn_system, 3},
    {"MINIBUF", MINIBUF, N_("sikvo: command entry"), N_("Type a command:"), do_minibuf, 0},
};

} // namespace

namespace {

void missing_code_dialog(bool one_series, gpointer data)
{
    // Both branches allocate the prompt, so that the one g_free after the dialog call fits either.
    gchar *prompt = one_series
                        ? g_strdup_printf(_("Enter value to be read as \"missing\"\n"
                                            "for the variable \"%s\""),
                                          dataset->varname[mdata_active_var()])
                        : g_strdup(_("Enter value to be read as \"missing\":"));
    edit_dialog(one_series ? VSETMISS : GSETMISS, _("sikvo: missing code"), prompt, nullptr,
                one_series ? do_variable_setmiss : do_global_setmiss, data, 0, main_window());
    g_free(prompt);
}

} // namespace

// Tries the table first, then the actions that need something more: a window, a prompt that
// depends on the data, or a choice between one series and all. A name that matches nothing is
// reported on stderr and opens no dialog.
void sikvo_callback(GtkAction *action, gpointer data)
{
    const char *name = gtk_action_get_name(action);
    for (const edit_action &a : edit_actions) {
        if (strcmp(name, a.name) == 0) {
            edit_dialog(a.ci, _(a.title), _(a.prompt), nullptr, a.okfunc, nullptr, a.varclick,
                        nullptr);
            return;
        }
    }
    // their OK handlers come with the commands that define series and systems
    if (strcmp(name, "restrict") == 0) {
        // The window goes to do_restrict as its data and also supplies the parent; without a
        // window both are null.
        windata_t *vwin = static_cast<windata_t *>(data);
        edit_dialog(RESTRICT, _("sikvo: linear restrictions"), _("Specify restrictions:"), nullptr, do_restrict,
                    vwin, 0, vwin != nullptr ? vwin_toplevel(vwin) : nullptr);
        return;
    }
    if (strcmp(name, "GENR") == 0) {
        edit_dialog(GENR, _("sikvo: add var"), genr_prompt(), nullptr, do_genr, data, 2,
                    main_window());
        return;
    }
    if (strcmp(name, "VSETMISS") == 0 || strcmp(name, "GSETMISS") == 0) {
        missing_code_dialog(strcmp(name, "VSETMISS") == 0, data);
        return;
    }
    fprintf(stderr, "sikvo_callback: unrecognized action '%s'\n", name);
}

// Opens the same editor as the "system" action, but passes the existing system as the dialog's
// data where the menu passes null. No starting text is given.
void revise_system_model(equation_system *sys, GtkWidget *parent)
{
    edit_dialog(SYSTEM, _("sikvo: simultaneous equations system"), _("Specify simultaneous equations:"), nullptr,
                do_eqn_system, sys, 3, parent);
}

// Reopens the editor that fits the model's command code, filled with the specification stored in
// the model. A null model, or one whose code has no row, opens nothing.
void revise_nl_model(MODEL *pmod, GtkWidget *parent)
{
    for (const edit_action &a : edit_actions) {
        // The row for command entry is left out because it is not a kind of model.
        if (pmod != nullptr && a.ci == pmod->ci && a.ci != MINIBUF) {
            const char *block = (const char *) sikvo_model_get_data(pmod, "nlinfo");
            edit_dialog(a.ci, _(a.title), _(a.prompt), block, a.okfunc, pmod, 3, parent);
            return;
        }
    }
}

void xcorrgm_callback(GtkAction *, gpointer)
{
    // Two selected series are all the plot needs, so it is drawn at once, with null in place of
    // the selector. Any other number leads to the selection dialog.
    if (mdata_selection_count() == 2) {
        do_xcorrgm(nullptr);
        return;
    }
    gchar *title = sikvo_window_title(_("cross-correlogram"));
    simple_selection(XCORRGM, title, do_xcorrgm, nullptr);
    g_free(title);
}

void menu_boxplot_callback(int varnum)
{
    const char *opts[] = {_("Simple boxplot"), _("With confidence interval for median"),
                          _("Factorized")};
    int resp = radio_dialog(_("sikvo: define graph"), nullptr, opts, 3, 0, 0, nullptr);
    // The factorized plot needs a second series, so it goes through a dialog in which varnum is
    // set beforehand. Answers 0 and 1 draw at once, 1 adding OPT_O for the interval, and a
    // negative answer draws nothing.
    if (resp == 2) {
        selector_set_varnum(varnum);
        selection_dialog(GR_FBOX, _("sikvo: define graph"), nullptr, do_factorized_command);
    } else if (resp >= 0) {
        do_boxplot_var(varnum, resp == 1 ? OPT_O : OPT_NONE);
    }
}

void boxplot_callback(GtkAction *action, gpointer) { menu_boxplot_callback(mdata_active_var()); }

// The model-data code an action's name stands for, from a table of names.
struct named_code {
    const char *name;
    int code;
};

// The table has no end row here: n must be its real length, which the callers get from
// G_N_ELEMENTS. An unknown name gives dflt.
int code_of_action(GtkAction *action, const named_code *table, size_t n, int dflt)
{
    const char *name = gtk_action_get_name(action);
    for (size_t i = 0; i < n; i++) {
        if (strcmp(table[i].name, name) == 0) {
            return table[i].code;
        }
    }
    return dflt;
}

void fit_resid_callback(GtkAction *action, gpointer data)
{
    static const named_code codes[] = {
        {"yhat", M_YHAT}, {"uhat", M_UHAT}, {"uhat2", M_UHAT2}, {"h", M_H}, {"ahat", M_AHAT},
    };
    // A name missing from the table is treated as the residuals.
    save_fit_resid((windata_t *) data, code_of_action(action, codes, G_N_ELEMENTS(codes), M_UHAT));
}

void model_stat_callback(GtkAction *action, gpointer data)
{
    static const named_code codes[] = {
        {"ess", M_ESS}, {"se", M_SIGMA}, {"rsq", M_RSQ}, {"trsq", M_TRSQ}, {"df", M_DF},
        {"lnL", M_LNL}, {"AIC", M_AIC}, {"BIC", M_BIC}, {"HQC", M_HQC}, {"bundle", M_MODEL},
    };
    // The action must come from a model window: its data pointer is taken to be a MODEL without a
    // check.
    auto *vwin = (windata_t *) data;
    add_model_stat((MODEL *) vwin->data, code_of_action(action, codes, G_N_ELEMENTS(codes), M_ESS),
                   vwin);
}

void model_genr_callback(GtkAction *, gpointer data)
{
    // The window is passed on as the dialog's data, which is how do_model_genr can tell which
    // model the formula refers to.
    auto *vwin = (windata_t *) data;
    edit_dialog(MODEL_GENR, _("sikvo: add var"), _("Enter formula for new variable:"), nullptr,
                do_model_genr, vwin, 2, vwin_toplevel(vwin));
}

// ---- tools ----

void start_R_callback(GtkAction *action, gpointer) { start_R(nullptr, 1, 1); }

void prefs_dialog_callback(GtkAction *action, gpointer)
{
    preferences_dialog(0, nullptr, main_window());
}

void about_callback(GtkAction *, gpointer) { about_dialog(mdata != nullptr ? mdata->toplevel : nullptr); }

// Checks the selected series for collinearity: builds the list of series, forms X'X from the
// complete observations, inverts it and hands the inverse to a plugin function that prints the
// results.
void cond_number_callback(GtkAction *action, gpointer)
{
    int *sel = main_window_selection_as_list();
    if (sel == nullptr) {
        return;
    }
    int resp = yes_no_cancel_dialog(_("Collinearity check"), _("Include a constant?"),
                                    main_window());
    if (resp == SIKVO_CANCEL) {
        g_free(sel);
        return;
    }
    // Adds 1 for the constant. With sel = {2, 5, 7} and the answer yes, k is 3 and the list
    // becomes {3, 0, 5, 7}; with no it stays {2, 5, 7}.
    int k = sel[0] + (resp == SIKVO_YES);
    // One element more than k, because the first holds the count.
    std::vector<int> list(k + 1);
    list[0] = k;
    int pos = 1;
    if (resp == SIKVO_YES) {
        // Series 0 is the constant and comes before the selected ones.
        list[pos++] = 0;
    }
    for (int i = 1; i <= sel[0]; i++) {
        list[pos++] = sel[i];
    }
    g_free(sel);
    int err = 0;
    sikvo_matrix *X = data_matrix_for_list(list.data(), &err);
    sikvo_matrix *xtx = X != nullptr ? sikvo_matrix_XTX_new(X) : nullptr;
    if (X == nullptr) {
        gui_errmsg(err);
    } else if (xtx == nullptr) {
        gui_errmsg(ERR_NO_MEMORY);
    } else if (invert_for_collinearity(xtx) == 0) {
        bkw_func bkw = reinterpret_cast<bkw_func>(gui_get_plugin_function("bkw_matrix"));
        PRN *prn = nullptr;
        // The buffer is opened only once the function has been found, so a missing plugin leaves
        // nothing to destroy.
        if (bkw != nullptr && bufopen(&prn) == 0) {
            bkw(xtx, nullptr, prn, &err);
            // The PRN is destroyed here only on an error; otherwise it is handed to the viewer.
            if (err) {
                gui_errmsg(err);
                sikvo_print_destroy(prn);
            } else {
                view_buffer(prn, 78, 400, _("Collinearity check"), PRINT, nullptr);
            }
        }
    }
    // Reached by every route once the matrices have been tried, so a new branch above must not
    // return early.
    sikvo_matrix_free(xtx);
    sikvo_matrix_free(X);
}

void do_nistcheck(GtkAction *action, gpointer)
{
    nist_func run = reinterpret_cast<nist_func>(gui_get_plugin_function("run_nist_tests"));
    if (run == nullptr) {
        return;
    }
    // The level is 2 for very verbose, 1 for verbose and 0 for any other action name.
    int verbose = action_is(action, "NistVVerbose") ? 2 : action_is(action, "NistVerbose") ? 1 : 0;
    std::string datadir = std::string(sikvo_home()) + "data" + G_DIR_SEPARATOR_S;
    std::string out = std::string(sikvo_dotdir()) + "nist.out";
    // The tests write their results to the file rather than return them, so it is shown only when
    // they ran without error.
    if (int err = run(datadir.c_str(), out.c_str(), verbose)) {
        gui_errmsg(err);
        return;
    }
    view_file(out.c_str(), 0, 1, 78, 400, FILE_VIEW);
}

// ---- series selections and model dialogs ----

namespace {

struct selector_action {
    const char *name;
    int code;
    // May be null, in which case call_selector makes up the title from the code.
    const char *title;
    sr_callback callback;
};

// The actions that open the full selection dialog; the list-only
// selections and those of model windows come with their own dialogs.
const selector_action selector_actions[] = {
    {"ScatterPlot", ScatterPlot, N_("sikvo: define graph"), do_graph_from_selector},
    {"ImpulsePlot", ImpulsePlot, N_("sikvo: define graph"), do_graph_from_selector},
    {"FactorPlot", FactorPlot, N_("sikvo: define graph"), do_dummy_graph},
    {"FrischPlot", FrischPlot, N_("sikvo: define graph"), do_xyz_graph},
    {"ThreeDPlot", ThreeDPlot, N_("sikvo: define graph"), do_splot_from_selector},
    {"MultiXY", SCATTERS, N_("sikvo: define graph"), do_multi_plots},
    {"scatters", SCATTERS, N_("sikvo: define graph"), do_multi_plots},
    {"GR_FBOX", GR_FBOX, N_("sikvo: define graph"), do_factorized_command},
    {"Fsummary", Fsummary, N_("sikvo: factorized statistics"), do_factorized_command},
    {"ALAGSEL", ALAGSEL, N_("sikvo: ARIMA lag selection"), do_model},
    {"VLAGSEL", VLAGSEL, N_("sikvo: VAR lag selection"), do_vector_model},
    {"var", VAR, N_("sikvo: VAR"), do_vector_model},
    {"vecm", VECM, N_("sikvo: VECM"), do_vector_model},
    {"coint", COINT, N_("sikvo: cointegration test"), do_coint},
    {"coint2", COINT2, N_("sikvo: cointegration test"), do_coint},
    {"loess", LOESS, nullptr, do_nonparam_model},
    {"nadarwat", NADARWAT, nullptr, do_nonparam_model},
};

// The graphs chosen in the list-only selection.
const selector_action graph_list_actions[] = {
    {"TSPlot", TSPlot, N_("sikvo: define graph"), do_graph_from_selector},
    {"MultiTS", MultiTS, N_("sikvo: define graph"), do_multi_plots},
    {"GR_BOX", GR_BOX, N_("sikvo: define graph"), do_regular_boxplot},
    {"GR_QQ", QQPLOT, N_("sikvo: define graph"), do_qq_from_selector},
};

const char *list_only_actions[] = {"qqplot"};

// Selections tied to the model or VAR window whose menu holds the action.
const selector_action viewer_actions[] = {
    {"add", ADD, nullptr, do_add_omit},
    {"omit", OMIT, nullptr, do_add_omit},
    {"coeffsum", COEFFSUM, nullptr, do_coeff_sum},
    {"ConfEllipse", ConfEllipse, nullptr, do_confidence_region},
    {"VarOmit", VarOmit, nullptr, do_VAR_omit},
};

// Looks first for the command number of the name, then for the name itself, which finds actions
// that are not command words. Null when neither matches.
const selector_action *find_selector_action(const char *name)
{
    int ci = sikvo_command_number(name);
    for (const selector_action &a : selector_actions) {
        // The test on ci keeps a name without a command number from matching by code. Where rows
        // share a code, as the two with SCATTERS do, the first is returned; those two have the
        // same title and callback.
        if (ci > 0 && a.code == ci) {
            return &a;
        }
    }
    for (const selector_action &a : selector_actions) {
        if (strcmp(a.name, name) == 0) {
            return &a;
        }
    }
    return nullptr;
}

// Estimator variants that are not command words.
int model_variant_code(const char *name)
{
    // Several names are spelled differently from their code: "blogit" gives LOGIT and "bprobit"
    // gives PROBIT. A name not listed gives 0, which model_callback takes as unknown.
    static const struct {
        const char *name;
        int code;
    } variants[] = {
        {"PANEL_WLS", PANEL_WLS}, {"PANEL_B", PANEL_B}, {"ALAGSEL", ALAGSEL},
        {"VLAGSEL", VLAGSEL}, {"blogit", LOGIT}, {"ologit", OLOGIT}, {"mlogit", MLOGIT},
        {"bprobit", PROBIT}, {"oprobit", OPROBIT}, {"reprobit", REPROBIT},
        {"iv-liml", IV_LIML}, {"iv-gmm", IV_GMM}, {"countmod", COUNTMOD}, {"kupod", KUPOD},
        {"FE_LOGISTIC", FE_LOGISTIC},
    };
    for (const auto &v : variants) {
        if (strcmp(v.name, name) == 0) {
            return v.code;
        }
    }
    return 0;
}

// True as soon as one complete MIDAS set is found: an anchor series followed directly by the rest
// of its set, with the periods counting down to 1.
bool dataset_has_midas_set(void)
{
    for (int i = 1; i < dataset->v; i++) {
        int m = series_is_midas_anchor(dataset, i);
        // m is the size of the set, anchor included. A value of 0 or less means that series i is
        // no anchor, and a set reaching past the last series cannot be complete.
        if (m <= 0 || i + m > dataset->v) {
            continue;
        }
        bool ok = true;
        for (int k = 1; k < m && ok; k++) {
            // With m = 3 and the anchor at series 4, series 5 must have period 2 and series 6
            // period 1. The test above has already ensured that series 6 exists.
            ok = series_get_midas_period(dataset, i + k) == m - k;
        }
        if (ok) {
            return true;
        }
    }
    return false;
}

} // namespace

// The tables are tried in a fixed order: list-only graphs, selections tied to a window, then the
// full dialog. The first two compare names only, so their actions never reach the lookup by
// command number.
void call_selector(GtkAction *action, gpointer data)
{
    const char *name = gtk_action_get_name(action);
    for (const selector_action &g : graph_list_actions) {
        if (strcmp(g.name, name) == 0) {
            simple_selection(g.code, _(g.title), g.callback, nullptr);
            return;
        }
    }
    for (const selector_action &v : viewer_actions) {
        if (strcmp(v.name, name) == 0) {
            // These actions need the window that holds the model or VAR, so data must be that
            // window.
            simple_selection_for_viewer(v.code, _("sikvo: model tests"), v.callback,
                                        (windata_t *) data);
            return;
        }
    }
    const selector_action *a = find_selector_action(name);
    if (a == nullptr) {
        for (const char *s : list_only_actions) {
            if (strcmp(s, name) == 0) {
                action_not_available_yet(action);
                return;
            }
        }
        errbox(_("call_selector: code was not recognized"));
        return;
    }
    // Only the loess and nadarwat rows have no title, which is why a choice between two names is
    // enough. Another row without a title would be called Nadaraya-Watson, so give it one or
    // extend this. Both branches allocate the string, which is freed after the call.
    gchar *title = a->title != nullptr
                       ? g_strdup(_(a->title))
                       : g_strdup_printf("sikvo: %s", a->code == LOESS ? _("Loess")
                                                                       : _("Nadaraya-Watson"));
    selection_dialog(a->code, title, nullptr, a->callback);
    g_free(title);
}

void model_callback(GtkAction *action, gpointer data)
{
    const char *name = gtk_action_get_name(action);
    int code = sikvo_command_number(name);
    // Tried only when the name is no command word, so a command's own number takes precedence over
    // a variant of the same name.
    if (code <= 0) {
        code = model_variant_code(name);
    }
    // The dataset must be tested before the MIDAS check, which reads it without testing. An
    // unknown name ends here too, without a message.
    if (code <= 0 || dataset == nullptr) {
        return;
    }
    // The search through the series is made only for a MIDAS regression; other models go straight
    // to their dialog.
    if (code == MIDASREG && !dataset_has_midas_set()) {
        // the main window stays usable, the help on MIDAS data at hand
        warnbox_with_help(_("No MIDAS data were found in the current dataset"), MIDAS_LIST,
                          mdata != nullptr ? mdata->toplevel : nullptr);
        return;
    }
    modelspec_dialog(code);
}
