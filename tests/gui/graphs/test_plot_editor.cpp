// The plot editor: each tab's controls as the lines they give in the
// rewritten plot file, which reads back to the same plot; adding and
// removing lines, labels and arrows with undo on Close; fits, bars,
// entries' number rules and the point-type rule.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gpt_control.h"
#include "gpt_dialog.h"
#include "gui_lib_env.h"
#include "gui_test_util.h"
#include "plot_test_util.h"

namespace {

// Lets a unique_ptr hand its plotspec to plotspec_destroy, so the record is released on every way
// out of the scope that owns it.
struct spec_deleter {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};
using spec_ptr = std::unique_ptr<plotspec, spec_deleter>;

// One series of points with x and y all above zero, and no title, key or range lines. A setting
// found in the rewritten file is then the edit's doing or the writer's own.
const char *xy_plot =
    "set xlabel \"x\"\nset ylabel \"y\"\n"
    "plot \\\n'-' using 1:2 title \"y\" w points\n1 2\n5 40\n10 100\ne\n";

// Two series with inline data: the data blocks follow the whole item list in the order of the
// items, and each ends with its own "e" line.
const char *two_line_plot =
    "set key left top\n"
    "plot \\\n'-' using 1:2 title \"a\" w lines, \\\n'-' using 1:2 title \"b\" w lines\n"
    "1 2\n5 4\n10 9\ne\n1 5\n5 3\n10 1\ne\n";

// The leading comment line is part of the plot file's content: this plot alone of the three is
// expected to offer the bars controls.
const char *ts_plot =
    "# timeseries 4\nset xrange [1970:2000]\n"
    "plot \\\n'-' using 1:2 title \"gdp\" w lines\n1970 1\n1980 3\n1990 2\n2000 5\ne\n";

void flush_events()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

std::string write_plot(const char *name, const char *text)
{
    // Files go in the program's own dot directory. A test that uses a name twice overwrites the
    // earlier file, so the plot shown from it should be closed first.
    std::string path = std::string(sikvo_dotdir()) + name;
    g_file_set_contents(path.c_str(), text, -1, nullptr);
    return path;
}

png_plot *show_plot(const std::string &path)
{
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failure
    // find_plot still runs, and some callers check the pointer it gives them.
    EXPECT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    return find_plot(path.c_str());
}

plot_editor *open_editor(png_plot *plot)
{
    // The editor's record hangs on its window under the key "editor". It is looked up afresh after
    // each opening, because a pointer from an editor already closed must not be used again.
    start_editing_png_plot(plot);
    if (plot->editor == nullptr) return nullptr;
    return static_cast<plot_editor *>(g_object_get_data(G_OBJECT(plot->editor), "editor"));
}

void close_plot(png_plot *plot)
{
    // Destroying the shell also ends an open editor. The events left over are then worked off, so
    // that nothing pending from this plot runs during the next case.
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// The plot file as the writer writes it, without the screen's lines.
std::string reprinted(plotspec *spec)
{
    // The flags are changed only for the length of the print and then put back, since the caller's
    // spec usually belongs to a plot still on the screen.
    int flags = spec->flags;
    spec->flags &= ~GPT_PRINT_FOR_SCREEN;
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    plotspec_print(spec, fp);
    // A memory stream brings buf and len up to date only on a flush or close, so the close has to
    // come before the string is built. The buffer is then the caller's to free.
    fclose(fp);
    spec->flags = flags;
    std::string s(buf, len);
    free(buf);
    return s;
}

// Reads the file into a fresh spec and prints that, so two plots can be compared as text from the
// same writer. The last argument of the read is null, as no data set goes with these plots.
std::string reread(const char *fname)
{
    spec_ptr again(plotspec_new());
    g_strlcpy(again->file_name, fname, sizeof again->file_name);
    EXPECT_EQ(plotspec_read_file(again.get(), nullptr), 0);
    return reprinted(again.get());
}

// Setting the text, the toggle or the active row emits the same GTK signals as a user's change, so
// the editor's handlers run at once, before any Apply.
void set_text(GtkWidget *entry, const char *text) { gtk_entry_set_text(GTK_ENTRY(entry), text); }

void tick(GtkWidget *w, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on); }

void choose(GtkWidget *combo, int k) { gtk_combo_box_set_active(GTK_COMBO_BOX(combo), k); }

std::vector<std::string> combo_texts(GtkWidget *combo)
{
    std::vector<std::string> out;
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *s = nullptr;
        // The model hands out a newly allocated copy of the string in column 0, which has to be
        // freed after each row.
        gtk_tree_model_get(m, &it, 0, &s, -1);
        out.push_back(s ? s : "");
        g_free(s);
    }
    return out;
}

// The row whose text matches exactly, or -1. GTK takes -1 as "no active row", so the result needs
// a check before it is used to choose.
int find_text(GtkWidget *combo, const char *text)
{
    auto t = combo_texts(combo);
    for (size_t k = 0; k < t.size(); k++) {
        if (t[k] == text) return (int) k;
    }
    return -1;
}

void choose_text(GtkWidget *combo, const char *text)
{
    int k = find_text(combo, text);
    // A failed ASSERT leaves only this helper, not the test that called it. The combo then keeps
    // its old row and the calling case goes on.
    ASSERT_GE(k, 0) << text;
    choose(combo, k);
}

std::vector<std::string> tab_names(plot_editor *ed)
{
    std::vector<std::string> out;
    GtkNotebook *nb = GTK_NOTEBOOK(ed->notebook);
    for (int i = 0; i < gtk_notebook_get_n_pages(nb); i++) {
        out.push_back(gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, i)));
    }
    return out;
}

// One edit and its expected trace in the file. The change works on the open editor's controls or
// callbacks; the Apply comes from run_edit_cases.
struct edit_case {
    const char *what;
    const char *plot;
    std::function<void(plot_editor *)> change;
    // Searched for with a newline added, so each must run to the end of its line. "set grid" is
    // therefore not satisfied by "set grid xtics". The start of the line is not tied down.
    std::vector<std::string> present;   // lines the rewritten file holds
    // Searched for as plain text anywhere in the file, so the beginning of a setting is enough:
    // "set yrange" rules out every y range, whatever its bounds.
    std::vector<std::string> absent;    // and lines it no longer holds
    bool redisplayed = true;             // false: the apply stops before
};

// Each case: open the editor, change controls, Apply; the redisplayed file
// has the lines, and reads back to the same plot.
void run_edit_cases(const std::vector<edit_case> &cases)
{
    // Each case writes the file again and opens its own plot and editor, so no edit carries over
    // into the next case through the spec.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write_plot("edit.plt", c.plot);
        png_plot *plot = show_plot(path);
        ASSERT_NE(plot, nullptr);
        plot_editor *ed = open_editor(plot);
        ASSERT_NE(ed, nullptr);
        c.change(ed);
        // Counted after the change and just before the Apply, so that only a message raised by the
        // Apply itself fails the case.
        int before = dialogs_n_messages();
        apply_gpt_changes(nullptr, ed);
        EXPECT_EQ(dialogs_n_messages(), before) << dialogs_last_message();
        std::string file = slurp(path);
        for (const auto &l : c.present) EXPECT_NE(file.find(l + "\n"), std::string::npos) << l << "\n" << file;
        for (const auto &l : c.absent) EXPECT_EQ(file.find(l), std::string::npos) << l << "\n" << file;
        if (c.redisplayed) {
            // Compares the file with the spec in memory. A setting that the writer prints but the
            // reader loses or alters shows up here, even if no line in the case names it.
            EXPECT_EQ(reread(path.c_str()), reprinted(plot->spec));
        }
        EXPECT_NE(plot->editor, nullptr) << "Apply keeps the editor open";
        close_plot(plot);
    }
}

} // namespace

TEST(PlotEditor, MainTab)
{
    // Entry 0 of title_controls is the plot's title, 1 and 2 are the axis titles. Unticking the
    // border adds a line, "set border 3", instead of removing one. In the bars line, 1 and 5 are
    // also the lowest and highest y of the series.
    run_edit_cases({
        {"title", xy_plot, [](plot_editor *e) { set_text(e->title_controls[0].entry, "Sales and ads"); },
         {"set title \"Sales and ads\""}, {}},
        {"key position", two_line_plot, [](plot_editor *e) { choose_text(e->key_combo, "right bottom"); },
         {"set key right bottom"}, {"set key left top"}},
        {"no key", two_line_plot, [](plot_editor *e) { choose_text(e->key_combo, "none"); },
         {"unset key"}, {"set key left top"}},
        {"border", xy_plot, [](plot_editor *e) { tick(e->border_check, false); }, {"set border 3"}, {}},
        {"grid both", xy_plot, [](plot_editor *e) { tick(e->grid_check, true); choose(e->grid_combo, 2); },
         {"set grid"}, {}},
        {"grid vertical", xy_plot, [](plot_editor *e) { tick(e->grid_check, true); choose(e->grid_combo, 1); },
         {"set grid xtics"}, {}},
        {"linear fit", xy_plot, [](plot_editor *e) { choose(e->fit_combo, PLOT_FIT_OLS); },
         {"# OLS automatic fit"}, {}},
        {"bars", ts_plot, [](plot_editor *e) { tick(e->bars_check, true); choose(e->bars_combo, 0); },
         {"# n_bars = 5", "1973.833333 1 5"}, {}},
    });
}

TEST(PlotEditor, AxisTabs)
{
    run_edit_cases({
        {"x title", xy_plot, [](plot_editor *e) { set_text(e->title_controls[1].entry, "price"); },
         {"set xlabel \"price\""}, {"set xlabel \"x\""}},
        {"y title removed", xy_plot, [](plot_editor *e) { set_text(e->title_controls[2].entry, ""); },
         {}, {"set ylabel"}},
        {"manual x range", xy_plot,
         [](plot_editor *e) {
             // GTK puts each button that joins a group at the head of the list, so the first
             // element is the radio button added last. The list belongs to GTK and must not be
             // freed.
             GSList *g = gtk_radio_button_get_group(GTK_RADIO_BUTTON(e->axis_controls[0].auto_radio));
             tick(GTK_WIDGET(g->data), true);  // "manual range:"
             set_text(e->axis_controls[0].min_entry, "0");
             // A comma is taken as a decimal mark in the bounds: "12,5" is written to the file as
             // 12.5.
             set_text(e->axis_controls[0].max_entry, "12,5");
         },
         {"set xrange [0:12.5]"}, {}},
        {"equal bounds stay automatic", xy_plot,
         [](plot_editor *e) {
             // The range is switched to manual but given the bounds 3 and 3, which span nothing.
             // No yrange line may come of it, and no message either, since run_edit_cases counts
             // them.
             GSList *g = gtk_radio_button_get_group(GTK_RADIO_BUTTON(e->axis_controls[1].auto_radio));
             tick(GTK_WIDGET(g->data), true);
             set_text(e->axis_controls[1].min_entry, "3");
             set_text(e->axis_controls[1].max_entry, "3");
             // This edit is valid by itself. Its absence from the file shows that the Apply ended
             // before the rewrite, so one unusable range holds back the other changes too.
             set_text(e->title_controls[1].entry, "x2");
         },
         {}, {"set yrange", "set xlabel \"x2\""}, false},
        {"log y base 10", xy_plot,
         [](plot_editor *e) {
             // The entry is made sensitive directly, without going through the control that
             // normally does so, and then its text is used as the base of the logarithm.
             gtk_widget_set_sensitive(e->axis_controls[1].base_entry, TRUE);
             set_text(e->axis_controls[1].base_entry, "10");
         },
         {"set logscale y 10"}, {}},
        {"log x base e", xy_plot,
         [](plot_editor *e) {
             gtk_widget_set_sensitive(e->axis_controls[0].base_entry, TRUE);
             // The letter e is accepted as a base and reaches the file as a number with six
             // significant digits, 2.71828.
             set_text(e->axis_controls[0].base_entry, "e");
         },
         {"set logscale x 2.71828"}, {}},
    });
}

TEST(PlotEditor, LinesTab)
{
    run_edit_cases({
        {"legend", xy_plot, [](plot_editor *e) { set_text(e->legend_entries[0], "sales"); },
         {"'-' using 1:2 title \"sales\" w points ps 1 dt 1"}, {}},
        {"style", xy_plot, [](plot_editor *e) { choose_text(e->style_combos[0], "lines and points"); },
         {"'-' using 1:2 title \"y\" w linespoints ps 1 dt 1"}, {}},
        {"point type and size", xy_plot,
         [](plot_editor *e) {
             // The point-type combo has no field in the editor; it is attached to the line's style
             // combo. Its rows count from 0 and gnuplot's point types from 1, so row 6 gives "pt
             // 7".
             GtkWidget *psel = (GtkWidget *) g_object_get_data(G_OBJECT(e->style_combos[0]), "pointsel");
             choose(psel, 6);
             gtk_spin_button_set_value(GTK_SPIN_BUTTON(e->pointsize_spins[0]), 2.5);
         },
         {"'-' using 1:2 title \"y\" w points ps 2.5 pt 7 dt 1"}, {}},
        {"dash and width", two_line_plot,
         [](plot_editor *e) {
             // Dash rows are also one behind the number written: row 2 gives "dt 3", and the
             // untouched lines in these cases keep "dt 1".
             choose(e->dash_combos[1], 2);
             gtk_spin_button_set_value(GTK_SPIN_BUTTON(e->width_spins[1]), 2);
         },
         {"'-' using 1:2 title \"b\" w lines ps 1 dt 3 lw 2"}, {}},
        {"right axis", two_line_plot, [](plot_editor *e) { choose_text(e->yaxis_combos[1], "right"); },
         {"set y2tics", "'-' using 1:2 axes x1y2 title \"b\" w lines ps 1 dt 1"}, {}},
        {"colour", two_line_plot,
         [](plot_editor *e) {
             // The button takes the cell over and frees it with g_free, so it must come from
             // GLib's allocator and not from the stack. The low 24 bits are red, green and blue:
             // 0x00ff8800 is written as "#ff8800".
             auto *cell = (unsigned int *) g_malloc(sizeof(unsigned int));
             *cell = 0x00ff8800;
             g_object_set_data_full(G_OBJECT(e->color_buttons[0]), "rgb", cell, g_free);
         },
         {"'-' using 1:2 title \"a\" w lines lc rgb \"#ff8800\" ps 1 dt 1, \\"}, {}},
    });
}

TEST(PlotEditor, LabelsAndArrowsTabs)
{
    run_edit_cases({
        {"label", xy_plot,
         [](plot_editor *e) {
             // The plot starts without labels, so the callback must come first: it makes the row
             // whose entries at index 0 are filled next. The position is typed with a space, "5
             // 40", and written with a comma, "5,40".
             add_label_callback(nullptr, e);
             set_text(e->label_text_entries[0], "peak");
             set_text(e->label_pos_entries[0], "5 40");
             choose(e->label_just_combos[0], 2);
         },
         {"set label \"peak\" at 5,40 right"}, {}},
        {"arrow", xy_plot,
         [](plot_editor *e) {
             // Only the starting entry is an array member; the end position and the two check
             // boxes are attached to it by name. The first check gives "head" and the second "lt
             // 0" in the arrow's line.
             add_arrow_callback(nullptr, e);
             GtkWidget *from = e->arrow_from_entries[0];
             set_text(from, "1 2");
             set_text((GtkWidget *) g_object_get_data(G_OBJECT(from), "pos_2"), "9.5 90");
             tick((GtkWidget *) g_object_get_data(G_OBJECT(from), "arrow_check"), true);
             tick((GtkWidget *) g_object_get_data(G_OBJECT(from), "dots_check"), true);
         },
         {"set arrow from 1,2 to 9.5,90 head lt 0"}, {}},
    });
}

// What the editor offers, by plot.
TEST(PlotEditor, TabsAndControlsFollowThePlot)
{
    // The last four columns say which optional controls exist. The fit is offered for the single
    // x-y series only, the bars for the time series only, and the choice of y axis only where
    // there are two series.
    struct {
        const char *plot;
        std::vector<std::string> tabs;
        bool fit, border, bars, yaxis;
    } cases[] = {
        {xy_plot, {"Main", "X-axis", "Y-axis", "Lines", "Labels", "Arrows"}, true, true, false, false},
        {two_line_plot, {"Main", "X-axis", "Y-axis", "Lines", "Labels", "Arrows"}, false, true, false, true},
        {ts_plot, {"Main", "X-axis", "Y-axis", "Lines", "Labels", "Arrows"}, false, true, true, false},
    };
    for (const auto &c : cases) {
        png_plot *plot = show_plot(write_plot("tabs.plt", c.plot));
        plot_editor *ed = open_editor(plot);
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(tab_names(ed), c.tabs);
        EXPECT_EQ(ed->fit_combo != nullptr, c.fit);
        EXPECT_EQ(ed->border_check != nullptr, c.border);
        EXPECT_EQ(ed->bars_check != nullptr, c.bars);
        EXPECT_EQ(ed->yaxis_combos[0] != nullptr, c.yaxis);
        // "Edit" again presents the same editor
        GtkWidget *first = plot->editor;
        // Opening twice must not make a second editor: the plot holds one editor pointer, and it
        // has to be the same window afterwards.
        start_editing_png_plot(plot);
        EXPECT_EQ(plot->editor, first);
        close_plot(plot);
    }
    png_plot *plot = show_plot(write_plot("tabs.plt", xy_plot));
    plot_editor *ed = open_editor(plot);
    EXPECT_EQ(combo_texts(ed->key_combo),
              (std::vector<std::string>{"left top", "right top", "left bottom", "right bottom", "outside", "none"}));
    EXPECT_EQ(combo_texts(ed->style_combos[0])[0], "points");
    gtk_widget_destroy(plot->editor);
    flush_events();
    EXPECT_EQ(plot->editor, nullptr);
    // closing the plot window takes an open editor with it, with its undo
    ed = open_editor(plot);
    // Leaves an addition not yet applied, so the editor still holds its undo data when the plot
    // window, and not the editor, is closed.
    add_label_callback(nullptr, ed);
    close_plot(plot);
    // The plot record cannot be asked any more once its window is gone, so the open windows are
    // searched by title. The caller frees the list but does not own the windows in it.
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        EXPECT_FALSE(t != nullptr && !strcmp(t, "sikvo plot controls"));
    }
    g_list_free(tops);
}

TEST(PlotEditor, FitOffersFollowTheData)
{
    // A logarithm needs positive data. The zero among the y values of the second plot removes the
    // fit in log y, and the x of -1 in the third removes the fit in log x.
    struct { const char *plot; const char *ts_prefix; bool semilog, linlog; } cases[] = {
        {"plot \\\n'-' using 1:2 w points\n1 2\n2 3\n3 5\ne\n", "", true, true},
        {"plot \\\n'-' using 1:2 w points\n1 0\n2 3\n3 5\ne\n", "", false, true},
        {"plot \\\n'-' using 1:2 w points\n-1 2\n2 3\n3 5\ne\n", "", true, false},
    };
    for (const auto &c : cases) {
        png_plot *plot = show_plot(write_plot("fits.plt", c.plot));
        plot_editor *ed = open_editor(plot);
        ASSERT_NE(ed->fit_combo, nullptr);
        auto t = combo_texts(ed->fit_combo);
        bool has_semi = find_text(ed->fit_combo, "semilog: log y = a + b*x") >= 0;
        bool has_ll = find_text(ed->fit_combo, "linear-log: y = a + b*log(x)") >= 0;
        EXPECT_EQ(has_semi, c.semilog) << c.plot;
        EXPECT_EQ(has_ll, c.linlog) << c.plot;
        if (!c.semilog) {
            // In this list, which has no semilog row, position 6 must be read as the linear-log
            // fit. The rows therefore have to be translated by ftype_from_selected.
            choose(ed->fit_combo, 6);
            EXPECT_EQ(ftype_from_selected(ed->fit_combo), PLOT_FIT_LINLOG);
        }
        close_plot(plot);
    }
}

// Added and removed items come back on Close, and stay after Apply.
TEST(PlotEditor, CloseUndoesAdditionsAndRemovalsSinceApply)
{
    const char *labelled =
        "set label \"one\" at 1,2 left\nset label \"two\" at 3,4 left\n"
        "plot \\\n'-' using 1:2 title \"y\" w points\n1 2\n5 40\n10 100\ne\n";
    png_plot *plot = show_plot(write_plot("undo.plt", labelled));
    plot_editor *ed = open_editor(plot);
    ASSERT_NE(find_button(ed->dialog, "Remove"), nullptr);
    // remove_label learns which label is meant from the button's "labelnum", so a loose button can
    // play the part. Taking its floating reference keeps it alive for a second use with the next
    // editor.
    GtkWidget *remove = gtk_button_new();  // the first label's "Remove"
    g_object_ref_sink(remove);
    g_object_set_data(G_OBJECT(remove), "labelnum", GINT_TO_POINTER(0));
    remove_label(remove, ed);
    add_arrow_callback(nullptr, ed);
    // Must be queued before add_line_callback, which opens the dialog that this action fills in
    // and confirms.
    dialog_test_queue_action([](GtkWidget *d, gpointer) {
        GtkWidget *e = find_first(d, [](GtkWidget *w) { return GTK_IS_ENTRY(w); });
        gtk_entry_set_text(GTK_ENTRY(e), " x^2 + 1,5 ");
        gtk_button_clicked(GTK_BUTTON(find_button(d, "gtk-ok")));
    }, nullptr);
    add_line_callback(nullptr, ed);
    // The spec changes at once, before any Apply: two labels less one, no arrow plus one, one line
    // plus one. The formula loses its outer blanks and gets ** for ^, but its comma stays.
    EXPECT_EQ(plot->spec->n_labels, 1);
    EXPECT_EQ(plot->spec->n_arrows, 1);
    ASSERT_EQ(plot->spec->n_lines, 2);
    EXPECT_STREQ(plot->spec->lines[1].formula, "x**2 + 1,5");  // a point decimal mark here
    EXPECT_EQ(plot->spec->fit_kind, PLOT_FIT_NA);
    // Closing without Apply brings everything back, including the removed label in its first place
    // with its text.
    gtk_widget_destroy(plot->editor);
    flush_events();
    EXPECT_EQ(plot->spec->n_labels, 2);
    EXPECT_STREQ(plot->spec->labels[0].text, "one");
    EXPECT_EQ(plot->spec->n_arrows, 0);
    EXPECT_EQ(plot->spec->n_lines, 1);

    ed = open_editor(plot);
    // The same removal again, but followed by an Apply. That makes it final, so closing this
    // editor leaves only the label "two".
    remove_label(remove, ed);
    g_object_unref(remove);
    apply_gpt_changes(nullptr, ed);
    gtk_widget_destroy(plot->editor);
    flush_events();
    EXPECT_EQ(plot->spec->n_labels, 1);
    EXPECT_STREQ(plot->spec->labels[0].text, "two");
    close_plot(plot);
}

TEST(PlotEditor, BadPositionsStopTheApply)
{
    png_plot *plot = show_plot(write_plot("bad.plt", xy_plot));
    plot_editor *ed = open_editor(plot);
    add_arrow_callback(nullptr, ed);
    GtkWidget *from = ed->arrow_from_entries[0];
    set_text(from, "1 2");
    set_text((GtkWidget *) g_object_get_data(G_OBJECT(from), "pos_2"), "nowhere");
    tick((GtkWidget *) g_object_get_data(G_OBJECT(from), "arrow_check"), true);
    // Taken after the arrow was added, so any difference found later could come only from the
    // Apply.
    std::string before = slurp(plot->spec->file_name);
    apply_gpt_changes(nullptr, ed);
    EXPECT_STREQ(dialogs_last_message(), "Invalid position, must be X Y");
    EXPECT_EQ(slurp(plot->spec->file_name), before) << "no redisplay";
    // The Apply stops at the bad end position but has already stored what it could read: the start
    // and the head flag are set, and both end coordinates are NaN.
    const gp_arrow &a = plot->spec->arrows[0];
    EXPECT_EQ(a.x0, 1);
    EXPECT_EQ(a.flags, GP_ARROW_HEAD);
    EXPECT_TRUE(std::isnan(a.x1) && std::isnan(a.y1));
    // A count of -1 stands for no saved copy, where 0 would mean a copy with no arrows. That is
    // why the arrow survives the closing of the editor below.
    EXPECT_EQ(ed->saved_arrow_count, -1) << "the undo copy is dropped";
    gtk_widget_destroy(plot->editor);
    flush_events();
    EXPECT_EQ(plot->spec->n_arrows, 1);

    ed = open_editor(plot);
    // Base 1 cannot serve, as its logarithm is zero and would be divided by. The stored base stays
    // 0, and the y axis stays linear.
    gtk_widget_set_sensitive(ed->axis_controls[1].base_entry, TRUE);
    set_text(ed->axis_controls[1].base_entry, "1");
    apply_gpt_changes(nullptr, ed);
    EXPECT_STREQ(dialogs_last_message(), "bad base");
    EXPECT_EQ(plot->spec->log_bases[1], 0);
    close_plot(plot);
}

// A bars file chosen in one editor is offered by the next.
TEST(PlotEditor, OwnBarsFile)
{
    // The pair of dates is the start and the end of a single period, hence the one bar expected
    // after the Apply.
    std::string bars = write_plot("mybars.txt", "1975:1 1977:4\n");
    png_plot *plot = show_plot(write_plot("bars.plt", ts_plot));
    plot_editor *ed = open_editor(plot);
    set_plotbars_filename(bars.c_str(), ed);
    // The chosen file is listed by its base name, between the built-in set and "other...", which
    // stays last. The full path is kept in bars_file.
    EXPECT_EQ(combo_texts(ed->bars_combo), (std::vector<std::string>{"NBER recessions", "mybars.txt", "other..."}));
    tick(ed->bars_check, true);
    apply_gpt_changes(nullptr, ed);
    EXPECT_EQ(plot->spec->n_bars, 1);
    gtk_widget_destroy(plot->editor);
    flush_events();
    ed = open_editor(plot);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ed->bars_combo)), 1);
    EXPECT_STREQ(ed->bars_file, bars.c_str());
    close_plot(plot);
}

TEST(PlotEditor, Converters)
{
    GtkWidget *e = gtk_entry_new();
    g_object_ref_sink(e);
    // Whole numbers are shown with ".0", even 1e12, which is written out without an exponent. NaN
    // and infinity both appear as "NA".
    struct { double x; const char *text; } out[] = {{2, "2.0"}, {0.1, "0.1"}, {NAN, "NA"}, {INFINITY, "NA"},
                                                    {-3.25, "-3.25"}, {1e12, "1000000000000.0"}};
    for (const auto &c : out) {
        double_to_gp_entry(c.x, e);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(e)), c.text) << c.x;
    }
    // An empty entry leaves the old value alone without a word. Text that is no number, or one too
    // large for a double such as 1e999, leaves it too but raises one message. "NA" is a valid way
    // to enter NaN.
    struct { const char *text; double start, want; bool msg; } in[] = {
        {"2,5", 0, 2.5, false}, {"NA", 1, NAN, false}, {"", 7, 7, false}, {"x1", 7, 7, true}, {"1e999", 7, 7, true},
    };
    for (const auto &c : in) {
        double x = c.start;
        int before = dialogs_n_messages();
        set_text(e, c.text);
        entry_to_gp_double(e, &x);
        // NaN compares unequal to itself, so this result needs its own test.
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(x)) << c.text;
        else EXPECT_EQ(x, c.want) << c.text;
        EXPECT_EQ(dialogs_n_messages() - before, c.msg ? 1 : 0) << c.text;
    }
    // The function gets the address of the pointer and puts another string in its place, so the
    // string starts out on the heap and not as a literal. An empty entry ends as a null pointer,
    // not as "".
    char *s = strdup("old");
    set_text(e, "new");
    entry_to_gp_string(e, &s);
    EXPECT_STREQ(s, "new");
    set_text(e, "");
    entry_to_gp_string(e, &s);
    EXPECT_EQ(s, nullptr);
    g_object_unref(e);
}

TEST(PlotEditor, PureRules)
{
    // The second field is the decimal mark in force. Only when it is a comma does "1,5" become
    // "1.5"; with a point, a comma may be part of the formula and is kept.
    struct { const char *in; char dec; const char *out; } formulas[] = {
        {" x^2 + 1,5 ", ',', "x**2 + 1.5"}, {"x^2+1,5", '.', "x**2+1,5"}, {"  ", '.', ""}, {"sin(x)", '.', "sin(x)"},
    };
    for (const auto &c : formulas) EXPECT_EQ(normalize_line_formula(c.in, c.dec), c.out) << c.in;

    // The text is cut at the first side marker and the blank before it stays, so "a (left)
    // (right)" becomes "a " with one blank. The work is done in place, hence the copy into a
    // writable buffer.
    struct { const char *in, *out; } titles[] = {
        {"y (right)", "y "}, {"y (left)", "y "}, {"a (left) (right)", "a "}, {"plain", "plain"},
    };
    for (const auto &c : titles) {
        char buf[32];
        g_strlcpy(buf, c.in, sizeof buf);
        EXPECT_STREQ(strip_lr(buf), c.out) << c.in;
    }

    // line index, line_type, point_type, chosen picture -> shown at first, new point_type
    struct { int i, lt, pt, k, shown, want; } points[] = {
        {0, -2, 0, 0, 0, 0},   // the picture shown: unchanged
        {2, -2, 0, 4, 2, 5},   // another picture
        {2, -2, 6, 2, 5, 0},   // back to the default picture
        {1, 3, 0, 2, 2, 0},    // shown by line type 3 already
        {1, 3, 0, 0, 2, 1},
        {1, 3, 9, 8, 8, 9},
    };
    // A point type above 0 shows picture type - 1. With type 0 the picture follows the line type,
    // so 3 shows 2, or the line's index when that is -2. Choosing the picture already shown
    // changes nothing; choosing the default stores 0; any other k stores k + 1. For index 2 and
    // type 6, picture 5 is shown and choosing 2 gives 0.
    for (const auto &c : points) {
        gp_line l = {};
        l.line_type = c.lt;
        l.point_type = c.pt;
        EXPECT_EQ(line_point_picture(&l, c.i), c.shown) << c.i << " " << c.lt << " " << c.pt;
        EXPECT_EQ(point_type_from_choice(&l, c.i, c.k), c.want) << c.i << " " << c.lt << " " << c.pt << " " << c.k;
    }
}

namespace {

// Gathers the label and button texts of one tab, each ended by "|", so a search can tie down where
// a text ends, as in "label 8: |".
std::string page_text_of(plot_editor *ed, const char *tab)
{
    GtkNotebook *nb = GTK_NOTEBOOK(ed->notebook);
    for (int i = 0; i < gtk_notebook_get_n_pages(nb); i++) {
        GtkWidget *page = gtk_notebook_get_nth_page(nb, i);
        if (strcmp(gtk_notebook_get_tab_label_text(nb, page), tab) != 0) continue;
        std::string out;
        // Held as a std::function, captured by reference, because the lambda has to call itself
        // for the widgets inside each container.
        std::function<void(GtkWidget *)> walk = [&](GtkWidget *w) {
            if (GTK_IS_LABEL(w)) out += std::string(gtk_label_get_text(GTK_LABEL(w))) + "|";
            // A button's text can be gathered twice, here and from the label inside it. The
            // searches ask only whether a text occurs, so this does no harm.
            if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w))) {
                out += std::string(gtk_button_get_label(GTK_BUTTON(w))) + "|";
            }
            if (GTK_IS_CONTAINER(w)) {
                GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
                for (GList *l = kids; l; l = l->next) walk(GTK_WIDGET(l->data));
                g_list_free(kids);
            }
        };
        walk(page);
        return out;
    }
    return "<no tab>";
}

// Builds a plot with the given numbers of items, each kind on its own lines. Every item but the
// last ends in a continuation, and the data blocks follow: for two lines the second rows are "2 3"
// and "2 4".
std::string items_plot(int n_lines, int n_labels, int n_arrows, const char *head)
{
    std::string s = head;
    for (int i = 0; i < n_labels; i++) s += "set label \"l" + std::to_string(i) + "\" at 1,2 left\n";
    for (int i = 0; i < n_arrows; i++) s += "set arrow from 1,2 to 3,4 head\n";
    s += "plot \\\n";
    for (int i = 0; i < n_lines; i++) {
        s += "'-' using 1:2 title \"s" + std::to_string(i) + "\" w lines" + (i + 1 < n_lines ? ", \\\n" : "\n");
    }
    for (int i = 0; i < n_lines; i++) s += "1 2\n2 " + std::to_string(i + 3) + "\ne\n";
    return s;
}

} // namespace

// Line controls and item limits by plot type and size.
TEST(PlotEditor, LineControlsAndLimits)
{
    struct {
        const char *what;
        std::string plot;
        std::function<void(plot_editor *)> check;
    } cases[] = {
        {"nine lines", items_plot(9, 0, 0, ""),
         [](plot_editor *e) {
             // Index 7 is the eighth line, the last with dash and colour controls. The ninth still
             // has a width control, so the arrays must not be assumed to be filled to the same
             // length.
             EXPECT_NE(e->dash_combos[7], nullptr);
             EXPECT_NE(e->color_buttons[7], nullptr);
             EXPECT_EQ(e->dash_combos[8], nullptr);
             EXPECT_EQ(e->color_buttons[8], nullptr);
             EXPECT_NE(e->width_spins[8], nullptr);
             EXPECT_NE(page_text_of(e, "Lines").find("line width|"), std::string::npos);
             EXPECT_EQ(page_text_of(e, "Lines").find("Add line..."), std::string::npos) << "8 or more lines";
         }},
        {"correlogram", "# correlogram\nplot \\\n'-' using 1:2 title \"acf\" w boxes\n1 0.5\n2 0.2\ne\n",
         [](plot_editor *e) {
             EXPECT_EQ(e->dash_combos[0], nullptr);
             EXPECT_EQ(e->color_buttons[0], nullptr);
             EXPECT_EQ(combo_texts(e->style_combos[0])[0], "bars");
             EXPECT_NE(find_button(e->dialog, "Reset to default"), nullptr);
             EXPECT_EQ(e->axis_controls[0].auto_radio, nullptr) << "no ranges for this type";
         }},
        {"histogram", "# histogram\nplot \\\n'-' using 1:2 title \"f\" w boxes\n1 3\n2 5\ne\n",
         [](plot_editor *e) {
             EXPECT_EQ(page_text_of(e, "Lines"), "<no tab>");
             // The line is still counted although the plot type has no Lines tab, so the count
             // does not tell whether line controls exist.
             EXPECT_EQ(e->line_count, 1);
             EXPECT_EQ(e->grid_check, nullptr);
         }},
        {"key outside the list", "set key below\n" + items_plot(1, 0, 0, ""),
         [](plot_editor *e) {
             // A key position that the usual six do not include is put first and made active,
             // which makes seven rows. An Apply can then keep the file's own setting.
             EXPECT_EQ(combo_texts(e->key_combo)[0], "below");
             EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(e->key_combo)), 0);
             EXPECT_EQ(combo_texts(e->key_combo).size(), 7u);
         }},
        {"eight labels, six arrows", items_plot(1, 8, 6, ""),
         [](plot_editor *e) {
             // Eight labels and six arrows are the limits at which the "Add..." buttons go. The
             // next case, one fewer of each, shows that they are still there just below.
             EXPECT_EQ(page_text_of(e, "Labels").find("Add..."), std::string::npos);
             EXPECT_EQ(page_text_of(e, "Arrows").find("Add..."), std::string::npos);
             EXPECT_NE(page_text_of(e, "Labels").find("label 8: |"), std::string::npos);
         }},
        {"seven labels, five arrows", items_plot(1, 7, 5, ""),
         [](plot_editor *e) {
             EXPECT_NE(page_text_of(e, "Labels").find("Add..."), std::string::npos);
             EXPECT_NE(page_text_of(e, "Arrows").find("Add..."), std::string::npos);
         }},
        {"no legends", "plot \\\n'-' using 1:2 notitle w lines\n1 2\n2 3\ne\n",
         [](plot_editor *e) {
             // Without a legend there is nothing for a key to show, so its position is greyed.
             // Typing the first legend enables it at once, with no Apply.
             EXPECT_FALSE(gtk_widget_get_sensitive(e->key_combo));
             set_text(e->legend_entries[0], "now one");
             EXPECT_TRUE(gtk_widget_get_sensitive(e->key_combo));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        png_plot *plot = show_plot(write_plot("limits.plt", c.plot.c_str()));
        ASSERT_NE(plot, nullptr);
        plot_editor *ed = open_editor(plot);
        ASSERT_NE(ed, nullptr);
        c.check(ed);
        close_plot(plot);
    }
}

// A fit chosen, applied, then set back to "none": the fitted line is kept
// hidden, not drawn, and its controls are shown empty and greyed.
TEST(PlotEditor, FittedLineHiddenAgain)
{
    std::string path = write_plot("fit.plt", xy_plot);
    png_plot *plot = show_plot(path);
    plot_editor *ed = open_editor(plot);
    choose(ed->fit_combo, PLOT_FIT_OLS);
    apply_gpt_changes(nullptr, ed);
    gtk_widget_destroy(plot->editor);
    flush_events();
    // The fit is stored as a second line after the data series, which is why its controls below
    // are looked for at index 1.
    ASSERT_EQ(plot->spec->n_lines, 2);
    std::string fitted = slurp(path);
    EXPECT_NE(fitted.find("# OLS automatic fit\n"), std::string::npos) << fitted;

    ed = open_editor(plot);
    ASSERT_NE(ed->fit_formula_entry, nullptr);
    // The formula is shown but cannot be edited, as it comes from the fit. The legend can be
    // changed as long as the fit is in force.
    EXPECT_FALSE(gtk_widget_get_sensitive(ed->fit_formula_entry));
    EXPECT_STRNE(gtk_entry_get_text(GTK_ENTRY(ed->fit_formula_entry)), "");
    EXPECT_TRUE(gtk_widget_get_sensitive(ed->fit_legend_entry));
    choose(ed->fit_combo, PLOT_FIT_NONE);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(ed->fit_legend_entry)), "");
    EXPECT_FALSE(gtk_widget_get_sensitive(ed->fit_legend_entry));
    apply_gpt_changes(nullptr, ed);
    gtk_widget_destroy(plot->editor);
    flush_events();
    std::string file = slurp(path);
    size_t plot_at = file.find("plot \\\n");
    ASSERT_NE(plot_at, std::string::npos);
    // Cuts out the item list, from the plot command up to the first data row "1 2". It must be
    // exactly one item with no continuation, or gnuplot would wait for a second one.
    std::string items = file.substr(plot_at, file.find("\n1 2\n", plot_at) - plot_at);
    EXPECT_EQ(items, "plot \\\n'-' using 1:2 title \"y\" w points ps 1 dt 1") << file;
    EXPECT_EQ(reread(path.c_str()), reprinted(plot->spec));

    ed = open_editor(plot);
    // The entry still exists in a new editor, so the hidden line stays in the spec and its
    // controls must come up empty and greyed from the start.
    ASSERT_NE(ed->fit_legend_entry, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(ed->fit_legend_entry));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(ed->fit_legend_entry)), "");
    // The y-axis combo of the second line may not exist. The legend entry, already known to be
    // greyed, then takes its place, so no null pointer reaches GTK.
    EXPECT_FALSE(gtk_widget_get_sensitive(ed->yaxis_combos[1] ? ed->yaxis_combos[1] : ed->fit_legend_entry));
    close_plot(plot);
}
