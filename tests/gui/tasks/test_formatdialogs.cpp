// The TeX tabular format dialog and the model table options dialog.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "dlgutils.h"

namespace {

// The widgets of the TeX dialog, in the order shown.
struct tex_dialog_view {
    std::vector<GtkWidget *> checks, spins, figures;
    GtkWidget *custom = nullptr;
};

// Calls fn on the widget itself, then on its children, depth first. fn is copied at each level, so
// it must keep its results through references. The child list belongs to the caller and is freed,
// but the widgets in it are not.
template <typename Fn> void each_widget(GtkWidget *w, Fn fn)
{
    fn(w);
    if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = kids; l != nullptr; l = l->next) each_widget(GTK_WIDGET(l->data), fn);
        g_list_free(kids);
    }
}

// The grid's children come newest first; rows say where each belongs.
tex_dialog_view look_at(GtkWidget *d)
{
    tex_dialog_view v;
    v.custom = find_radio(d, "Custom format");
    GtkWidget *grid = find_widget(d, GTK_TYPE_GRID);
    // Asking cell by cell gives the widgets from top to bottom whatever order they were added in.
    // Empty cells return null, and a row past the tenth index would go unseen.
    for (int row = 0; row < 11; row++) {
        for (int col = 0; col < 2; col++) {
            GtkWidget *w = gtk_grid_get_child_at(GTK_GRID(grid), col, row);
            if (w == nullptr) continue;
            if (GTK_IS_CHECK_BUTTON(w)) v.checks.push_back(w);
            // Spin and radio buttons may sit inside a box in the cell, so each cell is searched
            // all the way down.
            each_widget(w, [&](GtkWidget *c) {
                if (GTK_IS_SPIN_BUTTON(c)) v.spins.push_back(c);
                if (GTK_IS_RADIO_BUTTON(c) &&
                    strcmp(gtk_button_get_label(GTK_BUTTON(c)), "significant figures") == 0) {
                    v.figures.push_back(c);
                }
            });
        }
    }
    return v;
}

// What the first look at the dialog found. The flags start true and can only be cleared, so they
// would also hold for empty lists. The counts are there to rule that out.
struct tex_seen {
    bool all_checked = true, all_four = true, none_sensitive = true, none_figures = true;
    size_t n_checks = 0, n_spins = 0;
};

// Runs while the dialog is open. It records the untouched state first, because the changes below
// would spoil it, then sets a custom format and accepts it.
void inspect_then_set_custom(GtkWidget *d, gpointer p)
{
    auto *seen = (tex_seen *) p;
    tex_dialog_view v = look_at(d);
    seen->n_checks = v.checks.size();
    seen->n_spins = v.spins.size();
    for (GtkWidget *c : v.checks) {
        seen->all_checked = seen->all_checked && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c));
        seen->none_sensitive = seen->none_sensitive && !gtk_widget_get_sensitive(c);
    }
    for (GtkWidget *s : v.spins) {
        seen->all_four = seen->all_four && gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(s)) == 4;
        seen->none_sensitive = seen->none_sensitive && !gtk_widget_get_sensitive(s);
    }
    for (GtkWidget *f : v.figures) {
        seen->none_figures = seen->none_figures && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(f));
    }
    // 3 significant figures, 4 decimal places, no t-ratio, 3 decimal places
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.custom), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.checks[1]), FALSE);
    // The second box rules the third spin button, so only that one goes dead and the fourth stays
    // live.
    EXPECT_FALSE(gtk_widget_get_sensitive(v.spins[2]));
    EXPECT_TRUE(gtk_widget_get_sensitive(v.spins[3]));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(v.spins[0]), 3);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.figures[0]), TRUE);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(v.spins[3]), 3);
    press_button(d, (gpointer) "gtk-ok");
}

TEST(TexFormatDialog, StandardAtFirstThenTheCustomFormatReachesTheCore)
{
    // Clears any custom format, so that the dialog opens on the standard one whatever ran before.
    set_tex_param_format(nullptr);
    tex_seen seen;
    // The action must be queued before the dialog opens, as the call below returns only when the
    // dialog is done.
    dialog_test_queue_action(inspect_then_set_custom, &seen);
    tex_format_dialog(nullptr, nullptr);
    EXPECT_EQ(seen.n_checks, 3u);
    EXPECT_EQ(seen.n_spins, 4u);
    EXPECT_TRUE(seen.all_checked);
    EXPECT_TRUE(seen.all_four);
    EXPECT_TRUE(seen.none_sensitive);
    EXPECT_TRUE(seen.none_figures);
    EXPECT_TRUE(tex_using_custom_tabular());
    // Column 0 has 3 with significant figures, giving "%.3g". Column 1 keeps its 4 decimals,
    // column 2 is switched off and so is empty, and column 3 has 3 decimals.
    const char *want[] = {"%.3g", "%.4f", "", "%.3f"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(tex_column_format(i), want[i]) << i;
    }
    // opened again: custom, with the t-ratio hidden
    dialog_test_queue_action(
        [](GtkWidget *d, gpointer) {
            tex_dialog_view v = look_at(d);
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(v.custom)));
            EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(v.checks[1])));
            // "Custom format" made every control live; the box then rules its column
            EXPECT_TRUE(gtk_widget_get_sensitive(v.spins[2]));
            // The box is already off, and GTK sends no toggled signal when the state doesn't
            // change. Switching it on first makes the second call a real change that reaches the
            // handler.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.checks[1]), TRUE);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.checks[1]), FALSE);
            EXPECT_FALSE(gtk_widget_get_sensitive(v.spins[2]));
            EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(v.spins[0])), 3);
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(v.figures[0])));
            // back to the standard format
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(d, "Standard format")), TRUE);
            press_button(d, (gpointer) "gtk-ok");
        },
        nullptr);
    tex_format_dialog(nullptr, nullptr);
    // Choosing the standard format also leaves the core without a custom one for later tests.
    EXPECT_FALSE(tex_using_custom_tabular());
}

// Each starting value differs from the one Reset gives, so a variable that Reset missed would
// show.
struct modeltab_vars {
    int heads = 2, tstats = 1, pvals = 1, asts = 0, figs = 3;
    char fmt = 'f';
};

TEST(ModelTableDialog, ResetThenCancelOrOk)
{
    // Reset writes the defaults into the caller's variables, Cancel answers -1
    modeltab_vars v;
    dialog_test_queue_action(
        [](GtkWidget *d, gpointer) {
            press_button(d, (gpointer) "Reset");
            // Cancel doesn't bring the old values back: what Reset wrote stays in v, and the
            // second dialog starts from there.
            press_button(d, (gpointer) "gtk-cancel");
        },
        nullptr);
    EXPECT_EQ(model_table_dialog(&v.heads, &v.tstats, &v.pvals, &v.asts, &v.figs, &v.fmt, nullptr), -1);
    EXPECT_EQ(v.heads, 0);
    EXPECT_EQ(v.tstats, 0);
    EXPECT_EQ(v.pvals, 0);
    EXPECT_EQ(v.asts, 1);
    EXPECT_EQ(v.figs, 4);
    EXPECT_EQ(v.fmt, 'g');
    // decimal places let the figures go down to 0; significant figures need 2
    dialog_test_queue_action(
        [](GtkWidget *d, gpointer) {
            GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX);
            GtkWidget *spin = find_widget(d, GTK_TYPE_SPIN_BUTTON);
            // Entry 1 is decimal places, which allows 0. Going back to entry 0, significant
            // figures, raises the minimum and lifts the 0 to 2.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 0);
            EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)), 0);
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
            EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)), 2);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(d, "Use model names")), TRUE);
            press_button(d, (gpointer) "gtk-ok");
        },
        nullptr);
    // OK answers 0. The 2 is the lifted figure, 'g' comes from ending on significant figures, and
    // 3 is the heading style for "Use model names".
    EXPECT_EQ(model_table_dialog(&v.heads, &v.tstats, &v.pvals, &v.asts, &v.figs, &v.fmt, nullptr), 0);
    EXPECT_EQ(v.heads, 3);
    EXPECT_EQ(v.figs, 2);
    EXPECT_EQ(v.fmt, 'g');
}

} // namespace
