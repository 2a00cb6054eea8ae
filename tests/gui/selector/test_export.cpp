// Exporting data from File > Export: the series chosen in the selection,
// the format chosen in its combo, the file written and read back by the
// core; the copy selection and the refusals.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "fileselect.h"
#include "mainwin_actions_util.h"
#include "selector.h"
#include "selector_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

const std::vector<const char *> quarterly = {
    "nulldata 8", "setobs 4 1990:1", "series x = obs/4", "series y = obs^2 - 10",
    "series z = -obs",
};

// What the user does in the open selection: moves the named series to the
// right, picks the format and presses OK.
struct export_steps {
    std::vector<std::string> chosen;
    const char *format;   // entry of the format combo, or null
    std::vector<std::string> formats;  // the combo's entries, filled in
    int waited = 0;
    std::string top;  // the label above the lists
};

GtkWidget *format_combo(GtkWidget *dialog)
{
    return find_widget(dialog, GTK_TYPE_COMBO_BOX_TEXT);
}

std::vector<std::string> combo_entries(GtkWidget *combo)
{
    std::vector<std::string> out;
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *s = nullptr;
        gtk_tree_model_get(m, &it, 0, &s, -1);
        out.push_back(s);
        g_free(s);
    }
    return out;
}

gboolean run_export_steps(gpointer p)
{
    auto *steps = (export_steps *) p;
    selector *sr = get_open_selector();
    if (sr == nullptr) {
        return ++steps->waited < 200 ? TRUE : FALSE;  // not open yet
    }
    if (!steps->chosen.empty()) {
        select_named(sr->left_list, steps->chosen);
        add_to_rvars1_callback(nullptr, sr);
    }
    GtkWidget *label = find_widget(sr->dialog, GTK_TYPE_LABEL);
    steps->top = label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "";
    GtkWidget *combo = format_combo(sr->dialog);
    if (combo != nullptr) {
        steps->formats = combo_entries(combo);
    }
    if (steps->format != nullptr) {
        EXPECT_NE(combo, nullptr);
        std::vector<std::string> e = steps->formats;
        for (size_t i = 0; combo != nullptr && i < e.size(); i++) {
            if (e[i] == steps->format) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(combo), (int) i);
            }
        }
    }
    press_button(sr->dialog, (gpointer) "gtk-ok");
    if (get_open_selector() == sr) {
        ADD_FAILURE() << "the selection stayed open";
        gtk_widget_destroy(sr->dialog);
    }
    return FALSE;
}

// The series and values that sikvocli reads from the file: a data file
// is opened; a database (db: its series) is opened and read into data of
// the same frequency.
std::vector<std::string> read_back(const std::string &path, const char *db = nullptr)
{
    std::string open = "open \"" + path + "\" --quiet\n";
    if (db != nullptr) {
        open = "nulldata 8\nsetobs 4 1990:1\n" + open + "data " + db + "\n";
    }
    std::string script = open + "list L__ = dataset\n"
                         "loop foreach i L__\nloop t=1..$nobs\nprintf \"V=$i:%.8g\\n\", $i[t]\n"
                         "endloop\nendloop\n";
    std::string out = run_cli_script(script);
    std::vector<std::string> v;
    for (size_t p = out.find("\nV="); p != std::string::npos; p = out.find("\nV=", p + 1)) {
        v.push_back(out.substr(p + 3, out.find('\n', p + 1) - p - 3));
    }
    return v;
}

std::vector<std::string> values_of(const std::vector<std::string> &names,
                                   const std::vector<std::string> &as)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < names.size(); k++) {
        int v = series_index(dataset, names[k].c_str());
        for (int t = 0; t < dataset->n; t++) {
            char buf[64];
            g_snprintf(buf, sizeof buf, "%s:%.8g", as[k].c_str(), dataset->Z[v][t]);
            out.push_back(buf);
        }
    }
    return out;
}

// A file in a folder of this test's own: a file chooser showing a busy
// shared folder would keep re-reading it.
std::string temp_path(const char *name)
{
    static std::string dir;
    if (dir.empty()) {
        gchar *d = g_dir_make_tmp("sikvo-export-XXXXXX", nullptr);
        dir = d != nullptr ? d : g_get_tmp_dir();
        g_free(d);
    }
    return dir + "/" + name;
}

} // namespace

TEST(ExportData, EachFormatIsWrittenAndReadBackByTheCore)
{
    struct {
        const char *format;
        const char *file;
        std::vector<std::string> chosen;   // none: every series
        std::vector<std::string> names;    // as read back
        const char *db = nullptr;          // the series of a database
    } cases[] = {
        {"CSV", "a.csv", {"x", "z"}, {"x", "z"}},
        {"sikvo datafile (.sdx)", "a.sdx", {}, {"x", "y", "z"}},
        {"sikvo binary datafile (.sdxb)", "a.sdxb", {"y"}, {"y"}},
        {"Stata", "a.dta", {"x", "y"}, {"x", "y"}},
        {"JMulTi", "a.dat", {"z", "x"}, {"x", "z"}},
        {"PcGive", "a.in7", {"y", "z"}, {"y", "z"}, "y z"},
        {"space separated (R-friendly)", "a.txt", {"z"}, {"z"}},
        // Octave keeps the values in one matrix without the names
        {"Octave", "a.m", {"x", "y"}, {"X_1", "X_2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        console_setup(quarterly);
        std::string path = temp_path(c.file);
        export_steps steps{c.chosen, c.format, {}, 0};
        g_idle_add(run_export_steps, &steps);
        dialog_run csv;   // the CSV options: as offered
        if (std::string(c.format) == "CSV") {
            queue_input(csv);
        }
        dialog_test_queue_file(path.c_str(), -1);
        data_export_selection_wrapper(ExportData);
        EXPECT_EQ(dialog_test_n_queued(), 0);
        dialog_test_clear_queue();
        EXPECT_EQ(get_open_selector(), nullptr);
        ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) << path;
        std::vector<std::string> want = c.chosen.empty() ? std::vector<std::string>{"x", "y", "z"}
                                                         : c.names;
        if (std::string(c.format) == "JMulTi") {
            want = {"x", "z"};
        }
        std::vector<std::string> sources = c.chosen.empty() ? want : c.names;
        if (std::string(c.format) == "Octave") {
            sources = {"x", "y"};
        }
        EXPECT_EQ(read_back(path, c.db), values_of(sources, c.names));
        g_remove(path.c_str());
        g_remove((path.substr(0, path.size() - 3) + "bn7").c_str());
    }
}

TEST(ExportData, FormatsOfferedFollowTheData)
{
    struct {
        std::vector<const char *> setup;
        size_t n_formats;
        bool database;
    } cases[] = {
        {{"nulldata 8", "setobs 4 1990:1", "series x = obs"}, 9, true},
        {{"nulldata 8", "setobs 5 2020-01-06", "series x = obs"}, 8, false},
    };
    for (const auto &c : cases) {
        console_setup(c.setup);
        export_steps steps{{}, nullptr, {}, 0};
        g_idle_add(run_export_steps, &steps);
        dialog_run cancel_csv;
        cancel_csv.ok = false;
        queue_input(cancel_csv);
        data_export_selection_wrapper(ExportData);
        dialog_test_clear_queue();
        EXPECT_EQ(steps.top, "Select variables to save");
        EXPECT_EQ(steps.formats.size(), c.n_formats);
        ASSERT_FALSE(steps.formats.empty());
        EXPECT_EQ(steps.formats[0], "CSV");
        bool db = false, geo = false;
        for (const std::string &f : steps.formats) {
            db |= f == "sikvo database (.bin)";
            geo |= f == "GeoJSON";
        }
        EXPECT_EQ(db, c.database);
        EXPECT_FALSE(geo);
        // the cancelled CSV options forget the list
        EXPECT_EQ(get_selector_storelist(), nullptr);
    }
}

TEST(ExportData, CopyRemembersTheListWithoutAFileChooser)
{
    console_setup(quarterly);
    export_steps steps{{"y", "z"}, nullptr, {}, 0};
    g_idle_add(run_export_steps, &steps);
    data_export_selection_wrapper(COPY_CSV);
    EXPECT_EQ(dialog_test_n_queued(), 0);
    EXPECT_EQ(steps.top, "Select variables to copy");
    char *list = get_selector_storelist();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, " y z");
    g_free(list);
    EXPECT_EQ(get_selector_storelist(), nullptr);
}

TEST(ExportData, FileMenuExportOpensTheSelection)
{
    console_setup(quarterly);
    std::string path = temp_path("menu.sdx");
    export_steps steps{{"x"}, "sikvo datafile (.sdx)", {}, 0};
    g_idle_add(run_export_steps, &steps);
    dialog_test_queue_file(path.c_str(), -1);
    GtkAction *a = main_action("ExportData");
    ASSERT_NE(a, nullptr);
    gtk_action_activate(a);
    dialog_test_clear_queue();
    EXPECT_EQ(read_back(path), values_of({"x"}, {"x"}));
    EXPECT_NE(logged().find("store \"" + path + "\" x"), std::string::npos) << logged();
    g_remove(path.c_str());
}

namespace {

gboolean close_open_selector(gpointer fired)
{
    *(bool *) fired = true;
    if (open_selector != nullptr) gtk_widget_destroy(open_selector->dialog);
    return G_SOURCE_REMOVE;
}

} // namespace

// File > Export and Copy data asked for while another selection dialog is
// open: that dialog is raised and the request ends at once, choosing
// nothing, instead of waiting on it and then going on with no list.
TEST(ExportData, WhileAnotherSelectionIsOpenNothingWaitsOrIsCopied)
{
    console_setup(quarterly);
    for (const char *action : {"ExportData", "CopyData"}) {
        SCOPED_TRACE(action);
        selector *other = selection_dialog(OLS, "sikvo: model", nullptr, [](selector *) { return 0; });
        ASSERT_NE(other, nullptr);
        bool fired = false;
        guint guard = g_timeout_add(3000, close_open_selector, &fired);
        if (strcmp(action, "ExportData") == 0) {
            gtk_action_activate(main_action("ExportData"));
        } else {
            data_export_selection_wrapper(COPY_CSV);
        }
        EXPECT_FALSE(fired) << "the request waited on the other dialog";
        if (!fired) g_source_remove(guard);
        EXPECT_EQ(get_selector_storelist(), nullptr);
        EXPECT_EQ(dialog_test_n_queued(), 0);
        if (open_selector != nullptr) {
            EXPECT_EQ(open_selector->ci, OLS);
            gtk_widget_destroy(open_selector->dialog);
        }
        drain_events();
    }
}

// The list-only selections hide lagged series at first and offer the
// switch that shows them.
TEST(ExportData, ListOnlySelectionsOfferTheLaggedSeries)
{
    std::vector<const char *> lagged = quarterly;
    lagged.push_back("lags 1 ; x");
    console_setup(lagged);
    for (int ci : {(int) ExportData, (int) COPY_CSV, (int) DEFINE_LIST}) {
        SCOPED_TRACE(ci);
        selector *sr = selection_dialog(ci, "sikvo: test", nullptr, [](selector *) { return 0; });
        ASSERT_NE(sr, nullptr);
        std::vector<std::string> rows = rows_of(sr->left_list);
        EXPECT_EQ(std::find(rows.begin(), rows.end(), "x_1"), rows.end());
        GtkWidget *show = find_first(sr->dialog, [](GtkWidget *w) {
            return GTK_IS_CHECK_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
                   strcmp(gtk_button_get_label(GTK_BUTTON(w)), "Show lagged variables") == 0;
        });
        ASSERT_NE(show, nullptr);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(show), TRUE);
        rows = rows_of(sr->left_list);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "x_1"), rows.end());
        gtk_widget_destroy(sr->dialog);
        drain_events();
    }
}
