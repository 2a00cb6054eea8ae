// Saving and exporting data: the store line composed for each file
// action, the backup of a file about to be overwritten, the write, and
// what follows it (the command recorded, or the file made current).
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "filelists.h"
#include "sikvo/libsikvo.h"
#include "dialogs_tasks.h"
#include "database.h"
#include "datafiles.h"
#include "fnsave.h"
#include "gpt_dialog.h"
#include "graphics.h"
#include "guiprint.h"
#include "gui_utils.h"
#include "menustate.h"
#include "session.h"
#include "sikvo.h"

namespace {

// File-wide choice set through set_csv_exclude_obs and read when plan_for handles EXPORT_CSV, so
// it must be set before do_store is called. It stays in force for later CSV exports until it is
// set again.
int csv_exclude_obs = 0;

// The kind settles the steps around the write. Only STORE_SAVE and STORE_MAP_SAVE go on to
// finish_save, STORE_DB_EXPORT may ask before overwriting and then opens the description dialog,
// and STORE_EXPORT just records its command. STORE_MAP_SAVE and STORE_DB_EXPORT get no backup.
enum store_kind { STORE_SAVE, STORE_MAP_SAVE, STORE_EXPORT, STORE_DB_EXPORT };

// How one file action writes: the options that go into the line, those
// only the writer sees, whether the export selection's list is added.
struct store_plan {
    int action = 0;
    sikvo_opt line_opt = OPT_NONE;
    // Holds line_opt as well once plan_for returns, so the writer gets every option that the line
    // shows, plus those kept out of the line.
    sikvo_opt writer_opt = OPT_NONE;
    bool with_list = true;
    store_kind kind = STORE_EXPORT;
};

// Frees a GLib string on every way out of a scope, and accepts null because g_free does. Keep one
// holder per string: a copied holder would free the same pointer twice.
struct gfree_holder {
    char *s = nullptr;
    ~gfree_holder() { g_free(s); }
};

bool compression_chosen(void)
{
    int err = 0;
    // A stored level of 0 counts as no compression, so OPT_Z is passed on only for a positive
    // value.
    return get_optval_int(STORE, OPT_Z, &err) > 0;
}

sikvo_opt z_if_chosen(void)
{
    return compression_chosen() ? OPT_Z : OPT_NONE;
}

// Turns a file action into the options, list use and kind that the rest of do_store follows. An
// action without a case of its own keeps the defaults: an export with the selected list and no
// options.
store_plan plan_for(const char *fname, int action)
{
    store_plan p;
    p.action = action;
    switch (action) {
    case SAVE_DATA_AUTO:
        // keep a compressed native file compressed
        if (has_suffix(fname, ".sdx") && is_gzipped(fname)) {
            // An automatic save takes its compression from the file already on disk, not from the
            // stored option value that the other save actions consult.
            p.line_opt = OPT_Z;
        }
        p.action = SAVE_DATA;
        p.with_list = false;
        p.kind = STORE_SAVE;
        break;
    case SAVE_DATA:
        p.line_opt = z_if_chosen();
        p.with_list = false;
        p.kind = STORE_SAVE;
        break;
    case SaveDataAs:
        if (session_file_is_open()) {
            // With a session file open, the options go to the writer alone, so the composed store
            // line shows neither OPT_X nor OPT_Z. Without a session, OPT_Z is part of the line.
            p.writer_opt = OPT_X | z_if_chosen();
        } else {
            p.line_opt = z_if_chosen();
        }
        p.with_list = false;
        p.kind = STORE_SAVE;
        break;
    case EXPORT_GEOJSON: p.kind = STORE_MAP_SAVE; break;
    case EXPORT_OCTAVE: p.line_opt = OPT_M; break;
    case EXPORT_R: p.line_opt = OPT_R; break;
    case EXPORT_CSV: p.line_opt = csv_exclude_obs ? OPT_X : OPT_NONE; break;
    case EXPORT_PCGIVE: p.line_opt = OPT_G; break;
    case EXPORT_JMULTI: p.line_opt = OPT_J; break;
    case EXPORT_DB:
        p.line_opt = OPT_D;
        p.kind = STORE_DB_EXPORT;
        break;
    case EXPORT_SDX: p.writer_opt = OPT_X | z_if_chosen(); break;
    case SAVE_BOOT_DATA: p.line_opt = z_if_chosen(); break;
    default: break;
    }
    // Must come after the switch, since the cases set line_opt alone or writer_opt alone. For
    // example, EXPORT_R ends with OPT_R in both, while EXPORT_SDX leaves line_opt empty and keeps
    // OPT_X in writer_opt.
    p.writer_opt |= p.line_opt;
    return p;
}

// Composes the store line in libline. A list that does not fit whole is
// refused (a cut list would write other series than chosen); the option
// text is left out when it does not fit.
int compose_store_line(const char *fname, const store_plan &p)
{
    int err = 0;
    gfree_holder quoted{tuvik_string_literal(fname, &err)};
    if (quoted.s == nullptr) {
        gui_errmsg(err);
        return err;
    }
    std::string line = std::string("store ") + quoted.s;
    // taken in any case, so that no list outlives the action it was chosen for
    gfree_holder list{get_selector_storelist()};
    // Saves leave the list out of the line even if one was pending; it has been fetched above and
    // is freed on return all the same.
    if (p.with_list) {
        if (list.s != nullptr && *list.s != '\0') {
            line += ' ';
            // The list may start with a blank of its own. Skipping it keeps one space between name
            // and list: " 1 3 5" is added as "1 3 5" after the space just appended.
            line += list.s[0] == ' ' ? list.s + 1 : list.s;
        }
    }
    // The test uses >= because the terminating null needs a byte too: the longest line accepted
    // has MAXLINE - 1 characters. The flags below are held to the same bound.
    if (line.size() >= MAXLINE) {
        errbox_printf(_("Maximum length of command line (%d bytes) exceeded"), MAXLINE);
        return ERR_INVALID_ARG;
    }
    const char *flags = print_flags(p.line_opt, STORE);
    if (flags != nullptr && line.size() + strlen(flags) < MAXLINE) {
        line += flags;
    }
    // A negative result from the copy becomes the plain error code 1, so callers need only test
    // for nonzero.
    return lib_command_strcpy(line.c_str()) < 0 ? 1 : 0;
}

bool file_is_non_empty(const char *fname)
{
    GStatBuf st;
    return g_stat(fname, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Copies the file to its own name with "~" added, so data.sdx is kept as data.sdx~. A missing,
// empty or non-regular file has nothing worth keeping and counts as success. A failed copy is
// returned, and do_store then stops before it touches the original.
int backup_existing(const char *fname)
{
    if (!file_is_non_empty(fname)) {
        return 0;
    }
    gchar *backup = g_strdup_printf("%s~", fname);
    int err = copyfile(fname, backup);
    g_free(backup);
    return err;
}

// A database export that would overwrite series asks first; 1 when the
// user declines.
int write_database(const char *fname, sikvo_opt opt)
{
    int err = gui_write_data(fname, libcmd.list, dataset, opt);
    // This one error is a question rather than a failure, so it is not shown as an error. Any
    // other result, success included, is final here.
    if (err != ERR_DB_EXISTS) {
        if (err) {
            gui_errmsg(err);
        }
        return err;
    }
    // The core's message is built into the question, so it has to be fetched before another core
    // call can replace it.
    gchar *msg = g_strdup_printf("%s\n%s", sikvo_errmsg_get(), _("OK to overwrite?"));
    int resp = yes_no_dialog("sikvo", msg, nullptr);
    g_free(msg);
    if (resp != SIKVO_YES) {
        return 1;
    }
    // The same write is repeated with OPT_F added, and only after an explicit yes.
    return gui_write_data(fname, libcmd.list, dataset, opt | OPT_F);
}

int write_data(const char *fname, const store_plan &p)
{
    if (p.kind == STORE_DB_EXPORT) {
        return write_database(fname, p.writer_opt);
    }
    int err = gui_write_data(fname, libcmd.list, dataset, p.writer_opt);
    if (err) {
        gui_errmsg(err);
    }
    return err;
}

// The saved sub-sample becomes the dataset when fname is the current
// data file or the user wants to switch to it.
void maybe_switch_to_reduced(const char *fname, const store_plan &p)
{
    // When the names match, the file on disk already holds the reduced data, so the switch is made
    // without asking. For another file the user may stay with the current dataset, and datafile
    // then keeps its old name.
    if (strcmp(fname, datafile) != 0) {
        int resp = yes_no_dialog(_("sikvo: revised data set"),
                                 _("You have saved a reduced version of the current data set.\n"
                                   "Do you want to switch to the reduced version now?"),
                                 nullptr);
        if (resp != SIKVO_YES) {
            return;
        }
    }
    // The sample is made permanent in memory before datafile is renamed. If that fails, the
    // function returns with the old name still in place.
    int ndropped = 0;
    int err = perma_sample(dataset, OPT_NONE, nullptr, &ndropped);
    if (err) {
        gui_errmsg(err);
        return;
    }
    sample_related_menu_state();
    if (p.kind == STORE_MAP_SAVE) {
        free(dataset->mapfile);
        dataset->mapfile = strdup(fname);
    }
    g_strlcpy(datafile, fname, MAXLEN);
}

// Follows a successful save: lists the file as recent, makes it the current one (by way of a
// question when sub-sampled), resets the status flags and records the command for a plain save.
void finish_save(char *fname, const store_plan &p)
{
    // Read first, because data_status is overwritten below and the old flag would be lost.
    int was_modified = data_status & MODIFIED_DATA;
    mkfilelist(FILE_LIST_DATA, fname, 0);
    if (dataset_is_subsampled(dataset)) {
        maybe_switch_to_reduced(fname, p);
    } else {
        g_strlcpy(datafile, fname, MAXLEN);
    }
    data_status = HAVE_DATA | USER_DATA;
    // Saving a map does not clear pending changes: data that were modified before stay marked as
    // modified. Other saves leave the dataset marked as unmodified.
    if (p.kind == STORE_MAP_SAVE && was_modified) {
        data_status |= MODIFIED_DATA;
    } else {
        mark_dataset_as_unmodified();
    }
    // Tests datafile, not fname: if the user declined the switch, the flag must describe the file
    // that is still current.
    if (is_gzipped(datafile)) {
        data_status |= GZIPPED_DATA;
    }
    set_sample_label(dataset);
    if (p.kind == STORE_SAVE) {
        record_lib_command();
    }
}

// Map data written as they are, with no sub-sample question.
int store_map_data(const char *fname)
{
    int err = gui_write_data(fname, nullptr, dataset, OPT_NONE);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // The data are already written here, so a name that can't be quoted or a line that can't be
    // composed only costs the log entry, and the result is still 0.
    gfree_holder quoted{tuvik_string_literal(fname, &err)};
    if (quoted.s != nullptr && lib_command_sprintf("store %s", quoted.s) >= 0) {
        add_command_to_stack(libline, 0);
    }
    return 0;
}

} // namespace

int get_csv_exclude_obs(void) { return csv_exclude_obs; }

void set_csv_exclude_obs(int s) { csv_exclude_obs = s; }

// Returns 1 when the caller must stop and 0 when it may go on. For SAVE_DATA, "no" gives 0 and the
// sub-sample is what gets saved; only a cancel stops. Compacting and expanding need the full
// range, so there both a refusal and a failed restore give 1. Other actions are turned away while
// the data are sub-sampled.
int maybe_restore_full_data(int action)
{
    if (dataset == nullptr || !dataset_is_subsampled(dataset)) {
        return 0;
    }
    if (action == SAVE_DATA) {
        int resp = yes_no_cancel_dialog(_("sikvo: save data"),
                                        _("The data set is currently sub-sampled.\n"
                                          "Would you like to restore the full range?"),
                                        nullptr);
        if (resp == SIKVO_YES) {
            gui_restore_sample(dataset);
        }
        return resp == SIKVO_CANCEL ? 1 : 0;
    }
    const char *msg = nullptr;
    const char *title = nullptr;
    if (action == DataCompact) {
        title = _("sikvo: Compact data");
        msg = _("The data set is currently sub-sampled.\n"
                "You must restore the full range before compacting.\n"
                "Restore the full range now?");
    } else if (action == DataExpand) {
        title = _("sikvo: Expand data");
        msg = _("The data set is currently sub-sampled.\n"
                "You must restore the full range before expanding.\n"
                "Restore the full range now?");
    } else {
        return 1;
    }
    if (yes_no_dialog(title, msg, nullptr) != SIKVO_YES) {
        return 1;
    }
    return gui_restore_sample(dataset) != 0 ? 1 : 0;
}

// Runs one file action from start to end: sample question, plan, store line, parse, backup, write,
// follow-up. The order matters, since parsing fills the libcmd.list that the writers read, and the
// command is recorded only once the file has been written.
int do_store(char *fname, int action, gpointer)
{
    if (action == STORE_GEOJSON) {
        return store_map_data(fname);
    }
    // Asked with SAVE_DATA whatever the action is, so exports get the same three-way question. A
    // cancel is the user's choice and not an error, hence 0.
    if (maybe_restore_full_data(SAVE_DATA)) {
        return 0;
    }
    store_plan p = plan_for(fname, action);
    int err = compose_store_line(fname, p);
    if (err) {
        return err;
    }
    err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // The backup comes after the line has parsed and just before the write, so a rejected command
    // leaves no stray copy behind.
    if (p.kind != STORE_MAP_SAVE && p.kind != STORE_DB_EXPORT) {
        err = backup_existing(fname);
        if (err) {
            return err;
        }
    }
    err = write_data(fname, p);
    if (err) {
        return err;
    }
    if (p.kind == STORE_EXPORT) {
        record_lib_command();
    } else if (p.kind == STORE_DB_EXPORT) {
        database_description_dialog(fname);
    } else {
        finish_save(fname, p);
    }
    return 0;
}
