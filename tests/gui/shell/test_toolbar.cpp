// Icons and toolbars: the icon bundle, the sizing rule, tooltips with
// their shortcut hints, and the main window's toolbar.
#include <set>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "gui_utils.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "toolbar.h"

namespace {

TEST(Icons, BundleAndBuiltInIconsAreRegisteredOnce)
{
    sikvo_stock_icons_init();
    GtkIconSize size = toolbar_icon_size;
    for (const char *id : {"sikvo-model", "sikvo-winlist", "sikvo-split-v", "sikvo-query",
                           "sikvo-sikvo", "sikvo-eye-off", "sikvo-markdown"}) {
        EXPECT_NE(gtk_icon_factory_lookup_default(id), nullptr) << id;
    }
    // The icon set's address is compared: a second registration under the same name would put a
    // different set in its place.
    GtkIconSet *before = gtk_icon_factory_lookup_default("sikvo-model");
    sikvo_stock_icons_init();
    EXPECT_EQ(gtk_icon_factory_lookup_default("sikvo-model"), before);
    EXPECT_EQ(toolbar_icon_size, size);
}

TEST(Icons, AutomaticSizeFollowsPixelDensity)
{
    // The figures beside the rows are the millimetres taken up by 16 pixels: 600 * 16 / 1920 =
    // 5.0. Icons grow when this is below 2.8, and 300 * 16 / 1714 is just over it. A monitor that
    // reports no pixels gets the normal size.
    struct { int mm, px, big; } cases[] = {
        {600, 1920, 0},  // 5.0
        {600, 3840, 1},  // 2.5
        {300, 1714, 0},  // 2.8 exactly is not below
        {300, 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(icons_bigger_for_monitor(c.mm, c.px), c.big) << c.mm << " " << c.px;
    }
}

TEST(Toolbars, TooltipsCarryShortcuts)
{
    // The last row shows that a button without a shortcut hint keeps its label unchanged as the
    // tooltip.
    struct { tool_item row; const char *tip; } cases[] = {
        {{"Find...", "gtk-find", nullptr, 31}, "Find... (Ctrl+F)"},
        {{"Replace...", "gtk-find-and-replace", nullptr, 3}, "Replace... (Ctrl+H)"},
        {{"Save", "gtk-save", nullptr, 1}, "Save (Ctrl+S)"},
        {{"Run", "gtk-execute", nullptr, 5}, "Run (Ctrl+R)"},
        {{"Print...", "gtk-print", nullptr, 7}, "Print..."},
    };
    GtkWidget *tb = sikvo_toolbar_new(nullptr);
    EXPECT_STREQ(gtk_widget_get_name(tb), "sikvo_toolbar");
    for (auto &c : cases) {
        GtkWidget *b = sikvo_toolbar_insert(tb, &c.row, nullptr, nullptr, -1);
        gchar *tip = gtk_widget_get_tooltip_text(b);
        EXPECT_STREQ(tip, c.tip);
        g_free(tip);
    }
    gtk_widget_destroy(tb);
}

TEST(Toolbars, MainToolbarWithAndWithoutTheConsole)
{
    mdata = mdata ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    for (int sw : {0, 1}) {
        swallow = sw;
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        add_mainwin_toolbar(box);
        // With swallow on, the toolbar has one item fewer, 10 instead of 11.
        EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(mdata->toolbar)), sw ? 10 : 11);
        gtk_widget_destroy(box);
    }
    // swallow is global, so it is set back for the tests that follow.
    swallow = 0;
}

// A screen reader tells the buttons apart by the names their tooltips
// show (the tooltip may add the shortcut).
TEST(Toolbars, MainButtonsAreNamedAsTheirTooltips)
{
    mdata = mdata ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    swallow = 0;
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    add_mainwin_toolbar(box);
    std::set<std::string> names;
    int n = gtk_toolbar_get_n_items(GTK_TOOLBAR(mdata->toolbar));
    for (int i = 0; i < n; i++) {
        GtkWidget *item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(mdata->toolbar), i));
        // The tool item is a container around the real button: the accessible name belongs to the
        // button, the tooltip to the item.
        GtkWidget *button = gtk_bin_get_child(GTK_BIN(item));
        ASSERT_TRUE(GTK_IS_BUTTON(button));
        const char *name = atk_object_get_name(gtk_widget_get_accessible(button));
        gchar *tip = gtk_widget_get_tooltip_text(item);
        ASSERT_NE(name, nullptr) << tip;
        ASSERT_NE(tip, nullptr);
        // Needed beside the prefix check, because an empty name is a prefix of any tooltip and
        // would pass it.
        EXPECT_NE(*name, '\0');
        EXPECT_TRUE(g_str_has_prefix(tip, name)) << tip << " / " << name;
        names.insert(name);
        g_free(tip);
    }
    // Names collect in a set, so a total equal to the item count means that no two buttons share
    // one.
    EXPECT_EQ((int) names.size(), n);
    EXPECT_EQ(names.count("open sikvo console"), 1u);
    gtk_widget_destroy(box);
}

// Stand-ins for the desktop's programs in a folder of their own: each
// writes its arguments into "<name>.ran" there.
struct fake_programs {
    std::string dir, old_path;
    fake_programs()
    {
        gchar *d = g_dir_make_tmp("progs-XXXXXX", nullptr);
        dir = d;
        g_free(d);
        old_path = g_getenv("PATH") ? g_getenv("PATH") : "";
        // PATH holds nothing but this folder, so installed programs are hidden and only the added
        // ones can be found. The change covers the whole process until the destructor undoes it.
        g_setenv("PATH", dir.c_str(), TRUE);
    }
    ~fake_programs()
    {
        g_setenv("PATH", old_path.c_str(), TRUE);
        sikvo_deltree(dir.c_str());
    }
    void add(const char *name)
    {
        std::string path = dir + "/" + name;
        // The redirection creates the .ran file even when there are no arguments, so its existence
        // alone shows that the program ran. The shell is named by its full path and echo is built
        // into it, so the script works under the reduced PATH.
        std::string text = "#!/bin/sh\necho \"$@\" > '" + path + ".ran'\n";
        g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
        g_chmod(path.c_str(), 0755);
    }
    // A terminal program that runs the command after its -e.
    void add_terminal(const char *name)
    {
        std::string path = dir + "/" + name;
        // Drops a leading -e and becomes the command that follows: "xterm -e R --x" ends up
        // running "R --x".
        g_file_set_contents(path.c_str(), "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n", -1, nullptr);
        g_chmod(path.c_str(), 0755);
    }
    // What the program was given, once it has run; "none" when it did not.
    std::string ran(const char *name)
    {
        std::string path = dir + "/" + name + ".ran";
        // The programs run on their own, so their output may come late. Waits up to 250 times 20
        // ms, about five seconds.
        for (int i = 0; i < 250 && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS); i++) g_usleep(20000);
        gchar *s = nullptr;
        if (!g_file_get_contents(path.c_str(), &s, nullptr, nullptr)) return "none";
        std::string out = s;
        g_free(s);
        return out;
    }
};

void click_calculator(void)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    add_mainwin_toolbar(box);
    // The calculator is the first item on the toolbar, so moving it there means changing this
    // index.
    g_signal_emit_by_name(gtk_toolbar_get_nth_item(GTK_TOOLBAR(mdata->toolbar), 0), "clicked");
    gtk_widget_destroy(box);
}

// The calculator, R and TeX are this platform's programs, found on PATH,
// and a missing one is named in a message.
TEST(Toolbars, OutsideProgramsAreThisPlatformsAndMissingOnesAreNamed)
{
    mdata = mdata ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    {
        // The inner block ends the first set of programs, restoring PATH before the next set saves
        // and replaces it.
        fake_programs progs;
        progs.add("gnome-calculator");
        progs.add("R");
        progs.add_terminal("xterm");
        progs.add("pdflatex");
        click_calculator();
        // Started without arguments, the script writes just a newline, which still differs from
        // "none".
        EXPECT_NE(progs.ran("gnome-calculator"), "none");
        EXPECT_EQ(win32_start_R_async(), 0);
        EXPECT_NE(progs.ran("R").find("--no-restore-data"), std::string::npos);
        EXPECT_EQ(latex_is_ok(), 1);
    }
    fake_programs none;
    none.add_terminal("xterm");  // R runs in one
    struct { const char *setting, *message; } cases[] = {
        {"", "Calculator: not found"},
        {"nosuchcalc", "nosuchcalc: not found"},
    };
    for (const auto &c : cases) {
        g_strlcpy(calculator, c.setting, MAXLEN);
        click_calculator();
        // A program named in the setting is reported under that name.
        EXPECT_STREQ(dialogs_last_message(), c.message);
    }
    calculator[0] = '\0';
    // The terminal is present, so the failure has to come from looking for R itself and not from
    // the terminal that would run it.
    EXPECT_EQ(win32_start_R_async(), ERR_EXTERNAL);
    EXPECT_STREQ(dialogs_last_message(), "R: not found");
}

} // namespace
