// Tabbed windows: pages, their close buttons and detachability, undocking
// a model page into a window of its own and docking it back.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "sikvo.h"
#include "tabwin.h"
#include "textbuf.h"
#include "viewers.h"
#include "winstack.h"

namespace {

MODEL *numbered_model(int id)
{
    MODEL *pmod = sikvo_model_new();
    // The number is set by hand, so that a model can be told apart in tests that never estimate
    // one.
    pmod->ID = id;
    return pmod;
}

// Builds a page in the order the viewer needs: the tab, then the text inside it, then showing it.
// Further calls add their pages to the same notebook, which the tests rely on.
windata_t *model_page(int id)
{
    MODEL *pmod = numbered_model(id);
    gchar *title = g_strdup_printf("model %d", id);
    windata_t *vwin = viewer_tab_new(MODEL_WINDOW, title, pmod);
    g_free(title);
    // Takes a reference to the model for the page that shows it.
    sikvo_object_ref(pmod, 1);
    create_text(vwin, 60, 300, 10, FALSE);
    show_tabbed_viewer(vwin);
    return vwin;
}

GtkNotebook *notebook_of(windata_t *vwin)
{
    // Valid only while the viewer is docked, when its toplevel is a child of the notebook. Once
    // undocked, the toplevel is a window without a parent, so the tests keep the notebook pointer
    // from before.
    return GTK_NOTEBOOK(gtk_widget_get_parent(vwin->toplevel));
}

bool closer_visible(windata_t *vwin)
{
    GtkWidget *tab = gtk_notebook_get_tab_label(notebook_of(vwin), vwin->toplevel);
    // The close button is stored on the tab label under the "closer" key.
    GtkWidget *closer = (GtkWidget *) g_object_get_data(G_OBJECT(tab), "closer");
    return gtk_widget_get_visible(closer);
}

TEST(TabbedWindows, OnlyTheirOwnRoles)
{
    // A role that has no tabbed window gets null, not a page in some other one.
    EXPECT_EQ(viewer_tab_new(PRINT, "x", nullptr), nullptr);
}

TEST(TabbedWindows, PagesUndockAndDockAgain)
{
    // Reuses the main window record if an earlier test made one, so the tests run in any order or
    // alone.
    mdata = mdata ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    windata_t *a = model_page(1);
    GtkNotebook *nb = notebook_of(a);
    // A lone page can be neither dragged out nor closed from its tab, and undocking it has no
    // effect.
    EXPECT_FALSE(gtk_notebook_get_tab_detachable(nb, a->toplevel));
    EXPECT_FALSE(closer_visible(a));
    EXPECT_EQ(window_is_undockable(a), 0);
    undock_tabbed_viewer(nullptr, a);  // the only page stays
    EXPECT_EQ(gtk_notebook_get_n_pages(nb), 1);

    windata_t *b = model_page(7);
    // The second page changes the first one as well: both can now be moved and closed.
    EXPECT_TRUE(gtk_notebook_get_tab_detachable(nb, a->toplevel));
    EXPECT_TRUE(closer_visible(a));
    EXPECT_TRUE(closer_visible(b));
    EXPECT_EQ(get_tab_for_data(b->data, b->host_window), b);
    EXPECT_EQ(window_get_active_vwin(b->host_window), b);

    ASSERT_EQ(window_is_undockable(b), 1);
    undock_tabbed_viewer(nullptr, b);
    EXPECT_EQ(gtk_notebook_get_n_pages(nb), 1);
    // Undocking gives the viewer a new toplevel, a real window, so the "vwin" key must lead back
    // from there to the same record.
    ASSERT_TRUE(GTK_IS_WINDOW(b->toplevel));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(b->toplevel)), "sikvo: model 7");
    EXPECT_EQ(b->flags & VW_IN_TAB, 0u);
    EXPECT_EQ(g_object_get_data(G_OBJECT(b->toplevel), "vwin"), b);
    EXPECT_EQ(get_viewer_for_data(b->data), b);
    int w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(b->toplevel), &w, &h);
    // The width is 63 characters plus 48 pixels: with characters 8 pixels wide, 504 + 48 = 552.
    EXPECT_EQ(w, get_char_width(b->text) * 63 + 48);
    EXPECT_EQ(h, 420);

    ASSERT_EQ(window_is_dockable(b), 1);
    dock_viewer(nullptr, b);
    drain_events();
    EXPECT_EQ(gtk_notebook_get_n_pages(nb), 2);
    EXPECT_TRUE(b->flags & VW_IN_TAB);
    // The viewer returns to the notebook it left, not to a new one.
    EXPECT_EQ(notebook_of(b), nb);
    EXPECT_EQ(get_tab_for_data(b->data, b->host_window), b);
    EXPECT_STREQ(tabwin_tab_get_title(b), "model 7");

    b->flags |= VW_CHANGED;
    // Changing the flag does not touch the title; this call rewrites it, adding " *" for a changed
    // page and dropping it again.
    tabwin_tab_set_status(b);
    EXPECT_STREQ(tabwin_tab_get_title(b), "model 7 *");
    b->flags &= ~VW_CHANGED;
    tabwin_tab_set_status(b);
    EXPECT_STREQ(tabwin_tab_get_title(b), "model 7");

    GtkWidget *host = b->host_window;
    // GObject sets host to null when the window is finalised, which lets the test see its end
    // without touching freed memory. The pointer is read first, since b's record goes with its
    // tab.
    g_object_add_weak_pointer(G_OBJECT(host), (gpointer *) &host);
    tabwin_tab_destroy(b);
    EXPECT_EQ(gtk_notebook_get_n_pages(nb), 1);
    EXPECT_FALSE(closer_visible(a));
    tabwin_tab_destroy(a);  // the last page takes the window with it
    drain_events();
    EXPECT_EQ(host, nullptr);
}

TEST(TabbedWindows, DialogOnAPageHoldsItInPlace)
{
    windata_t *a = model_page(2);
    windata_t *b = model_page(3);
    GtkNotebook *nb = notebook_of(a);
    // A plain window is enough here, as only its registration and its destruction matter.
    GtkWidget *dlg = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    tabwin_register_dialog(dlg, b->host_window);
    // With two pages b could be detached, so it is the registered window that holds it. Destroying
    // that window releases the page without a further call.
    EXPECT_FALSE(gtk_notebook_get_tab_detachable(nb, b->toplevel));
    gtk_widget_destroy(dlg);
    EXPECT_TRUE(gtk_notebook_get_tab_detachable(nb, b->toplevel));
    gtk_widget_destroy(a->host_window);
    drain_events();
}

// A session closed with OPT_P keeps the models the core keeps, so the models
// viewer keeps just their pages; a plain close takes the window whole.
TEST(TabbedWindows, SessionCloseWithKeepLeavesTheKeptModelsPages)
{
    mdata = mdata ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    model_page(4);
    // The kept model sits between two others, so pages on both sides of it have to go.
    windata_t *kept = model_page(5);
    model_page(6);
    // Putting the model on the core's stack is what makes it a kept one; models 4 and 6 are not
    // stacked.
    ASSERT_EQ(sikvo_stack_object_as(kept->data, 1, "kept model"), 0);
    void *kept_model = kept->data;   // outlives its page, which the last close frees
    GtkNotebook *nb = notebook_of(kept);
    GtkWidget *host = kept->host_window;
    g_object_add_weak_pointer(G_OBJECT(host), (gpointer *) &host);
    close_session_windows(OPT_P);
    drain_events();
    // Stops the test if the window has gone, since the notebook read next would have gone with it.
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(gtk_notebook_get_n_pages(nb), 1);
    EXPECT_EQ(get_tab_for_data(kept->data, host), kept);
    close_session_windows(OPT_NONE);
    drain_events();
    EXPECT_EQ(host, nullptr);
    sikvo_object_remove_from_stack(kept_model, 1);
}

} // namespace

namespace {

windata_t *script_page(const char *title)
{
    windata_t *vwin = viewer_tab_new(TUVIK_SCRIPT_EDIT, title, nullptr);
    // A refused tab is passed on as null, which the test asserts against before using the page.
    if (vwin == nullptr) return nullptr;
    create_source(vwin, 78, 300, 0, TRUE, TRUE);
    show_tabbed_viewer(vwin);
    return vwin;
}

// The labels of the script editor's right-click menu and the item with
// the label given, activated when there is one.
std::vector<std::string> script_popup(windata_t *vwin, const char *activate = nullptr)
{
    textbit *tb = nullptr;
    GtkWidget *menu = build_script_popup(vwin, &tb);
    // A new menu has a floating reference. Sinking it makes the test the owner, so the unref below
    // can release the menu.
    g_object_ref_sink(menu);
    std::vector<std::string> labels;
    GtkWidget *hit = nullptr;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr; l = l->next) {
        const char *t = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
        labels.push_back(t != nullptr ? t : "");
        // Only remembers the item here. Activating it can move the page, so that waits until the
        // walk over the list is done.
        if (activate != nullptr && t != nullptr && strcmp(t, activate) == 0) hit = GTK_WIDGET(l->data);
    }
    g_list_free(kids);
    if (hit != nullptr) gtk_menu_item_activate(GTK_MENU_ITEM(hit));
    drain_events();
    g_object_unref(menu);
    // The textbit is freed last, after the events are drained, because the activated item may
    // still use it.
    destroy_textbit(tb);
    return labels;
}

} // namespace

// The tabbed script editor's pop-up moves a page out of the tabs and back.
TEST(TabbedWindows, ScriptPagesMoveThroughTheirPopup)
{
    mdata = mdata ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    windata_t *a = script_page("script a");
    windata_t *b = script_page("script b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<std::string> labels = script_popup(b, "Move to new window");
    EXPECT_EQ(labels.back(), "Move to new window");
    EXPECT_EQ(b->flags & VW_IN_TAB, 0u);
    ASSERT_TRUE(GTK_IS_WINDOW(b->toplevel));
    labels = script_popup(b, "Move to tabbed window");
    // The last entry depends on where the page is: in the tabs it offers a new window, and outside
    // them the way back.
    EXPECT_EQ(labels.back(), "Move to tabbed window");
    EXPECT_TRUE(b->flags & VW_IN_TAB);
    for (windata_t *v : {b, a}) {
        // Clears the changed mark so that the page is destroyed as an unedited one.
        v->flags &= ~VW_CHANGED;
        sikvo_viewer_destroy(v);
    }
    drain_events();
}
