// "Send To..." in the File menu and in the script editor: the mail dialog
// filled in as a user does, the message a local SMTP server receives, the
// settings kept without the password.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "mailer.h"
#include "base_utils.h"
#include "settings.h"
#include "sikvo/net.h"
#include "read_file.h"
#include "smtp_sink.h"
#include "gui_test_util.h"
#include "mainwin_data_util.h"

namespace {

// Sends mail through the real dialogs to an SMTP sink that the test runs, then checks the received
// text and the settings file. Each test fills an answers record and queues dialog callbacks before
// it triggers the menu action or toolbar button, because the dialogs are answered while that
// trigger runs. The callbacks find their widgets by name, type the answers and write back what the
// dialog proposed, so the record must outlive the trigger.
GtkWidget *named(GtkWidget *dialog, const char *name)
{
    return find_first(dialog, [name](GtkWidget *w) { return strcmp(gtk_widget_get_name(w), name) == 0; });
}

// Carries data both ways: the two _seen strings are filled by fill_mail_dialog(), the rest is
// input. security is used directly as the row index of the combo box.
struct answers {
    std::string to, sender, server, user, password, subject_seen, server_seen;
    int port = 0, security = SMTP_PLAIN;
    bool cancel = false;
};

void fill_mail_dialog(GtkWidget *dialog, gpointer data)
{
    auto *a = static_cast<answers *>(data);
    // Read before anything is typed, and on the cancel path too, so these hold the dialog's own
    // proposals.
    a->subject_seen = gtk_entry_get_text(GTK_ENTRY(named(dialog, "subject")));
    a->server_seen = gtk_entry_get_text(GTK_ENTRY(named(dialog, "server")));
    if (a->cancel) {
        press_button(dialog, (gpointer) "gtk-cancel");
        return;
    }
    gtk_entry_set_text(GTK_ENTRY(named(dialog, "to")), a->to.c_str());
    gtk_entry_set_text(GTK_ENTRY(named(dialog, "sender")), a->sender.c_str());
    gtk_entry_set_text(GTK_ENTRY(named(dialog, "server")), a->server.c_str());
    gtk_entry_set_text(GTK_ENTRY(named(dialog, "user")), a->user.c_str());
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(named(dialog, "port")), a->port);
    gtk_combo_box_set_active(GTK_COMBO_BOX(named(dialog, "security")), a->security);
    press_button(dialog, (gpointer) "gtk-ok");
}

// Answers the second dialog when a login is needed, so it is queued after fill_mail_dialog() with
// the same record.
void type_password(GtkWidget *dialog, gpointer data)
{
    auto *a = static_cast<answers *>(data);
    GtkWidget *e = named(dialog, "password");
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(e)));
    gtk_entry_set_text(GTK_ENTRY(e), a->password.c_str());
    press_button(dialog, (gpointer) "gtk-ok");
}

GtkWidget *tool_item(windata_t *vwin, const char *tip)
{
    GtkToolbar *tb = GTK_TOOLBAR(vwin->toolbar);
    for (int i = 0; i < gtk_toolbar_get_n_items(tb); i++) {
        GtkWidget *it = GTK_WIDGET(gtk_toolbar_get_nth_item(tb, i));
        gchar *t = gtk_widget_get_tooltip_text(it);
        // The tooltip is a newly allocated copy, or null for an item without one, so the result is
        // kept before the copy is freed.
        bool same = t != nullptr && strcmp(t, tip) == 0;
        g_free(t);
        if (same) return it;
    }
    return nullptr;
}

} // namespace

TEST(Mailer, FileSendToMailsTheDataAndKeepsTheServerNotThePassword)
{
    run_setup({});
    test_set_dataset(plain_series(2), 4);
    // Without this, a server saved by an earlier run could satisfy the checks on the settings
    // below.
    g_remove(mail_settings_path());
    smtp_sink sink;
    ASSERT_GT(sink.port, 0) << "no SMTP sink";
    answers a;
    a.to = "you@example.org";
    a.sender = "me@example.org";
    a.server = "127.0.0.1";
    a.port = sink.port;
    dialog_test_queue_action(fill_mail_dialog, &a);
    GtkAction *item = main_action("MailData");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(gtk_action_get_sensitive(item));
    gtk_action_activate(item);
    // An empty queue shows that the dialog did open and took its callback.
    EXPECT_EQ(dialog_test_n_queued(), 0);
    std::string got = sink.received();
    EXPECT_NE(got.find("RCPT TO:<you@example.org>"), std::string::npos) << got;
    // The callback leaves the subject alone, so this is the default made from the unsaved
    // dataset's name.
    EXPECT_NE(got.find("Subject: untitled.sdx"), std::string::npos) << got;
    EXPECT_NE(got.find("filename=\"untitled.sdx\""), std::string::npos) << got;
    EXPECT_STREQ(dialogs_last_message(), "The message was sent");
    EXPECT_EQ(a.subject_seen, "untitled.sdx");

    // the next message starts from the server used; Cancel sends nothing
    std::string conf = read_file(mail_settings_path(), "");
    EXPECT_NE(conf.find("server=127.0.0.1"), std::string::npos) << conf;
    // The search is for the bare fragment, so a key such as "password" would fail it even with an
    // empty value.
    EXPECT_EQ(conf.find("pass"), std::string::npos) << conf;
    answers again;
    again.cancel = true;
    int nmsg = dialogs_n_messages();
    dialog_test_queue_action(fill_mail_dialog, &again);
    gtk_action_activate(item);
    EXPECT_EQ(again.server_seen, "127.0.0.1");
    // A sent message adds a report, as above, so an unchanged count shows that Cancel ended the
    // matter silently.
    EXPECT_EQ(dialogs_n_messages(), nmsg);
    g_remove(mail_settings_path());
    data_status = 0;
}

TEST(Mailer, ScriptEditorSendsTheScriptWithTheLoginAskedFor)
{
    run_setup({});
    smtp_sink sink(true);
    ASSERT_GT(sink.port, 0) << "no SMTP sink";
    gchar *dir = g_dir_make_tmp("mailscript_XXXXXX", nullptr);
    std::string file = std::string(dir) + "/growth.inp";
    const char *script = "nulldata 10\nseries y = normal()\nsummary y\n";
    g_file_set_contents(file.c_str(), script, -1, nullptr);
    set_tryfile(file.c_str());
    find_and_set_rc_var("tabedit", "false");
    ASSERT_EQ(do_open_script(TUVIK_SCRIPT_EDIT), 1);
    find_and_set_rc_var("tabedit", "true");
    windata_t *ed = nullptr;
    // There is no break, so the last viewer with this role wins if several are listed.
    for (windata_t *v : viewers()) {
        if (v->role == TUVIK_SCRIPT_EDIT) ed = v;
    }
    ASSERT_NE(ed, nullptr);
    GtkWidget *send = tool_item(ed, "Send To...");
    ASSERT_NE(send, nullptr);

    answers a;
    a.to = "coauthor@example.org";
    a.sender = "ann@example.org";
    a.server = "localhost";
    a.port = sink.port;
    a.user = "ann";
    a.password = "s3cret";
    dialog_test_queue_action(fill_mail_dialog, &a);
    // The order of queueing is the order of the dialogs: first the mail form, then the password
    // question.
    dialog_test_queue_action(type_password, &a);
    g_signal_emit_by_name(send, "clicked");
    EXPECT_EQ(dialog_test_n_queued(), 0);
    std::string got = sink.received();
    EXPECT_NE(got.find("AUTH ann|s3cret"), std::string::npos) << got;
    EXPECT_NE(got.find("filename=\"growth.inp\""), std::string::npos) << got;
    // The script has 42 bytes, which encode to 56 characters. That fits on one MIME line of 76, so
    // the attachment can be found as an unbroken string.
    gchar *b64 = g_base64_encode((const guchar *) script, strlen(script));
    EXPECT_NE(got.find(b64), std::string::npos) << got;
    g_free(b64);
    std::string conf = read_file(mail_settings_path(), "");
    EXPECT_NE(conf.find("user=ann"), std::string::npos) << conf;
    EXPECT_EQ(conf.find("s3cret"), std::string::npos) << conf;

    // The editor goes first and its pending events are run, then the file is removed, since
    // g_rmdir() only takes an empty directory.
    gtk_widget_destroy(ed->toplevel);
    drain_events();
    g_remove(mail_settings_path());
    g_remove(file.c_str());
    g_rmdir(dir);
    g_free(dir);
}
