// Keys of viewer and editor windows, copying, the save question when a
// changed window closes, and viewer toolbars with their text popups.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/net.h"

#include "gui_test_util.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_hooks.h"
#include "notyet.h"
#include "sikvo.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"
#include "sikvo/forecast.h"

namespace {

// Calls the viewer's key handler directly with an event built on the stack, so GTK's own dispatch
// takes no part. Fields other than type, keyval and state stay zero. The result is the handler's
// own: TRUE when it has dealt with the key, FALSE when it passes the key on. Since nothing else
// receives the event, a key that is passed on has no further effect here.
gboolean key(windata_t *vwin, guint keyval, guint state)
{
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = keyval;
    ev.state = state;
    return catch_viewer_key(vwin->toplevel, &ev, vwin);
}

// Gives the window's text as a std::string and frees the allocated copy, so callers have nothing
// to release. A null result becomes an empty string, which a caller can't tell from an empty
// buffer.
std::string text_of(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// Builds an editor window by hand in the order the tests rely on. The text is set before "changed"
// is connected to content_changed, so the starting text doesn't go through that handler and only
// later edits do. The file name is copied in before the toolbar is made, and cut to VW_FNAMELEN if
// it is longer.
windata_t *editor(const char *text, const char *fname = "")
{
    windata_t *vwin = sikvo_viewer_new(TUVIK_SCRIPT_EDIT, "sikvo: script", nullptr);
    g_strlcpy(vwin->fname, fname, VW_FNAMELEN);
    create_text(vwin, 60, 300, 10, TRUE);
    text_table_setup(vwin->vbox, vwin->text);
    textview_set_text(vwin->text, text);
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    g_signal_connect(tb, "changed", G_CALLBACK(content_changed), vwin);
    vwin_add_viewbar(vwin, VIEWBAR_EDITABLE);
    gtk_widget_show_all(vwin->toplevel);
    return vwin;
}

// Opens a read-only style output window, or one of another kind through role, by printing the text
// to a memory buffer and handing that to view_buffer. The PRN goes over with the call and is not
// used here afterwards.
windata_t *viewer(const char *text, int role = PRINT)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, text);
    return view_buffer(prn, 60, 300, "sikvo: output", role, nullptr);
}

// Returns one string for each toolbar item, in toolbar order. Items without a tooltip, such as
// separators, give an empty string and are not skipped, so an index in the result is also the
// item's position in the toolbar.
std::vector<std::string> toolbar_tips(windata_t *vwin)
{
    std::vector<std::string> out;
    int n = gtk_toolbar_get_n_items(GTK_TOOLBAR(vwin->toolbar));
    for (int i = 0; i < n; i++) {
        GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(vwin->toolbar), i);
        gchar *tip = gtk_widget_get_tooltip_text(GTK_WIDGET(item));
        out.push_back(tip != nullptr ? tip : "");
        g_free(tip);
    }
    return out;
}

// Tells whether a window still exists after pending events have run. The argument must be
// registered with g_object_add_weak_pointer, which sets it to null when the object goes. It is
// taken by reference because that may happen during drain_events, and a copy would keep the old
// address.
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
    // Each case gets a new, empty editor, so the whole text must equal what the one key inserted.
    // With Alt+p, for example, the buffer must hold just the two bytes CF 80.
    for (auto &c : cases) {
        windata_t *ed = editor("");
        EXPECT_TRUE(key(ed, c.key, GDK_MOD1_MASK));
        EXPECT_EQ(text_of(ed), c.want) << c.key;
        gtk_widget_destroy(ed->toplevel);
    }
    // The same Alt+a in an output window has to come back as FALSE, which leaves the key to
    // others, and the text must be what it was before the press.
    windata_t *v = viewer("x\n");
    std::string before = text_of(v);
    EXPECT_FALSE(key(v, GDK_KEY_a, GDK_MOD1_MASK));
    EXPECT_EQ(text_of(v), before);
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

TEST(ViewerKeys, PlainQClosesReadOnlyViewersAndCtrlLIgnoresOneLine)
{
    windata_t *v = viewer("some output\n");
    GtkWidget *w = v->toplevel;
    // GObject stores the address of this local, so the variable has to outlive the window or the
    // weak pointer has to be taken off first. Here the window goes while w is still in scope.
    g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
    key(v, GDK_KEY_q, 0);
    EXPECT_FALSE(alive(w));

    windata_t *ed = editor("one line");
    not_available_yet_set_quiet(1);
    // The count is read just before the key press and compared afterwards, so calls made by
    // earlier tests don't matter.
    int n = not_available_yet_count();
    EXPECT_TRUE(key(ed, GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_EQ(not_available_yet_count(), n);  // no "Go to line" dialog for one line
    EXPECT_FALSE(key(ed, GDK_KEY_t, GDK_CONTROL_MASK));  // Ctrl+T outside a tab is passed on
    gtk_widget_destroy(ed->toplevel);
    drain_events();
}

// Runs the closing question through its answers, each with a new editor holding unsaved text. The
// saved column is about the temporary file alone: it is true only where the editor was given that
// name and the save went through.
TEST(ViewerKeys, CtrlWAsksAboutChangesAndClosesOnlyAfterASave)
{
    const char *dir = g_get_tmp_dir();
    std::string fname = std::string(dir) + "/sikvo-keys-test.inp";
    // A null fname stands for the temporary file's path, which is only known at run time. The
    // other names are used as they are, and the one in a missing directory makes the save fail
    // after a Yes.
    struct { int response; bool stays; bool saved; const char *fname; } cases[] = {
        {GTK_RESPONSE_REJECT, true, false, ""},               // Cancel keeps it
        {GTK_RESPONSE_NO, false, false, ""},                  // No closes unsaved
        {GTK_RESPONSE_ACCEPT, false, true, nullptr},          // Yes saves, then closes
        {GTK_RESPONSE_ACCEPT, true, false, "/nonexistent/x.inp"},  // failed save keeps it
    };
    for (auto &c : cases) {
        // A file left by an earlier case or an earlier run would make the existence check below
        // pass or fail for the wrong reason.
        remove(fname.c_str());
        windata_t *ed = editor("", c.fname != nullptr ? c.fname : fname.c_str());
        textview_insert_text(ed->text, "ols 1 0 2\n");
        // Without the flag there would be no question to answer, so the case stops here if the
        // insertion didn't reach content_changed.
        ASSERT_TRUE(ed->flags & VW_CHANGED);
        GtkWidget *w = ed->toplevel;
        g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
        // The answer has to be waiting before the key is pressed, because the question comes up
        // inside that call.
        dialog_test_queue_response(c.response);
        EXPECT_TRUE(key(ed, GDK_KEY_w, GDK_CONTROL_MASK));
        EXPECT_EQ(alive(w), c.stays) << c.response;
        EXPECT_EQ(g_file_test(fname.c_str(), G_FILE_TEST_EXISTS), c.saved) << c.response;
        // The weak pointer is still set only where the window stayed open, as after Cancel or a
        // failed save. Destroying it through GTK leaves out the key handler and so the question.
        if (w != nullptr) {
            gtk_widget_destroy(w);
        }
        // An answer that was not used up would otherwise be given to the first dialog of the next
        // case.
        dialog_test_clear_queue();
    }
    remove(fname.c_str());
    drain_events();
}

TEST(ViewerKeys, SavingAScriptMarksItSavedAndTemporaryScriptsAsk)
{
    std::string fname = std::string(g_get_tmp_dir()) + "/sikvo-save-test.inp";
    windata_t *ed = editor("", fname.c_str());
    GtkWidget *save = (GtkWidget *) g_object_get_data(G_OBJECT(ed->toolbar), "save_button");
    ASSERT_NE(save, nullptr);
    // The Save button follows the changed state: off for a new window, on after an edit, and off
    // again once Ctrl+S has written the file.
    EXPECT_FALSE(gtk_widget_get_sensitive(save));
    textview_insert_text(ed->text, "genr x = 1");
    EXPECT_TRUE(gtk_widget_get_sensitive(save));
    EXPECT_TRUE(key(ed, GDK_KEY_s, GDK_CONTROL_MASK));
    EXPECT_FALSE(ed->flags & VW_CHANGED);
    EXPECT_FALSE(gtk_widget_get_sensitive(save));
    gchar *s = nullptr;
    ASSERT_TRUE(g_file_get_contents(fname.c_str(), &s, nullptr, nullptr));
    // The text was inserted without a line end, and the file must have one: "genr x = 1" is
    // written as "genr x = 1\n".
    EXPECT_STREQ(s, "genr x = 1\n");
    g_free(s);
    remove(fname.c_str());
    gtk_widget_destroy(ed->toplevel);

    std::string tmp = std::string(g_get_tmp_dir()) + "/script_tmp.abc";
    windata_t *t = editor("", tmp.c_str());
    GtkWidget *save_as = (GtkWidget *) g_object_get_data(G_OBJECT(t->toolbar), "save_as_button");
    EXPECT_FALSE(gtk_widget_get_sensitive(save_as));
    textview_insert_text(t->text, "x");
    bool asked = false;
    // The action is a lambda without captures so that it converts to a plain function pointer, and
    // the result travels through the gpointer. It records whether the dialog is a file chooser,
    // then cancels it, so no file is chosen and none should appear under the temporary name.
    dialog_test_queue_action(
        [](GtkWidget *d, gpointer p) {
            *(bool *) p = GTK_IS_FILE_CHOOSER(d);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
        },
        &asked);
    vwin_save_callback(nullptr, t);
    EXPECT_TRUE(asked);  // the file chooser, not the temporary file
    EXPECT_FALSE(g_file_test(tmp.c_str(), G_FILE_TEST_EXISTS));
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
    // A selection that covers the whole buffer doesn't count as a part, so the function gives 0
    // here and 1 further down, where only five characters are selected.
    EXPECT_EQ(vwin_subselection_present(v), 0);
    std::string asked;
    dialog_test_queue_action(
        [](GtkWidget *d, gpointer p) {
            *(std::string *) p = gtk_window_get_title(GTK_WINDOW(d));
            gtk_widget_destroy(d);
        },
        &asked);
    vwin_copy_callback(nullptr, v);
    EXPECT_EQ(asked, "sikvo: select format");  // all of it: the format is asked for
    // Only the end is moved. The start iterator from above is still valid because the buffer
    // hasn't been modified since, and offsets 0 to 5 take in "first" without the space after it.
    gtk_text_buffer_get_iter_at_offset(tb, &b, 5);
    gtk_text_buffer_select_range(tb, &a, &b);
    EXPECT_EQ(vwin_subselection_present(v), 1);
    // The key press goes to the toplevel, and a GTK window passes keys on to its focused widget,
    // so the text view needs the focus for Ctrl+C to concern the selection.
    gtk_widget_grab_focus(v->text);
    press_on_window(v->toplevel, GDK_KEY_c, GDK_CONTROL_MASK);
    gchar *got = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    EXPECT_STREQ(got, "first");  // part of it goes as it is
    g_free(got);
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
    if (curl_library_found()) {  // mail is offered where the network library is there
        // The position is two before the end, ahead of "Toggle split pane", so the mail item is
        // expected between "Auto-indent script" and the split item. The whole list is then
        // compared, and an extra, absent or moved item fails the test.
        want.insert(want.end() - 2, "Send To...");
    }
    EXPECT_EQ(toolbar_tips(ed), want);
    gtk_widget_destroy(ed->toplevel);

    windata_t *out = viewer("output\n", SCRIPT_OUTPUT);
    std::vector<std::string> tips = toolbar_tips(out);
    int splits = 0;
    bool find = false, sticky = false;
    for (const std::string &t : tips) {
        splits += t == "Toggle split pane";
        // Compares only the start of the tip, because the tip can carry its shortcut, as in
        // "Find... (Ctrl+F)".
        find = find || t.rfind("Find...", 0) == 0;
        sticky = sticky || t == "Stickiness...";
    }
    // Both split items have the same tip, so they are counted. Where they must be told apart, as
    // in the next test, the "vpane" and "hpane" data on the items do it.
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
        if (g_object_get_data(G_OBJECT(it), "vpane")) hitem = it;
        if (g_object_get_data(G_OBJECT(it), "hpane")) vitem = it;
    }
    ASSERT_NE(hitem, nullptr);
    ASSERT_NE(vitem, nullptr);
    // The first click splits the window: the other split button is turned off, while this one
    // stays usable and changes to its join icon. The second click undoes all of that.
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
    // Frees the list cells only. The menu items belong to the menu and go with it.
    g_list_free(kids);
    EXPECT_FALSE(digits);
    gtk_widget_destroy(menu);
    // The same window is given another role between two builds, which shows that the popup's items
    // depend on the role at the time of the call. The flag was still false after the first menu,
    // so a true value can only come from the second.
    v->role = MODEL_WINDOW;
    menu = build_text_popup(v);
    kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l; l = l->next) {
        digits = digits || !strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), "Digits...");
    }
    g_list_free(kids);
    EXPECT_TRUE(digits);
    gtk_widget_destroy(menu);
    // Puts back the role the window was created with before it is destroyed.
    v->role = PRINT;
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

// The widgets of a window's toolbar row, in packing order.
std::vector<GtkWidget *> row_of(windata_t *vwin)
{
    GtkWidget *hbox = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "top-hbox");
    std::vector<GtkWidget *> out;
    // A window that has no toolbar row yields an empty vector, so a size check in the caller
    // reports it.
    if (hbox == nullptr) {
        return out;
    }
    GList *kids = gtk_container_get_children(GTK_CONTAINER(hbox));
    for (GList *l = kids; l; l = l->next) {
        out.push_back(GTK_WIDGET(l->data));
    }
    g_list_free(kids);
    return out;
}

TEST(ViewerToolbars, SearchEntryByRole)
{
    struct { int role; bool finder; } cases[] = {
        {SCRIPT_OUTPUT, true}, {CMDLOG_VIEW, true}, {PRINT, false}, {SUMMARY, false},
    };
    for (const auto &c : cases) {
        windata_t *v = viewer("text\n", c.role);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->finder != nullptr, c.finder) << c.role;
        if (c.finder) {
            EXPECT_TRUE(GTK_IS_ENTRY(v->finder));
            // the entry sits in the toolbar's row, before the Windows button
            GtkWidget *hbox = gtk_widget_get_parent(v->toolbar);
            EXPECT_EQ(gtk_widget_get_parent(v->finder), hbox);
            GtkWidget *winlist = (GtkWidget *) g_object_get_data(G_OBJECT(hbox), "winlist");
            ASSERT_NE(winlist, nullptr);
            GValue pos = G_VALUE_INIT;
            // The value must be initialised to the property's type before GTK can fill it in. The
            // entry has to be packed from the end of the row, which keeps it on the far side from
            // the toolbar.
            g_value_init(&pos, GTK_TYPE_PACK_TYPE);
            gtk_container_child_get_property(GTK_CONTAINER(hbox), v->finder, "pack-type", &pos);
            EXPECT_EQ(g_value_get_enum(&pos), GTK_PACK_END);
        }
        gtk_widget_destroy(v->toplevel);
        drain_events();
    }
}

TEST(ViewerToolbars, SearchEntryMovesOnWrapsAndMarksFailure)
{
    windata_t *v = viewer("alpha beta Alpha beta\n", SCRIPT_OUTPUT);
    ASSERT_NE(v->finder, nullptr);
    GtkEntry *entry = GTK_ENTRY(v->finder);
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v->text));
    // Gives the start and end of the selection as character offsets. GTK returns the bounds in
    // ascending order, so first is the lower one whichever way the text was selected.
    auto selection = [tb]() {
        GtkTextIter a, b;
        gtk_text_buffer_get_selection_bounds(tb, &a, &b);
        return std::make_pair(gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&b));
    };
    auto failed = [entry]() {
        return gtk_style_context_has_class(gtk_widget_get_style_context(GTK_WIDGET(entry)),
                                           "error") != 0;
    };
    // The steps depend on each other, since each search starts from the selection left by the one
    // before. In "alpha beta Alpha beta" the words begin at 0, 6, 11 and 17. From 6, "alpha" goes
    // on to 11 because case is ignored. "Alpha" then finds nothing after itself, wraps to the top,
    // passes over the lower-case word at 0 and lands on 11 again.
    struct { const char *needle; int from; bool ok; } steps[] = {
        {"beta", 6, true},
        {"beta", 17, true},   // the next match after the selection
        {"beta", 6, true},    // from the top again
        {"alpha", 11, true},  // lower case: either case
        {"Alpha", 11, true},  // a capital: exact case
        {"gamma", 11, false}, // no match: selection kept, entry marked
    };
    for (const auto &st : steps) {
        gtk_entry_set_text(entry, st.needle);
        // New text in the entry must not carry the failure mark; that can only come from the
        // search started by "activate".
        EXPECT_FALSE(failed());
        g_signal_emit_by_name(entry, "activate");
        EXPECT_EQ(selection().first, st.from) << st.needle;
        EXPECT_EQ(failed(), !st.ok) << st.needle;
    }
    // Ctrl+G in the entry searches again
    gtk_entry_set_text(entry, "beta");
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = GDK_KEY_g;
    ev.state = GDK_CONTROL_MASK;
    gboolean handled = FALSE;
    g_signal_emit_by_name(entry, "key-press-event", &ev, &handled);
    EXPECT_TRUE(handled);
    // The last successful step left the selection at 11 and the failed one kept it, so the next
    // "beta" is the one at 17 and not the one at 6.
    EXPECT_EQ(selection().first, 17);
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

TEST(ViewerToolbars, StopBarWhileRunningThenTheRowComesBack)
{
    windata_t *out = viewer("output\n", SCRIPT_OUTPUT);
    // The pointers are kept so that the end of the test can show that the same widgets come back,
    // and not new ones that look alike.
    GtkWidget *toolbar = out->toolbar, *finder = out->finder;
    std::vector<GtkWidget *> before = row_of(out);
    ASSERT_EQ(before.size(), 3u);  // toolbar, search entry, Windows button
    vwin_add_tmpbar(out);
    std::vector<GtkWidget *> running = row_of(out);
    ASSERT_EQ(running.size(), 2u);
    ASSERT_TRUE(GTK_IS_TOOLBAR(running[0]));
    EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(running[0])), 1);
    gchar *tip = gtk_widget_get_tooltip_text(
        GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(running[0]), 0)));
    EXPECT_STREQ(tip, "Stop");
    g_free(tip);
    EXPECT_TRUE(GTK_IS_SPINNER(running[1]));
    // Taking a widget out of its container drops the container's reference, so something else must
    // hold one while the Stop bar is shown, or the toolbar would be destroyed and couldn't be put
    // back.
    EXPECT_TRUE(GTK_IS_TOOLBAR(toolbar));  // kept while out of the row
    vwin_reinstate_toolbar(out);
    std::vector<GtkWidget *> after = row_of(out);
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], toolbar);
    EXPECT_NE(std::find(after.begin(), after.end(), finder), after.end());
    for (GtkWidget *w : after) {
        EXPECT_FALSE(GTK_IS_SPINNER(w));
    }
    gtk_widget_destroy(out->toplevel);
    drain_events();

    // a window without a row of its own gets one for the Stop bar
    windata_t *fresh = sikvo_viewer_new(SCRIPT_OUTPUT, "sikvo: script output", nullptr);
    vwin_add_tmpbar(fresh);
    EXPECT_EQ(row_of(fresh).size(), 2u);
    gtk_widget_destroy(fresh->toplevel);
    drain_events();
}

TEST(ViewerToolbars, MarkdownItemsOfPackageHelpEditors)
{
    windata_t *v = viewer("Some *help* text\n", PKG_HELP_EDIT);
    std::vector<std::string> tips = toolbar_tips(v);
    // Guards the arithmetic below, which goes back three tips from the end and looks up the item
    // at n - 4.
    ASSERT_GE(tips.size(), 4u);
    std::vector<std::string> tail(tips.end() - 3, tips.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Help", "Set markdown status",
                                               "Preview as markdown"}));
    GtkToolbar *tb = GTK_TOOLBAR(v->toolbar);
    int n = gtk_toolbar_get_n_items(tb);
    // The last four items are a separator at n - 4, Help at n - 3, the status item at n - 2 and
    // the preview item at n - 1, which is also stored as "eye_button".
    EXPECT_TRUE(GTK_IS_SEPARATOR_TOOL_ITEM(gtk_toolbar_get_nth_item(tb, n - 4)));
    EXPECT_EQ(g_object_get_data(G_OBJECT(v->toolbar), "eye_button"),
              (gpointer) gtk_toolbar_get_nth_item(tb, n - 1));
    // other windows have none of them
    windata_t *plain = viewer("x\n", PRINT);
    EXPECT_EQ(g_object_get_data(G_OBJECT(plain->toolbar), "eye_button"), nullptr);
    gtk_widget_destroy(plain->toplevel);

    // the status question stores the answer on the text
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "markdown");
    set_md_status(nullptr, v);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(v->text), "md")), 1);

    // the eye shows the text rendered, read-only; a second click returns
    // to the Markdown as written
    GtkWidget *eye = GTK_WIDGET(g_object_get_data(G_OBJECT(v->toolbar), "eye_button"));
    // An unchanged message count shows that the preview raised no message; if it did, the text of
    // the last one is added to the failure.
    int nmsg = dialogs_n_messages();
    g_signal_emit_by_name(eye, "clicked");
    EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
    EXPECT_EQ(text_of(v), "Some help text\n");
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(v->text)));
    // The buffer is fetched after the click, so the checks look at what the view shows now,
    // whether or not the preview put in a buffer of its own.
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v->text));
    GtkTextIter at;
    // "Some " takes up offsets 0 to 4, so offset 5 is the "h" of "help", the first character that
    // must be italic once the asterisks are gone.
    gtk_text_buffer_get_iter_at_offset(buf, &at, 5);
    GtkTextTag *italic = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buf), "italic");
    ASSERT_NE(italic, nullptr);
    EXPECT_TRUE(gtk_text_iter_has_tag(&at, italic));
    gchar *tip = gtk_widget_get_tooltip_text(eye);
    EXPECT_STREQ(tip, "Return to editing");
    g_free(tip);
    g_signal_emit_by_name(eye, "clicked");
    // The Markdown source is kept on the toolbar only during the preview, and must be gone after
    // the return to editing.
    EXPECT_EQ(g_object_get_data(G_OBJECT(v->toolbar), "raw_text"), nullptr);
    EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(v->text)));
    EXPECT_EQ(text_of(v), "Some *help* text");
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

TEST(ViewerToolbars, BuildPackageAsksFirstAboutAChangedSpec)
{
    windata_t *spec = viewer("name = demo\n", SPEC_FILE_EDIT);
    GtkWidget *build = nullptr;
    GtkToolbar *tb = GTK_TOOLBAR(spec->toolbar);
    for (int i = 0; i < gtk_toolbar_get_n_items(tb); i++) {
        GtkWidget *it = GTK_WIDGET(gtk_toolbar_get_nth_item(tb, i));
        gchar *tip = gtk_widget_get_tooltip_text(it);
        if (tip != nullptr && strcmp(tip, "Build package") == 0) build = it;
        g_free(tip);
    }
    ASSERT_NE(build, nullptr);
    spec->flags |= VW_CHANGED;
    // Cancel must stop the build, while No goes on and builds without saving.
    struct { int answer; bool builds; } cases[] = {
        {GTK_RESPONSE_CANCEL, false}, {GTK_RESPONSE_NO, true},
    };
    // a build of this spec, which has no script beside it, stops at "Couldn't open"
    auto built = [](int n) {
        // Both conditions are needed: exactly one new message since n was taken, and that message
        // being the one about opening a file. The prefix alone could match a message left by an
        // earlier build.
        return dialogs_n_messages() == n + 1 &&
               g_str_has_prefix(dialogs_last_message(), "Couldn't open");
    };
    for (const auto &c : cases) {
        int n = dialogs_n_messages();
        dialog_test_queue_response(c.answer);
        g_signal_emit_by_name(build, "clicked");
        EXPECT_EQ(built(n), c.builds) << c.answer;
        // An empty queue shows that the question really came up and took the answer.
        EXPECT_EQ(dialog_test_n_queued(), 0);
    }
    // an unchanged spec is built without a question
    spec->flags &= ~VW_CHANGED;
    // No answer is queued this time, so the one new message has to come from the build itself.
    int n = dialogs_n_messages();
    g_signal_emit_by_name(build, "clicked");
    EXPECT_TRUE(built(n));
    gtk_widget_destroy(spec->toplevel);
    drain_events();
}

namespace {

// A dialog action: notes the dialog's title and closes it.
void note_dialog_title(GtkWidget *dialog, gpointer p)
{
    *(std::string *) p = gtk_window_get_title(GTK_WINDOW(dialog));
    // The title string belongs to the window, so it has to be copied before this call.
    gtk_widget_destroy(dialog);
}

} // namespace

TEST(ViewerToolbars, ForecastWithStandardErrorsSavesEitherFromAMenu)
{
    // the window owns its forecast record
    if (dataset == nullptr) {
        // Made only when there is none yet; a dataset that another test left behind is used as it
        // stands.
        dataset = create_new_dataset(1, 3, 0);
    }
    // Builds a minimal record of three observations. calloc leaves the remaining fields zero, so
    // without standard errors sderr is a null pointer, which is the only difference between the
    // two cases. With them the values are 0.5, 0.6 and 0.7.
    auto forecast = [](bool with_se) {
        auto *fr = (FITRESID *) calloc(1, sizeof(FITRESID));
        fr->full_n = 3;
        fr->fitted = (double *) calloc(3, sizeof(double));
        if (with_se) {
            fr->sderr = (double *) malloc(3 * sizeof(double));
            for (int t = 0; t < 3; t++) fr->sderr[t] = 0.5 + 0.1 * t;
        }
        return fr;
    };
    struct { bool se; bool menu; } cases[] = {{true, true}, {false, false}};
    for (const auto &c : cases) {
        PRN *prn = nullptr;
        bufopen(&prn);
        pputs(prn, "forecast\n");
        windata_t *v = view_buffer(prn, 60, 300, "sikvo: forecasts", FCAST, forecast(c.se));
        ASSERT_NE(v, nullptr);
        GtkWidget *add = item_with_tip(v, "Add to dataset...");
        ASSERT_NE(add, nullptr) << c.menu;
        GList *popups = (GList *) g_object_get_data(G_OBJECT(v->toolbar), "toolbar-popups");
        // With standard errors there are two series to choose from, so the item carries a menu.
        // Without them no list is stored, and g_list_length gives 0 for a null list.
        EXPECT_EQ(g_list_length(popups), c.menu ? 1u : 0u);
        EXPECT_EQ(GTK_IS_TOOL_BUTTON(add), !c.menu);
        if (c.menu) {
            GtkWidget *menu = GTK_WIDGET(popups->data);
            struct { const char *name, *label, *says; } items[] = {
                {"SaveFcast", "_Save forecast...", "sikvo: save series"},
                {"SaveSderr", "Save standard errors...", "sikvo: save series"},
            };
            GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
            // The loop below uses its counter as an index into items, so the number of children
            // must be exactly two before it starts.
            ASSERT_EQ(g_list_length(kids), 2u);
            int i = 0;
            for (GList *l = kids; l; l = l->next, i++) {
                GtkMenuItem *mi = GTK_MENU_ITEM(l->data);
                EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(mi)), items[i].name);
                EXPECT_STREQ(gtk_menu_item_get_label(mi), items[i].label);
                std::string title;
                dialog_test_queue_action(note_dialog_title, &title);
                gtk_menu_item_activate(mi);
                // The queued action holds the address of title, which ends with this round. If no
                // dialog came up, the action must not stay behind for a later one.
                dialog_test_clear_queue();
                EXPECT_EQ(title, items[i].says);
            }
            g_list_free(kids);
            // a press on the button pops the menu up under it
            GdkEventButton ev = {};
            ev.type = GDK_BUTTON_PRESS;
            ev.button = 1;
            ev.window = gtk_widget_get_window(add);
            gboolean handled = FALSE;
            // The press goes to the item's child, since the item with a menu is not a tool button
            // and has no "clicked" signal to emit. The handler's return value arrives in handled.
            g_signal_emit_by_name(gtk_bin_get_child(GTK_BIN(add)), "button-press-event", &ev,
                                  &handled);
            EXPECT_TRUE(handled);
            drain_events();
            EXPECT_TRUE(gtk_widget_get_visible(menu));
            gtk_menu_popdown(GTK_MENU(menu));
        } else {
            std::string title;
            dialog_test_queue_action(note_dialog_title, &title);
            g_signal_emit_by_name(add, "clicked");
            dialog_test_clear_queue();
            EXPECT_EQ(title, "sikvo: save series");
        }
        gtk_widget_destroy(v->toplevel);
        drain_events();
    }
}

// "Save as..." on a window with several formats asks for the format to
// save in, not to copy in.
TEST(ViewerToolbars, SaveAsAsksForTheSaveFormat)
{
    windata_t *v = viewer("x\n1\n2\n");
    v->flags |= VW_SERIES_VIEW;
    // The hook is a plain function pointer, so its lambda can't capture a local, but it can reach
    // a static one. The assignment that follows is needed because the initialiser runs only once,
    // even if the test is repeated in the same process.
    static int action = -1;
    action = -1;
    auto saved = gui_hooks.copy_format_dialog;
    gui_hooks.copy_format_dialog = [](windata_t *, int a) { action = a; };
    GtkWidget *item = item_with_tip(v, "Save as...");
    ASSERT_NE(item, nullptr);
    g_signal_emit_by_name(item, "clicked");
    EXPECT_EQ(action, 2);  // 1 copies, 2 saves
    // The hooks are global, so the earlier one is put back for the tests that follow.
    gui_hooks.copy_format_dialog = saved;
    gtk_widget_destroy(v->toplevel);
    drain_events();
}

TEST(ViewerToolbars, BundleWindowsWithoutMenusLeaveTheirItemsOut)
{
    for (int role : {BUNDLE_VIEW, DBNOMICS_DATA}) {
        windata_t *v = viewer("bundle\n", role);
        ASSERT_NE(v, nullptr);
        // Goes through several tips that a save item might have, so that an item under another of
        // these names is noticed too. The missing "toolbar-popups" data then shows that no menu
        // was attached to the toolbar either.
        for (const char *tip : {"Save...", "Save (Ctrl+S)", "Save bundle content...", "Save as..."}) {
            EXPECT_EQ(item_with_tip(v, tip), nullptr) << role << " " << tip;
        }
        EXPECT_EQ(g_object_get_data(G_OBJECT(v->toolbar), "toolbar-popups"), nullptr);
        gtk_widget_destroy(v->toplevel);
        drain_events();
    }
}

} // namespace
