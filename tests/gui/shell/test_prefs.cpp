// The preferences dialog, the font choosers and the working-directory
// dialog, driven as a user would: widgets changed, OK pressed, and the
// settings read back as the next start-up reads them.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/resource.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "filelists.h"
#include "gui_test_util.h"
#include "read_file.h"
#include "settings.h"
#include "sikvo.h"
#include "temp_home.h"

namespace {

std::string slurp(const char *path)
{
    return read_file(path);
}

// A setting's value as the settings file writes it.
std::string value_text(const char *key)
{
    rc_var *r = get_rc_var(key);
    if (r->flags & RC_BOOL) return *(int *) r->var ? "true" : "false";
    if (r->flags & RC_INT) return std::to_string(*(int *) r->var);
    if (r->flags & RC_FLOAT) {
        char s[32];
        g_snprintf(s, sizeof s, "%g", *(double *) r->var);
        return s;
    }
    return (const char *) r->var;
}

// Puts a value into whatever widget edits the row.
void set_widget(rc_var *r, const std::string &v)
{
    GtkWidget *w = r->widget;
    ASSERT_NE(w, nullptr) << r->key;
    if (GTK_IS_TOGGLE_BUTTON(w)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), v == "true");
    } else if (GTK_IS_SPIN_BUTTON(w)) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), atof(v.c_str()));
    } else if (GTK_IS_COMBO_BOX_TEXT(w)) {
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        GtkTreeIter it;
        int i = 0, found = -1;
        for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it), i++) {
            gchar *s = nullptr;
            gtk_tree_model_get(m, &it, 0, &s, -1);
            if (s != nullptr && v == s) found = i;
            g_free(s);
        }
        ASSERT_GE(found, 0) << r->key << ": no entry " << v;
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), found);
    } else {
        gtk_entry_set_text(GTK_ENTRY(w), v.c_str());
    }
}

// Runs fn inside the next dialog that is shown.
void inside_next_dialog(std::function<void(GtkWidget *)> fn)
{
    auto *f = new std::function<void(GtkWidget *)>(std::move(fn));
    dialog_test_queue_action([](GtkWidget *d, gpointer p) {
        auto *g = (std::function<void(GtkWidget *)> *) p;
        (*g)(d);
        delete g;
    }, f);
}

struct Prefs : ::testing::Test {
    void SetUp() override
    {
        g_remove(rc_file_path());
        dialog_test_clear_queue();
    }
};

const char *RESTART = "This change will take effect when you restart sikvo";

// Every tab: a change made in the dialog and confirmed with OK is in the
// settings file, and the next start-up reads it back.
TEST_F(Prefs, ChangesOnEveryTabSurviveARestart)
{
    struct { int tab; const char *key, *value, *stored; bool restart; } cases[] = {
        {1, "shellok", "true", "true", false},
        {1, "icon_sizing", "medium", "2", true},
        {1, "themepref", "HighContrast", "HighContrast", true},
        {2, "collect_plots", "true", "true", false},
        {2, "graph_scale", "1.4", "1.4", false},
        {3, "Rcommand", "  /opt/R/bin/R ", "/opt/R/bin/R", false},
        {3, "x12a", "/opt/x13/x13as", "/opt/x13/x13as", false},
        {4, "tabwidth", "6", "6", false},
        {4, "tuvik_completion", "on demand, via Tab", "2", false},
        {4, "sview_style", "build", "build", false},
        {5, "dbproxy", "proxy.example.org:3128", "proxy.example.org:3128", false},
        {5, "useproxy", "true", "true", false},
        {6, "HC_xsect", "HC3", "HC3", false},
        {6, "robust_z", "true", "true", false},
        {7, "mpi_pref", "MPICH", "MPICH", false},
        {7, "mpiexec", "/usr/lib/mpich/bin/mpiexec", "/usr/lib/mpich/bin/mpiexec", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        int page = -1;
        inside_next_dialog([&](GtkWidget *d) {
            page = gtk_notebook_get_current_page(GTK_NOTEBOOK(find_widget(d, GTK_TYPE_NOTEBOOK)));
            set_widget(get_rc_var(c.key), c.value);
            press_button(d, (gpointer) "gtk-ok");
        });
        int n = dialogs_n_messages();
        EXPECT_EQ(preferences_dialog(c.tab, nullptr, nullptr), 0);
        EXPECT_EQ(page, c.tab >= 2 ? c.tab - 1 : 0);
        EXPECT_EQ(dialogs_n_messages() > n && !strcmp(dialogs_last_message(), RESTART), c.restart);
        EXPECT_EQ(get_rc_var(c.key)->widget, nullptr); // let go with the dialog

        std::string line = std::string(c.key) + " = " + c.stored + "\n";
        EXPECT_NE(slurp(rc_file_path()).find(line), std::string::npos) << line;
        // another value in memory, then the start-up reading
        int changed = 0;
        rc_var *r = get_rc_var(c.key);
        if (r->flags & (RC_BOOL | RC_INT)) {
            *(int *) r->var = 0;
        } else if (r->flags & RC_FLOAT) {
            *(double *) r->var = 1.0;
        } else {
            rcvar_set_string(r, "x", &changed);
        }
        read_win32_config(0, 0);
        EXPECT_EQ(value_text(c.key), c.stored);
    }
    // what the core was handed on the way
    EXPECT_EQ(libset_get_bool(256), 1);
    EXPECT_STREQ(get_mpi_variant(), "MPICH");
    EXPECT_STREQ(get_default_hc_string(VAR), "HC3");
}

TEST_F(Prefs, ApplyRules)
{
    // Cancel changes nothing and says so
    int tw = *(int *) get_rc_var("tabwidth")->var;
    inside_next_dialog([&](GtkWidget *d) {
        set_widget(get_rc_var("tabwidth"), std::to_string(tw == 8 ? 2 : tw + 1));
        press_button(d, (gpointer) "gtk-cancel");
    });
    EXPECT_EQ(preferences_dialog(4, nullptr, nullptr), 1);
    EXPECT_EQ(*(int *) get_rc_var("tabwidth")->var, tw);
    EXPECT_FALSE(g_file_test(rc_file_path(), G_FILE_TEST_EXISTS));

    // an emptied proxy is cleared and turns the proxy off; an emptied R
    // command keeps the old one; only the Apply that changes a setting read
    // at start-up shows the restart note
    int changed = 0;
    rcvar_set_string(get_rc_var("dbproxy"), "proxy:8080", &changed);
    *(int *) get_rc_var("useproxy")->var = 1;
    rcvar_set_string(get_rc_var("Rcommand"), "R", &changed);
    int notes = 0;
    inside_next_dialog([&](GtkWidget *d) {
        // the proxy entry follows its switch
        GtkWidget *proxy = get_rc_var("dbproxy")->widget;
        EXPECT_TRUE(gtk_widget_get_sensitive(proxy));
        set_widget(get_rc_var("useproxy"), "false");
        EXPECT_FALSE(gtk_widget_get_sensitive(proxy));
        set_widget(get_rc_var("useproxy"), "true");
        set_widget(get_rc_var("dbproxy"), " ");
        set_widget(get_rc_var("Rcommand"), "");
        int n = dialogs_n_messages();
        press_button(d, (gpointer) "gtk-apply");
        notes += dialogs_n_messages() - n;
        set_widget(get_rc_var("swallow_console"), value_text("swallow_console") == "true" ? "false" : "true");
        n = dialogs_n_messages();
        press_button(d, (gpointer) "gtk-apply");
        notes += dialogs_n_messages() - n;
        EXPECT_STREQ(dialogs_last_message(), RESTART);
        press_button(d, (gpointer) "gtk-cancel");
    });
    preferences_dialog(5, nullptr, nullptr);
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(value_text("dbproxy"), "");
    EXPECT_EQ(value_text("useproxy"), "false");
    EXPECT_EQ(value_text("Rcommand"), "R");

    // Help answers on the robust-estimator page only
    inside_next_dialog([&](GtkWidget *d) {
        GtkWidget *help = find_button(d, "gtk-help");
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(gtk_widget_get_sensitive(help));
        gtk_notebook_set_current_page(GTK_NOTEBOOK(find_widget(d, GTK_TYPE_NOTEBOOK)), 0);
        EXPECT_FALSE(gtk_widget_get_sensitive(help));
        // the console's dialog takes the place of this one
        inside_next_dialog([&](GtkWidget *c) {
            EXPECT_EQ(get_rc_var("tabwidth")->widget, nullptr);
            EXPECT_NE(get_rc_var("console_completion")->widget, nullptr);
            EXPECT_NE(get_rc_var("sview_style")->widget, nullptr);
            set_widget(get_rc_var("console_completion"), "automatic, as you type");
            press_button(c, (gpointer) "gtk-ok");
        });
        EXPECT_EQ(console_prefs_dialog(nullptr), 0);
    });
    preferences_dialog(6, nullptr, nullptr);
    EXPECT_EQ(value_text("console_completion"), "1");

    // the graph font comes from the graphs' own chooser and is kept
    inside_next_dialog([&](GtkWidget *d) {
        inside_next_dialog([](GtkWidget *chooser) {
            gtk_font_chooser_set_font(GTK_FONT_CHOOSER(chooser), "DejaVu Serif 11");
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_OK);
        });
        gtk_button_clicked(GTK_BUTTON(get_rc_var("Png_font")->widget));
        press_button(d, (gpointer) "gtk-ok");
    });
    preferences_dialog(2, nullptr, nullptr);
    EXPECT_NE(slurp(rc_file_path()).find("Png_font = DejaVu Serif 11\n"), std::string::npos);
    EXPECT_EQ(get_rc_var("console_completion")->widget, nullptr);
}

// A settings file that cannot be written whole is reported, and the one
// on the disk stays as it was.
TEST_F(Prefs, FailedSaveKeepsTheOldFile)
{
    ASSERT_EQ(write_rc(OPT_N), 0);
    std::string before = slurp(rc_file_path());
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 256;
    auto prev = signal(SIGXFSZ, SIG_IGN);
    inside_next_dialog([&](GtkWidget *d) {
        set_widget(get_rc_var("shellok"), value_text("shellok") == "true" ? "false" : "true");
        setrlimit(RLIMIT_FSIZE, &small);
        press_button(d, (gpointer) "gtk-ok");
        setrlimit(RLIMIT_FSIZE, &old);
    });
    preferences_dialog(1, nullptr, nullptr);
    signal(SIGXFSZ, prev);
    EXPECT_NE(std::string(dialogs_last_message()).find("Couldn't write to"), std::string::npos)
        << dialogs_last_message();
    EXPECT_EQ(slurp(rc_file_path()), before);
}

// The family and size a text view draws with.
std::string view_font(GtkWidget *view)
{
    PangoFontDescription *desc = nullptr;
    gtk_style_context_get(gtk_widget_get_style_context(view), GTK_STATE_FLAG_NORMAL, "font", &desc,
                          nullptr);
    std::string s = std::string(pango_font_description_get_family(desc)) + " " +
                    std::to_string(pango_font_description_get_size(desc) / PANGO_SCALE);
    pango_font_description_free(desc);
    return s;
}

TEST_F(Prefs, FontsReachNewScriptWindows)
{
    start_model_core_once();
    set_fixed_font("DejaVu Sans Mono 13", 1);
    EXPECT_STREQ(dialogs_last_message(), "This change will apply to newly opened windows");
    windata_t *ed = do_new_script(TUVIK_SCRIPT_EDIT, "ols y 0 x\n", nullptr);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(view_font(ed->text), "DejaVu Sans Mono 13");
    gtk_widget_destroy(ed->toplevel);

    // a font this system lacks is refused with a word, the old one kept
    set_fixed_font("No Such Family 11", 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("No Such Family"), std::string::npos);
    EXPECT_STREQ(get_fixed_fontname(), "DejaVu Sans Mono 13");

    // the scale dialog resizes both fonts; remembered when asked
    inside_next_dialog([](GtkWidget *d) {
        GtkWidget *spin = find_widget(d, GTK_TYPE_SPIN_BUTTON);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 16);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_widget(d, GTK_TYPE_CHECK_BUTTON)), TRUE);
        press_button(d, (gpointer) "gtk-ok");
    });
    font_scale_selector(nullptr, nullptr);
    EXPECT_STREQ(get_fixed_fontname(), "DejaVu Sans Mono 16");
    EXPECT_TRUE(g_str_has_suffix(get_app_fontname(), " 16")) << get_app_fontname();
    ed = do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
    EXPECT_EQ(view_font(ed->text), "DejaVu Sans Mono 16");
    gtk_widget_destroy(ed->toplevel);

    // the chooser's choice is applied and saved; Reset goes back
    inside_next_dialog([](GtkWidget *d) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Font for sikvo output windows");
        gtk_font_chooser_set_font(GTK_FONT_CHOOSER(d), "Bitstream Vera Sans Mono 11");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    });
    font_selector(nullptr, nullptr);
    drain_events();
    EXPECT_STREQ(get_fixed_fontname(), "Bitstream Vera Sans Mono 11");
    EXPECT_NE(slurp(rc_file_path()).find("Fixed_font = Bitstream Vera Sans Mono 11\n"), std::string::npos);
    inside_next_dialog([](GtkWidget *d) { press_button(d, (gpointer) "Reset to default"); });
    font_selector(nullptr, nullptr);
    drain_events();
    EXPECT_STREQ(get_fixed_fontname(), "Monospace 10");
}

TEST_F(Prefs, WorkingDirectoryDialog)
{
    start_model_core_once();
    std::string good = std::string(test_home_dir()) + "/work-é";
    g_mkdir_with_parents(good.c_str(), 0755);
    std::string file = std::string(test_home_dir()) + "/plain-file";
    g_file_set_contents(file.c_str(), "x", -1, nullptr);
    auto choose = [](const std::string &dir, const char *button) {
        inside_next_dialog([dir, button](GtkWidget *d) {
            GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), dir.c_str());
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(d, "the current directory")), TRUE);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(d, "always start")), TRUE);
            press_button(d, (gpointer) button);
            if (strcmp(button, "gtk-ok") != 0) press_button(d, (gpointer) "gtk-cancel");
        });
        workdir_dialog1();
    };
    choose(good, "gtk-ok");
    EXPECT_EQ(std::string(sikvo_workdir()), good + "/");
    EXPECT_EQ(std::string((const char *) get_rc_var("workdir")->var), good + "/");
    EXPECT_EQ(value_text("usecwd"), "true");
    EXPECT_EQ(value_text("keepfolder"), "false");
    ASSERT_NE(filelist_entry(FILE_LIST_WDIR, 0), nullptr);
    EXPECT_EQ(std::string(filelist_entry(FILE_LIST_WDIR, 0)), good);

    // a folder the core refuses: an error, the folder kept out of the list,
    // and the old working directory stays
    int n = dialogs_n_messages();
    choose(file, "gtk-apply");
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_EQ(std::string(sikvo_workdir()), good + "/");
    for (int i = 0; i < MAXRECENT; i++) {
        const char *e = filelist_entry(FILE_LIST_WDIR, i);
        EXPECT_TRUE(e == nullptr || file != e);
    }
    // the list reaches the settings file
    ASSERT_EQ(write_rc(OPT_N), 0);
    EXPECT_NE(slurp(rc_file_path()).find("recent_working_dirs0 " + good + "\n"), std::string::npos);
}

} // namespace

// A working directory that is not there is made only when the user says
// so; without that nothing changes and the dialog stays open.
TEST_F(Prefs, MissingWorkingDirectoryIsMadeOnlyWhenTheUserSaysSo)
{
    start_model_core_once();
    std::string before = sikvo_workdir();
    struct {
        const char *what;
        int answer;
        bool made;
    } cases[] = {{"refused", GTK_RESPONSE_NO, false}, {"accepted", GTK_RESPONSE_ACCEPT, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = std::string(test_home_dir()) + "/no-such/" + c.what;
        bool stayed = false;
        int n = dialogs_n_messages();
        inside_next_dialog([&](GtkWidget *d) {
            GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), dir.c_str());
            dialog_test_queue_response(c.answer);
            press_button(d, (gpointer) "gtk-ok");
            stayed = !c.made && GTK_IS_WIDGET(d) && gtk_widget_get_visible(d);
            if (stayed) press_button(d, (gpointer) "gtk-cancel");
        });
        workdir_dialog1();
        EXPECT_EQ(g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR), c.made);
        EXPECT_EQ(std::string(sikvo_workdir()), c.made ? dir + "/" : before);
        EXPECT_EQ(stayed, !c.made);
        EXPECT_EQ(dialogs_n_messages(), n) << dialogs_last_message();
        if (c.made) {
            g_rmdir(dir.c_str());
            gui_set_working_dir(before.c_str());
        }
    }
    g_rmdir((std::string(test_home_dir()) + "/no-such").c_str());
}

// The look offered is what this platform has: GTK's own themes, no Windows
// themes; graph themes that each have their colours, and no link to a web
// page of examples.
TEST_F(Prefs, ThemesOfferedAreThereAndDrawDifferently)
{
    start_model_core_once();
    auto offered = [](const char *key) {
        GtkWidget *w = get_rc_var(key)->widget;
        EXPECT_TRUE(GTK_IS_COMBO_BOX(w)) << key;
        return w != nullptr ? model_column(gtk_combo_box_get_model(GTK_COMBO_BOX(w)), 0)
                            : std::vector<std::string>{};
    };
    std::vector<std::string> themes, graph_themes;
    bool examples = true;
    inside_next_dialog([&](GtkWidget *d) {
        themes = offered("themepref");
        graph_themes = offered("graph_theme");
        examples = find_button(d, "Examples") != nullptr;
        press_button(d, (gpointer) "gtk-cancel");
    });
    preferences_dialog(1, nullptr, nullptr);
    EXPECT_FALSE(examples);
    EXPECT_NE(std::find(themes.begin(), themes.end(), "Adwaita"), themes.end());
    for (const auto &t : themes) {
        EXPECT_EQ(t.find("Win"), std::string::npos) << t;
    }
    // the default graph theme is one of those offered, and each offered
    // theme gives the first lines their own colours
    const char *deflt = (const char *) get_rc_var("graph_theme")->var;
    EXPECT_NE(std::find(graph_themes.begin(), graph_themes.end(), deflt), graph_themes.end()) << deflt;
    std::vector<std::vector<unsigned>> palettes;
    for (const auto &g : graph_themes) {
        ASSERT_EQ(set_plotstyle(g.c_str()), 0) << g;
        palettes.push_back({get_graph_color(0), get_graph_color(1), get_graph_color(2)});
    }
    for (size_t i = 0; i < palettes.size(); i++) {
        for (size_t j = i + 1; j < palettes.size(); j++) {
            EXPECT_NE(palettes[i], palettes[j]) << graph_themes[i] << " and " << graph_themes[j];
        }
    }
    set_plotstyle(deflt);
}
