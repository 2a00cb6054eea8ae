// Sending a file by mail. The server settings are remembered in a file of
// the user's own; the password is asked each time, lives in memory only
// for the one sending, and is wiped afterwards.
#include "mailer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "sikvo/base.h"
#include "sikvo/net.h"

namespace {

// The position of a label is the security value itself: server_rows appends them in this order and
// form_accept stores the active index of the combo box, so the list must run in step with the
// SMTP_ constants. N_ only marks the texts for translation; server_rows looks them up with _()
// when it fills the box.
const char *const SECURITY_LABELS[] = {N_("none (this machine only, for a password)"), N_("STARTTLS"),
                                       N_("SSL/TLS")};

// What one sending needs to know of the server and the addresses. The defaults stand when
// load_settings finds no file: port 0 means the usual one, and the connection uses STARTTLS.
struct mail_settings {
    std::string server, user, sender, to;
    int port = 0;
    int security = SMTP_STARTTLS;
};

// Carries the widgets of the dialog to form_accept and the answers back to email_file. The widget
// pointers hold only while dlg exists; once it is destroyed the caller reads s, subject_text, body
// and accepted. accepted stays false unless form_accept ran to its end, which is how cancelling is
// told from sending.
struct mail_form {
    GtkWidget *dlg = nullptr;
    GtkWidget *to = nullptr, *subject = nullptr, *message = nullptr, *server = nullptr;
    GtkWidget *port = nullptr, *security = nullptr, *user = nullptr, *sender = nullptr;
    mail_settings s;
    std::string subject_text, body;
    bool accepted = false;
};

// A missing key gives a null pointer, which a std::string must not be built from, so it becomes an
// empty string.
std::string key_string(GKeyFile *kf, const char *key)
{
    gchar *v = g_key_file_get_string(kf, "mail", key, nullptr);
    std::string out = v != nullptr ? v : "";
    g_free(v);
    return out;
}

mail_settings load_settings(void)
{
    mail_settings s;
    GKeyFile *kf = g_key_file_new();
    if (g_key_file_load_from_file(kf, mail_settings_path(), G_KEY_FILE_NONE, nullptr)) {
        s.server = key_string(kf, "server");
        s.user = key_string(kf, "user");
        s.sender = key_string(kf, "sender");
        s.to = key_string(kf, "to");
        s.port = g_key_file_get_integer(kf, "mail", "port", nullptr);
        int sec = g_key_file_get_integer(kf, "mail", "security", nullptr);
        // An out-of-range value is dropped and STARTTLS stays, since the number later picks a row
        // of the combo box.
        if (sec >= SMTP_PLAIN && sec <= SMTP_SSL) s.security = sec;
    }
    g_key_file_free(kf);
    return s;
}

// Only what reaches the server again: no password.
void save_settings(const mail_settings &s)
{
    GKeyFile *kf = g_key_file_new();
    g_key_file_set_string(kf, "mail", "server", s.server.c_str());
    g_key_file_set_integer(kf, "mail", "port", s.port);
    g_key_file_set_integer(kf, "mail", "security", s.security);
    g_key_file_set_string(kf, "mail", "user", s.user.c_str());
    g_key_file_set_string(kf, "mail", "sender", s.sender.c_str());
    g_key_file_set_string(kf, "mail", "to", s.to.c_str());
    gsize len = 0;
    gchar *data = g_key_file_to_data(kf, &len, nullptr);
    g_file_set_contents(mail_settings_path(), data, (gssize) len, nullptr);
    g_chmod(mail_settings_path(), 0600);
    g_free(data);
    g_key_file_free(kf);
}

std::string entry_text(GtkWidget *e)
{
    gchar *t = entry_box_get_trimmed_text(e);
    std::string out = t != nullptr ? t : "";
    g_free(t);
    return out;
}

GtkWidget *labelled_entry(GtkWidget *grid, int row, const char *label, const char *name,
                          const std::string &value)
{
    GtkWidget *l = gtk_label_new(label);
    gtk_widget_set_halign(l, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
    GtkWidget *e = gtk_entry_new();
    gtk_widget_set_name(e, name);
    gtk_entry_set_width_chars(GTK_ENTRY(e), 36);
    gtk_entry_set_text(GTK_ENTRY(e), value.c_str());
    gtk_widget_set_hexpand(e, TRUE);
    gtk_grid_attach(GTK_GRID(grid), e, 1, row, 1, 1);
    return e;
}

// Returns the text view and not the scrolled window around it, because form_accept needs the view
// to get at its buffer.
GtkWidget *message_view(GtkWidget *vbox, const std::string &text)
{
    GtkWidget *view = gtk_text_view_new();
    gtk_widget_set_name(view, "message");
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_widget_set_size_request(sw, -1, 100);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_box_pack_start(GTK_BOX(vbox), sw, TRUE, TRUE, 0);
    return view;
}

// Fills four rows from row on: ask_message passes 3, so server, port, security and user name land
// in rows 3, 4, 5 and 6. Another row in the grid above them means a larger start row there.
void server_rows(mail_form *f, GtkWidget *grid, int row)
{
    f->server = labelled_entry(grid, row, _("Mail server (SMTP):"), "server", f->s.server);
    GtkWidget *l = gtk_label_new(_("Port (0: the usual one):"));
    gtk_widget_set_halign(l, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row + 1, 1, 1);
    f->port = gtk_spin_button_new_with_range(0, 65535, 1);
    gtk_widget_set_name(f->port, "port");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(f->port), f->s.port);
    gtk_grid_attach(GTK_GRID(grid), f->port, 1, row + 1, 1, 1);
    l = gtk_label_new(_("Security:"));
    gtk_widget_set_halign(l, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row + 2, 1, 1);
    f->security = gtk_combo_box_text_new();
    gtk_widget_set_name(f->security, "security");
    for (const char *s : SECURITY_LABELS) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(f->security), _(s));
    gtk_combo_box_set_active(GTK_COMBO_BOX(f->security), f->s.security);
    gtk_grid_attach(GTK_GRID(grid), f->security, 1, row + 2, 1, 1);
    f->user = labelled_entry(grid, row + 3, _("User name (empty: no login):"), "user", f->s.user);
}

// Send: the message is complete when it has a recipient, a sender and a
// server; otherwise the first missing field gets the focus.
void form_accept(GtkWidget *, mail_form *f)
{
    // The subject, the user name and the message may stay empty; the order of this list decides
    // which gap is shown first. Returning early leaves the dialog open with everything typed so
    // far.
    for (GtkWidget *e : {f->to, f->sender, f->server}) {
        if (entry_text(e).empty()) {
            gtk_widget_grab_focus(e);
            return;
        }
    }
    f->s.to = entry_text(f->to);
    f->s.sender = entry_text(f->sender);
    f->s.server = entry_text(f->server);
    f->s.user = entry_text(f->user);
    f->s.port = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(f->port));
    f->s.security = gtk_combo_box_get_active(GTK_COMBO_BOX(f->security));
    f->subject_text = entry_text(f->subject);
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(f->message));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar *body = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    f->body = body;
    g_free(body);
    f->accepted = true;
    // Everything is copied out of the widgets before this point, as destroying the dialog destroys
    // them too.
    gtk_widget_destroy(f->dlg);
}

// Builds the dialog and shows it; the answers come back through f, which form_accept gets as a
// plain pointer, so f has to outlive the dialog. email_file reads f straight after this returns,
// which rests on a DIALOG_BLOCKING dialog keeping show_all from returning until it is closed.
void ask_message(mail_form *f, const char *path, GtkWidget *parent, void (*help)(void))
{
    gchar *base = g_path_get_basename(path);
    f->dlg = sikvo_dialog_new(_("sikvo: send file"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(f->dlg));
    gchar *what = g_strdup_printf(_("Attached: %s"), base);
    pack_in_hbox(gtk_label_new(what), vbox, 2);
    g_free(what);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    f->to = labelled_entry(grid, 0, _("To:"), "to", f->s.to);
    f->subject = labelled_entry(grid, 1, _("Subject:"), "subject", base);
    f->sender = labelled_entry(grid, 2, _("From:"), "sender", f->s.sender);
    server_rows(f, grid, 3);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    gchar *text = g_strdup_printf(_("Please find the file %s attached.\n"), base);
    f->message = message_view(vbox, text);
    g_free(text);
    g_free(base);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(f->dlg));
    cancel_delete_button(bbox, f->dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(form_accept), f);
    if (help != nullptr) {
        GtkWidget *hb = gtk_button_new_from_stock("gtk-help");
        gtk_container_add(GTK_CONTAINER(bbox), hb);
        gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(bbox), hb, TRUE);
        g_signal_connect_swapped(G_OBJECT(hb), "clicked", G_CALLBACK(help), nullptr);
    }
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(f->dlg);
}

struct password_form {
    GtkWidget *dlg = nullptr, *entry = nullptr;
    std::string password;
    bool given = false;
};

// Takes the text as typed, without the trimming entry_text asks for, because blanks may belong to
// a password.
void password_accept(GtkWidget *, password_form *p)
{
    const char *t = gtk_entry_get_text(GTK_ENTRY(p->entry));
    p->password = t != nullptr ? t : "";
    p->given = true;
    gtk_widget_destroy(p->dlg);
}

void wipe(std::string &s)
{
    // The zeros go in before clear(), since afterwards begin and end meet and the fill would touch
    // nothing.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// The password for this sending; false when the user cancelled.
bool ask_password(const mail_settings &s, GtkWidget *parent, std::string *password)
{
    password_form p;
    p.dlg = sikvo_dialog_new(_("sikvo: mail password"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(p.dlg));
    gchar *q = g_strdup_printf(_("Password for %s on %s:"), s.user.c_str(), s.server.c_str());
    pack_in_hbox(gtk_label_new(q), vbox, 2);
    g_free(q);
    p.entry = gtk_entry_new();
    gtk_widget_set_name(p.entry, "password");
    gtk_entry_set_visibility(GTK_ENTRY(p.entry), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(p.entry), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_entry_set_activates_default(GTK_ENTRY(p.entry), TRUE);
    gtk_box_pack_start(GTK_BOX(vbox), p.entry, FALSE, FALSE, 0);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(p.dlg));
    cancel_delete_button(bbox, p.dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(password_accept), &p);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(p.dlg);
    if (!p.given) return false;
    *password = p.password;
    wipe(p.password);
    return true;
}

// The message borrows the strings of f and password through c_str(), so both must stay unchanged
// until smtp_send_message returns. A user name left empty goes along as an empty string, not as
// null, and port 0 is passed on as it is.
int send_form(const mail_form &f, const char *path, const std::string &password)
{
    smtp_message m{};
    m.server = f.s.server.c_str();
    m.port = f.s.port;
    m.security = f.s.security;
    m.user = f.s.user.c_str();
    m.password = password.c_str();
    m.sender = f.s.sender.c_str();
    m.to = f.s.to.c_str();
    m.subject = f.subject_text.c_str();
    m.body = f.body.c_str();
    m.attachment = path;
    return smtp_send_message(&m);
}

int mail_plugin(const char *path, GtkWidget *parent, void (*help)(void))
{
    return email_file(path, parent, help);
}

} // namespace

const char *mail_settings_path(void)
{
    static std::string path;
    // The parts are joined without a separator, so sikvo_dotdir() has to end in one. The string is
    // rebuilt on each call, so a pointer from an earlier call must not be kept.
    path = std::string(sikvo_dotdir()) + "mail.conf";
    return path.c_str();
}

int email_file(const char *path, GtkWidget *parent, void (*help)(void))
{
    if (path == nullptr || *path == '\0') return ERR_INVALID_ARG;
    mail_form f;
    f.s = load_settings();
    ask_message(&f, path, parent, help);
    if (!f.accepted) return 0;
    std::string password;
    // No user name means no login, so no password is asked for. Cancelling here returns before
    // save_settings, and the changes made in the form are not kept.
    if (!f.s.user.empty() && !ask_password(f.s, parent, &password)) return 0;
    // Saved before the sending, so a failed attempt does not cost the user the settings just typed
    // in.
    save_settings(f.s);
    int err = send_form(f, path, password);
    wipe(password);
    if (!err) infobox(_("The message was sent"));
    return err;
}

void register_mail_plugin(void)
{
    // The function travels as a void pointer, so whoever looks it up must cast it back to exactly
    // the signature of mail_plugin.
    register_plugin_function("email_file", reinterpret_cast<void *>(mail_plugin));
}
