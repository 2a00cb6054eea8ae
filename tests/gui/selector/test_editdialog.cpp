// The edit dialog: layouts by code, one dialog at a time, blocking callers'
// flags, the remembered block, the keyword menu, the estimator choice of
// systems, and the command entry and block estimators as OK handlers.
#include <string>
#include <vector>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "callbacks.h"
#include "cmdstack.h"
#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "session.h"

namespace {

// Registering at namespace scope puts the environment in place before main runs the tests.
// GoogleTest takes ownership of the object, so nothing here may delete it; the variable exists so
// that the call has an initializer to run in.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Looks the view up anew at each call, so it follows whatever open_edit_dialog points to now. It
// gives null for the single-line layouts, which the layout test uses to tell the two kinds apart.
GtkWidget *dialog_view(void) { return find_widget(open_edit_dialog, GTK_TYPE_TEXT_VIEW); }

// Needs a block editor to be open: with a single-line dialog there is no text view to take the
// buffer from. The buffer belongs to the view, so callers don't release it.
GtkTextBuffer *dialog_buffer(void)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(dialog_view()));
}

// Loops because destroying the command entry makes the block editor beneath it the open dialog
// again, so one destroy may not be enough. The loop ends only because destroying a dialog also
// updates open_edit_dialog.
void close_all(void)
{
    while (open_edit_dialog != nullptr) {
        gtk_widget_destroy(open_edit_dialog);
    }
    drain_events();
}

// OK handlers of the tests.
std::string accepted_block;
// A null text means there is no block to accept, so accepted_block keeps its old value and this
// handler leaves the dialog alone. Otherwise the text is a copy the handler must free, and closing
// is the handler's own job.
void take_block(GtkWidget *, edit_dialog_info *info)
{
    gchar *s = edit_dialog_special_get_text(info);
    if (s != nullptr) {
        accepted_block = s;
        g_free(s);
        edit_dialog_close(info);
    }
}

std::string accepted_name;
int handler_calls = 0;
// Has three outcomes the blocking tests rely on: null text returns with the dialog still open,
// "good" is stored and closes it, and other text resets it for another try. The text isn't freed
// here, unlike that of a block.
void take_good_name(GtkWidget *, edit_dialog_info *info)
{
    handler_calls++;
    const gchar *s = edit_dialog_get_text(info);
    if (s == nullptr) {
        return;
    }
    if (strcmp(s, "good") == 0) {
        accepted_name = s;
        edit_dialog_close(info);
    } else {
        edit_dialog_reset(info);
    }
}

// Passes no starting text, so the editor itself decides between a template, the remembered block
// and an empty view. Mode 3 makes the text view the target that get_active_edit_text returns, and
// the null last argument means there is no cancel flag to report to.
void open_block(int ci, edit_dialog_ok_func fn = take_block)
{
    edit_dialog(ci, "block", "Type:", nullptr, fn, nullptr, 3, nullptr);
}

TEST(EditDialog, LayoutAndTitleFollowTheCode)
{
    // The first row passes a title without the "sikvo: " prefix and expects it to be added; the
    // others already have it and must not get it twice.
    struct row {
        int ci;
        const char *title;
        const char *shown;
        bool block;
    } rows[] = {
        {0, "add series", "sikvo: add series", false},
        {GENR, "sikvo: add var", "sikvo: add var", false},
        {MINIBUF, "sikvo: command entry", "sikvo: command entry", false},
        {NLS, "sikvo: nonlinear least squares", "sikvo: nonlinear least squares", true},
        {RESTRICT, "sikvo: linear restrictions", "sikvo: linear restrictions", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.title);
        edit_dialog(r.ci, r.title, "prompt", "start", nullptr, nullptr, 0, nullptr);
        // Fatal on failure, because the checks below use the dialog at once.
        ASSERT_NE(open_edit_dialog, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(open_edit_dialog)), r.shown);
        // A block layout can be resized and a single-line one can't, so the same column of the
        // table decides both this and the kind of input widget.
        EXPECT_EQ(gtk_window_get_resizable(GTK_WINDOW(open_edit_dialog)), r.block);
        GtkWidget *entry = find_widget(open_edit_dialog, GTK_TYPE_ENTRY);
        EXPECT_EQ(entry != nullptr, !r.block);
        EXPECT_EQ(dialog_view() != nullptr, r.block);
        if (r.block) {
            // a restriction block never takes the starting text
            gchar *t = textview_get_text(dialog_view());
            EXPECT_STREQ(t, r.ci == RESTRICT ? "" : "start");
            g_free(t);
        } else {
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "start");
        }
        // OK without a handler just closes
        gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
        EXPECT_EQ(open_edit_dialog, nullptr);
    }
}

TEST(EditDialog, OneAtATimeExceptTheCommandEntry)
{
    // The second request for the same code must leave the first dialog in place, so the pointer is
    // kept for comparison.
    open_block(GMM);
    GtkWidget *gmm = open_edit_dialog;
    open_block(GMM);
    EXPECT_EQ(open_edit_dialog, gmm);
    // a blocking request meanwhile comes back as cancelled
    int canceled = 0;
    // No action is queued to answer a dialog, so this call has to return by itself. The flag
    // starts at 0, so the 1 checked next can only come from the refusal.
    blocking_edit_dialog(0, "name", "Name:", nullptr, take_good_name, nullptr, 0, nullptr,
                         &canceled);
    EXPECT_EQ(canceled, 1);
    EXPECT_EQ(open_edit_dialog, gmm);

    GtkWidget *target = get_active_edit_text();
    ASSERT_EQ(target, dialog_view());
    // The command entry may open over the block editor and becomes the open dialog for as long as
    // it lives.
    edit_dialog(MINIBUF, "sikvo: command entry", "Type a command:", nullptr, nullptr, nullptr, 0,
                nullptr);
    GtkWidget *entry = open_edit_dialog;
    EXPECT_NE(entry, gmm);
    // the block editor stays the open one, with its click target, when the
    // command entry goes
    gtk_widget_destroy(entry);
    EXPECT_EQ(open_edit_dialog, gmm);
    EXPECT_EQ(get_active_edit_text(), target);
    // With the command entry gone the rule applies to the block editor again: another request
    // still gets no second dialog.
    open_block(GMM);
    EXPECT_EQ(open_edit_dialog, gmm);
    close_all();
    // The click target must go with its dialog, or a later click would be directed at a destroyed
    // widget.
    EXPECT_EQ(get_active_edit_text(), nullptr);
}

TEST(EditDialog, ClickTargetsByInsertionMode)
{
    // Mode 1 registers the entry as the id target and mode 2 as the name target. Each pass also
    // checks that the other target stays null.
    for (int mode = 1; mode <= 2; mode++) {
        edit_dialog(0, "name", "Name:", nullptr, nullptr, nullptr, mode, nullptr);
        GtkWidget *entry = find_widget(open_edit_dialog, GTK_TYPE_ENTRY);
        EXPECT_EQ(get_active_edit_id(), mode == 1 ? entry : nullptr);
        EXPECT_EQ(get_active_edit_name(), mode == 2 ? entry : nullptr);
        close_all();
        EXPECT_EQ(get_active_edit_id(), nullptr);
        EXPECT_EQ(get_active_edit_name(), nullptr);
    }
}

TEST(EditDialog, BlockIsRememberedForItsCodeOnly)
{
    // Called without a dialog so that the template checked below doesn't depend on a block left by
    // an earlier test.
    edit_dialog_special_get_text(nullptr);
    open_block(GMM);
    gchar *t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "# initializations go here\n\n\ngmm\n  orthog\n  weights\n  params\nend gmm\n");
    g_free(t);
    GtkTextIter pos;
    gtk_text_buffer_get_iter_at_mark(dialog_buffer(), &pos,
                                     gtk_text_buffer_get_insert(dialog_buffer()));
    // Lines count from 0, so 1 is the first blank line under the "# initializations" comment,
    // where start values are typed.
    EXPECT_EQ(gtk_text_iter_get_line(&pos), 1);
    EXPECT_NE(find_button(open_edit_dialog, "gtk-clear"), nullptr);

    gtk_text_buffer_set_text(dialog_buffer(), "gmm e = y - b*x\nend gmm\n", -1);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    EXPECT_EQ(open_edit_dialog, nullptr);
    EXPECT_EQ(accepted_block, "gmm e = y - b*x\nend gmm\n");

    open_block(GMM);
    t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "gmm e = y - b*x\nend gmm\n");
    g_free(t);
    // Clear forgets it
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-clear")));
    t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "");
    g_free(t);
    gtk_text_buffer_set_text(dialog_buffer(), "system\nequation y x\nend system\n", -1);
    close_all();

    open_block(SYSTEM);
    gtk_text_buffer_set_text(dialog_buffer(), "system\nequation y x\nend system\n", -1);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    // one remembered block for all codes: a GMM editor now starts empty
    open_block(GMM);
    t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "");
    g_free(t);
    EXPECT_EQ(find_button(open_edit_dialog, "gtk-clear"), nullptr);
    close_all();
    // Opening and closing the GMM editor without OK must not cost the system block, which is still
    // offered to its own code.
    open_block(SYSTEM);
    t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "system\nequation y x\nend system\n");
    g_free(t);
    close_all();
    // closing the session forgets it
    close_session(0);
    open_block(SYSTEM);
    t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "system\n\nend system\n");
    g_free(t);
    close_all();

    // an empty block closes the dialog and forgets the remembered one
    open_block(SYSTEM);
    gtk_text_buffer_set_text(dialog_buffer(), "", -1);
    // A marker value: if it survives the click, take_block got null. As take_block closes only
    // after real text, the dialog was closed by the text reading itself.
    accepted_block = "untouched";
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    EXPECT_EQ(open_edit_dialog, nullptr);
    EXPECT_EQ(accepted_block, "untouched");
    open_block(SYSTEM);
    t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "system\n\nend system\n");
    g_free(t);
    close_all();
}

// The labels of the keyword menu a right-click opens, and the menu.
std::vector<std::string> right_click_menu(GtkWidget **pmenu)
{
    // The press is built by hand and delivered straight to the view, so no real pointer is
    // involved. The view needs its GdkWindow by then, which is why callers show the dialog first.
    GdkEvent *ev = gdk_event_new(GDK_BUTTON_PRESS);
    // The event owns a reference to its window and gdk_event_free drops it, so one is taken here;
    // without it the view's window would lose a reference.
    ev->button.window = (GdkWindow *) g_object_ref(gtk_widget_get_window(dialog_view()));
    ev->button.button = 3;
    // A hand-built event carries no device, so it gets the pointer of the default seat.
    ev->button.device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gtk_widget_event(dialog_view(), ev);
    gdk_event_free(ev);
    std::vector<std::string> labels;
    *pmenu = nullptr;
    // A GTK menu that pops up sits in a toplevel window of its own, so it is found as the child of
    // a toplevel. Hidden menus are skipped; with several visible ones the last in the list wins,
    // and with none the result is empty and the menu null.
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *m = gtk_bin_get_child(GTK_BIN(l->data));
        if (m != nullptr && GTK_IS_MENU(m) && gtk_widget_get_visible(m)) {
            *pmenu = m;
        }
    }
    // Frees the list alone; the windows belong to GTK.
    g_list_free(tops);
    if (*pmenu != nullptr) {
        GList *items = gtk_container_get_children(GTK_CONTAINER(*pmenu));
        for (GList *l = items; l != nullptr; l = l->next) {
            labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
        }
        g_list_free(items);
    }
    return labels;
}

TEST(EditDialog, KeywordMenuOffersWhatTheBlockLacks)
{
    open_block(SYSTEM);
    gtk_widget_show_now(open_edit_dialog);
    gtk_text_buffer_set_text(dialog_buffer(), "system\nendog y1 y2\nequation y const x\n", -1);
    GtkTextIter pos;
    gtk_text_buffer_get_iter_at_line_offset(dialog_buffer(), &pos, 2, 10);
    gtk_text_buffer_place_cursor(dialog_buffer(), &pos);
    GtkWidget *menu = nullptr;
    // No item for endogenous variables is expected, as the block already has an endog line. Order
    // matters too, since the first item is activated below.
    std::vector<std::string> want = {"Add equation", "Add identity", "Add list of instruments"};
    EXPECT_EQ(right_click_menu(&menu), want);
    ASSERT_NE(menu, nullptr);
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
    g_list_free(items);
    gchar *t = textview_get_text(dialog_view());
    EXPECT_STREQ(t, "system\nendog y1 y2\nequation y const x\nequation \n");
    g_free(t);
    close_all();

    open_block(NLS);
    gtk_widget_show_now(open_edit_dialog);
    want = {"Add derivative"};
    EXPECT_EQ(right_click_menu(&menu), want);
    if (menu != nullptr) {
        // No item is chosen here, so the menu would stay visible, and the GMM check below, which
        // expects no menu, could find this one.
        gtk_widget_destroy(menu);
    }
    close_all();
    open_block(GMM);
    gtk_widget_show_now(open_edit_dialog);
    EXPECT_TRUE(right_click_menu(&menu).empty());
    close_all();
}

sikvo_opt seen_opt = 0;
// Reads the options and never the text, so the tests using it look at the switches alone.
void take_opt(GtkWidget *, edit_dialog_info *info)
{
    seen_opt = edit_dialog_get_opt(info);
    edit_dialog_close(info);
}

TEST(EditDialog, SystemEstimatorLocksTheIterationSwitches)
{
    edit_dialog_special_get_text(nullptr);
    open_block(SYSTEM, take_opt);
    GtkWidget *combo = find_widget(open_edit_dialog, GTK_TYPE_COMBO_BOX);
    ASSERT_NE(combo, nullptr);
    GtkWidget *bt = find_button(open_edit_dialog, "Iterated estimation");
    GtkWidget *bv = find_button(open_edit_dialog, "Show details of iterations");
    ASSERT_TRUE(bt != nullptr && bv != nullptr);
    // The rows run in order on one dialog, each starting from what the previous left. FIML forces
    // iteration on, so LIML after it must switch it off again; only SUR leaves the choice open.
    // The details switch is usable just where iteration is on.
    struct row {
        int method;
        bool iterated, bt_sensitive, bv_sensitive;
    } rows[] = {
        {SYS_METHOD_FIML, true, false, true},
        {SYS_METHOD_LIML, false, false, false},
        {SYS_METHOD_SUR, false, true, false},
        {SYS_METHOD_TSLS, false, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.method);
        // The method code serves as the combo's index, and the change is handled within this call,
        // so the switches can be checked right away.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), r.method);
        EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(bt)), r.iterated);
        EXPECT_EQ(gtk_widget_get_sensitive(bt), r.bt_sensitive);
        EXPECT_EQ(gtk_widget_get_sensitive(bv), r.bv_sensitive);
    }
    // 3SLS leaves iteration to the user: turning it on by hand must enable the details switch.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), SYS_METHOD_3SLS);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bt), TRUE);
    EXPECT_TRUE(gtk_widget_get_sensitive(bv));
    gtk_text_buffer_set_text(dialog_buffer(), "system\nend system\n", -1);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    // The method code travels in the same value as the flags, so the two switch bits are masked
    // off before comparing.
    EXPECT_EQ(seen_opt & ~(OPT_T | OPT_V), (sikvo_opt) SYS_METHOD_3SLS);
    EXPECT_TRUE(seen_opt & OPT_T);
}

TEST(EditDialog, MleStandardErrorChoicesDependOnTheData)
{
    for (int structure : {CROSS_SECTION, TIME_SERIES}) {
        int saved = dataset->structure;
        dataset->structure = structure;
        open_block(MLE, take_opt);
        // The structure matters only while the dialog is built. Restoring it before the first
        // assertion means a fatal failure can't leave the shared dataset altered for later tests.
        dataset->structure = saved;
        GtkWidget *combo = find_widget(open_edit_dialog, GTK_TYPE_COMBO_BOX);
        ASSERT_NE(combo, nullptr);
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
        EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), structure == TIME_SERIES ? 4 : 3);
        // Index 2 exists in both lists, of 3 and 4 entries, and must mean the same choice in both:
        // OPT_R without OPT_H or OPT_N.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
        gtk_text_buffer_set_text(dialog_buffer(), "mle l = x\nend mle\n", -1);
        gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
        EXPECT_EQ(seen_opt & (OPT_H | OPT_R | OPT_N), (sikvo_opt) OPT_R);
    }
}

TEST(EditDialog, RevisionStartsFromTheModelsOptions)
{
    // Lives outside the loop because each dialog gets its address as user data and reads the
    // options from it.
    MODEL revised{};
    struct row {
        int ci;
        sikvo_opt model_opt;
        const char *combo;   // the combo's starting text, or nullptr for none
        sikvo_opt want;      // the bits OK hands over
    } rows[] = {
        {NLS, OPT_R, nullptr, OPT_R},
        {NLS, 0, nullptr, 0},
        {GMM, OPT_I | OPT_L, "Iterated estimation", OPT_I | OPT_L},
        {GMM, OPT_T, "Two-step estimation", OPT_T},
        {MLE, OPT_H, "Hessian", OPT_H},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.ci);
        revised.opt = r.model_opt;
        edit_dialog(r.ci, "revise", "Type:", "the old block\n", take_opt, &revised, 3, nullptr);
        gchar *t = textview_get_text(dialog_view());
        EXPECT_STREQ(t, "the old block\n");
        g_free(t);
        // a revision offers no Clear
        EXPECT_EQ(find_button(open_edit_dialog, "gtk-clear"), nullptr);
        if (r.combo != nullptr) {
            gchar *c = combo_box_get_active_text(find_widget(open_edit_dialog, GTK_TYPE_COMBO_BOX));
            EXPECT_STREQ(c, r.combo);
            g_free(c);
        }
        gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
        // Compared without a mask, so a stray extra bit fails too. In the second row seen_opt
        // still holds OPT_R from the first, so a 0 shows that the handler ran and the switch
        // started off.
        EXPECT_EQ(seen_opt, r.want);
    }
}

// Dialog actions of the blocking tests.
void type_into(GtkWidget *dialog, const char *text)
{
    gtk_entry_set_text(GTK_ENTRY(find_widget(dialog, GTK_TYPE_ENTRY)), text);
}

// Points at the blocking caller's flag, so that an action running while that call waits can read
// it; flags_seen keeps the readings for checking afterwards.
int *watched_flag = nullptr;
std::vector<int> flags_seen;

// Runs while the blocking call is waiting. The OK button is looked up once, which works because
// the dialog survives both refusals: "" reaches the handler as null, "bad" is reset, and "good"
// closes it.
void reject_then_accept(GtkWidget *dialog, gpointer)
{
    GtkWidget *ok = find_button(dialog, "gtk-ok");
    type_into(dialog, "");
    gtk_button_clicked(GTK_BUTTON(ok));
    flags_seen.push_back(*watched_flag);
    type_into(dialog, "bad");
    gtk_button_clicked(GTK_BUTTON(ok));
    flags_seen.push_back(*watched_flag);
    type_into(dialog, "good");
    gtk_button_clicked(GTK_BUTTON(ok));
}

// The refused name comes first, so Escape is tested on a dialog whose handler has already run
// once.
void reject_then_escape(GtkWidget *dialog, gpointer)
{
    type_into(dialog, "bad");
    gtk_button_clicked(GTK_BUTTON(find_button(dialog, "gtk-ok")));
    send_key(dialog, GDK_KEY_Escape);
}

TEST(EditDialog, BlockingCallerSeesWhetherTheInputWasAccepted)
{
    int canceled = 0;
    watched_flag = &canceled;
    flags_seen.clear();
    accepted_name.clear();
    // Must be queued before the call, which returns only when the dialog is gone.
    dialog_test_queue_action(reject_then_accept, nullptr);
    blocking_edit_dialog(0, "sikvo: name variable", "Name:", nullptr, take_good_name, nullptr, 0,
                         nullptr, &canceled);
    // empty input and a rejected name both leave the dialog waiting
    EXPECT_EQ(flags_seen, (std::vector<int>{1, 1}));
    // The flag reads 1 while the dialog waits and goes to 0 only once the handler has accepted the
    // input.
    EXPECT_EQ(canceled, 0);
    EXPECT_EQ(accepted_name, "good");
    EXPECT_EQ(open_edit_dialog, nullptr);

    // Set back to 0 so that the 1 below is the work of this second call.
    canceled = 0;
    dialog_test_queue_action(reject_then_escape, nullptr);
    blocking_edit_dialog(0, "sikvo: name variable", "Name:", nullptr, take_good_name, nullptr, 0,
                         nullptr, &canceled);
    EXPECT_EQ(canceled, 1);
    EXPECT_EQ(open_edit_dialog, nullptr);
}

// ---- the command entry ----

void command_entry(const char *line)
{
    // Opens without a flag, so it returns at once and the line can be typed in. Draining
    // afterwards lets windows the command opened settle before the checks.
    edit_dialog(MINIBUF, "sikvo: command entry", "Type a command:", nullptr, do_minibuf,
                nullptr, 0, nullptr);
    type_into(open_edit_dialog, line);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    drain_events();
}

TEST(CommandEntry, RunsRecordsOrRefuses)
{
    int n0 = dialogs_n_messages();
    command_entry("");
    EXPECT_EQ(open_edit_dialog, nullptr);
    EXPECT_EQ(dialogs_n_messages(), n0);

    for (const char *refused : {"loop 3", "var 2 y x", "nls y = b*x"}) {
        SCOPED_TRACE(refused);
        // Counted anew for each command, so an extra message from one doesn't shift the check of
        // the next.
        int n = dialogs_n_messages();
        command_entry(refused);
        EXPECT_EQ(dialogs_n_messages(), n + 1);
        EXPECT_STREQ(dialogs_last_message(), "Sorry, this item not yet implemented!");
    }

    command_entry("nulldata 30");
    ASSERT_EQ(dataset->n, 30);
    command_entry("series ex = normal()");
    command_entry("series cex = 2 * ex + 1");
    int v = current_series_index(dataset, "cex");
    ASSERT_GT(v, 0);
    int x = current_series_index(dataset, "ex");
    // The values of ex are random, so the check recomputes cex from ex at one observation instead
    // of comparing with a constant.
    EXPECT_DOUBLE_EQ(dataset->Z[v][4], 2 * dataset->Z[x][4] + 1);
    EXPECT_NE(logged().find("series cex = 2 * ex + 1"), std::string::npos) << logged();

    // an estimator runs as from the model menu: a model window, logged
    command_entry("ols cex const ex");
    int type = 0;
    MODEL *pmod = (MODEL *) get_last_model(&type);
    ASSERT_NE(pmod, nullptr);
    EXPECT_EQ(pmod->ci, OLS);
    // Expects this to be the first model estimated in the session; a test that estimates one
    // earlier would change both this number and the "# model 1" header in the log.
    EXPECT_EQ(pmod->ID, 1);
    EXPECT_NE(logged().find("# model 1\nols cex"), std::string::npos) << logged();
}

// ---- the block estimators ----

void run_nls_block(const char *text)
{
    // Forgets any remembered block first, so each run starts alike; the editor's contents are then
    // replaced as a whole.
    edit_dialog_special_get_text(nullptr);
    edit_dialog(NLS, "sikvo: nonlinear least squares", "NLS:", nullptr, do_nls_model, nullptr,
                3, nullptr);
    gtk_text_buffer_set_text(dialog_buffer(), text, -1);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    drain_events();
}

TEST(BlockModels, GenerationRunsAndTheCoreErrorKeepsTheDialog)
{
    // Makes data only if none is loaded, so the test also works when run alone and otherwise keeps
    // the series made before.
    if (dataset->n == 0) {
        command_entry("nulldata 30");
    }
    int n = dialogs_n_messages();
    // This relies on nby not being a series yet. The next test creates it, so the order of the two
    // matters.
    run_nls_block("# start values\nscalar nb0 = 1\nparam nb1 = 0.5\n"
                  "nby = nb0 + nb1*nbx\nderiv nb0 = 1\nend nls\n");
    // The assignments run before the model line is tried, so both scalars keep their values though
    // the estimation fails. The param line with a value is run, and logged, as a genr command.
    EXPECT_EQ(scalar_value("nb0"), 1.0);
    EXPECT_EQ(scalar_value("nb1"), 0.5);
    std::string log = logged();
    EXPECT_NE(log.find("scalar nb0 = 1"), std::string::npos);
    EXPECT_NE(log.find("genr nb1 = 0.5"), std::string::npos);
    // the core refuses the model line (no series nby): shown, nothing
    // logged, and the dialog stays for a correction
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("not a series"), std::string::npos);
    EXPECT_EQ(log.find("nls nby"), std::string::npos);
    EXPECT_NE(open_edit_dialog, nullptr);
    // The failed run leaves the dialog open, and an open block editor would turn away the next
    // test's request.
    close_all();
}

TEST(BlockModels, AnEstimatedBlockIsLoggedAndClosesTheDialog)
{
    if (dataset->n == 0) {
        command_entry("nulldata 30");
    }
    command_entry("series nbx = obs");
    // The true slope on sqrt(nbx) is 3; the sine adds a bounded disturbance, so the fit isn't
    // exact and the estimate is checked against the range 2.5 to 3.5.
    command_entry("series nby = 2 + 3*sqrt(nbx) + sin(nbx)");
    int n = dialogs_n_messages();
    // The block has neither the "nls" word nor an "end nls" line. The log must show both added,
    // with the two scalar lines kept out of the model's own block.
    run_nls_block("scalar nc0 = 1\nscalar nc1 = 1\nnby = nc0 + nc1*sqrt(nbx)\nparams nc0 nc1\n");
    EXPECT_EQ(dialogs_n_messages(), n) << dialogs_last_message();
    EXPECT_EQ(open_edit_dialog, nullptr);
    const std::string log = logged();
    EXPECT_NE(log.find("nls nby = nc0 + nc1*sqrt(nbx)\nparams nc0 nc1\nend nls"), std::string::npos) << log;
    // the estimates are in the parameters: least squares of nby on sqrt(nbx)
    EXPECT_GT(scalar_value("nc1"), 2.5);
    EXPECT_LT(scalar_value("nc1"), 3.5);
    // revising the model shows its block again
    int type = 0;
    auto *pmod = static_cast<MODEL *>(get_last_model(&type));
    ASSERT_NE(pmod, nullptr);
    ASSERT_EQ(pmod->ci, NLS);
    revise_nl_model(pmod, nullptr);
    ASSERT_NE(open_edit_dialog, nullptr);
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(dialog_buffer(), &a, &b);
    gchar *text = gtk_text_buffer_get_text(dialog_buffer(), &a, &b, FALSE);
    // The revised text starts with the added "nls" but has no "end nls", and the scalar lines that
    // set the start values are absent.
    EXPECT_STREQ(text, "nls nby = nc0 + nc1*sqrt(nbx)\nparams nc0 nc1\n");
    g_free(text);
    close_all();
}

} // namespace
