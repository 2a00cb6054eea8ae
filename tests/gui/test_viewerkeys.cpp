// Keys of viewer and editor windows, copying, the save question when a
// changed window closes, and viewer toolbars with their text popups.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "notyet.h"
#include "sikvo.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// Builds real viewer and editor windows and drives them without a user: key presses go straight to
// catch_viewer_key as handmade events, toolbar items are clicked by signal, and the answers to
// dialogs are queued before the key or call that opens them. The tests then read back text, flags,
// tooltips and button states. They end by destroying what is still open and draining the event
// queue, so that nothing pending runs into the next test.
gboolean key(windata_t *vwin, guint keyval, guint state)
{
    // Zeroed first, so the fields not set here, such as the event's window and hardware key code,
    // read as null or 0 in the handler.
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = keyval;
    ev.state = state;
    return catch_viewer_key(vwin->toplevel, &ev, vwin);
}

std::string text_of(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

windata_t *editor(const char *text, const char *fname = "")
{
    windata_t *vwin = sikvo_viewer_new(TUVIK_SCRIPT_EDIT, "sikvo: script", nullptr);
    g_strlcpy(vwin->fname, fname, VW_FNAMELEN);
    create_text(vwin, 60, 300, 10, TRUE);
    text_table_setup(vwin->vbox, vwin->text);
    textview_set_text(vwin->text, text);
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    // Connected after the text is set, so the initial text does not count as a change; an editor
    // starts unmodified and later insertions mark it changed.
    g_signal_connect(tb, "changed", G_CALLBACK(content_changed), vwin);
    vwin_add_viewbar(vwin, VIEWBAR_EDITABLE);
    gtk_widget_show_all(vwin->toplevel);
    return vwin;
}

windata_t *viewer(const char *text, int role = PRINT)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, text);
    return view_buffer(prn, 60, 300, "sikvo: output", role, nullptr);
}

std::vector<std::string> toolbar_tips(windata_t *vwin)
{
    std::vector<std::string> out;
    int n = gtk_toolbar_get_n_items(GTK_TOOLBAR(vwin->toolbar));
    for (int i = 0; i < n; i++) {
        GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(vwin->toolbar), i);
        gchar *tip = gtk_widget_get_tooltip_text(GTK_WIDGET(item));
        // An item without a tooltip gives an empty string, so positions in the result match
        // positions on the toolbar.
        out.push_back(tip != nullptr ? tip : "");
        g_free(tip);
    }
    return out;
}

// Takes the caller's pointer by reference, because GObject sets that very variable to null when
// the widget goes, which may happen only while the events are drained. A copy would keep the old
// address. The caller must have registered the variable as a weak pointer.
bool alive(GtkWidget *&w)
{
    drain_events();
    return w != nullptr;
}

TEST(ViewerKeys, GreekLettersInEditorsOnly)
{
    struct { guint key; const char *want; } cases[] = {
        {GDK_KEY_a, "\xce\xb1"},  // alpha
        {GDK_KEY_p, "\xcf\x80"},  // pi
        {GDK_KEY_s, "\xcf\x83"},  // sigma
        {GDK_KEY_A, "A"},         // capitals that look Latin stay Latin
        {GDK_KEY_B, "B"},
        {GDK_KEY_P, "\xce\xa0"},  // Pi
        {GDK_KEY_minus, "~"},
    };
    // A new editor for each key, so the text holds the result of that key alone.
    for (auto &c : cases) {
        windata_t *ed = editor("");
        EXPECT_TRUE(key(ed, c.key, GDK_MOD1_MASK));
        EXPECT_EQ(text_of(ed), c.want) << c.key;
        gtk_widget_destroy(ed->toplevel);
    }
    windata_t *v = viewer("x\n");
    std::string before = text_of(v);
    // In a read-only viewer the key is passed on unhandled and the text stays as it was.
    EXPECT_FALSE(key(v, GDK_KEY_a, GDK_MOD1_MASK));
    EXPECT_EQ(text_of(v), before);
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

TEST(ViewerKeys, PlainQClosesReadOnlyViewersAndCtrlLIgnoresOneLine)
{
    windata_t *v = viewer("some output\n");
    GtkWidget *w = v->toplevel;
    // From here on w turns null by itself when the window is destroyed, which is what alive looks
    // at.
    g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
    key(v, GDK_KEY_q, 0);
    EXPECT_FALSE(alive(w));

    windata_t *ed = editor("one line");
    not_available_yet_set_quiet(1);
    // Compared as a difference, since the counter may already have moved in earlier tests.
    int n = not_available_yet_count();
    EXPECT_TRUE(key(ed, GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_EQ(not_available_yet_count(), n);  // no "Go to line" dialog for one line
    EXPECT_FALSE(key(ed, GDK_KEY_t, GDK_CONTROL_MASK));  // Ctrl+T outside a tab is passed on
    gtk_widget_destroy(ed->toplevel);
    drain_events();
}

TEST(ViewerKeys, CtrlWAsksAboutChangesAndClosesOnlyAfterASave)
{
    const char *dir = g_get_tmp_dir();
    std::string fname = std::string(dir) + "/sikvo-keys-test.inp";
    // A null fname stands for the temporary file built above, the one case in which the save can
    // succeed.
    struct { int response; bool stays; bool saved; const char *fname; } cases[] = {
        {GTK_RESPONSE_REJECT, true, false, ""},               // Cancel keeps it
        {GTK_RESPONSE_NO, false, false, ""},                  // No closes unsaved
        {GTK_RESPONSE_ACCEPT, false, true, nullptr},          // Yes saves, then closes
        {GTK_RESPONSE_ACCEPT, true, false, "/nonexistent/x.inp"},  // failed save keeps it
    };
    for (auto &c : cases) {
        // Removes what an earlier case or run may have left, so that the existence check below
        // speaks for this case alone.
        remove(fname.c_str());
        windata_t *ed = editor("", c.fname != nullptr ? c.fname : fname.c_str());
        // Inserting after set-up fires the changed handler, and without that flag there would be
        // no question for the queued response to answer.
        textview_insert_text(ed->text, "ols 1 0 2\n");
        ASSERT_TRUE(ed->flags & VW_CHANGED);
        GtkWidget *w = ed->toplevel;
        g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
        dialog_test_queue_response(c.response);
        // The key counts as handled in all four cases, even where the window stays open.
        EXPECT_TRUE(key(ed, GDK_KEY_w, GDK_CONTROL_MASK));
        EXPECT_EQ(alive(w), c.stays) << c.response;
        EXPECT_EQ(g_file_test(fname.c_str(), G_FILE_TEST_EXISTS), c.saved) << c.response;
        // Relies on the alive call above, which lets w turn null if the window closed. A window
        // that was kept is destroyed directly, with no answer queued for a second question.
        if (w != nullptr) {
            gtk_widget_destroy(w);
        }
        dialog_test_clear_queue();
    }
    remove(fname.c_str());
    drain_events();
}

TEST(ViewerKeys, SavingAScriptMarksItSavedAndTemporaryScriptsAsk)
{
    std::string fname = std::string(g_get_tmp_dir()) + "/sikvo-save-test.inp";
    windata_t *ed = editor("", fname.c_str());
    // The toolbar keeps its save buttons as object data under these names, so the test need not
    // search by position or label.
    GtkWidget *save = (GtkWidget *) g_object_get_data(G_OBJECT(ed->toolbar), "save_button");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(save));
    textview_insert_text(ed->text, "genr x = 1");
    EXPECT_TRUE(gtk_widget_get_sensitive(save));
    EXPECT_TRUE(key(ed, GDK_KEY_s, GDK_CONTROL_MASK));
    EXPECT_FALSE(ed->flags & VW_CHANGED);
    EXPECT_FALSE(gtk_widget_get_sensitive(save));
    gchar *s = nullptr;
    ASSERT_TRUE(g_file_get_contents(fname.c_str(), &s, nullptr, nullptr));
    // The typed text has no newline at its end; saving adds one.
    EXPECT_STREQ(s, "genr x = 1\n");
    g_free(s);
    remove(fname.c_str());
    gtk_widget_destroy(ed->toplevel);

    // The script_tmp name in the temporary directory is what makes this a temporary script, for
    // which saving must ask for a file name.
    std::string tmp = std::string(g_get_tmp_dir()) + "/script_tmp.abc";
    windata_t *t = editor("", tmp.c_str());
    GtkWidget *save_as = (GtkWidget *) g_object_get_data(G_OBJECT(t->toolbar), "save_as_button");
    EXPECT_FALSE(gtk_widget_get_sensitive(save_as));
    textview_insert_text(t->text, "x");
    bool asked = false;
    // Notes whether the dialog that opens is a file chooser and then cancels it, so nothing is
    // written.
    dialog_test_queue_action(
        [](GtkWidget *d, gpointer p) {
            *(bool *) p = GTK_IS_FILE_CHOOSER(d);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
        },
        &asked);
    vwin_save_callback(nullptr, t);
    EXPECT_TRUE(asked);  // the file chooser, not the temporary file
    EXPECT_FALSE(g_file_test(tmp.c_str(), G_FILE_TEST_EXISTS));
    // Nothing was saved, so the changed mark is cleared by hand before the window is destroyed.
    t->flags &= ~VW_CHANGED;
    gtk_widget_destroy(t->toplevel);
    drain_events();
}

TEST(ViewerKeys, CopyOfPartOrAllOfTheText)
{
    windata_t *v = viewer("first line\nsecond line\n");
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v->text));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(tb, &a, &b);
    gtk_text_buffer_select_range(tb, &a, &b);
    // A selection that covers the whole text does not count as a partial one, so copying goes on
    // to the choice of format.
    EXPECT_EQ(vwin_subselection_present(v), 0);
    vwin_copy_callback(nullptr, v);
    EXPECT_STREQ(not_available_yet_last(), "Copy format dialog");
    // Moves only the end, so the selection becomes the five characters of "first" and the copy
    // skips the format question.
    gtk_text_buffer_get_iter_at_offset(tb, &b, 5);
    gtk_text_buffer_select_range(tb, &a, &b);
    EXPECT_EQ(vwin_subselection_present(v), 1);
    EXPECT_TRUE(key(v, GDK_KEY_c, GDK_CONTROL_MASK));
    EXPECT_STREQ(not_available_yet_last(), "Copy selection");
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

TEST(ViewerToolbars, ScriptEditorItemsInOrder)
{
    windata_t *ed = editor("");
    std::vector<std::string> want = {
        "New window", "Open...", "Save (Ctrl+S)", "Save as...", "Print...", "Run (Ctrl+R)",
        "Cut", "Copy (Ctrl+C)", "Paste", "Find... (Ctrl+F)", "Replace... (Ctrl+H)", "Undo",
        "Redo", "Preferences...", "Auto-indent script", "Toggle split pane",
        "Help on command"};
    EXPECT_EQ(toolbar_tips(ed), want);
    gtk_widget_destroy(ed->toplevel);

    windata_t *out = viewer("output\n", SCRIPT_OUTPUT);
    std::vector<std::string> tips = toolbar_tips(out);
    int splits = 0;
    bool find = false, sticky = false;
    for (const std::string &t : tips) {
        // Adds 1 for each match. Script output has two split items with the same tooltip, one for
        // each direction.
        splits += t == "Toggle split pane";
        // Matches the start only, because the full tooltip goes on with the shortcut, as in
        // "Find... (Ctrl+F)".
        find = find || t.rfind("Find...", 0) == 0;
        sticky = sticky || t == "Stickiness...";
    }
    EXPECT_EQ(splits, 2);
    EXPECT_FALSE(find);
    EXPECT_TRUE(sticky);
    gtk_widget_destroy(out->toplevel);
    drain_events();
}

TEST(ViewerToolbars, SplitTopBottomThenJoin)
{
    windata_t *out = viewer("a\nb\n", SCRIPT_OUTPUT);
    GtkToolbar *tb = GTK_TOOLBAR(out->toolbar);
    GtkWidget *hitem = nullptr, *vitem = nullptr;
    for (int i = 0; i < gtk_toolbar_get_n_items(tb); i++) {
        GtkWidget *it = GTK_WIDGET(gtk_toolbar_get_nth_item(tb, i));
        // The data keys cross over with the variable names: the item marked "vpane" is the one
        // with the split-h and join-h icons.
        if (g_object_get_data(G_OBJECT(it), "vpane")) hitem = it;
        if (g_object_get_data(G_OBJECT(it), "hpane")) vitem = it;
    }
    ASSERT_NE(hitem, nullptr);
    ASSERT_NE(vitem, nullptr);
    // The first click splits the window, turns this item into a join button and disables the other
    // direction; the second click undoes all three.
    g_signal_emit_by_name(hitem, "clicked");
    EXPECT_FALSE(gtk_widget_get_sensitive(vitem));
    EXPECT_TRUE(gtk_widget_get_sensitive(hitem));
    EXPECT_STREQ(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(hitem)), "sikvo-join-h");
    g_signal_emit_by_name(hitem, "clicked");
    EXPECT_TRUE(gtk_widget_get_sensitive(vitem));
    EXPECT_STREQ(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(hitem)), "sikvo-split-h");
    gtk_widget_destroy(out->toplevel);
    drain_events();
}

TEST(ViewerToolbars, PopupOfAModelWindowOffersDigits)
{
    windata_t *v = viewer("x\n", PRINT);
    GtkWidget *menu = build_text_popup(v);
    bool digits = false;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l; l = l->next) {
        digits = digits || !strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), "Digits...");
    }
    g_list_free(kids);
    EXPECT_FALSE(digits);
    gtk_widget_destroy(menu);
    // Only the role changes, with no model behind it, so the menu must be built anew for the role
    // to show. The digits flag is still false here, so a true result can come only from the second
    // menu.
    v->role = MODEL_WINDOW;
    menu = build_text_popup(v);
    kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l; l = l->next) {
        digits = digits || !strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), "Digits...");
    }
    g_list_free(kids);
    EXPECT_TRUE(digits);
    gtk_widget_destroy(menu);
    // Puts back the role the window was made with before it is destroyed, as there is no model for
    // a model window's closing to deal with.
    v->role = PRINT;
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

} // namespace
