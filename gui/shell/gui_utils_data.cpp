// Data opening and registration: confirming that the current data may go,
// reading the pending file (native, delimited text, through a plug-in),
// appending, and registering the new data with the status word, the
// series list, the labels, the menus, the command log and the recent files.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "gui_utils.h"
#include "base_utils.h"
#include "dialogs.h"
#include "filelists.h"
#include "winstack.h"
#include "toolbar.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "textbuf.h"
#include "helpfiles.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "library.h"
#include "menustate.h"
#include "datawiz.h"
#include "session.h"
#include "session_xml.h"
#include "sikvo.h"
#include "viewers.h"

// Turns a chosen file into the current dataset and then makes the rest of the program aware of it.
// do_open_data picks a reader by file kind, each reader path ends in finalize_data_open, and that
// calls real_register_data, which updates data_status, the main window, the command log and the
// recent files. An open reads into a separate record and replaces the contents of dataset once the
// read has succeeded. The functions share dataset, datafile, data_status and mdata, which is null
// when there is no main window. orig_vars keeps dataset->v as it stood at the latest registration,
// appends included.
int orig_vars = 0;

namespace {

// Takes over a GLib-allocated string: the text is copied and the original freed, so the caller
// must not use the pointer again. Null gives an empty string.
std::string take_text(gchar *s)
{
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// The clipboard files of the main window's paste, in the dot directory.
bool is_clipboard_file(const char *path)
{
    for (const char *name : {"cliptmp.txt", "cliptmp.sdx"}) {
        // Nothing is put between directory and name, so the match depends on sikvo_dotdir() ending
        // in a separator. The comparison is exact text: another spelling of the same path does not
        // count as the clipboard file.
        std::string clip = std::string(sikvo_dotdir()) + name;
        if (clip == path) {
            return true;
        }
    }
    return false;
}

// sikvo_test_fopen gives 0 on success, hence the comparison; callers get true when the file can be
// opened for reading.
bool readable(const char *fname)
{
    return sikvo_test_fopen(fname, "r") == 0;
}

// List 0 is the one gui_record_data_opening adds data files to, so a file that can no longer be
// read disappears from there as well as being reported.
void forget_unreadable(const char *fname)
{
    delete_from_filelist(0, fname);
    file_read_errbox(fname);
}

// After a failed read: the core's printed text when there is any, else
// its message for the code.
void show_read_error(int err, const char *fname, const std::string &printed)
{
    // An open failure comes first because its box names the file; printed text from the reader is
    // passed over in that case.
    if (err == ERR_FILE_OPEN) {
        file_read_errbox(fname);
    } else if (!printed.empty()) {
        errbox(printed.c_str());
    } else {
        gui_errmsg(err);
    }
}

// Stacked time series count as dated too, so a panel of that form is not asked about again. A null
// record counts as undated.
bool structure_is_dated(const dataset_record *dset)
{
    return dset != nullptr && (dset->structure == TIME_SERIES || dset->structure == STACKED_TIME_SERIES ||
                               dset->structure == SPECIAL_TIME_SERIES);
}

// Runs after an import has been registered, since it judges the structure of the new dataset. Maps
// are not asked about, nor is anything when there is no main window to ask from.
void maybe_ask_structure(int kind, GtkWidget *parent)
{
    if (kind == SIKVO_MAP || mdata == nullptr || structure_is_dated(dataset)) {
        return;
    }
    int resp = yes_no_dialog(_("sikvo: open data"),
                             _("The imported data have been interpreted as undated\n"
                               "(cross-sectional).  Do you want to give the data a\n"
                               "time-series or panel interpretation?"),
                             parent);
    if (resp == SIKVO_YES) {
        data_structure_dialog(nullptr, nullptr);
    }
}

// Offers to thin out imported daily data. The row analysis writes its explanation into prn, which
// becomes the text of the dialog, so prn has to live until the dialog has closed.
void maybe_purge_daily_rows(GtkWidget *parent)
{
    if (dataset == nullptr || dataset->structure != TIME_SERIES || dataset->pd < 5 ||
        dataset->pd > 7 || dataset->sd0 <= 100000 || dataset->S != nullptr) {
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int verdict = analyse_daily_import(dataset, prn);
    const char *leave = _("Leave the dataset as it is");
    const char *weekends = _("Delete the weekend rows");
    const char *blanks = _("Delete all blank rows");
    const char *opts[3] = {leave, nullptr, nullptr};
    sikvo_opt choice_opts[3] = {OPT_NONE, OPT_NONE, OPT_NONE};
    // n stays 0 for a verdict other than 1, 2 or 3, and then no question is put. Otherwise the
    // last choice offered is preselected: verdict 2 gives three choices with index 2, deleting all
    // blank rows, as the default.
    int n = 0, deflt = 0;
    if (verdict == 1) {
        opts[1] = weekends, choice_opts[1] = OPT_W | OPT_T, n = 2, deflt = 1;
    } else if (verdict == 2) {
        opts[1] = weekends, opts[2] = blanks;
        choice_opts[1] = OPT_W | OPT_T, choice_opts[2] = OPT_A | OPT_T, n = 3, deflt = 2;
    } else if (verdict == 3) {
        opts[1] = blanks, choice_opts[1] = OPT_A | OPT_T, n = 2, deflt = 1;
    }
    if (n > 0) {
        int resp = radio_dialog("sikvo", _(sikvo_print_get_buffer(prn)), opts, n, deflt,
                                DAILY_PURGE, parent);
        // Index 0 is "leave as it is" and a negative result is a cancel, so just the positive ones
        // subsample. choice_opts runs parallel to opts: a new choice must be put in both at the
        // same index.
        if (resp > 0) {
            bool_subsample(nullptr, choice_opts[resp], nullptr);
        }
    }
    sikvo_print_destroy(prn);
}

void refresh_after_registration(int flag)
{
    populate_varlist();
    set_sample_label(dataset);
    dataset_menubar_state(TRUE);
    session_menu_state(TRUE);
}

// Used both for registering altered data and for later edits. An open session file is marked as
// changed too, because the data belong to what that session saves.
void mark_modified_and_refresh(void)
{
    data_status |= MODIFIED_DATA;
    set_sample_label(dataset);
    dataset_menubar_state(TRUE);
    if (session_file_is_open()) {
        mark_session_changed();
    }
}

// The data file's kind bits, unless the data were imported (then the
// bits stay as they were when the import was registered).
void set_file_kind_bits(int flag)
{
    if (data_status & IMPORT_DATA) {
        return;
    }
    // BOOK_DATA and USER_DATA exclude each other, so setting one clears the other. The test looks
    // at datafile, which must therefore hold the new name before registration starts;
    // data_opening_command later relies on BOOK_DATA.
    if (has_system_prefix(datafile, 0)) {
        data_status |= BOOK_DATA;
        data_status &= ~USER_DATA;
    } else {
        data_status |= USER_DATA;
        data_status &= ~BOOK_DATA;
    }
    if (is_gzipped(datafile)) {
        data_status |= GZIPPED_DATA;
    } else {
        data_status &= ~GZIPPED_DATA;
    }
    if (flag & DATA_REG_SESSION) {
        data_status |= SESSION_DATA;
    } else {
        data_status &= ~SESSION_DATA;
    }
}

// The append question for native and delimited files: -1 cancel, else
// 0 simple, 1 fixed sample range, 2 join.
int append_method(void)
{
    const char *opts[] = {_("simple append"), _("append with fixed sample range"),
                          _("\"join\" (advanced)")};
    return radio_dialog(_("sikvo: append data"), nullptr, opts, 3, 0, 0, nullptr);
}

// Reads a native or other file with the core's readers: into a fresh
// record when opening, so that a failed read leaves the current data and
// session as they were; merged into the dataset when appending.
int read_into_dataset(const char *fname, int kind, bool append, sikvo_opt opt, PRN *prn)
{
    // OPT_X concerns the merge alone: it is masked out of the options given to the readers and
    // passed on to dataset_append_from. The record belongs to this function until the read
    // succeeds; a failed read destroys it here, and afterwards it is handed on and not touched
    // again.
    dataset_record *fresh = datainfo_new();
    if (fresh == nullptr) {
        return ERR_NO_MEMORY;
    }
    int err;
    if (kind == SIKVO_CSV) {
        err = import_csv(fname, fresh, opt & ~OPT_X, prn);
    } else if (kind == SIKVO_OCTAVE) {
        err = import_other(fname, kind, fresh, OPT_NONE, prn);
    } else if (kind == SIKVO_XML_DATA) {
        err = sikvo_read_sdx(fname, fresh, (opt | OPT_B) & ~OPT_X, prn);
    } else {
        err = sikvo_seek_data(fname, fresh, opt & ~OPT_X, prn);
    }
    if (err) {
        destroy_dataset(fresh);
        return err;
    }
    if (append) {
        return dataset_append_from(dataset, fresh, opt & OPT_X, prn);
    }
    // Reached after a good read in an open, never in an append, so appending leaves the session
    // open. The session is closed first and the new contents put in afterwards.
    close_session(OPT_NONE);
    dataset_replace_contents(dataset, fresh);
    return 0;
}

// Reads delimited text or Octave data, showing the reader's log.
int open_with_log(const char *fname, int kind, bool append, sikvo_opt opt)
{
    // Repeated although open_delimited has checked already: Octave files come here straight from
    // do_open_data.
    if (!readable(fname)) {
        forget_unreadable(fname);
        return 0;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 0;
    }
    int err = read_into_dataset(fname, kind, append, opt, prn);
    gchar *title = g_strdup_printf(_("sikvo: import %s data"), kind == SIKVO_CSV ? "CSV" : "Octave");
    // The log is shown before err is looked at, so the reader's messages are visible for a failed
    // read as well. prn goes to the viewer and is not destroyed here.
    windata_t *log = view_buffer(prn, 78, 350, title, IMPORT_LOG, nullptr);
    g_free(title);
    if (log != nullptr && mdata != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(vwin_toplevel(log)),
                                     GTK_WINDOW(mdata->toplevel));
    }
    if (err) {
        gui_errmsg(err);
        delete_from_filelist(0, fname);
        return 0;
    }
    // The log window is passed as parent so that the follow-up questions about structure and daily
    // rows appear over it.
    finalize_data_open(fname, kind, 1, append, nullptr,
                       log != nullptr ? vwin_toplevel(log) : nullptr);
    return 1;
}

int open_delimited(const char *fname, bool append, sikvo_opt opt)
{
    if (!readable(fname)) {
        forget_unreadable(fname);
        return 0;
    }
    // Asked before anything is closed: a cancel keeps the current data.
    int resp = csv_open_dialog(fname);
    if (resp < 0) {
        return 0;
    }
    // A result of 1 from the dialog adds OPT_A to the reader's options; any other non-negative
    // result reads with the options as they came.
    if (resp == 1) {
        opt |= OPT_A;
    }
    return open_with_log(fname, SIKVO_CSV, append, opt);
}

// The "note:" lines a reader printed (what it assumed about the file:
// encoding, header, columns kept as text...) shown beside the new data;
// nothing when there are none.
void show_import_notes(const std::string &printed)
{
    // Works line by line and keeps those that start with "note: ". From "note: a\nrows 5\nnote: b"
    // it keeps the first and third lines, and the last one gains the newline it lacked.
    std::string notes;
    for (size_t at = 0; at < printed.size();) {
        size_t nl = printed.find('\n', at);
        std::string line = printed.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (line.rfind("note: ", 0) == 0) notes += line + "\n";
        at = nl == std::string::npos ? printed.size() : nl + 1;
    }
    PRN *prn = nullptr;
    // The order of the tests matters: with no notes, bufopen is not reached and so no print buffer
    // is made that would need destroying.
    if (notes.empty() || bufopen(&prn)) {
        return;
    }
    pputs(prn, notes.c_str());
    windata_t *log = view_buffer(prn, 78, 200, _("sikvo: import notes"), IMPORT_LOG, nullptr);
    if (log != nullptr && mdata != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(vwin_toplevel(log)), GTK_WINDOW(mdata->toplevel));
    }
}

int open_native_or_other(windata_t *fwin, const char *fname, int kind, bool append,
                         sikvo_opt opt)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 0;
    }
    int err = read_into_dataset(fname, kind, append, opt, prn);
    // The text is taken out before the printer goes, because it is needed further down for the
    // error box, the debug output and the notes.
    std::string printed = take_text(sikvo_print_steal_buffer(prn));
    sikvo_print_destroy(prn);
    // The file window is destroyed whether or not the read worked, and before any message box, so
    // callers must not use fwin after this call.
    if (fwin != nullptr) {
        gtk_widget_destroy(fwin->toplevel);
    }
    if (err) {
        show_read_error(err, fname, printed);
        delete_from_filelist(0, fname);
        return 0;
    }
    if (!append) {
        finalize_data_open(fname, kind, 0, 0, nullptr, nullptr);
    } else {
        // A warning about the appended data is shown, and the data are
        // registered all the same so that they are listed and saved.
        bool warned = check_sikvo_warning();
        if (warned) {
            gui_warnmsg(0);
        }
        finalize_data_open(fname, kind, 0, 1, nullptr, nullptr);
        if (!warned) {
            infobox(_("Data appended OK\n"));
        }
    }
    // the reader's notes (periodicity, range) are for --debug only
    if (!printed.empty() && get_windebug()) {
        fputs(printed.c_str(), stderr);
    }
    show_import_notes(printed);
    return 1;
}

// Relies on the order of the file type constants: the kinds from SIKVO_GNUMERIC to SIKVO_JMULTI
// must stay contiguous. A kind added inside that range also needs a case in plugin_function_name,
// or it is reported as unrecognized.
bool is_import_kind(int kind)
{
    return (kind >= SIKVO_GNUMERIC && kind <= SIKVO_JMULTI) || kind == SIKVO_MAP;
}

const char *plugin_function_name(int kind)
{
    switch (kind) {
    case SIKVO_GNUMERIC: return "gnumeric_get_data";
    case SIKVO_XLS: return "xls_get_data";
    case SIKVO_XLSX: return "xlsx_get_data";
    case SIKVO_ODS: return "ods_get_data";
    case SIKVO_WF1: return "wf1_get_data";
    case SIKVO_DTA: return "dta_get_data";
    case SIKVO_SAV: return "sav_get_data";
    case SIKVO_SAS: return "xport_get_data";
    case SIKVO_JMULTI: return "jmulti_get_data";
    case SIKVO_MAP: return "map_get_data";
    default: return nullptr;
    }
}

// The readers take their parent window as a plain pointer: calling one
// through another type is undefined.
typedef int (*sheet_import_func)(const char *, int *, char *, dataset_record *, sikvo_opt, PRN *,
                                 void *);
// Signature of the readers outside the spreadsheet range, which take neither a sheet option list
// nor a parent window. get_imported_data chooses between the two types by ftype.
typedef int (*plain_import_func)(const char *, dataset_record *, sikvo_opt, PRN *);

} // namespace

// ---- opening ----

int verify_open_data(gpointer userdata, int code, gboolean dropped)
{
    // Tested before the file is looked at, so a locked dataset ends the opening without touching
    // the pending file name.
    if (dataset_locked()) {
        return 0;
    }
    // A file that cannot be read is reported before anything is asked.
    const char *fname = get_tryfile();
    if (!readable(fname)) {
        forget_unreadable(fname);
        clear_tryfile();
        return ERR_FILE_OPEN;
    }
    windata_t *vwin = static_cast<windata_t *>(userdata);
    // With no data loaded there is nothing to lose and code is used as passed in. For a dropped
    // file the answer replaces code: choice 0 gives OpenData, choice 1 AppendData.
    if (data_status) {
        if (dropped) {
            const char *opts[] = {_("Replace the current dataset (clears the current session)"),
                                  _("Try appending to the current dataset")};
            GtkWidget *parent = vwin != nullptr ? vwin_toplevel(vwin) : nullptr;
            int resp = radio_dialog(_("sikvo: open data"), nullptr, opts, 2, 0, 0, parent);
            if (resp < 0) {
                return 0;
            }
            code = resp == 0 ? OpenData : AppendData;
        } else {
            int resp = yes_no_dialog(_("sikvo: open data"),
                                     _("Opening a new data file will automatically\n"
                                       "close the current one.  Any unsaved work\n"
                                       "will be lost.  Proceed to open data file?"),
                                     nullptr);
            if (resp != SIKVO_YES) {
                return 0;
            }
        }
    }
    return do_open_data(vwin, code);
}

int verify_open_session(void)
{
    const char *fname = get_tryfile();
    // a file that is gone is the session reader's to report (it also
    // drops it from the recent sessions), with nothing closed first
    if (!g_file_test(fname, G_FILE_TEST_EXISTS)) {
        return do_open_session();
    }
    // A session file is a zip archive, so an existing file that is not one is opened as a script
    // instead. That happens before the question about unsaved work, as a script does not replace
    // the data.
    if (!sikvo_is_pkzip_file(fname)) {
        return do_open_script(TUVIK_SCRIPT_EDIT);
    }
    if (data_status) {
        int resp = yes_no_dialog(_("sikvo: open session"),
                                 _("Opening a new session file will automatically\n"
                                   "close the current session.  Any unsaved work\n"
                                   "will be lost.  Proceed to open session file?"),
                                 nullptr);
        if (resp != SIKVO_YES) {
            return 0;
        }
    }
    return do_open_session();
}

int do_open_data(windata_t *fwin, int code)
{
    char fname[MAXLEN];
    // Works on a private copy of the pending name, so later changes to it, for instance while a
    // dialog is open, do not affect this opening.
    g_strlcpy(fname, get_tryfile(), sizeof fname);
    bool append = code == AppendData;
    // An absolute path is typed by its name alone; any other name goes to detect_filetype, which
    // receives the fname buffer itself.
    int kind = g_path_is_absolute(fname) ? data_file_type_from_name(fname)
                                         : detect_filetype(fname, OPT_P);
    if (kind == SIKVO_GEOJSON || kind == SIKVO_SHP) {
        kind = SIKVO_MAP;
    }
    sikvo_opt opt = OPT_NONE;
    // The question covers just these three kinds; other appends go ahead with OPT_NONE. A join
    // leaves at once through gui_join_data, so the readers and finalize_data_open below are not
    // involved.
    if (append && (kind == SIKVO_XML_DATA || kind == SIKVO_NATIVE_DATA || kind == SIKVO_CSV)) {
        int method = append_method();
        if (method < 0) {
            return 0;
        }
        if (method == 2) {
            return gui_join_data(fname, kind) == 0;
        }
        if (method == 1) {
            opt |= OPT_X;
        }
    }
    if (is_import_kind(kind)) {
        // get_imported_data returns 0 for success while this function returns 1, hence the
        // comparison.
        return get_imported_data(fname, kind, append, opt) == 0;
    }
    if (kind == SIKVO_CSV) {
        return open_delimited(fname, append, opt);
    }
    if (kind == SIKVO_OCTAVE) {
        return open_with_log(fname, SIKVO_OCTAVE, append, opt);
    }
    return open_native_or_other(fwin, fname, kind, append, opt);
}

int get_imported_data(char *fname, int ftype, int append, sikvo_opt opt)
{
    if (!readable(fname)) {
        forget_unreadable(fname);
        return ERR_FILE_OPEN;
    }
    import_na_init();
    const char *fn = plugin_function_name(ftype);
    if (fn == nullptr) {
        errbox(_("Unrecognized data type"));
        return 1;
    }
    void *func = gui_get_plugin_function(fn);
    if (func == nullptr) {
        return 1;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    sikvo_opt iopt = OPT_G | (append ? opt : OPT_NONE);
    // A list whose first element is the count of those after it. The spreadsheet reader gets it by
    // pointer, and it is later passed on as plist, where data_opening_command reads sheet, column
    // offset and row offset from elements 1 to 3.
    int sheet_opts[4] = {3, 0, 0, 0};
    bool sheets = ftype >= SIKVO_GNUMERIC && ftype <= SIKVO_ODS;
    // An open reads into a fresh record, so that a bad file or a cancel
    // keeps the current data; an append adds to them.
    dataset_record *target = append ? dataset : datainfo_new();
    if (target == nullptr) {
        sikvo_print_destroy(prn);
        return ERR_NO_MEMORY;
    }
    int err;
    if (sheets) {
        err = reinterpret_cast<sheet_import_func>(func)(
            fname, sheet_opts, nullptr, target, iopt, prn,
            mdata != nullptr ? (void *) mdata->toplevel : nullptr);
    } else {
        err = reinterpret_cast<plain_import_func>(func)(fname, target, iopt, prn);
    }
    // Three outcomes: a good open swaps the new record in, a failed or cancelled open destroys it,
    // and an append needs neither step.
    if (!append && err == 0) {
        close_session(OPT_NONE);
        dataset_replace_contents(dataset, target);
    } else if (!append) {
        destroy_dataset(target);
    }
    // A reader gives -1 when the user cancels. It becomes another non-zero code, so no error box
    // is shown and do_open_data still returns 0.
    if (err == -1) {
        fputs("data import canceled\n", stderr);
        err = 33;
    } else if (err == 0) {
        finalize_data_open(fname, ftype, 1, append, sheets ? sheet_opts : nullptr, nullptr);
        const char *printed = sikvo_print_get_buffer(prn);
        show_import_notes(printed != nullptr ? printed : "");
    } else {
        // The file passed the check at the top, so an open failure from the reader is given
        // another code here; show_read_error then prefers the reader's own text to the plain
        // "cannot read" box. The test below still uses the untouched err to decide on the recent
        // files.
        show_read_error(err == ERR_FILE_OPEN ? ERR_INVALID_ARG : err, fname,
                        sikvo_print_get_buffer(prn) != nullptr ? sikvo_print_get_buffer(prn) : "");
        if (err == ERR_FILE_OPEN) {
            delete_from_filelist(0, fname);
        }
    }
    sikvo_print_destroy(prn);
    return err;
}

void finalize_data_open(const char *fname, int ftype, int import, int append,
                        const int *plist, GtkWidget *parent)
{
    // Must precede registration: set_file_kind_bits returns early when this bit is set, so an
    // import is not classified by its file name.
    if (import) {
        data_status |= IMPORT_DATA;
    }
    // An append leaves datafile alone, so the data keep the name of the file they were opened
    // from, and they are registered as modified. No opening is recorded and the questions about
    // structure are skipped.
    if (append) {
        real_register_data(DATA_REG_MODIFIED, nullptr, nullptr);
        return;
    }
    // Pasted data take the clipboard flag, which registers them as made in the GUI; the temporary
    // file reaches neither datafile nor the recent files.
    if (is_clipboard_file(fname)) {
        real_register_data(DATA_REG_CLIPBOARD, nullptr, plist);
    } else {
        // Callers may pass datafile itself, and copying a buffer onto itself with g_strlcpy is not
        // allowed.
        if (fname != datafile) {
            g_strlcpy(datafile, fname, MAXLEN);
        }
        real_register_data(DATA_REG_OPEN, nullptr, plist);
    }
    if (import) {
        maybe_ask_structure(ftype, parent);
        maybe_purge_daily_rows(parent);
    }
}

// ---- registration ----

void real_register_data(int flag, const char *user_fname, const int *plist)
{
    data_status |= HAVE_DATA;
    orig_vars = dataset->v;
    // new data (not an append): observations added later count as extra
    if (flag & (DATA_REG_OPEN | DATA_REG_CALLBACK | DATA_REG_SESSION | DATA_REG_BUILT |
                DATA_REG_CLIPBOARD)) {
        set_original_n(dataset->n);
    }
    // Data with a file behind them take this branch. Built, clipboard and appended data carry none
    // of the three flags and go to the other, where they are marked as modified from the start.
    if (flag & (DATA_REG_OPEN | DATA_REG_CALLBACK | DATA_REG_SESSION)) {
        set_file_kind_bits(flag);
        if (flag & DATA_REG_MODIFIED) {
            mark_modified_and_refresh();
        } else {
            mark_dataset_as_unmodified();
        }
        if (mdata != nullptr) {
            refresh_after_registration(flag);
            // Recording comes after set_file_kind_bits, since the command text depends on
            // BOOK_DATA. Data opened by a script command or a session are not recorded here.
            if (flag & DATA_REG_OPEN) {
                gui_record_data_opening(user_fname, plist);
            }
        }
    } else {
        data_status |= (HAVE_DATA | GUI_DATA | MODIFIED_DATA);
        mark_modified_and_refresh();
        if (mdata != nullptr) {
            refresh_after_registration(flag);
        }
    }
    if (mdata != nullptr) {
        // A script command must not pull the focus to the main window, and DATA_KEEP_FOCUS lets
        // other callers ask for the same.
        if (!(flag & (DATA_KEEP_FOCUS | DATA_REG_CALLBACK)) && mdata->listbox != nullptr) {
            gtk_widget_grab_focus(mdata->listbox);
        }
        drop_obs_state(FALSE);
    }
}

void register_data(int flag)
{
    real_register_data(flag, nullptr, nullptr);
}

void register_startup_data(const char *fname)
{
    real_register_data(DATA_REG_OPEN, fname, nullptr);
}

void mark_dataset_as_modified(void)
{
    mark_modified_and_refresh();
}

void mark_dataset_as_unmodified(void)
{
    if (dataset == nullptr) {
        return;
    }
    // The counter is cleared first, so that the check that follows sees no changes.
    dataset->modflag = 0;
    check_dataset_is_changed(dataset);
}

std::string data_opening_command(const char *fname, const int *plist)
{
    if (fname == nullptr) {
        fname = datafile;
    }
    std::string cmd;
    // A file of the data collection is recorded by its base name, whatever its directory. Other
    // names are kept whole and quoted if they contain a space: "/a b/c.sdx" gives open "/a
    // b/c.sdx".
    if (data_status & BOOK_DATA) {
        cmd = std::string("open ") + take_text(g_path_get_basename(fname));
    } else if (strchr(fname, ' ') != nullptr) {
        cmd = std::string("open \"") + fname + "\"";
    } else {
        cmd = std::string("open ") + fname;
    }
    // Accepts just a list of three elements and leaves out those at their defaults. {3, 2, 0, 4}
    // adds " --sheet=2 --rowoffset=4"; {3, 1, 0, 0} adds nothing.
    if (plist != nullptr && plist[0] == 3) {
        if (plist[1] > 1) {
            cmd += " --sheet=" + std::to_string(plist[1]);
        }
        if (plist[2] > 0) {
            cmd += " --coloffset=" + std::to_string(plist[2]);
        }
        if (plist[3] > 0) {
            cmd += " --rowoffset=" + std::to_string(plist[3]);
        }
    }
    return cmd;
}

void gui_record_data_opening(const char *fname, const int *plist)
{
    std::string cmd = data_opening_command(fname, plist);
    // The command goes through "%s" because a file name may contain a percent sign, which would
    // otherwise be taken as a format.
    lib_command_sprintf("%s", cmd.c_str());
    record_command_verbatim();
    if (*datafile != '\0') {
        mkfilelist(0, datafile, 0);
    }
}

// ---- names ----

int real_gui_validate_varname(const char *name, int type, int mode, GtkWidget *parent)
{
    size_t n = strlen(name);
    // VNAMELEN counts the terminating null, so the longest name accepted has VNAMELEN - 1
    // characters.
    if (n >= VNAMELEN) {
        gchar *head = g_strndup(name, VNAMELEN - 1);
        errbox_printf(_("Variable name %s... is too long\n(the max is %d characters)"), head,
                      VNAMELEN - 1);
        g_free(head);
        return 1;
    }
    // An empty name is refused here too, its first character being the terminating null. The ASCII
    // tests keep the result independent of the locale.
    if (!g_ascii_isalpha(name[0])) {
        errbox_printf(_("First char of name ('%c') is bad\n(first must be alphabetical)"),
                      name[0]);
        return 1;
    }
    // The first character has been checked, so the scan starts at 1, while the message counts
    // places from 1: for "ab-c" the bad character has index 2 and is reported in place 3.
    for (size_t i = 1; i < n; i++) {
        if (!g_ascii_isalnum(name[i]) && name[i] != '_') {
            errbox_printf(_("Name contains an illegal char (in place %d)\n"
                            "Use only unaccented letters, digits and underscore"),
                          (int) i + 1);
            return 1;
        }
    }
    // Type 0 asks for the spelling check alone; existing objects are not looked up.
    if (type == 0) {
        return 0;
    }
    int existing = sikvo_type_from_name(name, dataset);
    if (existing == 0) {
        return 0;
    }
    std::string msg = take_text(name_conflict_message(name, existing));
    // A name held by an object of another type is refused in every mode. For the same type, mode 0
    // refuses, mode 2 accepts silently and the remaining mode asks; an answer other than yes
    // counts as a refusal.
    if (existing != type || mode == 0) {
        errbox(msg.c_str());
        return 1;
    }
    if (mode == 2) {
        return 0;
    }
    msg += "\n";
    msg += _("OK to overwrite it?");
    return yes_no_dialog("sikvo", msg.c_str(), parent) == SIKVO_YES ? 0 : 1;
}

int gui_validate_varname_strict(const char *name, int type, GtkWidget *parent)
{
    return real_gui_validate_varname(name, type, 0, parent);
}

int gui_validate_varname(const char *name, int type, GtkWidget *parent)
{
    return real_gui_validate_varname(name, type, 1, parent);
}

int gui_validate_varname_easy(const char *name, int type)
{
    return real_gui_validate_varname(name, type, 2, nullptr);
}
