// The editor's other windows: its icons, how its windows are listed in the
// Windows menu, and which links of help texts it follows.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "gui_test_util.h"
#include "notyet.h"
#include "viewers.h"
#include "winlist_test_util.h"
#include "winstack.h"

namespace {

// Drives a live editor and reads the results back from GTK itself: the icon factory, a window's
// popup menu and the list of toplevel windows. Registering the environment here, during static
// initialization, puts its setup ahead of the first test; googletest then owns the object. Tests
// that open a page end by closing the editor, because toplevel windows belong to the whole process
// and a leftover one could turn up in a later menu or count. The link test needs no page, since
// its helper builds a text view of its own.
const auto *env = ::testing::AddGlobalTestEnvironment(new EditorEnv);

TEST(EditorWindows, OnlyTheIconsOfTextWindowsAreRegistered)
{
    sikvo_stock_icons_init();
    for (const char *id : {"sikvo-winlist", "sikvo-tools", "sikvo-pin", "sikvo-split-h",
                           "sikvo-join-h", "sikvo-split-v", "sikvo-join-v", "sikvo-query",
                           "sikvo-en", "sikvo-sikvo", "sikvo-table", "sikvo-page",
                           "sikvo-close"}) {
        EXPECT_NE(gtk_icon_factory_lookup_default(id), nullptr) << id;
    }
    for (const char *id : {"sikvo-model", "sikvo-db", "sikvo-bundle", "sikvo-dbnomics",
                           "sikvo-eye", "sikvo-eye-off", "sikvo-markdown"}) {
        EXPECT_EQ(gtk_icon_factory_lookup_default(id), nullptr) << id;
    }
}

TEST(EditorWindows, TheWindowsMenuListsOnlyTheEditorsWindows)
{
    windata_t *page = open_page(write_script("list.inp", "print 1\n"));
    ASSERT_NE(page, nullptr);
    GtkWidget *editor = get_editor();
    // alone: the editor and nothing else, not even a separator
    EXPECT_EQ(popup_from(editor), std::vector<std::string>{"Script editor"});
    windata_t *out = sikvo_viewer_new(PRINT, "sikvo_edit: list.inp output", nullptr);
    gtk_widget_show(out->toplevel);
    std::vector<std::string> both = popup_from(out->toplevel);
    // Fatal, because three elements are indexed next: the editor, the output viewer and the
    // Arrange entry, which is absent while the editor is alone.
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0], "Script editor");
    // Searching backwards from position 0 is a test for a prefix. The viewer's title was
    // "sikvo_edit: list.inp output", so the entry leaves out the program's name, and more text may
    // follow.
    EXPECT_EQ(both[1].rfind("list.inp output", 0), 0u) << both[1];
    EXPECT_EQ(both[2], "Arrange");
    sikvo_viewer_destroy(out);
    close_editor();
}

TEST(EditorWindows, OutputTitlesNameTheScriptsWindow)
{
    windata_t *page = open_page(write_script("titled.inp", "print 1\n"));
    ASSERT_NE(page, nullptr);
    windata_t *own = sikvo_viewer_new(PRINT, "notes", nullptr);
    // The owner decides the title: a script page contributes its file name, a plain viewer its own
    // title, and without an owner a general title is used.
    struct { windata_t *owner; const char *want; } cases[] = {
        {page, "sikvo_edit: titled.inp output"},
        {own, "notes output"},
        {nullptr, "sikvo: script output"},
    };
    for (const auto &c : cases) {
        gchar *title = make_viewer_title(SCRIPT_OUTPUT, nullptr, c.owner);
        EXPECT_STREQ(title, c.want);
        g_free(title);
    }
    sikvo_viewer_destroy(own);
    close_editor();
}

// A help text with one link of the kind; following it in the editor.
int windows_after_following(int kind, const char *target)
{
    GtkWidget *view = gtk_text_view_new();
    // A new widget has only a floating reference. Sinking it makes the reference ours, so the
    // unref at the end releases a view that never had a parent.
    g_object_ref_sink(view);
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextTag *tag = gtk_text_buffer_create_tag(buf, target, nullptr);
    g_object_set_data(G_OBJECT(tag), "page", GINT_TO_POINTER(kind));
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(buf, &at);
    gtk_text_buffer_insert_with_tags(buf, &at, "link", -1, tag, nullptr);
    // The insertion moved the iterator past "link", where the tag no longer applies, so it is set
    // back to the first tagged character.
    gtk_text_buffer_get_start_iter(buf, &at);
    GList *before = gtk_window_list_toplevels();
    follow_if_link(view, &at, CMD_HELP);
    pump(0.05);
    GList *after = gtk_window_list_toplevels();
    // Only the lengths are used: pointers in the older list may be stale after the events were
    // handled.
    int added = (int) g_list_length(after) - (int) g_list_length(before);
    g_list_free(before);
    g_list_free(after);
    g_object_unref(view);
    return added;
}

TEST(EditorWindows, DbnomicsLinksAreNotFollowed)
{
    not_available_yet_set_quiet(1);
    // The count is compared with its starting value, as earlier tests may have raised it.
    int said = not_available_yet_count();
    for (int kind : {LINK_DBN_NEXT, LINK_DBN_SERIES, LINK_DBN_DATASET}) {
        EXPECT_EQ(windows_after_following(kind, "AMECO/ZUTN/EA19.1.0.0.0.ZUTN"), 0) << kind;
    }
    EXPECT_EQ(not_available_yet_count(), said);
}

} // namespace

// The editor's About box is the program's full one, named for the editor,
// with "Rationale" in place of "News"; it comes from the Help menu.
TEST(EditorWindows, AboutIsTheFullBoxNamedForTheEditor)
{
    windata_t *page = open_page(write_script("about.inp", "print 1\n"));
    ASSERT_NE(page, nullptr);
    auto *popups = (GList *) g_object_get_data(G_OBJECT(page->toolbar), "toolbar-popups");
    GtkWidget *about = nullptr;
    for (GList *m = popups; m != nullptr && about == nullptr; m = m->next) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(m->data));
        for (GList *l = kids; l != nullptr; l = l->next) {
            const char *label = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
            // GTK reads a single underscore as a mnemonic mark, so the doubled one stands for the
            // literal underscore in the name.
            if (label != nullptr && strcmp(label, "About sikvo__edit") == 0) about = GTK_WIDGET(l->data);
        }
        g_list_free(kids);
    }
    ASSERT_NE(about, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    pump(0.1);
    GtkWidget *box = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && strcmp(t, "About sikvo") == 0) box = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    ASSERT_NE(box, nullptr);
    std::string labels;
    note_labels(box, labels);
    // Position 0 requires the name and version to be the first text gathered from the box; the
    // other two may stand anywhere.
    EXPECT_EQ(labels.find(std::string("sikvo_edit ") + SIKVO_VERSION), 0u) << labels;
    EXPECT_NE(labels.find("build date"), std::string::npos) << labels;
    EXPECT_NE(labels.find("Copyright"), std::string::npos) << labels;
    std::vector<std::string> buttons;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(box))));
    for (GList *l = kids; l != nullptr; l = l->next) {
        if (GTK_IS_BUTTON(l->data)) buttons.push_back(gtk_button_get_label(GTK_BUTTON(l->data)));
    }
    g_list_free(kids);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Rationale", "License", "_Close"}));
    gtk_widget_destroy(box);
    close_editor();
}
