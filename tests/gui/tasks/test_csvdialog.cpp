// Delimited text dialogs: the export options and the open question.
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "library.h"
#include "test_mainwin_fixture.h"

namespace {

// Checks the delimited text dialogs from inside while they run. A test queues an action, then
// calls the dialog; the action looks at the widgets, may change them and presses a button, after
// which the test examines the return value and the stored settings. The export delimiter, the
// decimal mark and the text for missing values are settings of the whole program, so tests set
// what they depend on first and several put it back at the end.
void collect(GtkWidget *w, GType type, std::vector<GtkWidget *> &out)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) {
        out.push_back(w);
    }
    if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = kids; l != nullptr; l = l->next) {
            collect(GTK_WIDGET(l->data), type, out);
        }
        // Only the list is freed; the widgets in it still belong to the dialog.
        g_list_free(kids);
    }
}

// What the dialog showed, seen from inside it.
struct seen {
    std::string active_radio;
    int n_checks = 0;
    // -1 stands for no combo box at all, which differs from a box with 0 entries.
    int n_combo_entries = -1;
    int combo_active = -1;
    // This field and combo_choice are instructions to the callback; the fields above are its
    // findings.
    const char *press = "gtk-ok";
    const char *combo_choice = nullptr;
};

// Everything is read before the button is pressed at the end, since the press may close the
// dialog.
void inspect_and_press(GtkWidget *dialog, gpointer data)
{
    seen *s = static_cast<seen *>(data);
    std::vector<GtkWidget *> radios, checks, combos;
    collect(dialog, GTK_TYPE_RADIO_BUTTON, radios);
    collect(dialog, GTK_TYPE_CHECK_BUTTON, checks);
    collect(dialog, GTK_TYPE_COMBO_BOX, combos);
    for (GtkWidget *r : radios) {
        // Only the first active button is kept, so a later group, such as the decimal mark, does
        // not replace the separator.
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r)) && s->active_radio.empty()) {
            s->active_radio = gtk_button_get_label(GTK_BUTTON(r));
        }
    }
    // GTK derives radio buttons from check buttons, so each radio is in both lists. With 4 widgets
    // collected as checks and 3 as radios, 1 plain check box is left.
    s->n_checks = (int) (checks.size() - radios.size());
    if (!combos.empty()) {
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combos[0]));
        s->n_combo_entries = gtk_tree_model_iter_n_children(m, nullptr);
        s->combo_active = gtk_combo_box_get_active(GTK_COMBO_BOX(combos[0]));
        // Entries are made active one after another until the text matches; without a match the
        // last one stays selected.
        if (s->combo_choice != nullptr) {
            for (int i = 0; i < s->n_combo_entries; i++) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), i);
                gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combos[0]));
                bool hit = strcmp(t, s->combo_choice) == 0;
                g_free(t);
                if (hit) {
                    break;
                }
            }
        }
    }
    press_button(dialog, (gpointer) s->press);
}

} // namespace

TEST(CsvDialogs, ExportOptionsShowWhatTheDataNeed)
{
    test_main_window();
    // Copying starts from tab and exporting from comma. A time series adds one check box, and the
    // missing-value list appears only when a value is missing. "-999" is found among the 6 entries
    // at index 2, while "n/a" comes as a seventh entry at index 6.
    struct {
        int structure;
        bool missing;
        const char *na;
        int ci;
        const char *radio;
        int checks, entries, active;
    } cases[] = {
        {CROSS_SECTION, false, "NA", COPY_CSV, "tab", 0, -1, -1},
        {CROSS_SECTION, false, "NA", EXPORT_CSV, "comma (,)", 0, -1, -1},
        {TIME_SERIES, false, "NA", EXPORT_CSV, "comma (,)", 1, -1, -1},
        {CROSS_SECTION, true, "-999", EXPORT_CSV, "comma (,)", 0, 6, 2},
        {TIME_SERIES, true, "n/a", COPY_CSV, "tab", 1, 7, 6},
    };
    for (auto &c : cases) {
        test_set_dataset({{"x"}}, 4, c.structure, c.structure == TIME_SERIES ? 4 : 1);
        if (c.missing) {
            // Series 0 is the constant, so x is series 1.
            dataset->Z[1][2] = NAN;
        }
        set_csv_na_write_string(c.na);
        // A semicolon is stored first to show that the dialog opens with its own default and that
        // OK overwrites the stored mark.
        set_data_export_delimiter(';');
        seen s;
        dialog_test_queue_action(inspect_and_press, &s);
        EXPECT_EQ(csv_options_dialog(c.ci, 4, nullptr), 0);
        EXPECT_EQ(s.active_radio, c.radio) << c.na;
        EXPECT_EQ(s.n_checks, c.checks) << c.na;
        EXPECT_EQ(s.n_combo_entries, c.entries) << c.na;
        EXPECT_EQ(s.combo_active, c.active) << c.na;
        EXPECT_EQ(get_data_export_delimiter(), c.ci == COPY_CSV ? '\t' : ',');
    }
}

TEST(CsvDialogs, MissingValueTextIsKeptOnCancel)
{
    test_main_window();
    test_set_dataset({{"x"}}, 4);
    dataset->Z[1][0] = NAN;
    set_csv_na_write_string("NA");
    seen s;
    s.press = "gtk-cancel";
    s.combo_choice = "?";
    dialog_test_queue_action(inspect_and_press, &s);
    EXPECT_EQ(csv_options_dialog(EXPORT_CSV, 4, nullptr), -1);
    // The choice is stored when the entry is selected, not on OK, so cancelling does not take it
    // back.
    EXPECT_STREQ(get_csv_na_write_string(), "?");
    set_csv_na_write_string("NA");
}

namespace {

// Counts the messages caused by View alone, then leaves through Cancel.
void view_then_cancel(GtkWidget *dialog, gpointer data)
{
    int *nmsg = static_cast<int *>(data);
    int before = dialogs_n_messages();
    press_button(dialog, (gpointer) "View");
    *nmsg = dialogs_n_messages() - before;
    // still open after the error: the cancel below closes it
    press_button(dialog, (gpointer) "gtk-cancel");
}

} // namespace

TEST(CsvDialogs, OpenQuestionViewAndCancel)
{
    int nmsg = 0;
    dialog_test_queue_action(view_then_cancel, &nmsg);
    EXPECT_EQ(csv_open_dialog("/nonexistent/file.csv"), -1);
    EXPECT_EQ(nmsg, 1);
    // OK gives 0 although the file does not exist: only View has to open it.
    dialog_test_queue_action(press_button, (gpointer) "gtk-ok");
    EXPECT_EQ(csv_open_dialog("/nonexistent/file.csv"), 0);
}

namespace {

// The numbers of a decimal-comma locale for as long as it lives.
struct decimal_comma_locale {
    std::string before;
    bool ok;
    decimal_comma_locale()
    {
        const char *cur = setlocale(LC_NUMERIC, nullptr);
        // The string returned by setlocale may be overwritten by the next call, so it is copied
        // before the locale changes.
        before = cur != nullptr ? cur : "C";
        // Systems spell the name in two ways. If both fail, the locale stays as it was and ok is
        // false.
        ok = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
    }
    // Being a destructor, this also runs when a test leaves early through a skip or a failed
    // ASSERT.
    ~decimal_comma_locale() { setlocale(LC_NUMERIC, before.c_str()); }
};

// Clicks the radio buttons with these labels in order; a label is looked
// for from the n-th match on ("comma (,)" names a separator and a
// decimal mark).
struct clicks {
    // The number counts matches from 0, so {"comma (,)", 1} means the second such label, the
    // decimal mark.
    std::vector<std::pair<const char *, int>> radios;
};

void click_radios_then_ok(GtkWidget *dialog, gpointer data)
{
    auto *c = static_cast<clicks *>(data);
    std::vector<GtkWidget *> radios;
    collect(dialog, GTK_TYPE_RADIO_BUTTON, radios);
    for (auto &r : c->radios) {
        int seen_n = 0;
        for (GtkWidget *w : radios) {
            // The counter moves only on a label match, because && stops before it otherwise.
            if (strcmp(gtk_button_get_label(GTK_BUTTON(w)), r.first) == 0 && seen_n++ == r.second) {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
            }
        }
    }
    press_button(dialog, (gpointer) "gtk-ok");
}

} // namespace

// Under a decimal-comma locale the export options offer the decimal mark;
// what OK writes is what was shown, a chosen comma separator included.
TEST(CsvDialogs, DecimalCommaLocaleKeepsTheChosenSeparator)
{
    test_main_window();
    decimal_comma_locale de;
    if (!de.ok) GTEST_SKIP() << "no decimal-comma locale on this machine";
    ASSERT_EQ(get_local_decpoint(), ',');
    test_set_dataset({{"x"}}, 4, CROSS_SECTION, 1);
    // A decimal comma pushes the separator from comma to semicolon, and choosing the comma
    // separator afterwards brings the period back. Tab does not clash with a decimal comma, so
    // both stay.
    struct {
        const char *what;
        clicks steps;
        char delim, decpoint;
    } cases[] = {
        {"decimal comma: the semicolon separates", {{{"comma (,)", 1}}}, ';', ','},
        {"then a comma separator: the period returns", {{{"comma (,)", 1}, {"comma (,)", 0}}}, ',', '.'},
        {"tab with a decimal comma", {{{"comma (,)", 1}, {"tab", 0}}}, '\t', ','},
        {"nothing touched", {{}}, ',', '.'},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass stores its result in the program's settings, so both are reset before the next
        // one.
        set_data_export_delimiter(',');
        set_data_export_decimal_comma(0);
        dialog_test_queue_action(click_radios_then_ok, &c.steps);
        EXPECT_EQ(csv_options_dialog(EXPORT_CSV, 4, nullptr), 0);
        EXPECT_EQ(get_data_export_delimiter(), c.delim);
        EXPECT_EQ(get_data_export_decpoint(), c.decpoint);
    }
    set_data_export_decimal_comma(0);
    set_data_export_delimiter(',');
}

// The open question's two answers, under a decimal-comma locale too.
TEST(CsvDialogs, OpenQuestionOrdinarySeriesAnswer)
{
    // Whether the locale was found is not checked here, because the answers must be the same
    // either way.
    decimal_comma_locale de;
    struct {
        const char *radio;
        int ret;
    } cases[] = {{"Try to interpret", 0}, {"Treat the first column", 1}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.radio);
        dialog_test_queue_action(choose_radio_then_ok, (gpointer) c.radio);
        EXPECT_EQ(csv_open_dialog("/nonexistent/file.csv"), c.ret);
    }
}
