// Package spec files: writing one from the package editor, with the
// help text, GUI help and sample script as files beside it, and building
// a package file from a spec file and its script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "library.h"
#include "viewers.h"

namespace {

// One row of the ancillary-files dialog.
struct aux_row {
    // One of the SAVE_ flags. It also serves to find the row's entry in the candidate table.
    int bit;
    // Points at the name field inside finfo and is not owned by the row; spec_save_ok writes the
    // user's choice through it.
    std::string *fname;
    GtkWidget *check = nullptr;
    GtkWidget *entry = nullptr;
};

// Allocated for one dialog and released by free_rows when that dialog is destroyed, so no other
// code may delete it once the handler is connected.
struct spec_rows {
    pkg_edit_info *finfo;
    std::vector<aux_row> rows;
};

// The editor's text wins; the package's stored copy is used only when the editor has none, and the
// result is empty when neither exists.
std::string sample_text(pkg_edit_info *finfo)
{
    if (!finfo->sample.empty()) return finfo->sample;
    const char *s = function_package_get_string(finfo->pkg, "sample-script");
    return s != nullptr ? s : "";
}

std::string gui_help_text(pkg_edit_info *finfo)
{
    if (!finfo->gui_help.empty()) return finfo->gui_help;
    const char *s = function_package_get_string(finfo->pkg, "gui-help");
    return s != nullptr ? s : "";
}

void free_rows(GtkWidget *, spec_rows *rows) { delete rows; }

// Clearing the pointer is what allows the dialog to be opened again; otherwise
// pkg_write_spec_action would try to present a destroyed window.
void forget_spec_dialog(GtkWidget *, pkg_edit_info *finfo) { finfo->spec_dialog = nullptr; }

// Numbers from 20001 to 20150 go through the core's translation. Others are split into a year and
// a letter for the last digit: 20201 gives 2020 and index 1, so "2020b". The letters cover the
// digits 0 to 9; v must not be negative, as the index would be too.
std::string program_version_text(int v)
{
    char buf[32];
    if (v >= 20001 && v <= 20150) {
        return sikvo_version_string(buf, translate_program_version(v, 1));
    }
    snprintf(buf, sizeof buf, "%d%c", v / 10, "abcdefghij"[v % 10]);
    return buf;
}

// A file that goes beside the spec file: its path and its text.
struct aux_file {
    std::string path, text;
};
using aux_files = std::vector<aux_file>;

// Only queues the file; save_function_package_spec does the writing. The name is placed in the
// folder of the spec file: "/x/abc.spec" with "abc_help.txt" gives "/x/abc_help.txt". For a bare
// "abc.spec" the folder comes out as ".", and the name is then used as it is, without a "./" in
// front.
void add_ancillary(aux_files &aux, const std::string &specpath, const std::string &name,
                   const std::string &text)
{
    gchar *dir = g_path_get_dirname(specpath.c_str());
    gchar *path = strcmp(dir, ".") == 0 && specpath.find(G_DIR_SEPARATOR) == std::string::npos
                      ? g_strdup(name.c_str())
                      : g_build_filename(dir, name.c_str(), nullptr);
    // The path is copied into the entry's string, so the GLib buffers can be freed just below.
    aux.push_back({path, text + "\n"});
    g_free(dir);
    g_free(path);
}

// Writes the text whole (through a temporary file renamed into place);
// the path when that failed, else empty.
std::string write_whole(const std::string &path, const std::string &text)
{
    return g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr)
               ? std::string()
               : path;
}

// "public = " and the names, broken before a name that would pass column 72.
void print_public_list(PRN *prn, const std::vector<std::string> &names)
{
    pputs(prn, "public = ");
    // n is the width used so far, starting with the 9 characters of "public = ". Three names of 30
    // characters show the count: the first brings it to 39, then 40 with its blank; the second to
    // 70, then 71; the third would make 101, so it goes to a new line after a backslash. There n
    // restarts at 33, for two blanks of indent, the name and the blank after it.
    size_t n = 9;
    for (const std::string &s : names) {
        n += s.size();
        if (n > 72) {
            pprintf(prn, "\\\n  %s ", s.c_str());
            n = s.size() + 3;
        } else {
            pprintf(prn, "%s ", s.c_str());
            n++;
        }
    }
    pputc(prn, '\n');
}

// The names are gathered first because the key must not appear at all when no public function has
// the property. The test is made on the functions held by the package, so it shows the state of
// the last save.
void print_flagged(PRN *prn, pkg_edit_info *finfo, const char *key, int (*has)(const ufunc *))
{
    std::string line;
    for (const std::string &s : finfo->pubnames) {
        if (has(get_function_from_package(s.c_str(), finfo->pkg))) line += s + " ";
    }
    if (!line.empty()) pprintf(prn, "%s = %s\n", key, line.c_str());
}

void print_roles(PRN *prn, function_package *pkg)
{
    const char *keys[] = {"gui-main",      "label",       "menu-attachment", "bundle-print",
                          "bundle-plot",   "bundle-test", "bundle-fcast",    "bundle-extra",
                          "gui-precheck",  "plot-precheck", "list-maker",    "R-setup",
                          "ui-maker"};
    for (const char *key : keys) {
        // Reset for each key, so a property that is not set can't show the previous value. The
        // string handed back belongs to this function and is released with free. Unset and empty
        // roles get no line.
        char *value = nullptr;
        function_package_get_properties(pkg, key, &value, nullptr);
        if (value != nullptr && *value != '\0') pprintf(prn, "%s = %s\n", key, value);
        free(value);
    }
}

// The last name is followed by the newline in place of a blank, so the names a and b give "key = a
// b". An empty list writes nothing, not even the key.
void print_list(PRN *prn, const char *key, const std::vector<std::string> &names)
{
    if (names.empty()) return;
    pprintf(prn, "%s = ", key);
    for (size_t i = 0; i < names.size(); i++) {
        pprintf(prn, "%s%c", names[i].c_str(), i + 1 < names.size() ? ' ' : '\n');
    }
}

// Writes to the print buffer only; texts meant for files of their own are put into aux for the
// caller. The values come partly from finfo and partly from the package, so the package must
// exist.
void write_spec_lines(PRN *prn, pkg_edit_info *finfo, const std::string &path, aux_files &aux)
{
    const std::string *fields[6] = {&finfo->author,      &finfo->email, &finfo->version,
                                    &finfo->date,        &finfo->description, &finfo->tags};
    const char *keys[6] = {"author", "email", "version", "date", "description", "tags"};
    for (int i = 0; i < 6; i++) pprintf(prn, "%s = %s\n", keys[i], fields[i]->c_str());
    pprintf(prn, "min-version = %s\n", program_version_text(finfo->min_version).c_str());
    // Indexed by data_req itself. The empty first string stands for 0, which gets no line, nor
    // does a value outside 1 to 4.
    const char *dreq[] = {"", "needs-time-series-data", "needs-qm-data", "needs-panel-data",
                          "no-data-ok"};
    if (finfo->data_req > 0 && finfo->data_req < 5) {
        pprintf(prn, "data-requirement = %s\n", dreq[finfo->data_req]);
    }
    print_roles(prn, finfo->pkg);
    const char *mw = finfo->model_req != 0 ? sikvo_command_word(finfo->model_req) : nullptr;
    if (mw != nullptr && *mw != '\0') pprintf(prn, "model-requirement = %s\n", mw);
    print_public_list(prn, finfo->pubnames);
    print_flagged(prn, finfo, "no-print", user_func_is_noprint);
    print_flagged(prn, finfo, "menu-only", user_func_is_menu_only);
    print_flagged(prn, finfo, "must-assign", user_func_must_assign);
    std::string name = function_package_get_name(finfo->pkg);
    if (finfo->pdf_help) {
        pprintf(prn, "help = %s.pdf\n", name.c_str());
    } else if (!finfo->help.empty() && !finfo->help_fname.empty()) {
        pprintf(prn, "help = %s\n", finfo->help_fname.c_str());
        if (finfo->save_flags & SAVE_HELP_FILE) add_ancillary(aux, path, finfo->help_fname, finfo->help);
    }
    std::string gh = gui_help_text(finfo);
    if (!gh.empty() && !finfo->gui_help_fname.empty()) {
        pprintf(prn, "gui-help = %s\n", finfo->gui_help_fname.c_str());
        if (finfo->save_flags & SAVE_GUI_HELP_FILE) add_ancillary(aux, path, finfo->gui_help_fname, gh);
    }
    std::string sample = sample_text(finfo);
    if (!sample.empty()) {
        // Unlike the help texts, a sample gets its line even without a chosen name: for a package
        // abc the fallback is "abc_sample.inp".
        std::string f = !finfo->sample_fname.empty() ? finfo->sample_fname : name + "_sample.inp";
        pprintf(prn, "sample-script = %s\n", f.c_str());
        if ((finfo->save_flags & SAVE_SAMPLE_FILE) && !f.empty()) add_ancillary(aux, path, f, sample);
    }
    print_list(prn, "data-files", finfo->datafiles);
    if (finfo->data_access) pputs(prn, "wants-data-access = true\n");
    print_list(prn, "depends", finfo->depends);
    if (!finfo->rdepends.empty()) pprintf(prn, "R-depends = %s\n", finfo->rdepends.c_str());
    if (!finfo->conflict.empty()) pprintf(prn, "conflict = %s\n", finfo->conflict.c_str());
    if (!finfo->provider.empty()) pprintf(prn, "provider = %s\n", finfo->provider.c_str());
}

} // namespace

void sensitize_auxname_entry(GtkToggleButton *check, GtkWidget *entry)
{
    gtk_widget_set_sensitive(entry, gtk_toggle_button_get_active(check));
}

void spec_save_ok(GtkWidget *, spec_rows *rows)
{
    pkg_edit_info *finfo = rows->finfo;
    for (aux_row &r : rows->rows) {
        // Cleared first, so that a row which is not ticked, or is ticked with a blank name, ends
        // up off. The name chosen earlier is left alone in that case.
        finfo->save_flags &= ~r.bit;
        gchar *t = entry_box_get_trimmed_text(r.entry);
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r.check)) && t != nullptr && *t) {
            finfo->save_flags |= r.bit;
            *r.fname = t;
        }
        g_free(t);
    }
    // This runs free_rows and forget_spec_dialog, so rows is gone and finfo->spec_dialog is null
    // afterwards. Only the local finfo may be used from here on.
    gtk_widget_destroy(finfo->spec_dialog);
    file_selector_with_parent(SAVE_SPK_SPEC, FSEL_DATA_MISC, finfo, finfo->window);
}

// Offers to write the sample, help and GUI help texts as separate files, then leads to the file
// chooser. One such dialog may exist per editor; a second request brings the open one to the
// front. The package must have been created by a save, since names and roles are read from it.
void pkg_write_spec_action(pkg_edit_info *finfo)
{
    if (finfo->spec_dialog != nullptr) {
        gtk_window_present(GTK_WINDOW(finfo->spec_dialog));
        return;
    }
    if (finfo->pkg == nullptr) {
        msgbox(_("Please save your package first"), GTK_MESSAGE_WARNING, finfo->window);
        return;
    }
    struct cand {
        int bit;
        bool present;
        std::string *fname;
        const char *label, *key, *fmt;
    };
    // Each fmt is used as a printf format with the package name as its one argument, so it must
    // hold exactly one %s. A candidate without text gets no row.
    const cand cands[3] = {
        {SAVE_SAMPLE_FILE, !sample_text(finfo).empty(), &finfo->sample_fname,
         N_("Save sample script as"), "sample-fname", "%s_sample.inp"},
        {SAVE_HELP_FILE, !finfo->pdf_help && !finfo->help.empty(), &finfo->help_fname,
         N_("Save help text as"), "help-fname", "%s_help.txt"},
        {SAVE_GUI_HELP_FILE, !gui_help_text(finfo).empty(), &finfo->gui_help_fname,
         N_("Save GUI help as"), "gui-help-fname", "%s_gui_help.txt"}};
    auto *rows = new spec_rows{finfo, {}};
    for (const cand &c : cands) {
        if (c.present) rows->rows.push_back({c.bit, c.fname});
    }
    // With nothing to ask about, the dialog is skipped. No handler owns rows yet, so it is deleted
    // here.
    if (rows->rows.empty()) {
        delete rows;
        file_selector_with_parent(SAVE_SPK_SPEC, FSEL_DATA_MISC, finfo, finfo->window);
        return;
    }
    std::string name = finfo_display_name(finfo);
    GtkWidget *dlg = sikvo_dialog_new(nullptr, finfo->window, DIALOG_BLOCKING);
    finfo->spec_dialog = dlg;
    // Both clean-up handlers hang on "destroy", so they run however the dialog is closed, by OK,
    // by cancelling or from the window frame.
    g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(forget_spec_dialog), finfo);
    g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(free_rows), rows);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gchar *head = g_strdup_printf(_("Saving %s.spec: also save ancillary file(s)?"), name.c_str());
    pack_in_hbox(gtk_label_new(head), vbox, 5);
    g_free(head);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    int i = 0;
    // Taken by reference, since the widgets stored here are read back by spec_save_ok. The search
    // below finds a match for each row because its bit was copied from the same table.
    for (aux_row &r : rows->rows) {
        const cand *c = nullptr;
        for (const cand &k : cands) {
            if (k.bit == r.bit) c = &k;
        }
        r.check = gtk_check_button_new_with_label(_(c->label));
        // The tick repeats the user's last choice, as kept in save_flags.
        bool on = (finfo->save_flags & r.bit) != 0;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r.check), on);
        r.entry = gtk_entry_new();
        gtk_entry_set_max_length(GTK_ENTRY(r.entry), 64);
        gtk_entry_set_width_chars(GTK_ENTRY(r.entry), 28);
        const char *stored = function_package_get_string(finfo->pkg, c->key);
        gchar *deflt = g_strdup_printf(c->fmt, name.c_str());
        // A name stored in the package goes before the default; for a package abc the default for
        // the help text is "abc_help.txt".
        gtk_entry_set_text(GTK_ENTRY(r.entry), stored != nullptr ? stored : deflt);
        g_free(deflt);
        // Set by hand, because the "toggled" handler is connected after the check button got its
        // state and so has not run yet.
        gtk_widget_set_sensitive(r.entry, on);
        g_signal_connect(G_OBJECT(r.check), "toggled", G_CALLBACK(sensitize_auxname_entry), r.entry);
        gtk_grid_attach(GTK_GRID(grid), r.check, 0, i, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), r.entry, 1, i, 1, 1);
        i++;
    }
    pack_in_hbox(grid, vbox, 5);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(spec_save_ok), rows);
    gtk_widget_grab_default(ok);
    // The dialog is a blocking one and rows may be freed by the time this returns, so nothing that
    // uses rows can follow.
    gtk_widget_show_all(dlg);
}

// The files the spec names beside it go first: a spec file is written only
// once every file it names is there.
int save_function_package_spec(const char *fname, gpointer p)
{
    auto *finfo = (pkg_edit_info *) p;
    PRN *prn = nullptr;
    // The spec is built in memory, which yields both its text and the list of files it names
    // before anything on disk is touched.
    if (bufopen(&prn)) return ERR_NO_MEMORY;
    aux_files aux;
    write_spec_lines(prn, finfo, fname, aux);
    // Copied into a string, because the buffer goes away with prn on the next line.
    std::string spec = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    std::string failed;
    for (const aux_file &a : aux) {
        // After the first failure nothing more is written, the spec file included, and the message
        // names the path that failed. Files written before that remain.
        if (failed.empty()) failed = write_whole(a.path, a.text);
    }
    if (failed.empty()) failed = write_whole(fname, spec);
    if (failed.empty()) return 0;
    gchar *msg = g_strdup_printf(_("Couldn't write to %s"), failed.c_str());
    msgbox(msg, GTK_MESSAGE_ERROR, finfo->window);
    g_free(msg);
    return ERR_FILE_OPEN;
}

void build_package_from_spec_file(windata_t *vwin)
{
    std::string spec = vwin->fname;
    // The three files share a stem: "/x/abc.spec" calls for the script "/x/abc.inp" and produces
    // "/x/abc.spk".
    std::string stem = spec.substr(0, spec.rfind('.'));
    std::string script = stem + ".inp", target = stem + ".spk";
    GtkWidget *parent = vwin_toplevel(vwin);
    // Tested before the overwrite question, so the user isn't asked about a build that can't
    // start.
    if (sikvo_test_fopen(script.c_str(), "rb") != 0) {
        gchar *msg = g_strdup_printf(_("Couldn't open %s"), script.c_str());
        msgbox(msg, GTK_MESSAGE_ERROR, parent);
        g_free(msg);
        return;
    }
    if (g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) {
        gchar *q = g_strdup_printf("%s\n\n%s\n%s", target.c_str(),
                                   _("A file of this name already exists."),
                                   _("OK to overwrite it?"));
        int resp = yes_no_dialog("sikvo", q, parent);
        g_free(q);
        if (resp != SIKVO_YES) return;
    }
    // Remembered so that it can be put back at the end, whether or not the build succeeds; running
    // the script must not leave the GUI in another mode.
    int batch = sikvo_in_batch_mode();
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    // A loaded package that came from the target file is dropped before the script runs, as that
    // file is about to be replaced. It comes after the last early return, so a cancelled build
    // leaves the package loaded.
    function_package_unload_by_filename(target.c_str());
    pprintf(prn, "Found script file '%s'\n", script.c_str());
    int err = execute_script(script.c_str(), nullptr, prn, 6, parent);
    if (!err) {
        // No function names are passed: the core works with what the script has just defined. That
        // is why the script must run first, and why a failed script ends the build without an spk
        // file.
        err = create_and_write_function_package(target.c_str(), OPT_G, prn);
        if (err) {
            pprintf(prn, "%s\n", sikvo_errmsg_get());
            pputs(prn, "Failed to produce spk file\n");
        } else {
            pprintf(prn, "Wrote '%s'\n", target.c_str());
        }
    }
    sikvo_set_batch_mode(batch);
    // Shown after success and failure alike, since the messages of the script and the core are
    // gathered in prn and appear nowhere else here.
    show_build_report(prn, 450, "build spk file", parent);
}
