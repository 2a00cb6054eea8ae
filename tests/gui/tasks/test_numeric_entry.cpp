// Numbers typed into entries: the kinds, their ranges, constants and
// expressions, and what a bad entry shows.
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "dialogs.h"
#include "gui_lib_env.h"
#include "numeric_entry.h"

TEST(NumericEntry, KindsRangesAndExpressions)
{
    struct { const char *text; int kind; double want; } cases[] = {
        {"3", ENTRY_INT_NONNEG, 3}, {"0", ENTRY_INT_NONNEG, 0}, {"-1", ENTRY_INT_NONNEG, -1},
        {"0", ENTRY_INT_POS, -1}, {" 12 ", ENTRY_INT_POS, 12}, {"2.5", ENTRY_INT_POS, -1},
        {"=7/2", ENTRY_INT_POS, 3}, {"=-7/2", ENTRY_INT_NONNEG, -1},
        {"-2.5", ENTRY_REAL, -2.5}, {"1e3", ENTRY_REAL, 1000}, {"=2^10", ENTRY_REAL, 1024},
        {"e", ENTRY_REAL_POS, M_E}, {"pi", ENTRY_REAL, M_PI}, {"e", ENTRY_INT_POS, -1},
        {"0", ENTRY_REAL_POS, NAN}, {"10", ENTRY_REAL_POS, 10}, {"abc", ENTRY_REAL, NAN},
        {"=1/0", ENTRY_REAL, NAN}, {"=log(-1)", ENTRY_REAL, NAN},
        {"0.05", ENTRY_PROB, 0.05}, {"1", ENTRY_PROB, NAN}, {"0", ENTRY_PROB, NAN},
        {"", ENTRY_REAL, NAN}, {"", ENTRY_INT_POS, -1},
    };
    GtkWidget *entry = gtk_entry_new();
    g_object_ref_sink(entry);
    for (const auto &c : cases) {
        gtk_entry_set_text(GTK_ENTRY(entry), c.text);
        int before = dialogs_n_messages();
        double x = entry_get_numeric_value(entry, c.kind);
        bool failed = std::isnan(c.want) || (c.kind <= ENTRY_INT_POS && c.want == -1);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(x)) << c.text << " -> " << x;
        } else {
            EXPECT_DOUBLE_EQ(x, c.want) << c.text;
        }
        // a failure is reported once, a success silently
        EXPECT_EQ(dialogs_n_messages() - before, failed ? 1 : 0) << c.text;
        if (failed && *c.text == '\0') {
            EXPECT_STREQ(dialogs_last_message(), "Incomplete entry");
        }
    }
    g_object_unref(entry);
}

TEST(NumericEntry, BadTextIsSelectedAndNamed)
{
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(win), entry);
    gtk_widget_show_all(win);
    gtk_entry_set_text(GTK_ENTRY(entry), "12x");
    EXPECT_TRUE(std::isnan(entry_get_numeric_value(entry, ENTRY_REAL)));
    EXPECT_NE(std::string(dialogs_last_message()).find("12x"), std::string::npos) << dialogs_last_message();
    int start = 0, end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(end - start, 3);
    gtk_entry_set_text(GTK_ENTRY(entry), "-3");
    EXPECT_TRUE(std::isnan(entry_get_numeric_value(entry, ENTRY_REAL_POS)));
    EXPECT_STREQ(dialogs_last_message(), "Invalid entry");
    gtk_widget_destroy(win);
}
