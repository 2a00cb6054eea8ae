// Delimited text dialogs: the export options and the open question.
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
        g_list_free(kids);
    }
}

// What the dialog showed, seen from inside it.
struct seen {
    std::string active_radio;
    int n_checks = 0;
    int n_combo_entries = -1;
    int combo_active = -1;
    const char *press = "gtk-ok";
    const char *combo_choice = nullptr;
};

void inspect_and_press(GtkWidget *dialog, gpointer data)
{
    seen *s = static_cast<seen *>(data);
    std::vector<GtkWidget *> radios, checks, combos;
    collect(dialog, GTK_TYPE_RADIO_BUTTON, radios);
    collect(dialog, GTK_TYPE_CHECK_BUTTON, checks);
    collect(dialog, GTK_TYPE_COMBO_BOX, combos);
    for (GtkWidget *r : radios) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r)) && s->active_radio.empty()) {
            s->active_radio = gtk_button_get_label(GTK_BUTTON(r));
        }
    }
    s->n_checks = (int) (checks.size() - radios.size());
    if (!combos.empty()) {
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combos[0]));
        s->n_combo_entries = gtk_tree_model_iter_n_children(m, nullptr);
        s->combo_active = gtk_combo_box_get_active(GTK_COMBO_BOX(combos[0]));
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
            dataset->Z[1][2] = NAN;
        }
        set_csv_na_write_string(c.na);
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
    EXPECT_STREQ(get_csv_na_write_string(), "?");
    set_csv_na_write_string("NA");
}

namespace {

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
    dialog_test_queue_action(press_button, (gpointer) "gtk-ok");
    EXPECT_EQ(csv_open_dialog("/nonexistent/file.csv"), 0);
}
