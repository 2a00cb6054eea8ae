// List-only selections: defining a named list (its name field, an existing
// list taken back for editing, a list for a function-call argument) and
// the selection that offers only the series it is given.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "test_mainwin_fixture.h"
#include "gui_test_util.h"
#include "dialogs.h"
#include "selector_priv.h"
#include "selector_test_util.h"

namespace {

std::string seen_list;

int capture(selector *sr)
{
    const char *s = selector_list(sr);
    seen_list = s != nullptr ? s : "";
    return 0;
}

class ListOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_main_window();
        std::vector<series_spec> s(4);
        const char *names[] = {"y", "x1", "x2", "x3"};
        for (int i = 0; i < 4; i++) s[i].name = names[i];
        test_set_dataset(s, 8, CROSS_SECTION, 1);
        clear_selector();
        seen_list.clear();
    }
    void TearDown() override
    {
        if (open_selector != nullptr) gtk_widget_destroy(open_selector->dialog);
        drain_events();
        user_var_delete_by_name("L1", nullptr);
    }
};

std::string entry_text(GtkWidget *w)
{
    return GTK_IS_ENTRY(w) ? gtk_entry_get_text(GTK_ENTRY(w)) : "";
}

// "Define list": the constant may be a member; with lists defined the name
// field is a combo, and naming a list there puts its series on the right.
TEST_F(ListOnly, DefineListNameFieldAndExistingLists)
{
    selector *sr = simple_selection(DEFINE_LIST, "Define list", capture, nullptr);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(rows_of(sr->left_list), (std::vector<std::string>{"const", "y", "x1", "x2", "x3"}));
    ASSERT_TRUE(GTK_IS_ENTRY(sr->extra[0])) << "no lists yet: a plain entry";
    EXPECT_EQ(gtk_widget_get_ancestor(sr->extra[0], GTK_TYPE_COMBO_BOX), nullptr);
    gtk_widget_destroy(sr->dialog);
    drain_events();

    int *L1 = sikvo_list_new(2);
    L1[1] = 2, L1[2] = 4;
    ASSERT_EQ(user_var_add_or_replace("L1", TYPE_LIST, L1), 0);
    sr = simple_selection(DEFINE_LIST, "Define list", capture, nullptr);
    ASSERT_NE(sr, nullptr);
    GtkWidget *combo = gtk_widget_get_ancestor(sr->extra[0], GTK_TYPE_COMBO_BOX);
    ASSERT_TRUE(GTK_IS_COMBO_BOX(combo));
    EXPECT_TRUE(rows_of(sr->right_list1).empty());
    gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "L1");
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"x1", "x3"}));
    gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "nosuch");
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"x1", "x3"}))
        << "a name that is no list leaves the choice alone";
    selector_doit(nullptr, sr);
    EXPECT_EQ(seen_list, " x1 x3");
}

// A list for a function-call argument: the name offered is the argument's
// text unless that names no list of its own, else "arg" and its number.
TEST_F(ListOnly, DefineListForAnArgumentSuggestsAName)
{
    struct Case { const char *arg; int argnum; const char *offered; };
    const Case cases[] = {
        {"mylist", 0, "mylist"}, {"null", 2, "arg3"}, {"", 0, "arg1"},
        {"[auto]", 1, "arg2"}, {"x2", 4, "arg5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        GtkWidget *argentry = gtk_entry_new();
        g_object_ref_sink(argentry);
        gtk_entry_set_text(GTK_ENTRY(argentry), c.arg);
        g_object_set_data(G_OBJECT(argentry), "argnum", GINT_TO_POINTER(c.argnum));
        selector *sr = simple_selection_with_data(DEFINE_LIST, "Define list", capture, nullptr,
                                                  argentry);
        ASSERT_NE(sr, nullptr);
        EXPECT_EQ(selector_get_data(sr), argentry);
        EXPECT_EQ(entry_text(sr->extra[0]), c.offered);
        gtk_widget_destroy(sr->dialog);
        drain_events();
        g_object_unref(argentry);
    }
}

// Only the series given are offered; those preset start chosen, at most
// 25 of them for a coefficient plot, which then takes no more.
TEST_F(ListOnly, SublistOffersTheGivenSeries)
{
    int items[] = {3, 1, 2, 4};
    int preset[] = {1, 2};
    selector *sr = sublist_selection(DEFINE_LIST, "Define list", capture, nullptr, items, preset,
                                     nullptr);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(rows_of(sr->left_list), (std::vector<std::string>{"y", "x1", "x3"}));
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"x1"}));
    gtk_widget_destroy(sr->dialog);
    drain_events();

    std::vector<int> many(31, 1);
    many[0] = 30;
    sr = sublist_selection(KUPOD_COEFF_PLOT, "sikvo: kupod coefficient plot", capture, nullptr,
                           items, many.data(), nullptr);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(rows_of(sr->right_list1).size(), 25u);
    EXPECT_TRUE(selection_at_max(KUPOD_COEFF_PLOT, sr->right_list1, 25));
}

} // namespace
