// Icons and toolbars: the icon bundle, the sizing rule, tooltips with
// their shortcut hints, and the main window's toolbar.
#include <string>
#include <gtest/gtest.h>

#include "settings.h"
#include "sikvo.h"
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
    GtkIconSet *before = gtk_icon_factory_lookup_default("sikvo-model");
    sikvo_stock_icons_init();
    EXPECT_EQ(gtk_icon_factory_lookup_default("sikvo-model"), before);
    EXPECT_EQ(toolbar_icon_size, size);
}

TEST(Icons, AutomaticSizeFollowsPixelDensity)
{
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
        EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(mdata->toolbar)), sw ? 10 : 11);
        gtk_widget_destroy(box);
    }
    swallow = 0;
}

} // namespace
