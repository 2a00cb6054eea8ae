// Observation spinners: labels shown for indices, typed labels read back,
// start and end spinners that keep their order.
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "obsbutton.h"

namespace {

// Drives spin buttons that hold an observation index but show its label, over small datasets made
// for each test. The helpers build a button and type into it as a user would, and the tests then
// compare index and label. Indices count from 0, so the default 12 quarters from 1990:1 end at
// index 11, which is 1992:4. Each test drops its buttons before the dataset they were built on is
// destroyed.
struct quarterly {
    dataset_record *d;
    quarterly(int n = 12, const char *start = "1990:1", int pd = 4)
    {
        d = create_new_dataset(1, n, 0);
        EXPECT_EQ(simple_set_obs(d, pd, start, OPT_T), 0);
    }
    ~quarterly() { destroy_dataset(d); }
};

// Sinking the floating reference makes the caller the owner, who must end with g_object_unref. The
// tests pass role 1 for a start button, 2 for an end button and 0 for one that stands alone.
GtkWidget *spinner(const dataset_record *d, double lo, double hi, double val, int role = 0)
{
    GtkAdjustment *adj = gtk_adjustment_new(val, lo, hi, 1, 4, 0);
    GtkWidget *spin = obs_button_new(adj, d, role);
    g_object_ref_sink(spin);
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    return spin;
}

// Setting the entry's text does not change the value by itself; the update makes the button parse
// it.
void type_into(GtkWidget *spin, const char *text)
{
    gtk_entry_set_text(GTK_ENTRY(spin), text);
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
}

TEST(ObsButton, ShowsLabelsAndReadsTypedOnes)
{
    quarterly q;
    GtkWidget *spin = spinner(q.d, 0, 11, 0);
    EXPECT_STREQ(obs_button_get_string(spin), "1990:1");
    struct {
        const char *typed;
        int value;
        const char *shown;
    } cases[] = {
        {"1990:4", 3, "1990:4"},
        {"1992:4", 11, "1992:4"},
        {"nonsense", 11, "1992:4"},  // unreadable: the value stays
        {"1993:1", 11, "1992:4"},    // beyond the data
        {"1989:4", 11, "1992:4"},
        {"1991:2", 5, "1991:2"},
    };
    // The rows share one button and depend on their order: the three bad labels expect 11 because
    // 1992:4 was typed just before them.
    for (const auto &c : cases) {
        type_into(spin, c.typed);
        EXPECT_EQ(obs_button_get_value(spin), c.value) << c.typed;
        EXPECT_STREQ(obs_button_get_string(spin), c.shown) << c.typed;
    }
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 8);
    EXPECT_STREQ(obs_button_get_string(spin), "1992:1");
    g_object_unref(spin);
}

TEST(ObsButton, PartnersKeepStartBeforeEnd)
{
    quarterly q;
    GtkWidget *start = spinner(q.d, 0, 11, 2, 1);
    GtkWidget *end = spinner(q.d, 0, 11, 6, 2);
    obs_button_set_partner(start, end);
    obs_button_set_partner(end, start);
    struct {
        GtkWidget *moved;
        int to;
        int start, end;
    } cases[] = {
        {start, 4, 4, 6},   // inside: the end stays
        {start, 9, 9, 9},   // past the end: the end follows
        {end, 10, 9, 10},
        {end, 3, 3, 3},     // below the start: the start follows
        {start, 0, 0, 3},
    };
    // Each row starts where the last one ended. The fourth leaves both buttons at 3, so moving the
    // start back to 0 leaves the end at 3.
    for (const auto &c : cases) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(c.moved), c.to);
        EXPECT_EQ(obs_button_get_value(start), c.start);
        EXPECT_EQ(obs_button_get_value(end), c.end);
    }
    // Two years and one quarter after 1990:1 is index 2 * 4 + 1 = 9, which pushes the end up from
    // 3.
    type_into(start, "1992:2");
    EXPECT_EQ(obs_button_get_value(end), 9);
    EXPECT_STREQ(obs_button_get_string(end), "1992:2");
    g_object_unref(start);
    g_object_unref(end);
}

TEST(ObsButton, WidthAndNewDataStart)
{
    dataset_record *d = create_new_dataset(1, 5, 0);  // labels "1" to "5"
    GtkWidget *spin = spinner(d, 0, 4, 0);
    EXPECT_EQ(gtk_entry_get_width_chars(GTK_ENTRY(spin)), 2);
    EXPECT_EQ(gtk_entry_get_max_width_chars(GTK_ENTRY(spin)), 2);
    g_object_unref(spin);
    destroy_dataset(d);

    quarterly q(4, "2000:1");
    // the start of a dataset still to be made may lie beyond this one
    GtkAdjustment *adj = gtk_adjustment_new(0, 0, 1000, 1, 4, 0);
    GtkWidget *start = data_start_button(adj, q.d);
    g_object_ref_sink(start);
    EXPECT_EQ(gtk_entry_get_width_chars(GTK_ENTRY(start)), 6);
    type_into(start, "2003:2");
    // Three years and one quarter after 2000:1 is 3 * 4 + 1 = 13, although the dataset itself
    // stops at index 3.
    EXPECT_EQ(obs_button_get_value(start), 13);
    g_object_unref(start);
}

} // namespace
