// Saving from the package editor: the Save menu, the checks before a
// save, the installed or chosen location, writing the package file, the
// move into a folder of its own, zip packages and the script export.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "datafiles.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "filelists.h"
#include "fileselect.h"
#include "fncall.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "settings.h"
#include "viewers.h"

namespace {

// The entries share one callback, so pkg_save_action tells them apart by the action name alone. A
// name changed here must change in the same way in pkgsave_ui, in the comparisons of
// pkg_save_action and, for Save, Upload and SaveZip, in pkg_save_popup. N_ only marks the labels;
// the translation is done through the domain that pkg_save_popup sets on the group.
const GtkActionEntry pkgsave_items[] = {
    {"Save", nullptr, N_("_Save spk"), nullptr, nullptr, G_CALLBACK(pkg_save_action)},
    {"SaveZip", nullptr, N_("Save _zip file..."), nullptr, nullptr, G_CALLBACK(pkg_save_action)},
    {"WriteInp", nullptr, N_("Save as _script..."), nullptr, nullptr, G_CALLBACK(pkg_save_action)},
    {"WriteSpec", nullptr, N_("_Write spec file..."), nullptr, nullptr,
     G_CALLBACK(pkg_save_action)},
    {"Upload", nullptr, N_("_Upload to server..."), nullptr, nullptr, G_CALLBACK(pkg_save_action)},
};

const char pkgsave_ui[] = "<ui>  <popup>    <menuitem action='Save'/>    <menuitem "
                          "action='SaveZip'/>    <menuitem action='WriteInp'/>    <menuitem "
                          "action='WriteSpec'/>    <menuitem action='Upload'/>  </popup></ui>";

// A name that is not in the menu is passed over without a message, so a misspelt name shows up
// only as an item whose state does not change.
void set_action_sensitive(GtkUIManager *ui, const char *name, bool s)
{
    std::string path = std::string("/popup/") + name;
    if (GtkAction *a = gtk_ui_manager_get_action(ui, path.c_str())) {
        gtk_action_set_sensitive(a, s);
    }
}

// The answer is stored in save_flags because the script is written later, by
// save_function_package_as_script, which has no other way to learn it. With an empty sample the
// flag keeps its old value, and the writer tests the sample again for that case.
void ask_script_sample_then_save(pkg_edit_info *finfo)
{
    if (finfo->pubnames.empty() && finfo->privnames.empty()) {
        warnbox("No code to save");
        return;
    }
    if (!finfo->sample.empty()) {
        int resp = yes_no_cancel_dialog(
            "sikvo", _("Saving packaged functions as script:\ninclude the sample script?"),
            finfo->window);
        if (resp == SIKVO_CANCEL) return;
        if (resp == SIKVO_YES) finfo->save_flags |= SAVE_SAMPLE_IN_SCRIPT;
        else finfo->save_flags &= ~SAVE_SAMPLE_IN_SCRIPT;
    }
    file_selector_with_parent(SAVE_SPK_AS_SCRIPT, FSEL_DATA_MISC, finfo, finfo->window);
}

void editor_warning(pkg_edit_info *finfo, const char *msg)
{
    msgbox(msg, GTK_MESSAGE_WARNING, finfo->window);
}

void editor_error(pkg_edit_info *finfo, const char *msg)
{
    msgbox(msg, GTK_MESSAGE_ERROR, finfo->window);
}

bool read_entries(pkg_edit_info *finfo)
{
    std::string *fields[5] = {&finfo->author, &finfo->email, &finfo->version, &finfo->date,
                              &finfo->description};
    for (int i = 0; i < 5; i++) {
        gchar *t = entry_box_get_trimmed_text(finfo->entries[i]);
        *fields[i] = t != nullptr ? t : "";
        g_free(t);
    }
    for (int i = 0; i < 5; i++) {
        if (fields[i]->empty() || *fields[i] == "???") {
            editor_warning(finfo, _("Please complete all fields"));
            gtk_entry_set_text(GTK_ENTRY(finfo->entries[i]), "???");
            gtk_editable_select_region(GTK_EDITABLE(finfo->entries[i]), 0, -1);
            gtk_widget_grab_focus(finfo->entries[i]);
            return false;
        }
    }
    return true;
}

// Accepts digits with at most one dot, and a digit at both ends. "2" and "1.05" pass; ".5" and
// "1." fail on the end tests, "1.2.3" has two dots, and "1.0a" fails on its last character.
bool version_ok(const std::string &v)
{
    if (v.empty() || !g_ascii_isdigit(v.front()) || !g_ascii_isdigit(v.back())) return false;
    int dots = 0;
    for (char c : v) {
        if (c == '.') dots++;
        else if (!g_ascii_isdigit(c)) return false;
    }
    return dots <= 1;
}

// Besides warning, it opens the editor for the text that needs work, so the user lands where the
// correction is made. With PDF help the help text is not looked at, since set_package_fields then
// supplies a "pdfdoc:" line itself. For plain help that marker is refused, because it would claim
// a PDF the package does not have.
bool texts_ok(pkg_edit_info *finfo)
{
    if (!finfo->pdf_help) {
        if (finfo->help.empty()) {
            editor_warning(finfo, _("Please add some help text for this package"));
            regular_help_text_callback(nullptr, finfo);
            return false;
        }
        if (finfo->help.find("pdfdoc:") != std::string::npos) {
            editor_warning(finfo, _("Please delete the \"pdfdoc:\" line from the help text"));
            regular_help_text_callback(nullptr, finfo);
            return false;
        }
    }
    if (finfo->sample.empty()) {
        editor_warning(finfo, _("Please add a sample script for this package"));
        edit_sample_callback(nullptr, finfo);
        return false;
    }
    return true;
}

// read_entries has to come first: the email and version tested below are the values it copies out
// of the widgets. The checks stop at the first failure, so the user gets one message at a time.
bool fields_ok(pkg_edit_info *finfo)
{
    if (!read_entries(finfo) || !texts_ok(finfo)) return false;
    const std::string &mail = finfo->email;
    // A loose test: one "@" somewhere and no blank is enough, so "a@b" passes.
    if (mail.find(' ') != std::string::npos || mail.find('@') == std::string::npos) {
        editor_error(finfo, _("Please supply a valid email address"));
        return false;
    }
    // Done as soon as the address passes, so it is handed on even when the version or the tags are
    // refused afterwards.
    set_author_mail(mail.c_str());
    if (!version_ok(finfo->version)) {
        editor_error(finfo, _("Invalid version string: use numbers and '.' only"));
        return false;
    }
    if (finfo->tags.empty()) {
        editor_warning(finfo, _("Please select a tag (or two) for this package"));
        gtk_widget_grab_focus(finfo->tag_combos[0]);
        return false;
    }
    return true;
}

// When the user switches, "toggled" is emitted both by the button going off and by the one going
// on. Only the active one may store its number, or the result would depend on the order of the two
// signals.
void set_location_choice(GtkToggleButton *b, int *choice)
{
    if (gtk_toggle_button_get_active(b)) {
        *choice = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "choice"));
    }
}

void cancel_location(GtkWidget *, int *choice) { *choice = -1; }

// Returning FALSE lets GTK go on to its default handling, which destroys the dialog; TRUE would
// keep it open.
gboolean location_deleted(GtkWidget *, GdkEvent *, int *choice)
{
    *choice = -1;
    return FALSE;
}

// Gives 0 for the installed location, 1 for a place of the user's choosing and -1 when the dialog
// is cancelled or closed. The handlers write through a pointer to the local variable choice, so
// this depends on the dialog being a blocking one: gtk_widget_show_all must not return before the
// dialog is gone.
int location_dialog(pkg_edit_info *finfo)
{
    int choice = 0;
    if (maybe_raise_dialog()) return choice;
    GtkWidget *dlg = sikvo_dialog_new(nullptr, finfo->window, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    pack_in_hbox(gtk_label_new(_("Save spk file")), vbox, 5);
    const char *opts[2] = {N_("Save the file to its standard \"installed\" location"),
                           N_("Save it to a location of your own choosing")};
    GSList *group = nullptr;
    for (int i = 0; i < 2; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(opts[i]));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "choice", GINT_TO_POINTER(i));
        // The starting state is set before the handler is connected, so it triggers no call;
        // choice already begins at 0, the number of the preselected button.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == 0);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_location_choice), &choice);
        pack_in_hbox(b, vbox, 0);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    GtkWidget *cancel = cancel_button(bbox);
    // GTK runs handlers in the order they were connected. Storing -1 must come before the destroy
    // connected next, so that the result is in place when the dialog goes away.
    g_signal_connect(G_OBJECT(cancel), "clicked", G_CALLBACK(cancel_location), &choice);
    g_signal_connect_swapped(G_OBJECT(cancel), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    g_signal_connect(G_OBJECT(dlg), "delete-event", G_CALLBACK(location_deleted), &choice);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(dlg);
    return choice;
}

// Looks at the last path element only. The stem is what precedes ".spk" and must have 1 to 31
// characters, start with an ASCII letter and consist of name characters throughout: the span of
// such characters has to end exactly at the dot. For "abc.spk" the size is 7, the stem 4 less, and
// the span also 3. For "a.b.spk" the stem is 5 but the span stops at 1, so it is refused.
bool filename_ok(const std::string &path)
{
    gchar *base = g_path_get_basename(path.c_str());
    std::string b = base;
    g_free(base);
    if (!g_str_has_suffix(b.c_str(), ".spk")) return false;
    size_t stem = b.size() - 4;
    return stem > 0 && stem <= 31 && g_ascii_isalpha(b[0]) &&
           (size_t) sikvo_namechar_spn(b.c_str()) == stem;
}

void report_core_error(const char *what, int err)
{
    fprintf(stderr, "%s: err = %d\n", what, err);
    gui_errmsg(err);
}

// Every role is given to the package; the first one the core refuses
// (a function whose parameters no longer suit it) ends the save, so that
// no file is written without it.
int apply_roles(pkg_edit_info *finfo)
{
    function_package *pkg = finfo->pkg;
    // Roles are numbered from 1, while special_funcs and gui_attrs are indexed from 0, hence r - 1
    // throughout.
    for (int r = 1; r <= N_PKG_ROLES; r++) {
        const std::string &f = finfo->special_funcs[r - 1];
        // An unset role and the choice "none" both become an empty name, which is still passed on,
        // so the core hears about a role the user has emptied too.
        const char *name = f.empty() || f == "none" ? "" : f.c_str();
        int err = function_set_package_role(name, pkg, package_role_get_key(r), nullptr);
        if (err) return err;
        // The flag is added to finfo itself and has to be there before
        // function_package_set_gui_attrs below passes the value on.
        if (r == UFUN_BUNDLE_EXTRA && *name != '\0' &&
            finfo->menu_path.find("MODELWIN") != std::string::npos) {
            finfo->gui_attrs[r - 1] |= ATTR_MENU_ONLY;
        }
        if (*name != '\0') function_package_set_gui_attrs(pkg, name, finfo->gui_attrs[r - 1]);
    }
    return 0;
}

// The property call takes key and value pairs up to the closing nullptr, and the compiler cannot
// check them. Each string has to go through c(), as a std::string can't be passed in such a list,
// and a key without its value would shift all that follow.
int set_package_fields(pkg_edit_info *finfo)
{
    function_package *pkg = finfo->pkg;
    std::string help = finfo->help;
    // For a package named abc this gives "pdfdoc:abc.pdf". Only the local copy changes, so help
    // text typed earlier stays in finfo and returns if the user goes back to plain help.
    if (finfo->pdf_help) help = std::string("pdfdoc:") + function_package_get_name(pkg) + ".pdf";
    auto c = [](const std::string &s) { return s.c_str(); };
    int err = function_package_set_properties(
        pkg, "author", c(finfo->author), "email", c(finfo->email), "version", c(finfo->version),
        "date", c(finfo->date), "description", c(finfo->description), "tags", c(finfo->tags),
        "help", c(help), "sample-script", c(finfo->sample), "data-requirement", finfo->data_req,
        "min-version", min_version_to_core(finfo->min_version), "menu-attachment",
        c(finfo->menu_path), "label", c(finfo->menu_label), "gui-help", c(finfo->gui_help),
        "lives-in-subdir", finfo->in_subdir, "wants-data-access", finfo->data_access,
        "model-requirement", finfo->model_req, "pdf-help", finfo->pdf_help, "provider",
        c(finfo->provider), "R-depends", c(finfo->rdepends), "conflict", c(finfo->conflict),
        nullptr);
    if (err) return err;
    std::vector<char *> files = name_ptrs(finfo->datafiles), deps = name_ptrs(finfo->depends);
    err = function_package_set_data_files(pkg, files.data(), (int) finfo->datafiles.size());
    if (!err) err = function_package_set_depends(pkg, deps.data(), (int) finfo->depends.size());
    // The flag is sent for true and false alike, so a function taken off the assign list loses it.
    // After a first error the loop runs on without further calls and that error is returned.
    for (const std::string &name : finfo->pubnames) {
        bool must = std::find(finfo->assign_names.begin(), finfo->assign_names.end(), name) !=
                    finfo->assign_names.end();
        if (!err) err = function_package_set_must_assign(pkg, name.c_str(), must);
    }
    return err;
}

// Moves a package that sits directly in a functions folder into a folder of its own:
// "functions/abc.spk" becomes "functions/abc/abc.spk". The new path no longer contains
// "functions/abc.spk", so the next save leaves it alone, as it does with packages stored
// elsewhere. If the folder can't be made or the rename fails, the path stays as it was, and the
// caller goes on to write there; the code is printed to stderr and not returned.
void maybe_fix_package_location(pkg_edit_info *finfo)
{
    std::string name = function_package_get_name(finfo->pkg);
    std::string tail = std::string("functions") + G_DIR_SEPARATOR + name + ".spk";
    int err = 0;
    if (finfo->fname.find(tail) != std::string::npos) {
        gchar *dir = g_path_get_dirname(finfo->fname.c_str());
        gchar *subdir = g_build_filename(dir, name.c_str(), nullptr);
        gchar *target = g_build_filename(subdir, (name + ".spk").c_str(), nullptr);
        err = sikvo_mkdir(subdir);
        if (!err && g_rename(finfo->fname.c_str(), target) != 0) err = ERR_FILE_OPEN;
        if (!err) {
            // The list entry must go while finfo->fname still holds the old path; after_write adds
            // the new one. The path is kept in finfo and in the package, and both have to change
            // together, because the write that follows goes by the package's copy.
            delete_from_filelist(FILE_LIST_SPK, finfo->fname.c_str());
            finfo->fname = target;
            function_package_set_properties(finfo->pkg, "fname", target, nullptr);
        }
        g_free(dir);
        g_free(subdir);
        g_free(target);
    }
    fprintf(stderr, "maybe_fix_package_location: err = %d\n", err);
}

// Call this only once the file has been written: it clears the modified state, enables validation
// and brings the package browser, the recent files list and the menus into line with the saved
// values.
void after_write(pkg_edit_info *finfo)
{
    const char *name = function_package_get_name(finfo->pkg);
    // finfo_save compares this count before and after the file chooser to learn whether a save
    // took place.
    finfo->writes++;
    finfo_set_modified(finfo, 0);
    gtk_widget_set_sensitive(finfo->validate_button, TRUE);
    maybe_update_spk_browser(name, finfo->version.c_str(), finfo->date.c_str(),
                             finfo->author.c_str(), finfo->description.c_str(),
                             finfo->fname.c_str(), finfo->in_subdir, finfo->pdf_help);
    // mkfilelist takes a plain char pointer, so it gets a terminated copy and not the buffer of
    // finfo->fname.
    std::vector<char> path(finfo->fname.begin(), finfo->fname.end());
    path.push_back('\0');
    mkfilelist(FILE_LIST_SPK, path.data(), 0);
    finfo->new_name.clear();
    auto opt = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
    gui_function_pkg_revise_status(name, finfo->fname.c_str(), opt(finfo->menu_label),
                                   opt(finfo->menu_path), finfo->in_subdir, finfo->data_req,
                                   finfo->model_req);
}

// Compares absolute paths with "." and ".." taken out, so "abc.pdf" and "./abc.pdf" are equal.
// This is a comparison of text: symbolic links are not followed, and two links to one file count
// as different.
bool same_file(const std::string &a, const std::string &b)
{
    gchar *ca = g_canonicalize_filename(a.c_str(), nullptr);
    gchar *cb = g_canonicalize_filename(b.c_str(), nullptr);
    bool same = strcmp(ca, cb) == 0;
    g_free(ca);
    g_free(cb);
    return same;
}

// Brings the chosen PDF beside the package file under the package's name. For "/x/abc.spk" the
// target is "/x/abc.pdf"; a PDF already there, or at "/x/doc/abc.pdf", is left where it is. The
// test also keeps a file from being copied onto itself. After a copy pdf_name is cleared, which
// marks the work as done, so a later zip does not repeat it.
int maybe_copy_pdf_file(pkg_edit_info *finfo)
{
    if (finfo->pdf_name.empty()) return 0;
    std::string target = finfo->fname.substr(0, finfo->fname.rfind('.')) + ".pdf";
    gchar *dir = g_path_get_dirname(finfo->fname.c_str());
    gchar *base = g_path_get_basename(target.c_str());
    gchar *indoc = g_build_filename(dir, "doc", base, nullptr);
    bool in_place = same_file(finfo->pdf_name, target) || same_file(finfo->pdf_name, indoc);
    g_free(dir);
    g_free(base);
    g_free(indoc);
    if (in_place) return 0;
    int err = sikvo_copy_file(finfo->pdf_name.c_str(), target.c_str());
    if (!err) finfo->pdf_name.clear();
    return err;
}

} // namespace

// The menu is built on first use and kept in finfo, whose address is bound into the callbacks.
// What may be chosen depends on the state of the package, so it is worked out again at each call.
void pkg_save_popup(GtkWidget *button, pkg_edit_info *finfo)
{
    if (finfo->save_menu_ui == nullptr) {
        GtkActionGroup *group = gtk_action_group_new("PkgActions");
        gtk_action_group_set_translation_domain(group, "sikvo");
        gtk_action_group_add_actions(group, pkgsave_items, G_N_ELEMENTS(pkgsave_items), finfo);
        finfo->save_menu_ui = gtk_ui_manager_new();
        gtk_ui_manager_insert_action_group(finfo->save_menu_ui, group, 0);
        // The UI manager holds its own reference to the group, so the one from creation is dropped
        // here.
        g_object_unref(group);
        gtk_ui_manager_add_ui_from_string(finfo->save_menu_ui, pkgsave_ui, -1, nullptr);
    }
    GtkUIManager *ui = finfo->save_menu_ui;
    set_action_sensitive(ui, "Save", finfo->modified);
    set_action_sensitive(ui, "Upload", !finfo->fname.empty());
    // A zip package makes sense only with something to go beside the spk file, a PDF or data
    // files. It is built from the file on disk, so unsaved edits would be missing from it; the
    // user has to save first.
    set_action_sensitive(ui, "SaveZip",
                         (finfo->pdf_help || !finfo->datafiles.empty()) && !finfo->modified);
    GtkWidget *menu = gtk_ui_manager_get_widget(ui, "/popup");
    if (button != nullptr && gtk_widget_get_realized(button)) {
        gtk_menu_popup_at_widget(GTK_MENU(menu), button, GDK_GRAVITY_NORTH_WEST,
                                 GDK_GRAVITY_SOUTH_WEST, nullptr);
    }
}

void pkg_save_action(GtkAction *action, pkg_edit_info *finfo)
{
    const char *name = gtk_action_get_name(action);
    if (strcmp(name, "Save") == 0) {
        finfo_save(finfo);
    } else if (strcmp(name, "SaveZip") == 0) {
        file_selector_with_parent(SAVE_SPK_ZIP, FSEL_DATA_MISC, finfo, finfo->window);
    } else if (strcmp(name, "WriteInp") == 0) {
        ask_script_sample_then_save(finfo);
    } else if (strcmp(name, "WriteSpec") == 0) {
        pkg_write_spec_action(finfo);
    } else if (strcmp(name, "Upload") == 0) {
        pkg_upload_action(finfo);
    }
}

// Returns 0 only if the package was written. 1 also stands for checks that failed or a user who
// gave up, in which case no core error has occurred.
int finfo_save(pkg_edit_info *finfo)
{
    if (!fields_ok(finfo)) return 1;
    // Must be settled before any of the paths below: install_spk builds the folder from it, and
    // save_function_package stores it in the package and may move the file because of it.
    finfo->in_subdir = finfo->pdf_help || !finfo->datafiles.empty();
    if (!finfo->fname.empty()) {
        return save_function_package(finfo->fname.c_str(), finfo);
    }
    int choice = location_dialog(finfo);
    if (choice == 0) return install_spk(finfo);
    if (choice < 0) return 1;
    // the chooser saves through its own callback, or the user gives up
    int writes = finfo->writes;
    // The chooser reports nothing back, so success is read off the write count: with 2 writes
    // before, a save makes it 3 and gives 0, while a cancel or a failed write leaves it at 2 and
    // gives 1.
    file_selector_with_parent(SAVE_SPK, FSEL_DATA_MISC, finfo, finfo->window);
    return finfo->writes > writes ? 0 : 1;
}

// The name is appended to the default folder without a separator, so that folder must end with
// one. A package abc goes to "abc.spk" there, or to "abc/abc.spk" if it needs a folder of its own.
int install_spk(pkg_edit_info *finfo)
{
    char dir[MAXLEN];
    get_default_dir_for_action(dir, SAVE_SPK);
    std::string folder = dir;
    std::string name = finfo_display_name(finfo);
    if (finfo->in_subdir) {
        folder += name;
        int err = sikvo_mkdir(folder.c_str());
        if (err) {
            gui_errmsg(err);
            return err;
        }
        folder += G_DIR_SEPARATOR;
    }
    std::string path = folder + name + ".spk";
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        gchar *q = g_strdup_printf("%s\n\n%s\n%s", path.c_str(),
                                   _("A file of this name already exists."),
                                   _("OK to overwrite it?"));
        int resp = yes_no_dialog("sikvo", q, finfo->window);
        g_free(q);
        // Declining to overwrite returns 1 with nothing written. After an overwrite no message
        // about the path follows, as the question has just shown it.
        return resp == SIKVO_YES ? save_function_package(path.c_str(), finfo) : 1;
    }
    int err = save_function_package(path.c_str(), finfo);
    if (!err) {
        gchar *msg = g_strdup_printf(_("Wrote spk file as\n%s"), path.c_str());
        msgbox(msg, GTK_MESSAGE_INFO, finfo->window);
        g_free(msg);
    }
    return err;
}

// The steps depend on each other: functions are connected before roles can name them, the
// properties are set next, then the file may be moved, and the write comes last. Any error ends
// the save before the write. When finfo_save passes finfo->fname.c_str(), fname points into
// finfo->fname itself; maybe_fix_package_location can replace that string, so fname must not be
// used after that call.
int save_function_package(const char *fname, gpointer p)
{
    auto *finfo = (pkg_edit_info *) p;
    // The name is checked and stored only on the first save. Later the path in finfo stands,
    // whatever fname says.
    if (finfo->fname.empty()) {
        if (!filename_ok(fname)) {
            editor_error(finfo, _("Invalid package filename: the name must start with a letter,\n"
                                  "must be less than 32 characters in length, must include only\n"
                                  "ASCII letters, numbers and '_', and must end with \".spk\"."));
            return 1;
        }
        finfo->fname = fname;
    }
    std::vector<char *> pub = name_ptrs(finfo->pubnames), priv = name_ptrs(finfo->privnames);
    int npub = (int) finfo->pubnames.size(), npriv = (int) finfo->privnames.size();
    int err = 0;
    if (finfo->pkg != nullptr) {
        err = function_package_connect_funcs(finfo->pkg, pub.data(), npub, priv.data(), npriv);
    } else {
        finfo->pkg = function_package_new(fname, pub.data(), npub, priv.data(), npriv, &err);
        if (finfo->pkg != nullptr) function_package_set_editor(finfo->pkg, finfo->window);
    }
    if (err || finfo->pkg == nullptr) {
        // Without a package the stored path would be taken as settled, so it is cleared and the
        // next save asks for a location again. If the package exists but its functions could not
        // be connected, the path is kept.
        if (finfo->pkg == nullptr) finfo->fname.clear();
        // A missing package with err still 0 must not pass for success, so ERR_INVALID_ARG takes
        // its place.
        report_core_error("function_package_connect_funcs", err ? err : ERR_INVALID_ARG);
        return err ? err : ERR_INVALID_ARG;
    }
    err = apply_roles(finfo);
    if (err) {
        report_core_error("function_set_package_role", err);
        return err;
    }
    err = set_package_fields(finfo);
    if (err) {
        report_core_error("function_package_set_properties", err);
        return err;
    }
    if (finfo->in_subdir) maybe_fix_package_location(finfo);
    // No path is passed: the file goes to the name held by the package, which is why a move has to
    // be finished by now.
    err = function_package_write_file(finfo->pkg);
    if (err) {
        report_core_error("function_package_write_file", err);
        return err;
    }
    after_write(finfo);
    return 0;
}

// The callers don't touch prn again after handing it over here. With a parent, the report stays
// above that window and closes with it; without one it stands alone.
void show_build_report(PRN *prn, int height, const char *title, GtkWidget *parent)
{
    windata_t *report = view_buffer(prn, 78, height, title, PKG_BUILD_REPORT, nullptr);
    if (report != nullptr && parent != nullptr) {
        GtkWindow *w = GTK_WINDOW(vwin_toplevel(report));
        gtk_window_set_transient_for(w, GTK_WINDOW(parent));
        gtk_window_set_destroy_with_parent(w, TRUE);
    }
}

// At least one of made_path and path must be given, otherwise 2 is returned and nothing is done.
// The PDF is copied first, as the core is told only that there is one, not where it came from. The
// report is shown for success and failure alike, with the error text as its last line; the earlier
// returns show none.
int gui_pkg_make_zipfile(pkg_edit_info *finfo, char **made_path, const char *path)
{
    if (made_path == nullptr && path == nullptr) return 2;
    int err = maybe_copy_pdf_file(finfo);
    if (err) return err;
    PRN *prn = nullptr;
    if (bufopen(&prn)) return ERR_NO_MEMORY;
    std::vector<char *> files = name_ptrs(finfo->datafiles);
    err = package_make_zipfile(finfo->fname.c_str(), finfo->pdf_help, files.data(),
                               (int) finfo->datafiles.size(), made_path, path, OPT_G, prn);
    if (err) pprintf(prn, "%s\n", sikvo_errmsg_get());
    show_build_report(prn, 300, "build zip file", finfo->window);
    return err;
}

int save_function_package_zipfile(const char *fname, gpointer p)
{
    gui_pkg_make_zipfile((pkg_edit_info *) p, nullptr, fname);
    return 0;
}

// If this returns null, *err is set to a nonzero code, so a caller can return it directly; the
// user has been told by then.
PRN *open_package_output(const char *fname, int *err)
{
    PRN *prn = sikvo_print_new_with_filename(fname, err);
    if (prn == nullptr) {
        file_write_errbox(fname);
        if (*err == 0) *err = ERR_FILE_OPEN;
    }
    return prn;
}

int save_function_package_as_script(const char *fname, gpointer p)
{
    auto *finfo = (pkg_edit_info *) p;
    int err = 0;
    PRN *prn = open_package_output(fname, &err);
    if (prn == nullptr) return err;
    pprintf(prn, "# author='%s'\n", finfo->author.c_str());
    if (!finfo->email.empty()) pprintf(prn, "# email='%s'\n", finfo->email.c_str());
    pprintf(prn, "# version='%s'\n", finfo->version.c_str());
    pprintf(prn, "# date='%s'\n", finfo->date.c_str());
    // Private functions come first, so that each public function stands after the private ones it
    // may call. A name the package does not know is skipped.
    for (const auto *names : {&finfo->privnames, &finfo->pubnames}) {
        for (const std::string &name : *names) {
            ufunc *f = get_function_from_package(name.c_str(), finfo->pkg);
            if (f == nullptr) continue;
            pputc(prn, '\n');
            sikvo_function_print_code(f, tabwidth, prn);
        }
    }
    if ((finfo->save_flags & SAVE_SAMPLE_IN_SCRIPT) && !finfo->sample.empty()) {
        pputs(prn, "\n# sample function call\n");
        pputs(prn, finfo->sample.c_str());
        // Closes the last line if the sample lacks a newline. back() needs a non-empty string,
        // which the test above ensures.
        if (finfo->sample.back() != '\n') pputc(prn, '\n');
    }
    sikvo_print_destroy(prn);
    return 0;
}
