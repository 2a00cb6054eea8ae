// The scalars sheet: values and formulas written to the core at once, only
// the edited scalar touched, adding and deleting, and the recorded lines.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "ssheet_priv.h"

namespace {

// Edits scalars through the sheet's own cell renderer and checks the core's value, the command log
// and the sheet rows after each step. The steps share one sheet and build on each other: b ends
// the table at 0.1, the rejected text must leave it there, and the replayed log must reproduce it.
// Rows are looked up by name each time, since adding and deleting can move them.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

Spreadsheet *scalars(void)
{
    edit_scalars();
    GtkWidget *w = scalars_sheet_window();
    return w != nullptr ? (Spreadsheet *) g_object_get_data(G_OBJECT(w), "sheet") : nullptr;
}

// Gives -1 for an absent name, which type_value() turns into a test failure and the delete step
// uses as proof that the row has gone.
int row_of(Spreadsheet *sheet, const char *name)
{
    for (size_t i = 0; i < sheet->scalar_rows.size(); i++) {
        if (sheet->scalar_rows[i].first == name) {
            return (int) i;
        }
    }
    return -1;
}

void type_value(Spreadsheet *sheet, const char *name, const char *text)
{
    int row = row_of(sheet, name);
    ASSERT_GE(row, 0) << name;
    sheet_set_cursor(sheet, row, 1, FALSE);
    // The "edited" signal carries the row as a path string, hence the conversion; emitting it runs
    // the same handler as finishing an edit in the cell.
    g_signal_emit_by_name(sheet->value_renderer, "edited", std::to_string(row).c_str(), text);
}

} // namespace

TEST(ScalarsSheet, EditsGoToTheCoreAtOnceAndOnlyForTheEditedScalar)
{
    for (const char *line : {"scalar a = 1/3", "scalar b = 2"}) {
        ASSERT_EQ(run_tuvik_line(line, 0), 0);
        // Running a line here does not stand in for recording it: the replay at the end needs both
        // definitions in the log before the edits and the deletion that follow them.
        add_command_to_stack(line, 0);
    }
    Spreadsheet *sheet = scalars();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->n_rows, 2);
    // Order matters: "na" is a no-op because the row before it has just made b missing, and the
    // last row leaves the 0.1 that later checks rely on.
    struct {
        const char *text;
        double want;
        bool recorded;
    } cases[] = {
        {"=2+2", 4, true},
        {"-inf", -INFINITY, true},
        {"NA", NAN, true},
        {"na", NAN, false},   // already missing: nothing changes
        {"0.1", 0.1, true},
    };
    for (const auto &c : cases) {
        std::string before = logged();
        type_value(sheet, "b", c.text);
        double b = scalar_value("b");
        // NaN is unequal to itself, so a missing value needs isnan() where the others, infinity
        // included, compare exactly.
        EXPECT_TRUE(std::isnan(c.want) ? std::isnan(b) : b == c.want) << c.text << " " << b;
        EXPECT_EQ(logged() != before, c.recorded) << c.text;
    }
    EXPECT_EQ(scalar_value("a"), 1.0 / 3);   // never rewritten from its 15-digit text

    int n = dialogs_n_messages();
    // Text that is no number or formula must raise exactly one message and leave the core's value
    // alone.
    type_value(sheet, "b", "two");
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_EQ(scalar_value("b"), 0.1);

    // a new scalar comes with its first value
    scalars_sheet_add(nullptr, sheet);
    ASSERT_NE(open_edit_dialog, nullptr);
    gtk_entry_set_text(GTK_ENTRY(entry_of(open_edit_dialog)), "c");
    press_button(open_edit_dialog, (gpointer) "gtk-ok");
    drain_events();
    ASSERT_EQ(sheet->n_rows, 3);
    type_value(sheet, "c", "5");
    EXPECT_EQ(scalar_value("c"), 5);

    scalars_sheet_delete_row(sheet, row_of(sheet, "a"));
    EXPECT_FALSE(sikvo_is_scalar("a"));
    EXPECT_EQ(row_of(sheet, "a"), -1);

    // Seventeen significant digits identify a double exactly, so 0.1 prints as
    // 0.10000000000000001; a value logged with lost digits would show up here.
    std::string out = replay_log("printf \"b=%.17g\\nc=%.17g\\nhas_a=%d\\n\", b, c, exists(a)\n");
    EXPECT_EQ(printed_value(out, "b"), "0.10000000000000001") << logged();
    EXPECT_EQ(printed_value(out, "c"), "5");
    EXPECT_EQ(printed_value(out, "has_a"), "0");

    // a command changes a scalar: the sheet follows after it
    ASSERT_EQ(run_tuvik_line("scalar c = 9", 0), 0);
    sync_scalars_window();
    EXPECT_EQ(sheet->scalar_rows[row_of(sheet, "c")].second, "9");
    gtk_widget_destroy(sheet->window);
    EXPECT_EQ(scalars_sheet_window(), nullptr);
}
