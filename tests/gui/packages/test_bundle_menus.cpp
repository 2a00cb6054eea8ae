// Bundle windows: the content menu lists the members (grouped by type
// when there are many), and its items save a member as an object of its
// own, or a series member as a series of the dataset.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "bundle_menus.h"
#include "dialog_steps_util.h"
#include "gui_test_util.h"
#include "test_mainwin_fixture.h"
#include "viewers.h"

namespace {

// Fills a bundle in memory, shows it in a bundle window and checks the content menu made for that
// window: the item labels, the grouping and what an activated item saves. Each test fills the
// fixture's bundle first, then opens the window, since the menu is made from that window. Labels
// are read by walking the menu tree, while saves go through the action attached to an item.
// Answers to the name dialog are queued before the action is activated.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The labels of a menu's items, with " > " before those of sub-menus.
std::vector<std::string> labels_of(GtkWidget *menu, const std::string &prefix = "")
{
    std::vector<std::string> out;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l; l = l->next) {
        GtkWidget *item = GTK_WIDGET(l->data);
        std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        out.push_back(prefix + label);
        if (GtkWidget *sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
            // The parent's label is already stored, so a heading precedes its members: "matrices",
            // then "matrices > m0 (1 x 2)".
            for (const std::string &s : labels_of(sub, prefix + label + " > ")) out.push_back(s);
        }
    }
    // Frees the list cells only; the items still belong to the menu.
    g_list_free(kids);
    return out;
}

// Searches depth first and stops at the first action named key, or returns null. The pointer is
// borrowed from the menu item, so it must not be unreferenced.
GtkAction *action_for(GtkWidget *menu, const char *key)
{
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkAction *found = nullptr;
    for (GList *l = kids; l && !found; l = l->next) {
        auto *a = (GtkAction *) g_object_get_data(G_OBJECT(l->data), "action");
        if (a != nullptr && strcmp(gtk_action_get_name(a), key) == 0) found = a;
        GtkWidget *sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
        if (!found && sub) found = action_for(sub, key);
    }
    g_list_free(kids);
    return found;
}

struct BundleMenus : ::testing::Test {
    windata_t *vwin = nullptr;
    sikvo_bundle *b = nullptr;

    void SetUp() override
    {
        test_main_window();
        // Six observations, the same length as the series member that a later test saves and
        // compares value by value.
        test_set_dataset(plain_series(1), 6);
        b = sikvo_bundle_new();
    }
    void TearDown() override
    {
        if (vwin != nullptr) gtk_widget_destroy(vwin->toplevel);
        drain_events();
        destroy_user_vars();
    }
    void open_window()
    {
        PRN *prn = nullptr;
        // ASSERT macros return without a value, so this helper is void and passes its result
        // through vwin.
        ASSERT_EQ(bufopen(&prn), 0);
        pputs(prn, "a bundle\n");
        vwin = view_buffer(prn, 80, 400, "b", BUNDLE_VIEW, b);
        ASSERT_NE(vwin, nullptr);
    }
    GtkWidget *menu()
    {
        GtkWidget *m = make_bundle_content_menu(vwin);
        // A new menu has a floating reference. Sinking it makes the test the owner, which is why
        // each test ends with g_object_unref.
        if (m != nullptr) g_object_ref_sink(m);
        return m;
    }
};

TEST_F(BundleMenus, FlatMenuLabelsEveryKindOfMember)
{
    sikvo_bundle_donate_data(b, "coef_mat", sikvo_matrix_alloc(2, 3), TYPE_MATRIX, 0);
    sikvo_bundle_set_note(b, "coef_mat", "estimates");
    // A 0 x 0 matrix gets no item: seven members are set but six labels are expected.
    sikvo_bundle_donate_data(b, "empty", sikvo_matrix_alloc(0, 0), TYPE_MATRIX, 0);
    sikvo_bundle_set_scalar(b, "x", 2.5);
    sikvo_bundle_set_int(b, "n", 7);
    sikvo_bundle_set_string(b, "title", "hello");
    int err = 0;
    // The array starts at length 0 and grows as items 0 and 1 are set, hence "length 2" in the
    // label.
    sikvo_array *a = sikvo_array_new(TYPE_STRINGS, 0, &err);
    sikvo_array_set_data(a, 0, "p");
    sikvo_array_set_data(a, 1, "q");
    sikvo_bundle_donate_data(b, "names", a, TYPE_STRINGS, 0);
    sikvo_bundle_set_string(b, "a_very_long_member_key_of_forty_chars_xx", "z");
    open_window();
    GtkWidget *m = menu();
    ASSERT_NE(m, nullptr);
    // Items come in key order, not the order of insertion. Underscores are doubled because GTK
    // reads a single one as a mnemonic mark. The 40-character key keeps its first 29 characters,
    // followed by two dots.
    std::vector<std::string> want = {
        "a__very__long__member__key__of__for.. (string)",
        "coef__mat (matrix: estimates, 2 x 3)",
        "n (scalar: 7)",
        "names (strings: string, length 2)",
        "title (string)",
        "x (scalar: 2.5)",
    };
    EXPECT_EQ(labels_of(m), want);
    g_object_unref(m);
}

TEST_F(BundleMenus, ManyMembersOfSeveralTypesAreGrouped)
{
    struct { int scalars, matrices; bool grouped; } cases[] = {
        {6, 5, true},    // 11 members of two groups
        {11, 0, false},  // one group stays flat
        {5, 5, false},   // 10 members stay flat
    };
    for (auto &c : cases) {
        // Packs both counts into one number: 6 and 5 give 605, 11 and 0 give 1100.
        SCOPED_TRACE(c.scalars * 100 + c.matrices);
        // The same bundle serves all rounds, so it is emptied first or the counts would add up.
        sikvo_bundle_void_content(b);
        for (int i = 0; i < c.scalars; i++) sikvo_bundle_set_scalar(b, ("s" + std::to_string(i)).c_str(), i);
        for (int i = 0; i < c.matrices; i++) {
            sikvo_bundle_donate_data(b, ("m" + std::to_string(i)).c_str(), sikvo_matrix_alloc(1, 2),
                                     TYPE_MATRIX, 0);
        }
        // The window is opened once, after the first fill; later rounds make a new menu from it
        // and see the refilled bundle.
        if (vwin == nullptr) open_window();
        GtkWidget *m = menu();
        ASSERT_NE(m, nullptr);
        std::vector<std::string> labels = labels_of(m);
        bool grouped = !labels.empty() && labels[0] == "matrices";
        EXPECT_EQ(grouped, c.grouped) << labels[0];
        if (c.grouped) {
            // Under a heading the label drops the type word that a flat menu shows.
            EXPECT_NE(std::find(labels.begin(), labels.end(), "matrices > m0 (1 x 2)"), labels.end());
            EXPECT_NE(std::find(labels.begin(), labels.end(), "scalars > s1 (1)"), labels.end());
        }
        g_object_unref(m);
    }
}

TEST_F(BundleMenus, SavingMembersMakesObjectsAndSeries)
{
    sikvo_matrix *mat = sikvo_matrix_alloc(2, 2);
    // The values are 1 to 4, so val[3] == 4 below checks the last element.
    for (int i = 0; i < 4; i++) mat->val[i] = i + 1;
    sikvo_bundle_donate_data(b, "M", mat, TYPE_MATRIX, 0);
    sikvo_bundle_set_int(b, "k", 4);
    sikvo_bundle_set_string(b, "label", "text");
    auto *s = (double *) malloc(6 * sizeof(double));
    for (int t = 0; t < 6; t++) s[t] = 10 * t;
    sikvo_bundle_donate_data(b, "yfit", s, TYPE_SERIES, 6);
    sikvo_bundle_set_note(b, "yfit", "fitted values");
    open_window();
    GtkWidget *m = menu();
    ASSERT_NE(m, nullptr);

    // Three members get a name other than their key, which shows that the typed name is used; the
    // series keeps its own.
    struct { const char *key; const char *name; } saves[] = {
        {"M", "M2"}, {"k", "kk"}, {"label", "lab"}, {"yfit", "yfit"},
    };
    for (auto &c : saves) {
        SCOPED_TRACE(c.key);
        dialog_run run;
        std::string name = c.name;
        run.input = [name](GtkWidget *dlg) {
            GtkWidget *e = find_widget(dlg, GTK_TYPE_ENTRY);
            ASSERT_NE(e, nullptr);
            gtk_entry_set_text(GTK_ENTRY(e), name.c_str());
            // keep the icon and scalar windows shut
            if (GtkWidget *chk = find_widget(dlg, GTK_TYPE_CHECK_BUTTON)) {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chk), FALSE);
            }
        };
        queue_input(run);
        GtkAction *a = action_for(m, c.key);
        ASSERT_NE(a, nullptr);
        gtk_action_activate(a);
        drain_events();
        // Confirms that the name was really asked for.
        EXPECT_TRUE(run.shown);
    }
    sikvo_matrix *M2 = get_matrix_by_name("M2");
    ASSERT_NE(M2, nullptr);
    EXPECT_EQ(M2->rows, 2);
    EXPECT_EQ(M2->val[3], 4);
    EXPECT_NE(M2, mat);     // a copy: the bundle keeps its own
    user_var *kk = get_user_var_by_name("kk");
    ASSERT_NE(kk, nullptr);
    // The member was set as an int, but the saved variable is a scalar.
    EXPECT_EQ(user_var_get_type(kk), TYPE_SCALAR);
    EXPECT_EQ(user_var_get_scalar_value(kk), 4);
    user_var *lab = get_user_var_by_name("lab");
    ASSERT_NE(lab, nullptr);
    EXPECT_STREQ((const char *) user_var_get_value(lab), "text");
    int v = current_series_index(dataset, "yfit");
    // Stops here if the series was not added, because v indexes dataset->Z below.
    ASSERT_GT(v, 0);
    for (int t = 0; t < 6; t++) EXPECT_EQ(dataset->Z[v][t], 10 * t) << t;
    g_object_unref(m);
}

TEST_F(BundleMenus, CancellingTheNameSavesNothing)
{
    sikvo_bundle_set_scalar(b, "x", 1.5);
    open_window();
    GtkWidget *m = menu();
    dialog_run run;
    run.ok = false;
    queue_input(run);
    gtk_action_activate(action_for(m, "x"));
    drain_events();
    // Without this check, an action that did nothing would also pass the null lookup that follows.
    EXPECT_TRUE(run.shown);
    EXPECT_EQ(get_user_var_by_name("x"), nullptr);
    g_object_unref(m);
}

} // namespace
