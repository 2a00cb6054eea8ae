// The dialog kit and the base utilities.
#include <fstream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "focus.h"
#include "gui_test_util.h"
#include "sikvo.h"
#include "temp_home.h"

namespace {

TEST(DialogKit, BlockingDialogBeforeTheMainWindow)
{
    // This test needs a program without a main window, so no earlier one may leave mdata set.
    ASSERT_EQ(mdata, nullptr);
    GtkWidget *d = sikvo_dialog_new(nullptr, nullptr, DIALOG_BLOCKING);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "sikvo");
    // A handler id of 0 means none was found: without a main window the dialog is not tied to a
    // parent's destruction, yet it must still open with the default title.
    EXPECT_EQ(g_signal_handler_find(d, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    (gpointer) sikvo_dialog_set_destruction, nullptr), 0u);
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(d)));
    EXPECT_EQ(get_current_dialog(), d);
    gtk_widget_destroy(d);
    EXPECT_EQ(get_current_dialog(), nullptr);

    // A dialog made without DIALOG_BLOCKING does not become the current dialog, whatever its other
    // flags are.
    GtkWidget *u = sikvo_dialog_new("t", nullptr, DIALOG_UNDECORATED | DIALOG_RESIZABLE);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(u)));
    EXPECT_TRUE(gtk_window_get_resizable(GTK_WINDOW(u)));
    EXPECT_EQ(get_current_dialog(), nullptr);
    gtk_widget_destroy(u);
}

TEST(DialogKit, ModalWindowsKeepTheMainWindowInsensitive)
{
    // A zeroed structure with just a toplevel stands in for the main window, as the toplevel is
    // what the modal dialogs make insensitive.
    windata_t fake{};
    fake.toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    mdata = &fake;
    // The dialogs are closed in both orders. The count goes from 2 to 1 to 0, and the main window
    // must stay insensitive at 1, whichever dialog is left, and wake only at 0. The quasi-modal
    // one counts too, though GTK does not see it as modal.
    for (int order = 0; order < 2; order++) {
        GtkWidget *a = sikvo_dialog_new("a", nullptr, DIALOG_MODAL);
        GtkWidget *b = sikvo_dialog_new("b", nullptr, DIALOG_QUASI_MODAL);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(a)));
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(b)));
        EXPECT_FALSE(gtk_widget_get_sensitive(fake.toplevel));
        gtk_widget_destroy(order == 0 ? a : b);
        EXPECT_FALSE(gtk_widget_get_sensitive(fake.toplevel));
        gtk_widget_destroy(order == 0 ? b : a);
        EXPECT_TRUE(gtk_widget_get_sensitive(fake.toplevel));
        EXPECT_EQ(get_modal_count(), 0);
    }
    // One decrement too many must stop at 0; a count of -1 would upset the balance for the next
    // modal dialog.
    decrement_modal_count();
    EXPECT_EQ(get_modal_count(), 0);
    gtk_widget_destroy(fake.toplevel);
    // mdata points at a local variable, so it has to be reset before the function returns or later
    // tests would follow a dangling pointer.
    mdata = nullptr;
}

TEST(DialogKit, OptionCombo)
{
    const int vals[] = {0x1, 0x2, 0x4};
    const char *strs[] = {"one", "two", "four", nullptr};
    sikvo_opt opt = 0;
    opt_combo_spec spec{&opt, vals, strs};
    // The combo starts on entry 1 and writes that entry's bit at once, before the user does
    // anything. It goes on writing through the pointer in spec, so opt has to live as long as the
    // combo.
    GtkWidget *combo = sikvo_opts_combo(&spec, 1);
    EXPECT_EQ(opt, 0x2u);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
    EXPECT_EQ(opt, 0x4u);
    gtk_widget_destroy(combo);

    // a left-out entry is not shown, but its bit is still cleared
    int masked[] = {1, 0};
    opt = 0x1;
    GtkWidget *m = sikvo_opts_combo_masked(&spec, 2, masked);
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(m));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);
    // Rows count only the entries shown, "two" and "four", so row 1 is "four" and gives 0x4. The
    // 0x1 set beforehand belongs to the hidden entry and must not survive.
    gtk_combo_box_set_active(GTK_COMBO_BOX(m), 1);
    EXPECT_EQ(opt, 0x4u);
    gtk_widget_destroy(m);
}

TEST(DialogKit, OptionButtonsAndSensitivity)
{
    // The plain button sets its bit when ticked. The switched one works the other way round:
    // ticking takes 0x8 out of 0x9, leaving 0x1, and unticking puts it back. The other bit, 0x1,
    // is never touched.
    struct {
        bool switched;
        sikvo_opt start, after_tick, after_untick;
    } cases[] = {{false, 0x0, 0x8, 0x0}, {true, 0x9, 0x1, 0x9}};
    for (const auto &c : cases) {
        sikvo_opt opt = c.start;
        GtkWidget *b = c.switched ? sikvo_option_check_button_switched("x", &opt, 0x8)
                                  : sikvo_option_check_button("x", &opt, 0x8);
        GtkWidget *dep = gtk_entry_new(), *neg = gtk_entry_new();
        // The first entry can be used while the button is ticked and the second while it is not,
        // so the two must be in opposite states after a tick.
        sensitize_conditional_on(dep, b);
        desensitize_conditional_on(neg, b);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
        EXPECT_EQ(opt, c.after_tick);
        EXPECT_TRUE(gtk_widget_get_sensitive(dep));
        EXPECT_FALSE(gtk_widget_get_sensitive(neg));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), FALSE);
        EXPECT_EQ(opt, c.after_untick);
        EXPECT_FALSE(gtk_widget_get_sensitive(dep));
        for (GtkWidget *w : {b, dep, neg}) {
            // These widgets were never put in a container, so their first reference is still
            // floating. Sinking it makes it the test's own, which keeps the widget valid through
            // the destroy until the unref frees it.
            g_object_ref_sink(w);
            gtk_widget_destroy(w);
            g_object_unref(w);
        }
    }
}

TEST(DialogKit, ButtonsEntriesAndEscape)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The start value of -1 means that nothing was chosen. Clicking OK writes 0 when no choice
    // variable is given, and otherwise the value that variable holds, here 2.
    int ret = -1, choice = 2;
    GtkWidget *ok = ok_validate_button(hbox, &ret, nullptr);
    gtk_button_clicked(GTK_BUTTON(ok));
    EXPECT_EQ(ret, 0);
    ret = -1;
    gtk_button_clicked(GTK_BUTTON(ok_validate_button(hbox, &ret, &choice)));
    EXPECT_EQ(ret, 2);
    gtk_widget_destroy(hbox);

    // Spaces are cut at both ends but kept inside. Text that is empty or all spaces gives null,
    // not an empty string, so callers have one test for no input; g_free accepts that null.
    struct {
        const char *text, *want;
    } entries[] = {{"  a b  ", "a b"}, {"   ", nullptr}, {"", nullptr}, {"x", "x"}};
    for (const auto &e : entries) {
        GtkWidget *entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), e.text);
        gchar *got = entry_box_get_trimmed_text(entry);
        if (e.want == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_STREQ(got, e.want);
        }
        g_free(got);
        gtk_widget_destroy(entry);
    }

    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *content, *buttons;
    sikvo_emulated_dialog_add_structure(win, &content, &buttons);
    GtkWidget *e = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(content), e);
    gtk_widget_show_all(win);
    // GLib sets win to null when the window is finalized, which is how the test can tell that
    // Escape destroyed it without touching freed memory.
    g_object_add_weak_pointer(G_OBJECT(win), (gpointer *) &win);
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_a;
    // FALSE passes other keys on, so typing in the entry still works. The handler is given the
    // entry, not the window, and has to find the toplevel from it.
    EXPECT_FALSE(esc_kills_window(e, &key, nullptr));
    ASSERT_NE(win, nullptr);
    key.keyval = GDK_KEY_Escape;
    EXPECT_TRUE(esc_kills_window(e, &key, nullptr));
    EXPECT_EQ(win, nullptr);
}

TEST(DialogKit, ComboHelpers)
{
    GtkWidget *c = combo_box_text_new_with_entry();
    GList *l = nullptr;
    l = g_list_append(l, (gpointer) "b");
    l = g_list_append(l, (gpointer) "c");
    set_combo_box_strings_from_list(c, l);
    // Only the list nodes are freed: the strings are literals, and the combo has its own copies of
    // them.
    g_list_free(l);
    combo_box_prepend_text(c, "a");
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), 0);
    gchar *s = combo_box_get_active_text(c);
    EXPECT_STREQ(s, "a");
    g_free(s);
    combo_box_remove(c, 0);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(c)), nullptr), 2);
    depopulate_combo_box(GTK_COMBO_BOX(c));
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(c)), nullptr), 0);
    // The list is empty by now, so this shows that the default text goes into the entry and need
    // not be one of the choices.
    set_combo_box_default_text(GTK_COMBO_BOX(c), "typed");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c)))), "typed");
    gtk_widget_destroy(c);
}

TEST(BaseUtils, LabelsTitlesAndFontSpecs)
{
    gchar *t = sikvo_window_title(nullptr);
    EXPECT_STREQ(t, "sikvo: untitled");
    g_free(t);
    t = sikvo_window_title("model 1");
    EXPECT_STREQ(t, "sikvo: model 1");
    g_free(t);

    // GTK takes a single underscore in a label as the mark of a mnemonic, so each one is doubled
    // to be shown as it is: one becomes two, and two become four.
    gchar *u = double_underscores_new("a_b__c");
    EXPECT_STREQ(u, "a__b____c");
    g_free(u);
    char base[64];
    // The last argument asks for the underscores to be doubled as well. Both kinds of slash count
    // as separators, whatever the platform.
    EXPECT_STREQ(sikvo_basename(base, "/x/y/my_data.sdx", 1), "my__data.sdx");
    EXPECT_STREQ(sikvo_basename(base, "C:\\x\\plain.inp", 0), "plain.inp");

    // Direction 0 turns the space before the size into a comma, and direction 1 does the reverse.
    // Only a separator followed by a size is changed: the spaces within the name stay, and so does
    // the comma in "Sans,Bold".
    struct {
        const char *src;
        int dir;
        const char *want;
    } fonts[] = {
        {"DejaVu Sans Mono 10", 0, "DejaVu Sans Mono,10"},
        {"DejaVu Sans Mono,10", 1, "DejaVu Sans Mono 10"},
        {"DejaVu Sans Mono", 0, "DejaVu Sans Mono"},
        {"Sans,Bold", 1, "Sans,Bold"},
    };
    for (const auto &f : fonts) {
        char buf[64];
        EXPECT_STREQ(adjust_fontspec_string(buf, f.src, f.dir), f.want);
    }
    EXPECT_GT(get_string_width("MMMM"), get_string_width("M"));
    EXPECT_EQ(strlen(print_today()), 10u);
}

// The file is read in binary, so line ends are compared as they are on disk. One that cannot be
// opened gives an empty string, which fails the comparison.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(BaseUtils, FilesAndTemporaryFiles)
{
    std::string dir = std::string(test_home_dir()) + "/files";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string src = dir + "/src.txt";
    std::ofstream(src) << "contents\n";

    // the same file by another spelling is never copied onto itself
    std::string other = dir + "/../files/./src.txt";
    // Opening the target for writing would empty the source before it was read. Comparing the
    // names as text would not notice, as here and with the link below they differ for one and the
    // same file. The call returns 0 because nothing needs doing.
    EXPECT_EQ(copyfile(src.c_str(), other.c_str()), 0);
    std::string link = dir + "/link.txt";
    ASSERT_EQ(symlink(src.c_str(), link.c_str()), 0);
    EXPECT_EQ(copyfile(link.c_str(), src.c_str()), 0);
    EXPECT_EQ(slurp(src), "contents\n");

    std::string dest = dir + "/dest.txt";
    EXPECT_EQ(copyfile(src.c_str(), dest.c_str()), 0);
    EXPECT_EQ(slurp(dest), "contents\n");
    int n = dialogs_n_messages();
    // The failed copy aims at a file that already exists. The length read further down, 9 bytes
    // for "contents" and its newline, shows that the file was not emptied, and the count shows
    // that exactly one message appeared.
    EXPECT_EQ(copyfile((dir + "/missing").c_str(), dest.c_str()), ERR_FILE_OPEN);
    EXPECT_EQ(dialogs_n_messages(), n + 1);

    gchar *text = nullptr;
    gsize len = 0;
    EXPECT_EQ(sikvo_file_get_contents(dest.c_str(), &text, &len), 0);
    EXPECT_EQ(len, 9u);
    g_free(text);
    EXPECT_EQ(sikvo_file_get_contents((dir + "/missing").c_str(), &text, &len), ERR_FILE_OPEN);

    // The pattern may be given with its suffix or without; the name comes out in the same form
    // either way.
    struct {
        const char *tmpl;
    } temps[] = {{"/tt"}, {"/tt.XXXXXX"}};
    for (const auto &tc : temps) {
        // The buffer has to be writable and longer than the pattern, because the function puts the
        // final name into it.
        char buf[MAXLEN];
        snprintf(buf, sizeof buf, "%s%s", dir.c_str(), tc.tmpl);
        FILE *fp = sikvo_tempfile_open(buf);
        ASSERT_NE(fp, nullptr);
        fclose(fp);
        std::string name = buf;
        EXPECT_EQ(name.find(".XXXXXX"), std::string::npos);
        EXPECT_EQ(name.rfind(dir + "/tt.", 0), 0u);
        // After the directory come 3 characters for "/tt" and 7 for the dot and the six that
        // replace the X's.
        EXPECT_EQ(name.size(), dir.size() + 3 + 7);
        g_remove(buf);
    }
}

TEST(BaseUtils, PrintObjectsAndPlugins)
{
    PRN *prn = nullptr;
    ASSERT_EQ(bufopen(&prn), 0);
    ASSERT_NE(prn, nullptr);
    sikvo_print_destroy(prn);
    // Any pending error is cleared first, so that the message checked below comes from this
    // lookup.
    sikvo_error_clear();
    EXPECT_EQ(gui_get_plugin_function("no_such_plugin_function"), nullptr);
    EXPECT_NE(std::string(dialogs_last_message()).find("no_such_plugin_function"),
              std::string::npos);
}

TEST(FocusAndEntries, HintsAndPopups)
{
    GtkWidget *entry = gtk_entry_new();
    set_placeholder_text(entry, "type here");
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "type here");
    gtk_widget_destroy(entry);

    GtkWidget *menu = gtk_menu_new();
    int hits = 0;
    GtkWidget *item = add_popup_item("Do it", menu,
                                     G_CALLBACK(+[](GtkMenuItem *, gpointer p) { ++*(int *) p; }),
                                     &hits);
    EXPECT_TRUE(gtk_widget_get_visible(item));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_EQ(hits, 1);
    // A plain left click is not the handler's business: it returns FALSE, so the event goes on to
    // the widget's own handling.
    GdkEventButton ev{};
    ev.type = GDK_BUTTON_PRESS;
    ev.button = 1;
    EXPECT_FALSE(popup_menu_handler(nullptr, &ev, menu));
    gtk_widget_destroy(menu);
}

}
