// Validation of package files against the package schema, and uploads of
// packages to the package server with the login asked in a dialog. The
// login and password stay in memory only: never in a file, the settings
// or a log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvo/net.h"
#include "sikvowin32.h"
#include "viewers.h"

// Checks package files against their schema and sends a package, or a zip built from it, to the
// server. Both upload functions validate a package file first, build a zip where one is needed,
// ask for the login, send, remove the temporary zip and finish with login_init_or_free. The
// login_info record lives on their stack and is filled by the dialog's OK handler; canceled starts
// at 1 and becomes 0 once both fields are given, so closing the dialog any other way sends
// nothing. A confirmed login is kept in static strings to fill the next dialog.
struct login_info {
    GtkWidget *dlg = nullptr;
    GtkWidget *login_entry = nullptr;
    GtkWidget *pass_entry = nullptr;
    std::string login;
    std::string pass;
    int canceled = 1;
};

namespace {

// Tells a schema that couldn't be loaded from a fault in the package. The test is on the wording,
// so these prefixes must match the validator's messages exactly.
bool is_setup_failure(const char *msg)
{
    return g_str_has_prefix(msg, "Couldn't open XML schema") ||
           g_str_has_prefix(msg, "Failed to parse XML schema") ||
           g_str_has_prefix(msg, "Failed to obtain XML schema validator");
}

// Overwrites a secret before its memory is given back.
void wipe(std::string &s)
{
    // Writing through a volatile pointer keeps the compiler from dropping the writes as useless
    // ones to memory about to be released.
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); i++) p[i] = '\0';
    s.clear();
}

} // namespace

// Called in a pair around the dialog. With finish 0 it copies the remembered login into info; with
// finish nonzero it remembers what was confirmed and wipes the copies in info.
void login_init_or_free(login_info *info, int finish)
{
    static std::string login, pass;
    if (!finish) {
        info->login = login;
        info->pass = pass;
        info->canceled = 1;
        return;
    }
    // After a cancel the login remembered earlier stays as it was.
    if (!info->canceled) {
        // The old values are overwritten first, since the assignments below may be given new
        // memory and release the old with its contents.
        wipe(login);
        wipe(pass);
        login = info->login;
        pass = info->pass;
    }
    wipe(info->login);
    wipe(info->pass);
}

// Returns 0 for a valid file, else 1. Failures open an error box whatever verbose says; verbose
// decides whether success and the detail of a schema problem go to a dialog or to stderr.
int validate_package_file(const char *fname, int verbose)
{
    char *msg = nullptr;
    int err = function_package_validate_file(fname, &msg);
    // The validator's own message is preferred, with the library's last error as the fallback. It
    // is copied before msg is freed.
    std::string text = msg != nullptr ? msg : sikvo_errmsg_get();
    free(msg);
    // Here the package hasn't been judged at all, yet the result is still 1, so an upload stops.
    if (err && is_setup_failure(text.c_str())) {
        if (verbose) errbox(text.c_str());
        else fprintf(stderr, "%s\n", text.c_str());
        errbox("Failed to obtain reader for spk file");
        return 1;
    }
    if (err) {
        errbox(text.c_str());
        return 1;
    }
    gchar *base = g_path_get_basename(fname);
    gchar *ok = g_strdup_printf(_("%s: validated against DTD OK"), base);
    if (verbose) infobox(ok);
    else fprintf(stderr, "%s\n", ok);
    g_free(ok);
    g_free(base);
    return 0;
}

void check_pkg_callback(GtkWidget *, pkg_edit_info *finfo)
{
    if (!finfo->fname.empty()) validate_package_file(finfo->fname.c_str(), 1);
}

// The OK handler. An empty field gets the focus and the dialog stays open, the login being tested
// before the password.
void login_finalize(GtkWidget *, login_info *info)
{
    gchar *login = entry_box_get_trimmed_text(info->login_entry);
    if (login == nullptr || *login == '\0') {
        g_free(login);
        gtk_widget_grab_focus(info->login_entry);
        return;
    }
    gchar *pass = entry_box_get_trimmed_text(info->pass_entry);
    if (pass == nullptr || *pass == '\0') {
        g_free(login);
        g_free(pass);
        gtk_widget_grab_focus(info->pass_entry);
        return;
    }
    info->login = login;
    info->pass = pass;
    memset(pass, 0, strlen(pass));
    g_free(login);
    g_free(pass);
    // This must come before the destroy: that ends the blocking dialog, and the caller then reads
    // canceled.
    info->canceled = 0;
    gtk_widget_destroy(info->dlg);
}

void web_get_login(GtkWidget *, gpointer)
{
    browser_open(get_package_signup_url());
}

void login_dialog(login_info *info, GtkWidget *parent)
{
    login_init_or_free(info, 0);
    // The entries are filled from local copies while the fields in info are emptied, so what info
    // holds after the dialog was put there by login_finalize.
    std::string login = info->login, pass = info->pass;
    info->login.clear();
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: upload"), parent, DIALOG_BLOCKING);
    info->dlg = dlg;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    pack_in_hbox(gtk_label_new(_("Upload package: This means that the package will\n"
                                 "be uploaded to the sikvo server for approval.\n"
                                 "You should do this only if you are the author of\n"
                                 "this package and either the package is not already\n"
                                 "on the server or you have made changes since the\n"
                                 "last upload.")),
                 vbox, 5);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    const char *labels[2] = {N_("Login"), N_("Password")};
    // The loop stores each new entry through these pointers, so the order here must match labels
    // and values.
    GtkWidget **entries[2] = {&info->login_entry, &info->pass_entry};
    const std::string *values[2] = {&login, &pass};
    for (int i = 0; i < 2; i++) {
        GtkWidget *label = gtk_label_new(_(labels[i]));
        gtk_widget_set_halign(label, GTK_ALIGN_END);
        gtk_grid_attach(GTK_GRID(grid), label, 0, i, 1, 1);
        GtkWidget *e = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(e), 34);
        // Enter in either field acts as the default button, which is made the OK button below.
        gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
        gtk_entry_set_text(GTK_ENTRY(e), values[i]->c_str());
        gtk_grid_attach(GTK_GRID(grid), e, 1, i, 1, 1);
        *entries[i] = e;
    }
    gtk_entry_set_visibility(GTK_ENTRY(info->pass_entry), FALSE);
    // The entry holds its own copy of the password by now, so the local one and the one in info
    // can go.
    wipe(pass);
    wipe(info->pass);
    pack_in_hbox(grid, vbox, 5);
    pack_in_hbox(gtk_label_new(_("If you don't have a login to the sikvo server\n"
                                 "please see the page for package authors\n"
                                 "(the \"Website\" button below).")),
                 vbox, 5);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(login_finalize), info);
    GtkWidget *web = gtk_button_new_with_label("Website");
    gtk_container_add(GTK_CONTAINER(bbox), web);
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(bbox), web, TRUE);
    g_signal_connect(G_OBJECT(web), "clicked", G_CALLBACK(web_get_login), nullptr);
    gtk_widget_grab_default(ok);
    // Showing comes last because a blocking dialog runs until it is destroyed; all handlers must
    // be connected by then, and the callers read info as soon as this returns.
    gtk_widget_show_all(dlg);
}

namespace {

// Reads the file whole and sends it; the server's reply is shown.
void send_package(login_info *info, const std::string &path)
{
    GdkWindow *cwin = nullptr;
    set_wait_cursor(&cwin);
    gchar *buf = nullptr;
    gsize len = 0;
    if (sikvo_file_get_contents(path.c_str(), &buf, &len) != 0) {
        unset_wait_cursor(cwin);
        return;
    }
    // The upload address is set anew before each upload.
    sikvo_set_package_upload_url(get_package_upload_url());
    gchar *base = g_path_get_basename(path.c_str());
    char *reply = nullptr;
    // The server is told the base name, not the local path. The length goes along because zip data
    // can contain zero bytes.
    int err = upload_function_package(info->login.c_str(), info->pass.c_str(), base, buf, len,
                                      &reply);
    fprintf(stderr, "upload_function_package: err = %d\n", err);
    // The normal cursor is back before a message box opens.
    unset_wait_cursor(cwin);
    if (err) {
        gui_errmsg(err);
    } else if (reply != nullptr && *reply != '\0') {
        infobox(reply);
    }
    g_free(base);
    g_free(buf);
    free(reply);
}

// Deletes the temporary zip and frees its path. Null is accepted, so callers needn't know whether
// a zip was made.
void remove_temp(char *zip)
{
    if (zip != nullptr) g_remove(zip);
    free(zip);
}

} // namespace

void pkg_upload_action(pkg_edit_info *finfo)
{
    if (finfo->fname.empty() || validate_package_file(finfo->fname.c_str(), 0) != 0) return;
    char *zip = nullptr;
    // PDF help or data files can't travel inside the package file, so either one calls for a zip;
    // otherwise the package file is sent as it is.
    if (finfo->pdf_help || !finfo->datafiles.empty()) {
        if (gui_pkg_make_zipfile(finfo, &zip, nullptr) != 0) {
            remove_temp(zip);
            return;
        }
    }
    login_info info;
    login_dialog(&info, finfo->window);
    if (!info.canceled) send_package(&info, zip != nullptr ? zip : finfo->fname);
    remove_temp(zip);
    // Runs after a cancel too, since the copies in info must be wiped either way.
    login_init_or_free(&info, 1);
}

// Returns 1 when validation or zipping fails or the user declines the zip. 0 means that the login
// dialog was reached; it is also returned after a cancel or a server error.
int upload_specified_package(const char *fname)
{
    char *zip = nullptr;
    // A name with another suffix, such as a ready-made zip, goes straight to the login.
    if (g_str_has_suffix(fname, ".spk")) {
        if (validate_package_file(fname, 0) != 0) return 1;
        int pdf = 0, n = 0;
        char **files = nullptr;
        if (package_needs_zipping(fname, &pdf, &files, &n)) {
            int resp = yes_no_dialog("sikvo",
                                     _("This package must be uploaded as a zip file.\n"
                                       "Try to create the zip file now?"),
                                     nullptr);
            // Starting at 1 makes the answer "no" leave by the same path as a failed build.
            int err = 1;
            if (resp == SIKVO_YES) {
                PRN *prn = nullptr;
                bufopen(&prn);
                err = package_make_zipfile(fname, pdf, files, n, &zip, nullptr, OPT_G, prn);
                if (err) {
                    pprintf(prn, "%s\n", sikvo_errmsg_get());
                    show_build_report(prn, 300, "build zip file", nullptr);
                } else {
                    sikvo_print_destroy(prn);
                }
            }
            strings_array_free(files, n);
            if (err) {
                remove_temp(zip);
                return 1;
            }
        }
    }
    login_info info;
    login_dialog(&info, mdata != nullptr ? mdata->toplevel : nullptr);
    if (!info.canceled) send_package(&info, zip != nullptr ? zip : fname);
    remove_temp(zip);
    login_init_or_free(&info, 1);
    return 0;
}
