// Numbers typed into entries: the kinds, their ranges, constants and
// expressions, the decimal comma, and what a bad entry shows.
#include <clocale>
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "dialogs.h"
#include "gui_lib_env.h"
#include "numeric_entry.h"

// Checks how typed text becomes a number, at two levels: numeric_text_value takes plain text and
// hands back a reason, while entry_get_numeric_value reads a GTK entry, shows a message on failure
// and selects the text. In both, failure is NaN for the real and probability kinds and -1 for the
// integer kinds. The tables pair a text and a kind with the wanted value, and message counts are
// compared before and after a call, because the counter runs on across cases.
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
    // The entry has no parent, so the test takes over its floating reference and releases it at
    // the end.
    g_object_ref_sink(entry);
    for (const auto &c : cases) {
        gtk_entry_set_text(GTK_ENTRY(entry), c.text);
        int before = dialogs_n_messages();
        double x = entry_get_numeric_value(entry, c.kind);
        // For an integer kind -1 means failure, while a real kind may return it as a value. The
        // comparison relies on the integer kinds being numbered no higher than ENTRY_INT_POS.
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
    // The window now owns the entry, so destroying the window at the end is enough.
    gtk_container_add(GTK_CONTAINER(win), entry);
    gtk_widget_show_all(win);
    gtk_entry_set_text(GTK_ENTRY(entry), "12x");
    EXPECT_TRUE(std::isnan(entry_get_numeric_value(entry, ENTRY_REAL)));
    EXPECT_NE(std::string(dialogs_last_message()).find("12x"), std::string::npos) << dialogs_last_message();
    int start = 0, end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    // The selection covers the whole text, the 3 characters of "12x".
    EXPECT_EQ(end - start, 3);
    // This text is a proper number that is out of range for its kind, so the message is the
    // general one and does not quote it.
    gtk_entry_set_text(GTK_ENTRY(entry), "-3");
    EXPECT_TRUE(std::isnan(entry_get_numeric_value(entry, ENTRY_REAL_POS)));
    EXPECT_STREQ(dialogs_last_message(), "Invalid entry");
    gtk_widget_destroy(win);
}

namespace {

// One text read as one kind, without a widget. Failure is a wanted NaN, or -1 for the integer
// kinds.
struct entry_case {
    const char *text;
    int kind;
    double want;      // NaN: failure expected
    // It is also null for expressions such as "=1/0", which must fail but whose wording is left
    // open; for them any non-empty reason will do.
    const char *msg;  // the reason shown, or a part of it; null on success
};

// Exact equality, except that two NaNs count as equal, which == alone would deny.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(NumericEntry, KindsAndTexts)
{
    const double F = NAN;
    // A typed "2.5" is refused as an integer, but the expression "=2.9" is cut to 2; "=-2.9" is
    // cut toward zero as well and then fails for being negative. The names e and pi work for real
    // kinds, not for integers, and pi not for a probability, which must lie strictly between 0 and
    // 1. "nan" and "inf" are turned down as invalid values, not as text that is no number.
    const entry_case cases[] = {
        {"3", ENTRY_INT_NONNEG, 3, nullptr},
        {" 0 ", ENTRY_INT_NONNEG, 0, nullptr},
        {"-1", ENTRY_INT_NONNEG, -1, "Invalid entry"},
        {"0", ENTRY_INT_POS, -1, "Invalid entry"},
        {"=0", ENTRY_INT_POS, -1, "Invalid entry"},
        {"12", ENTRY_INT_POS, 12, nullptr},
        {"2.5", ENTRY_INT_POS, -1, "integer expected"},
        {"=2.9", ENTRY_INT_POS, 2, nullptr},
        {"=-2.9", ENTRY_INT_NONNEG, -1, "Invalid entry"},
        {"-3.25", ENTRY_REAL, -3.25, nullptr},
        {"1e-3", ENTRY_REAL, 0.001, nullptr},
        {"abc", ENTRY_REAL, F, "number expected"},
        {"nan", ENTRY_REAL, F, "Invalid entry"},
        {"inf", ENTRY_REAL_POS, F, "Invalid entry"},
        {"0", ENTRY_REAL_POS, F, "Invalid entry"},
        {"e", ENTRY_REAL_POS, M_E, nullptr},
        {"pi", ENTRY_REAL, M_PI, nullptr},
        {"pi", ENTRY_PROB, F, "number expected"},
        {"e", ENTRY_INT_POS, -1, "integer expected"},
        {"=1/4", ENTRY_PROB, 0.25, nullptr},
        {"=sqrt(16)+exp(0)", ENTRY_REAL, 5, nullptr},
        {"=2*$pi", ENTRY_REAL_POS, 2 * M_PI, nullptr},
        {"=1/0", ENTRY_REAL, F, nullptr},
        {"=log(", ENTRY_REAL, F, nullptr},
        {"0.05", ENTRY_PROB, 0.05, nullptr},
        {"1", ENTRY_PROB, F, "Invalid entry"},
        {"0", ENTRY_PROB, F, "Invalid entry"},
        {"", ENTRY_REAL, F, "Incomplete entry"},
        {"   ", ENTRY_INT_POS, -1, "Incomplete entry"},
    };
    for (const entry_case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        // Starts as a non-null text so that a success has to set it to null; leaving it untouched
        // would fail the check below.
        const char *msg = "unset";
        double x = numeric_text_value(c.text, c.kind, &msg);
        // Any wanted -1 counts as a failure here, whatever the kind, so a row for a real kind that
        // succeeds with -1 would need another test.
        bool fails = c.msg != nullptr || std::isnan(c.want) || c.want == -1;
        EXPECT_TRUE(same(x, c.want)) << x;
        if (!fails) {
            EXPECT_EQ(msg, nullptr);
            continue;
        }
        ASSERT_NE(msg, nullptr);
        EXPECT_STRNE(msg, "");
        if (c.msg != nullptr) {
            EXPECT_NE(std::string(msg).find(c.msg), std::string::npos) << msg;
        }
    }
}

TEST(NumericEntry, DecimalPointInCommaLocale)
{
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no decimal-comma locale installed";
    }
    // Point and comma must both be read as the decimal sign under this locale, and expressions
    // keep the point: the root of 6.25 is 2.5.
    EXPECT_EQ(numeric_text_value("0.05", ENTRY_PROB, nullptr), 0.05);
    EXPECT_EQ(numeric_text_value("0,25", ENTRY_PROB, nullptr), 0.25);
    EXPECT_EQ(numeric_text_value("=sqrt(6.25)", ENTRY_REAL, nullptr), 2.5);
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECTs, which do not leave the function early.
    setlocale(LC_NUMERIC, "C");
}

// In the window: the warning is shown, the text selected and focused.
TEST(NumericEntry, FailureTellsTheUserAndSelectsTheText)
{
    dialogs_set_test_mode(1);
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(win), entry);
    gtk_widget_show_all(win);
    struct {
        const char *text;
        int kind;
        double want;
        const char *msg;
    } cases[] = {
        {"", ENTRY_REAL, NAN, "Incomplete entry"},
        {"0", ENTRY_INT_POS, -1, "Invalid entry"},
        {"x1", ENTRY_REAL_POS, NAN, "'x1' -- number expected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        gtk_entry_set_text(GTK_ENTRY(entry), c.text);
        // Drops the selection of the case before, so that one found afterwards was made by this
        // call.
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
        int n0 = dialogs_n_messages();
        double x = entry_get_numeric_value(entry, c.kind);
        EXPECT_TRUE(same(x, c.want));
        EXPECT_EQ(dialogs_n_messages(), n0 + 1);
        EXPECT_STREQ(dialogs_last_message(), c.msg);
        // This asks for the focus widget within its window, so the window itself need not be the
        // active one on the desktop.
        EXPECT_TRUE(gtk_widget_is_focus(entry));
        int a = 0, b = 0;
        bool sel = gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &a, &b);
        // With empty text there is nothing to select, and GTK reports no selection.
        EXPECT_EQ(sel, *c.text != '\0');
    }
    // After the failures a good expression must give its value and add no message.
    int n0 = dialogs_n_messages();
    gtk_entry_set_text(GTK_ENTRY(entry), "=2*$pi");
    EXPECT_DOUBLE_EQ(entry_get_numeric_value(entry, ENTRY_REAL_POS), 2 * M_PI);
    EXPECT_EQ(dialogs_n_messages(), n0);
    gtk_widget_destroy(win);
}

} // namespace
