// Program-window records: made with their windows, found again from them,
// titled, presented and freed with them.
#include <string>
#include <gtest/gtest.h>

#include "settings.h"
#include "test_mainwin_fixture.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// Builds window records of several kinds and checks the links between record and widgets in both
// directions: the record points at its toplevel, and the toplevel carries the record as its "vwin"
// data. A record with its own window is freed by a handler on that window, which frees_on_destroy
// looks for. Bare records, tab pages and embedded records have no such handler in these tests, so
// the tests free them by hand. Preset flags and the swallow setting are shared state, so each test
// uses them up or puts them back.
bool frees_on_destroy(windata_t *vwin)
{
    // Both the callback and its data must match, so a free_windata handler connected for another
    // record doesn't count. The signal id and detail are passed as 0 and ignored, since their mask
    // bits are not set.
    return g_signal_handler_find(vwin->toplevel, (GSignalMatchType) (G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA), 0,
                                 0, nullptr, (gpointer) free_windata, vwin) != 0;
}

TEST(WindowRecord, FileNameLimit)
{
    windata_t *vwin = vwin_new(PRINT, nullptr);
    ASSERT_NE(vwin, nullptr);
    // 511 characters and the terminating null make 512 bytes, the longest name accepted; one
    // character more is refused.
    std::string ok(511, 'a'), too_long(512, 'b');
    EXPECT_EQ(sikvo_viewer_set_fname(vwin, ok.c_str()), 0);
    EXPECT_EQ(std::string(vwin->fname), ok);
    EXPECT_EQ(sikvo_viewer_set_fname(vwin, too_long.c_str()), 1);
    // A refused name must leave the earlier one whole, not cut short or half overwritten.
    EXPECT_EQ(std::string(vwin->fname), ok);
    EXPECT_STREQ(sikvo_errmsg_get(), "Filename is too long");
    sikvo_error_clear();
    g_free(vwin);
}

TEST(WindowRecord, PresetFlagsReachOnlyTheNextRecord)
{
    // The preset waits for the next record, whichever function makes it, and is then used up: a
    // takes it and b starts from 0.
    preset_viewer_flag(VW_SERIES_VIEW);
    windata_t *a = vwin_new(PRINT, nullptr);
    windata_t *b = sikvo_viewer_new(PRINT, nullptr, nullptr);
    EXPECT_EQ(a->flags, (guint32) VW_SERIES_VIEW);
    EXPECT_EQ(b->flags, 0u);
    g_free(a);
    sikvo_viewer_destroy(b);
}

TEST(WindowRecord, ViewerWindowsAndTheirRecords)
{
    windata_t *parent = sikvo_viewer_new(MODEL_WINDOW, "sikvo: model 1", nullptr);
    windata_t *child = sikvo_viewer_new_with_parent(parent, PRINT, nullptr, nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(child->toplevel), "vwin"), child);
    EXPECT_TRUE(GTK_IS_WINDOW(child->toplevel));
    EXPECT_EQ(gtk_widget_get_parent(child->vbox), child->toplevel);
    EXPECT_TRUE(frees_on_destroy(child));
    EXPECT_EQ(child->parent, parent);
    // This stops the test before children[0] is read from an empty array.
    ASSERT_EQ(parent->n_children, 1);
    EXPECT_EQ(parent->children[0], child);
    EXPECT_EQ(vwin_toplevel(child), child->toplevel);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(parent->toplevel)), "sikvo: model 1");
    sikvo_viewer_set_title(parent, "sikvo: model 2");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(parent->toplevel)), "sikvo: model 2");

    GtkAction *act = gtk_action_new("Save", "Save", nullptr, nullptr);
    vwin_record_action(parent, act);
    vwin_action_set_sensitive(parent, "Save", FALSE);
    EXPECT_FALSE(gtk_action_get_sensitive(act));
    // An unknown action name must simply be passed over; there is nothing to expect afterwards but
    // that the call returns.
    vwin_action_set_sensitive(parent, "NoSuchAction", FALSE);

    parent->toolbar = gtk_toolbar_new();
    gtk_box_pack_start(GTK_BOX(parent->vbox), parent->toolbar, FALSE, FALSE, 0);
    GtkWidget *menu = gtk_menu_new();
    // GObject sets menu to null when the widget is finalized, so the later check never touches
    // freed memory.
    g_object_add_weak_pointer(G_OBJECT(menu), (gpointer *) &menu);
    vwin_record_toolbar_popup(parent, menu);
    vwin_free_toolbar_popups(parent);
    EXPECT_EQ(menu, nullptr);

    sikvo_viewer_destroy(child);
    sikvo_viewer_destroy(parent);
    g_object_unref(act);
}

TEST(WindowRecord, TabPageTitlesAndPresenting)
{
    GtkWidget *host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *nb = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(host), nb);
    windata_t *pages[2];
    for (auto &p : pages) {
        p = vwin_new(PRINT, nullptr);
        p->flags = VW_IN_TAB;
        p->host_window = host;
        p->toplevel = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_notebook_append_page(GTK_NOTEBOOK(nb), p->toplevel, gtk_label_new("x"));
    }
    // GtkNotebook won't switch to a page whose child is hidden, so the pages must be shown before
    // they are presented.
    gtk_widget_show_all(host);
    g_object_add_weak_pointer(G_OBJECT(host), (gpointer *) &host);
    EXPECT_EQ(vwin_toplevel(pages[0]), host);
    // A tab label drops the "sikvo: " prefix, while a title without it, like the next one, is kept
    // whole.
    sikvo_viewer_set_title(pages[0], "sikvo: script one");
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(nb), pages[0]->toplevel),
                 "script one");
    sikvo_viewer_set_title(pages[1], "untitled");
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(nb), pages[1]->toplevel),
                 "untitled");
    // The second page comes first because the notebook opens on page 0; this way both calls have
    // to change the page.
    sikvo_viewer_present(pages[1]);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)), 1);
    sikvo_viewer_present(pages[0]);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)), 0);

    sikvo_viewer_destroy(pages[0]);
    // The host survives while a page is left and goes with the last one.
    ASSERT_NE(host, nullptr);
    sikvo_viewer_destroy(pages[1]);
    EXPECT_EQ(host, nullptr);
    g_free(pages[0]);
    g_free(pages[1]);
}

TEST(WindowRecord, EmbeddedRecordsBelongToTheMainWindow)
{
    test_main_window();
    EXPECT_FALSE(frees_on_destroy(mdata));
    EXPECT_EQ(g_object_get_data(G_OBJECT(mdata->toplevel), "vwin"), mdata);

    preset_viewer_flag(VW_EMBEDDED);
    windata_t *emb = sikvo_viewer_new(PRINT, "sikvo: embedded", nullptr);
    EXPECT_TRUE(GTK_IS_BOX(emb->toplevel));
    EXPECT_EQ(emb->toplevel, emb->vbox);
    EXPECT_EQ(g_object_get_data(G_OBJECT(emb->vbox), "vwin"), emb);
    EXPECT_EQ(vwin_toplevel(emb), mdata->toplevel);

    int saved = swallow;
    swallow = 1;
    windata_t *console = sikvo_viewer_new(CONSOLE, "sikvo console", nullptr);
    EXPECT_TRUE(GTK_IS_BOX(console->toplevel));
    EXPECT_EQ(vwin_toplevel(console), mdata->toplevel);
    swallow = saved;

    // These two live in the main window, so only their own box is destroyed before the record is
    // freed.
    for (windata_t *w : {emb, console}) {
        gtk_widget_destroy(w->vbox);
        g_free(w);
    }
    EXPECT_EQ(vwin_toplevel(nullptr), nullptr);
}

TEST(WindowRecord, BrowserWindows)
{
    windata_t *b = sikvo_browser_new(DisplayDataFiles, "sikvo: data files");
    EXPECT_TRUE(GTK_IS_WINDOW(b->toplevel));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(b->toplevel)), nullptr);
    EXPECT_TRUE(frees_on_destroy(b));
    EXPECT_EQ(b->role, DisplayDataFiles);
    sikvo_viewer_destroy(b);
}

}
