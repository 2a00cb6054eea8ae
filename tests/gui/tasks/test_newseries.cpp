// Percent changes, 100-based indices and panel means: the lines made for
// each kind of data, the default names, refusals, the series-list pop-up
// that opens them, and the replay of the log.
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "callbacks.h"
#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs_tasks.h"
#include "mainwin_data_util.h"
#include "menustate.h"
#include "test_mainwin_fixture.h"

namespace {

// Table rows build a small dataset from script lines, queue the steps a user would take, open a
// dialog and compare the log with the expected lines. The log is copied after the setup and before
// the dialog, so the comparison leaves the setup lines out. The tests that call the dialogs
// directly also run the log again through expect_replay and match the sums of the new series. The
// tests share the global dataset and main window, so the steps must be queued before a dialog
// opens, and each test begins with its own run_setup.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The logged lines since before, a line broken with " \\" joined again.
std::vector<std::string> log_lines_after(const std::string &before)
{
    // The earlier text must still be the start of the log; if the log had become shorter than
    // that, substr would throw.
    std::string log = logged().substr(before.size());
    std::vector<std::string> out;
    std::string pending;
    for (size_t p = 0; p < log.size();) {
        // A last line without a newline gives npos; substr then takes the rest of the text and p
        // moves to the end, which stops the loop.
        size_t e = log.find('\n', p);
        std::string line = log.substr(p, e - p);
        p = e == std::string::npos ? log.size() : e + 1;
        if (!pending.empty()) {
            // Only a continuation loses its indent. On an all-blank one find_first_not_of returns
            // npos, and erase then empties the line.
            line.erase(0, line.find_first_not_of(' '));
        }
        if (!line.empty() && line.back() == '\\') {
            // The backslash goes but the space before it stays, so "a \" followed by "  b" is
            // joined as "a b".
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        out.push_back(pending + line);
        pending.clear();
    }
    return out;
}

double series_sum(const char *name)
{
    // The sum runs over all n observations, not just t1 to t2, and skips non-finite values;
    // otherwise the first value of a percent change, which has no lag to divide by, would spoil
    // the total.
    int v = series_index(dataset, name);
    double s = 0;
    for (int t = 0; t < dataset->n; t++) {
        if (std::isfinite(dataset->Z[v][t])) s += dataset->Z[v][t];
    }
    return s;
}

// Each new series sums (over its valid values) to the same in the replay.
void expect_replay(const std::vector<std::string> &names)
{
    std::string extra;
    for (const std::string &n : names) {
        // The script's ok() test puts 0 for a missing value, the counterpart of the isfinite test
        // in series_sum. For pc_a the script prints "pc_a=" and the sum with 17 digits, enough to
        // give back the same double.
        extra += "printf \"" + n + "=%.17g\\n\", sum(ok(" + n + ") ? " + n + " : 0)\n";
    }
    std::string out = replay_log(extra);
    for (const std::string &n : names) {
        std::string v = printed_value(out, n);
        // An empty string would be parsed as 0 and could pass for a sum that is really 0, so a
        // value that was not printed stops the check here.
        ASSERT_FALSE(v.empty()) << n << "\n" << logged() << out;
        double want = series_sum(n.c_str());
        // The tolerance is absolute near zero and relative for large sums: a sum of 1000 may
        // differ by about 1e-6.
        EXPECT_NEAR(g_ascii_strtod(v.c_str(), nullptr), want, 1e-9 * (1 + fabs(want))) << n;
    }
}

// One run of either dialog. The setup must create the sources, whose names are turned into series
// numbers afterwards; a null input leaves the dialog as it opened.
struct pc_case {
    const char *what;
    std::vector<std::string> setup;
    std::vector<const char *> sources;
    int which;  // 0 percent change, 1 index
    dialog_input input;
    std::vector<std::string> lines;  // empty: refused
    // Labels in the order the widgets are visited, with " *" after the active one; an empty list
    // means the buttons are not compared.
    std::vector<std::string> radios;
    // Whether the dialog has a text entry for the name: the rows with one source expect it, those
    // with several do not.
    bool name_entry;
};

TEST(NewSeries, LinesForEachKindOfData)
{
    // With "pc_" in front, 28 of the 30 characters are kept, so the expected default name has 31.
    // The string must outlive the table, which holds its c_str pointer.
    std::string longname = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    // The factors follow from the data's frequency. A quarterly ratio is raised to the power 4 to
    // annualize it, and in logs 100 is multiplied by 4 instead, giving 400; year on year in
    // monthly data divides by lag 12. Index lines name the base as the data do: 2010:1 bare, a
    // daily date in quotes, a plain number for undated data.
    const pc_case cases[] = {
        {"quarterly, annualized", {"nulldata 20", "setobs 4 1990:1", "series gdp = 100 + obs^1.5"},
         {"gdp"}, 0, nullptr, {"series pc_gdp=100*((gdp/gdp(-1))^4-1)"},
         {"Quarterly", "Quarterly, annualized *", "Year on year"}, true},
        {"quarterly, quarter on quarter in logs",
         {"nulldata 20", "setobs 4 1990:1", "series gdp = 100 + obs^1.5"}, {"gdp"}, 0,
         [](GtkWidget *d) {
             // Annualized is the default for quarterly data, so the plain change has to be chosen
             // before the factor drops from 400 to 100.
             set_toggle_label(d, "Quarterly", true);
             set_toggle_label(d, "Calculate using logs", true);
         },
         {"series pc_gdp=100*log(gdp/gdp(-1))"}, {}, true},
        {"quarterly, annualized in logs, own name",
         {"nulldata 20", "setobs 4 1990:1", "series gdp = 100 + obs^1.5"}, {"gdp"}, 0,
         [](GtkWidget *d) {
             set_toggle_label(d, "Calculate using logs", true);
             // The spaces around the name are there to be trimmed; the expected line begins
             // "series growth=".
             gtk_entry_set_text(GTK_ENTRY(entry_of(d)), "  growth ");
         },
         {"series growth=400*log(gdp/gdp(-1))"}, {}, true},
        {"monthly, year on year in logs, three series",
         {"nulldata 36", "setobs 12 2000:01", "series a = 10 + obs", "series b = 20 + obs^2",
          "series c = 5 + sqrt(obs)"},
         {"a", "b", "c"}, 0,
         [](GtkWidget *d) {
             set_toggle_label(d, "Year on year", true);
             set_toggle_label(d, "Calculate using logs", true);
         },
         {"series pc_a=100*log(a/a(-12))", "series pc_b=100*log(b/b(-12))",
          "series pc_c=100*log(c/c(-12))"},
         {"Monthly", "Monthly, annualized *", "Year on year"}, false},
        {"annual", {"nulldata 10", "setobs 1 1990", "series v = obs^2"}, {"v"}, 0, nullptr,
         {"series pc_v=100*(v/v(-1)-1)"}, {}, true},
        {"long source name", {"nulldata 10", "series " + longname + " = obs"},
         {longname.c_str()}, 0, nullptr,
         {"series pc_" + longname.substr(0, 28) + "=100*(" + longname + "/" + longname
          + "(-1)-1)"},
         {}, true},
        {"index on a quarter", {"nulldata 40", "setobs 4 2005:1", "series p = 50 + obs"}, {"p"},
         1, [](GtkWidget *d) { type_spin(d, 0, "2010:1"); }, {"series i_p=100*p/p[2010:1]"}, {},
         true},
        {"index on a day", {"nulldata 20", "setobs 5 2024-01-01", "series p = 50 + obs"}, {"p"},
         1, [](GtkWidget *d) { type_spin(d, 0, "2024-01-10"); },
         {"series i_p=100*p/p[\"2024-01-10\"]"}, {}, true},
        {"indices of two", {"nulldata 8", "series p = obs", "series q = 2*obs"}, {"p", "q"}, 1,
         nullptr, {"series i_p=100*p/p[1]", "series i_q=100*q/q[1]"}, {}, false},
        {"base outside the data", {"nulldata 8", "series p = obs"}, {"p"}, 1,
         [](GtkWidget *d) { type_spin(d, 0, "9"); }, {}, {}, true},
        {"empty name", {"nulldata 8", "series p = obs"}, {"p"}, 0,
         [](GtkWidget *d) { gtk_entry_set_text(GTK_ENTRY(entry_of(d)), " "); }, {}, {}, true},
        {"bad name", {"nulldata 8", "series p = obs"}, {"p"}, 0,
         [](GtkWidget *d) { gtk_entry_set_text(GTK_ENTRY(entry_of(d)), "9p"); }, {}, {}, true},
        {"default name taken by a scalar", {"nulldata 8", "series p = obs", "series q = obs",
                                            "scalar pc_q = 1"},
         {"p", "q"}, 0, nullptr, {}, {}, false},
    };
    for (const pc_case &c : cases) {
        SCOPED_TRACE(c.what);
        run_setup(c.setup);
        // The list starts with its own length: for a, b and c it holds 3 and then their three
        // series numbers.
        std::vector<int> list = {(int) c.sources.size()};
        for (const char *s : c.sources) {
            list.push_back(series_index(dataset, s));
        }
        int v0 = dataset->v;
        std::string before = logged();
        std::vector<std::string> radios;
        bool entry = false;
        dialog_run r;
        r.input = [&](GtkWidget *d) {
            // The callback returns false for each widget, so find_first does not stop and works as
            // a walk over the whole dialog.
            find_first(d, [&radios](GtkWidget *w) {
                if (GTK_IS_RADIO_BUTTON(w)) {
                    std::string s = gtk_button_get_label(GTK_BUTTON(w));
                    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) s += " *";
                    radios.push_back(s);
                }
                return false;
            });
            // Buttons and entry are noted before the case's own steps run, so the star marks the
            // default choice and not the one the case makes.
            entry = entry_of(d) != nullptr;
            if (c.input) c.input(d);
        };
        // The dialog opens inside the call below, so its input has to be waiting already.
        queue_input(r);
        if (c.which == 0) {
            percent_change_dialog(list.data());
        } else {
            index_values_dialog(list.data());
        }
        ASSERT_TRUE(r.shown);
        EXPECT_EQ(entry, c.name_entry);
        if (!c.radios.empty()) {
            EXPECT_EQ(radios, c.radios);
        }
        // A refusal leaves the dialog open and must add neither a series nor a log line.
        if (c.lines.empty()) {
            EXPECT_TRUE(r.stayed_open);
            EXPECT_EQ(dataset->v, v0);
            EXPECT_EQ(logged(), before);
            continue;
        }
        EXPECT_FALSE(r.stayed_open);
        EXPECT_EQ(log_lines_after(before), c.lines);
        EXPECT_EQ(dataset->v, v0 + (int) c.lines.size());
        EXPECT_TRUE(dataset->modflag);
        std::vector<std::string> names;
        for (const std::string &l : c.lines) {
            // "series " is 7 characters long, so the name runs from there to the first "=": in
            // "series pc_gdp=100*..." that sign is at 13 and the 6 characters between are
            // "pc_gdp".
            names.push_back(l.substr(7, l.find('=') - 7));
        }
        expect_replay(names);
    }
}

TEST(NewSeries, PanelMeans)
{
    // Twelve observations with 4 periods per unit make 3 units. Both dialogs work on this one
    // dataset, so a single replay at the end covers both lines.
    run_setup({"nulldata 12", "setobs 4 1:1 --stacked-time-series", "series y = obs^2"});
    struct {
        int which;
        const char *line;
    } cases[] = {{0, "series tm_y=pmean(y)"}, {1, "series xm_y=pxmean(y)"}};
    for (const auto &c : cases) {
        std::string heading;
        dialog_run r;
        r.input = [&heading](GtkWidget *d) {
            // "mean of" occurs in both headings, so one search serves both; the text is copied
            // while the dialog is still open.
            GtkWidget *l = find_first(d, [](GtkWidget *w) {
                return GTK_IS_LABEL(w) && strstr(gtk_label_get_text(GTK_LABEL(w)), "mean of");
            });
            heading = l != nullptr ? gtk_label_get_text(GTK_LABEL(l)) : "";
        };
        queue_input(r);
        panel_mean_dialog(series_index(dataset, "y"), c.which);
        EXPECT_EQ(heading, c.which ? "Cross-sectional mean of y" : "Time mean of y");
        EXPECT_EQ(last_logged_line(), c.line);
    }
    expect_replay({"tm_y", "xm_y"});
}

GtkWidget *menu_item(GtkWidget *menu, const char *label)
{
    // Returns the item whose label matches exactly, or null. The menu keeps ownership of the
    // widget; only the list of children is freed here.
    GtkWidget *found = nullptr;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr; l = l->next) {
        if (GTK_IS_MENU_ITEM(l->data) && !GTK_IS_SEPARATOR_MENU_ITEM(l->data)
            && g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label) == 0) {
            found = GTK_WIDGET(l->data);
        }
    }
    g_list_free(kids);
    return found;
}

TEST(NewSeries, OpenedFromThePopupAndTheMenu)
{
    run_setup({"nulldata 20", "setobs 4 1990:1", "series a = 10 + obs", "series b = 3 + obs"});
    populate_varlist();
    struct {
        std::vector<int> rows;
        const char *item;
        std::vector<std::string> lines;
    } cases[] = {
        {{1}, "Add percent change...", {"series pc_a=100*((a/a(-1))^4-1)"}},
        {{1}, "Add index values...", {"series i_a=100*a/a[1990:1]"}},
        {{1, 2}, "Add percent changes...",
         {"series pc_a=100*((a/a(-1))^4-1)", "series pc_b=100*((b/b(-1))^4-1)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        select_rows(c.rows);
        // A hand-made right click: the handler gets the event type, the list's window and button
        // 3, and the other fields stay zero.
        GdkEventButton ev = {};
        ev.type = GDK_BUTTON_PRESS;
        ev.window = gtk_widget_get_window(mdata->listbox);
        ev.button = 3;
        main_popup_handler(mdata->listbox, &ev, mdata);
        ASSERT_NE(mdata->popup, nullptr);
        GtkWidget *item = menu_item(mdata->popup, c.item);
        ASSERT_NE(item, nullptr);
        std::string before = logged();
        dialog_run r;
        r.input = [](GtkWidget *d) {
            // the names of an earlier case may be taken: overwrite them
            dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
            // The last case makes two series, so two answers are queued; pc_a already exists by
            // then from the first case.
            dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
        };
        queue_input(r);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        // Answers that no question used up are thrown away, or they would reply to a dialog of the
        // next case.
        dialog_test_clear_queue();
        EXPECT_EQ(log_lines_after(before), c.lines);
    }
    GtkAction *idx = gtk_action_new("idxvals", "idxvals", nullptr, nullptr);
    // For panel data the callback has to give a message instead of opening the index dialog. The
    // message count is compared first, so an older message cannot pass for this one.
    run_setup({"nulldata 8", "setobs 2 1:1 --stacked-time-series", "series a = obs"});
    int nmsg = dialogs_n_messages();
    pc_change_callback(idx, nullptr);
    EXPECT_GT(dialogs_n_messages(), nmsg);
    EXPECT_STREQ(dialogs_last_message(), "This option is not available for panel data");
    g_object_unref(idx);
}

} // namespace
