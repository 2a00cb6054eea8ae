// Helpers of the tests that drive blocking dialogs as a user would: the
// user's steps run on the open dialog, then OK; a dialog that refuses the
// input stays open and is cancelled. Also the replay of the command log
// in sikvocli.
#ifndef DIALOG_STEPS_UTIL_H
#define DIALOG_STEPS_UTIL_H

#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "cmdstack.h"
#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"

using dialog_input = std::function<void(GtkWidget *)>;

struct dialog_run {
    dialog_input input;
    bool ok = true;           // press OK after the input (else Cancel)
    bool stayed_open = false;
    bool shown = false;
};

inline void mark_destroyed(GtkWidget *, bool *flag) { *flag = true; }

inline void run_dialog_input(GtkWidget *dlg, gpointer p)
{
    auto *r = (dialog_run *) p;
    bool destroyed = false;
    gulong id = g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(mark_destroyed), &destroyed);
    r->shown = true;
    if (r->input) {
        r->input(dlg);
    }
    if (!destroyed) {
        press_button(dlg, (gpointer) (r->ok ? "gtk-ok" : "gtk-cancel"));
    }
    r->stayed_open = !destroyed;
    if (!destroyed) {
        g_signal_handler_disconnect(G_OBJECT(dlg), id);
        gtk_widget_destroy(dlg);
    }
}

// Queues the input for the next dialog that opens.
inline void queue_input(dialog_run &run) { dialog_test_queue_action(run_dialog_input, &run); }

// The dialog's spin buttons in the order they are laid out.
inline std::vector<GtkSpinButton *> spins_of(GtkWidget *w)
{
    std::vector<GtkSpinButton *> out;
    if (GTK_IS_SPIN_BUTTON(w)) {
        out.push_back(GTK_SPIN_BUTTON(w));
    } else if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = kids; l != nullptr; l = l->next) {
            std::vector<GtkSpinButton *> sub = spins_of(GTK_WIDGET(l->data));
            out.insert(out.end(), sub.begin(), sub.end());
        }
        g_list_free(kids);
    }
    return out;
}

// Types text into the k-th spin button of the dialog, as a user would
// before pressing OK (the spinner has not yet taken it in).
inline void type_spin(GtkWidget *dlg, size_t k, const char *text)
{
    std::vector<GtkSpinButton *> s = spins_of(dlg);
    ASSERT_LT(k, s.size());
    gtk_entry_set_text(GTK_ENTRY(s[k]), text);
}

inline void set_spin(GtkWidget *dlg, size_t k, double value)
{
    std::vector<GtkSpinButton *> s = spins_of(dlg);
    ASSERT_LT(k, s.size());
    gtk_spin_button_set_value(s[k], value);
}

inline GtkWidget *entry_of(GtkWidget *dlg, int k = 0)
{
    int seen = 0;
    return find_first(dlg, [&seen, k](GtkWidget *w) {
        return GTK_IS_ENTRY(w) && !GTK_IS_SPIN_BUTTON(w) && seen++ == k;
    });
}

inline void set_toggle_label(GtkWidget *dlg, const char *label, bool on)
{
    GtkWidget *b = find_first(dlg, [label](GtkWidget *w) {
        const char *l = GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
        return l != nullptr && g_str_has_prefix(l, label);
    });
    ASSERT_NE(b, nullptr) << label;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
}

// The last line of the command log, or "".
inline std::string last_logged_line(void)
{
    std::string log = logged();
    while (!log.empty() && log.back() == '\n') {
        log.pop_back();
    }
    size_t p = log.rfind('\n');
    return p == std::string::npos ? log : log.substr(p + 1);
}

// Runs a script in sikvocli -b; its output.
inline std::string run_cli_script(const std::string &script)
{
    gchar *path = g_build_filename(g_get_tmp_dir(), "sikvo-replay-XXXXXX.inp", nullptr);
    int fd = g_mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        close(fd);
    }
    g_file_set_contents(path, script.c_str(), -1, nullptr);
    std::string cli = sikvocli_path();
    const char *argv[] = {cli.c_str(), "-b", path, nullptr};
    gchar *out = nullptr;
    gint status = 0;
    g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                 &out, nullptr, &status, nullptr);
    std::string o = out != nullptr ? out : "";
    g_free(out);
    g_remove(path);
    g_free(path);
    return o;
}

// Runs the command log followed by extra lines in sikvocli -b; its output.
inline std::string replay_log(const std::string &extra)
{
    return run_cli_script(logged() + extra);
}

// The text after the last "key=" of the output, up to its line end.
inline std::string printed_value(const std::string &out, const std::string &key)
{
    size_t p = out.rfind("\n" + key + "=");
    if (p == std::string::npos) {
        return "";
    }
    p += key.size() + 2;
    return out.substr(p, out.find('\n', p) - p);
}

#endif
