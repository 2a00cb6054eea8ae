// Plot collections: plots drawn one after another gather in one window
// with a pager, and leave it by deletion, extraction or the window's end.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "gui_lib_env.h"
#include "gpt_control.h"
#include "plot_collection.h"
#include "plot_test_util.h"
#include "session.h"

namespace {

void flush_events()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

bool exists(const std::string &path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// The first records of the plot windows that are open.
std::vector<png_plot *> plot_windows()
{
    std::vector<png_plot *> out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *p = static_cast<png_plot *>(g_object_get_data(G_OBJECT(l->data), "plot"));
        if (p != nullptr && gtk_widget_get_visible(GTK_WIDGET(l->data))) out.push_back(p);
    }
    g_list_free(tops);
    return out;
}

void close_all_plots()
{
    for (png_plot *p : plot_windows()) gtk_widget_destroy(p->shell);
    flush_events();
}

struct dset_deleter {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};

// y = k x over ten observations, so that every plot differs.
struct plots_fixture : ::testing::Test {
    std::unique_ptr<dataset_record, dset_deleter> d;
    std::vector<std::string> files;

    void SetUp() override
    {
        dialogs_set_test_mode(1);
        d.reset(create_new_dataset(5, 10, 0));
        const char *names[] = {"const", "x", "y1", "y2", "y3"};
        for (int i = 0; i < 5; i++) strcpy(d->varname[i], names[i]);
        for (int t = 0; t < 10; t++) {
            d->Z[1][t] = t;
            for (int k = 1; k <= 3; k++) d->Z[1 + k][t] = k * t + (t % 3);
        }
        reset_collection_count();
    }
    void TearDown() override
    {
        close_all_plots();
        libset_set_int(PLOT_COLLECTION, 0);
        set_default_png_scale(1.0);
    }
    // Draws y_k against x as a plotting command does and shows it.
    png_plot *draw(int k)
    {
        int list[] = {2, 1 + k, 1};
        EXPECT_EQ(gnuplot(list, nullptr, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();
        files.push_back(sikvo_plotfile());
        EXPECT_EQ(register_graph(), 0) << sikvo_errmsg_get();
        flush_events();
        return plot_collection_receiver();
    }
};

using PlotCollections = plots_fixture;

std::string status_text(png_plot *plot)
{
    GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(plot->statusbar));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(area));
    std::string text = kids ? gtk_label_get_text(GTK_LABEL(kids->data)) : "";
    g_list_free(kids);
    return text;
}

// The pager buttons by action (1 to 4), and whether the separator is there.
std::vector<GtkWidget *> pager_buttons(png_plot *plot, bool *separator)
{
    std::vector<GtkWidget *> out(5, nullptr);
    *separator = false;
    GList *items = gtk_container_get_children(GTK_CONTAINER(plot->toolbar));
    int pos = 0;
    for (GList *l = items; l != nullptr; l = l->next, pos++) {
        int action = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(l->data), "action"));
        if (action >= 1 && action <= 4) {
            EXPECT_EQ(pos, action - 1);
            out[action] = GTK_WIDGET(l->data);
        }
        if (GTK_IS_SEPARATOR_TOOL_ITEM(l->data) && pos == 4) *separator = true;
    }
    g_list_free(items);
    return out;
}

void page(png_plot *first, int action)
{
    bool sep;
    GtkWidget *b = pager_buttons(first, &sep)[action];
    ASSERT_NE(b, nullptr);
    plot_pager_call(b, first);
    flush_events();
}

void choose(png_plot *plot, const char *label)
{
    activate(plot, label);
    flush_events();
}

void press_key(png_plot *plot, guint key)
{
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = key;
    plot_key_handler(plot->canvas, &ev, plot);
    flush_events();
}

} // namespace

TEST_F(PlotCollections, PlotsGatherAndArePagedThrough)
{
    libset_set_int(PLOT_COLLECTION, 2);
    png_plot *first = draw(1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first->shell)), "sikvo: graph");
    EXPECT_FALSE(plot_in_collection(first));
    EXPECT_TRUE(has(menu_labels(first), "Save to session as icon"));

    // each plot that joins is shown at once
    EXPECT_EQ(draw(2), first);
    EXPECT_EQ(plot_windows().size(), 1u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first->shell)), "sikvo: plot collection 1");
    EXPECT_EQ(status_text(first), "\tplot 2 of 2");
    EXPECT_STREQ(plot_collection_shown(first)->spec->file_name, files[1].c_str());
    bool sep = false;
    std::vector<GtkWidget *> pager = pager_buttons(first, &sep);
    EXPECT_TRUE(sep);
    for (int a = 1; a <= 4; a++) {
        ASSERT_NE(pager[a], nullptr) << a;
        EXPECT_EQ(gtk_widget_get_sensitive(pager[a]), a <= 2) << a;
    }
    draw(3);
    EXPECT_EQ(status_text(first), "\tplot 3 of 3");
    EXPECT_STREQ(plot_collection_shown(first)->spec->file_name, files[2].c_str());

    // paging; the ends do nothing where their buttons are insensitive
    struct { int action; int shown; const char *status; bool back, forward; } steps[] = {
        {1, 0, "\tplot 1 of 3", false, true},
        {2, 0, "\tplot 1 of 3", false, true},
        {3, 1, "\tplot 2 of 3", true, true},
        {4, 2, "\tplot 3 of 3", true, false},
        {3, 2, "\tplot 3 of 3", true, false},
        {1, 0, "\tplot 1 of 3", false, true},
        {4, 2, "\tplot 3 of 3", true, false},
    };
    for (const auto &s : steps) {
        page(first, s.action);
        png_plot *shown = plot_collection_shown(first);
        EXPECT_STREQ(shown->spec->file_name, files[s.shown].c_str()) << s.action;
        EXPECT_EQ(status_text(first), s.status) << s.action;
        pager = pager_buttons(first, &sep);
        EXPECT_EQ(gtk_widget_get_sensitive(pager[2]), s.back) << s.action;
        EXPECT_EQ(gtk_widget_get_sensitive(pager[3]), s.forward) << s.action;
    }

    // a plot of another size gets a window of its own and leaves the
    // collection as it was
    set_default_png_scale(1.2);
    draw(1);
    set_default_png_scale(1.0);
    EXPECT_EQ(plot_windows().size(), 2u);
    EXPECT_EQ(plot_collection_receiver(), first);
    EXPECT_EQ(g_list_length(first->collection->members), 3u);

    // in a collection the menu and the keys
    std::vector<std::string> labels = menu_labels(plot_collection_shown(first));
    for (const char *l : {"Delete plot", "Close collection", "Extract plot"}) EXPECT_TRUE(has(labels, l)) << l;
    for (const char *l : {"Close", "Save to session as icon"}) EXPECT_FALSE(has(labels, l)) << l;
    for (guint key : {GDK_KEY_q, GDK_KEY_s, GDK_KEY_z}) press_key(first, key);
    EXPECT_EQ(plot_windows().size(), 2u);
    EXPECT_EQ(first->session_graph, nullptr);
    EXPECT_FALSE(first->status & PLOT_ZOOMING);
    press_key(first, GDK_KEY_plus);
    for (GList *l = first->collection->members; l != nullptr; l = l->next) {
        png_plot *m = static_cast<png_plot *>(l->data);
        EXPECT_DOUBLE_EQ(m->spec->scale, 1.1) << m->spec->file_name;
        EXPECT_EQ(gdk_pixbuf_get_width(m->pixbuf), 704) << m->spec->file_name;
    }
}

TEST_F(PlotCollections, PlotsLeaveByExtractionDeletionAndTheWindowsEnd)
{
    libset_set_int(PLOT_COLLECTION, 2);
    png_plot *first = draw(1);
    ASSERT_EQ(add_to_session_callback(first), 0);  // before the others join
    std::string saved = first->spec->file_name;
    draw(2);
    draw(3);
    draw(1);
    ASSERT_EQ(g_list_length(first->collection->members), 4u);

    // extracting the plot shown: a window of its own, the collection shows
    // its first plot
    page(first, 4);
    png_plot *last = plot_collection_shown(first);
    choose(last, "Extract plot");
    EXPECT_EQ(plot_windows().size(), 2u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(last->shell)), "sikvo: graph");
    EXPECT_NE(last->shell, first->shell);
    EXPECT_EQ(last->collection, nullptr);
    EXPECT_TRUE(exists(files[3]));
    EXPECT_EQ(plot_collection_shown(first), first);
    EXPECT_EQ(status_text(first), "\tplot 1 of 3");
    gtk_widget_destroy(last->shell);
    flush_events();
    EXPECT_FALSE(exists(files[3]));

    // deleting the plot shown, here the second, from its own menu: the
    // menu goes with the plot
    page(first, 3);
    png_plot *second = plot_collection_shown(first);
    GtkWidget *menu = build_plot_menu(second);
    bool menu_gone = false;
    g_signal_connect_swapped(menu, "destroy", G_CALLBACK(+[](bool *gone) { *gone = true; }), &menu_gone);
    choose(second, "Delete plot");
    EXPECT_TRUE(menu_gone);
    EXPECT_FALSE(exists(files[1]));
    EXPECT_EQ(status_text(first), "\tplot 1 of 2");

    // deleting the first: the window now shows the third
    choose(first, "Delete plot");
    EXPECT_STREQ(first->spec->file_name, files[2].c_str());
    EXPECT_EQ(first->spec->owner, first);
    EXPECT_TRUE(exists(saved));  // a session graph's file is the session's
    EXPECT_EQ(first->collection, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first->shell)), "sikvo: graph");
    bool sep = true;
    std::vector<GtkWidget *> pager = pager_buttons(first, &sep);
    for (int a = 1; a <= 4; a++) EXPECT_EQ(pager[a], nullptr) << a;
    EXPECT_FALSE(sep);
    EXPECT_TRUE(has(menu_labels(first), "Close"));
    EXPECT_EQ(plot_collection_receiver(), nullptr);
    gtk_widget_destroy(first->shell);
    flush_events();
    EXPECT_FALSE(exists(files[2]));

    // closing a collection's window takes every member with it
    first = draw(2);
    draw(3);
    ASSERT_TRUE(plot_in_collection(first));
    choose(first, "Close collection");
    EXPECT_TRUE(plot_windows().empty());
    EXPECT_FALSE(exists(files[4]));
    EXPECT_FALSE(exists(files[5]));
    EXPECT_EQ(plot_collection_receiver(), nullptr);
    close_session(OPT_NONE);
}

// "Automatic" collects what comes within 1.25 s of the collection's last
// plot; "never" opens a window for each; numbers start again after a reset.
// The collections' clock stands still unless the test moves it.
long long test_clock_now = 1000000000;
long long test_clock(void) { return test_clock_now; }

TEST_F(PlotCollections, AutomaticModeWaitsOneAndAQuarterSeconds)
{
    plot_collection_set_clock(test_clock);
    struct clock_back {
        ~clock_back() { plot_collection_set_clock(nullptr); }
    } restore;
    libset_set_int(PLOT_COLLECTION, 1);
    png_plot *first = draw(1);
    ASSERT_NE(first, nullptr);
    test_clock_now += 1249999;
    EXPECT_EQ(draw(2), first);
    EXPECT_TRUE(plot_in_collection(first));
    test_clock_now += 1250000;
    png_plot *second = draw(3);
    ASSERT_NE(second, first);
    EXPECT_EQ(plot_windows().size(), 2u);
    ASSERT_NE(second->collection, nullptr);
    EXPECT_EQ(second->collection->number, 2);

    reset_collection_count();
    first->collection->last_added = second->collection->last_added = 0;
    png_plot *third = draw(1);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->collection->number, 1);
    close_all_plots();

    libset_set_int(PLOT_COLLECTION, 0);
    draw(1);
    draw(2);
    EXPECT_EQ(plot_windows().size(), 2u);
    EXPECT_EQ(plot_collection_receiver(), nullptr);
    for (png_plot *p : plot_windows()) EXPECT_EQ(p->collection, nullptr);
}
