// The plot window: a plot file written by a command opens in a window that
// shows gnuplot's image and maps pixels to data coordinates.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "gpt_control.h"
#include "library.h"
#include "gui_lib_env.h"
#include "notyet.h"
#include "sikvo.h"
#include "sikvo/strutils.h"
#include "temp_home.h"
#include "viewers.h"

namespace {


// The two parts are joined with no separator added, so the result lies inside the dot folder only
// if sikvo_dotdir() ends in one.
std::string dotpath(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}

// The plot window that shows fname, or NULL.
png_plot *find_plot(const char *fname)
{
    png_plot *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    // The loop runs to the end of the list, so if several windows match, the last one found is
    // returned. The pointer is borrowed from the window's "plot" data.
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (is_shell_for_plotfile(GTK_WIDGET(l->data), fname)) {
            found = static_cast<png_plot *>(g_object_get_data(G_OBJECT(l->data), "plot"));
        }
    }
    // Only the list's own cells are freed here; the windows in it still belong to GTK.
    g_list_free(tops);
    return found;
}

// Twelve observations of x = 0, 1, ... and y = x squared.
dataset_record *squares_data()
{
    // Three series are allocated but only 1 (y) and 2 (x) are filled here. The tests' plot lists
    // therefore start with a count and then name these numbers: {2, 1, 2} means two entries, y and
    // then x. The caller owns the dataset and must destroy it.
    dataset_record *d = create_new_dataset(3, 12, 0);
    strcpy(d->varname[1], "y");
    strcpy(d->varname[2], "x");
    for (int t = 0; t < 12; t++) {
        d->Z[1][t] = t * t;
        d->Z[2][t] = t;
    }
    return d;
}

// Runs whatever the main loop has waiting, so that work queued by destroying a window is done
// before the next check. The pending test guards gtk_main_iteration(), which would block on an
// empty queue.
void flush_events()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

// Both ranges are fixed in the file, so gnuplot does not choose its own and the tests can work out
// positions by hand: the middle of the plot area is (5, 50). Every call writes the same path, so a
// test that needs the file again after its window has closed must call this once more.
std::string known_ranges_file()
{
    std::string path = dotpath("known.plt");
    const char *text =
        "set xrange [0:10]\nset yrange [0:100]\nset xlabel \"x\"\n"
        "plot \\\n'-' using 1:2 title \"y\" w lines\n0 0\n5 40\n10 100\ne\n";
    g_file_set_contents(path.c_str(), text, -1, nullptr);
    return path;
}

// Lines run one by one by the program's executor on the squares data.
struct line_runner {
    // Members are initialised in the order they stand here, so the dataset, line buffer and
    // printer exist before the constructor body passes them on. The executor state is given the
    // addresses of line and cmd, so line must never be resized and a line_runner must not be
    // copied.
    dataset_record *d = squares_data();
    std::vector<char> line = std::vector<char>(MAXLINE, '\0');
    sikvo_cmd cmd;
    exec_state s;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    line_runner()
    {
        sikvo_cmd_init(&cmd);
        sikvo_exec_state_init(&s, 1, line.data(), &cmd, nullptr, prn);
    }
    ~line_runner()
    {
        // The state goes first because it was set up with cmd and prn, which are released after
        // it.
        sikvo_exec_state_destroy(&s);
        sikvo_cmd_free(&cmd);
        sikvo_print_destroy(prn);
        destroy_dataset(d);
    }
    int operator()(const char *text)
    {
        // The text reaches the executor only through the buffer given to the state at its set-up,
        // so it is copied there and not passed on. The "%s" keeps percent signs in a command
        // literal, and text longer than MAXLINE - 1 is cut.
        snprintf(line.data(), MAXLINE, "%s", text);
        return gui_exec_line(&s, d, nullptr);
    }
};

} // namespace

TEST(PlotWindow, CommandPlotOpensInAWindow)
{
    dataset_record *d = squares_data();
    // The sample's end is set to the last of the twelve observations, index 11, so the plot covers
    // them all.
    d->t2 = 11;
    int list[] = {2, 1, 2};
    ASSERT_EQ(gnuplot(list, nullptr, d, OPT_NONE), 0);
    // The name is taken before the graph is registered, because it is the key by which the window
    // is found afterwards.
    std::string fname = sikvo_plotfile();
    ASSERT_EQ(register_graph(), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(fname.c_str());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->err, 0);
    // The list asks for one pair only, y against x. The second line belongs to the least-squares
    // fit that fit_kind reports.
    EXPECT_EQ(plot->spec->n_lines, 2);
    EXPECT_EQ(plot->spec->fit_kind, PLOT_FIT_OLS);
    ASSERT_NE(plot->pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(plot->pixbuf), 640);
    EXPECT_EQ(gdk_pixbuf_get_height(plot->pixbuf), 480);
    EXPECT_TRUE(plot->status & PLOT_HAS_BOUNDS);
    EXPECT_TRUE(plot->status & PLOT_CURSOR_LABEL);
    EXPECT_NE(plot->cursor_label, nullptr);
    // The image was made in a temporary file. Once its pixels are in plot->pixbuf the file must be
    // gone, while the plot file itself stays until the window closes.
    EXPECT_FALSE(g_file_test(dotpath("sikvotmp.png").c_str(), G_FILE_TEST_EXISTS));
    // the window owns its plot file
    gtk_widget_destroy(plot->shell);
    flush_events();
    EXPECT_FALSE(g_file_test(fname.c_str(), G_FILE_TEST_EXISTS));
    destroy_dataset(d);
}

TEST(PlotWindow, PixelsMapToDataCoordinates)
{
    std::string fname = known_ranges_file();
    ASSERT_EQ(gnuplot_show_png(fname.c_str(), "known", nullptr, nullptr), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(fname.c_str());
    ASSERT_NE(plot, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(plot->shell)), "sikvo: known");
    EXPECT_DOUBLE_EQ(plot->xmin, 0);
    EXPECT_DOUBLE_EQ(plot->xmax, 10);
    EXPECT_DOUBLE_EQ(plot->ymax, 100);
    const int *pb = plot->pixel_bounds;
    ASSERT_LT(pb[0], pb[1]);
    ASSERT_LT(pb[2], pb[3]);
    // Pixel rows count downwards, so the top bound pb[2] goes with y = 100 and the bottom bound
    // pb[3] with y = 0. The third case is the middle, where integer division can land half a pixel
    // off.
    const struct { int px, py; double x, y; } cases[] = {
        {pb[0], pb[2], 0, 100},
        {pb[1], pb[3], 10, 0},
        {(pb[0] + pb[1]) / 2, (pb[2] + pb[3]) / 2, 5, 50},
    };
    for (const auto &c : cases) {
        double x, y;
        ASSERT_EQ(get_data_xy(plot, c.px, c.py, &x, &y), 1);
        // The tolerance is the data width of one pixel: if the plot area were 500 pixels wide, x
        // could be off by 10 / 500 = 0.02.
        EXPECT_NEAR(x, c.x, 10.0 / (pb[1] - pb[0]));
        EXPECT_NEAR(y, c.y, 100.0 / (pb[3] - pb[2]));
    }
    // the pointer over the plot area shows its coordinates in the label
    GdkEvent *ev = gdk_event_new(GDK_MOTION_NOTIFY);
    // gdk_event_free() drops a reference on the event's window, so the event needs one of its own;
    // without it the canvas window would lose a reference that belongs to someone else.
    ev->motion.window = GDK_WINDOW(g_object_ref(plot->canvas_window));
    ev->motion.x = (pb[0] + pb[1]) / 2.0;
    ev->motion.y = (pb[2] + pb[3]) / 2.0;
    ev->motion.is_hint = FALSE;
    gboolean handled = FALSE;
    g_signal_emit_by_name(plot->canvas, "motion-notify-event", ev, &handled);
    gdk_event_free(ev);
    const char *text = gtk_label_get_text(GTK_LABEL(plot->cursor_label));
    double lx = 0, ly = 0;
    // sscanf() takes its decimal sign from the numeric locale. Under a decimal-comma locale,
    // reading "5.000" would stop after the 5 and the second number would not be found.
    sikvo_push_c_numeric_locale();
    ASSERT_EQ(sscanf(text, "%lf %lf", &lx, &ly), 2) << text;
    sikvo_pop_c_numeric_locale();
    EXPECT_NEAR(lx, 5, 0.05);
    EXPECT_NEAR(ly, 50, 0.5);
    // zoom: a drag from (2, 20) to (4, 60) redraws on those ranges
    plot->zoom_xmin = 2; plot->zoom_xmax = 4;
    // The ranges are written straight into the plot, as a finished drag would leave them, so this
    // checks the redraw without the mouse handling. DragsOnTheCanvas covers the mouse part.
    plot->zoom_ymin = 20; plot->zoom_ymax = 60;
    ASSERT_EQ(repaint_png(plot, 1), 0);
    EXPECT_TRUE(plot->status & PLOT_ZOOMED);
    double x, y;
    // pb points into the plot and is no copy, so it already holds the bounds of the redrawn image.
    // Its lower left corner must now be the start of the zoomed ranges, (2, 20).
    ASSERT_EQ(get_data_xy(plot, pb[0], pb[3], &x, &y), 1);
    EXPECT_NEAR(x, 2, 1e-9);
    EXPECT_NEAR(y, 20, 1e-9);
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// The pointer's coordinates use the file's axis formats only when each
// takes exactly one number; gnuplot's own conversions ("%s", "%T", ...) are
// never handed to printf.
TEST(PlotWindow, AxisFormatsOfTheFileAreCheckedBeforeUse)
{
    // The first pair takes one number each and is used as given: 5 becomes "5.0" and 50 becomes
    // "50.00". In the other two rows neither format will do, so both numbers fall back to the
    // default layout, seven characters each with a space between: "  5.000", then "50.00  ".
    struct { const char *xfmt, *yfmt, *label; } cases[] = {
        {"%.1f", "%.2f", "5.0 50.00"},
        {"%s", "%T", "  5.000 50.00  "},
        {"%s %s %s", "%.1P", "  5.000 50.00  "},
    };
    for (const auto &c : cases) {
        std::string path = dotpath("formats.plt");
        std::string text = std::string("set xrange [0:10]\nset yrange [0:100]\nset format x \"") +
                           c.xfmt + "\"\nset format y \"" + c.yfmt + "\"\n"
                           "plot \\\n'-' using 1:2 title \"y\" w lines\n0 0\n5 40\n10 100\ne\n";
        g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
        ASSERT_EQ(gnuplot_show_png(path.c_str(), "formats", nullptr, nullptr), 0) << sikvo_errmsg_get();
        png_plot *plot = find_plot(path.c_str());
        ASSERT_NE(plot, nullptr);
        char buf[64];
        // The text is asked for directly at (5, 50), so the result does not depend on where a
        // pixel happens to fall.
        plot_coordinate_text(plot, 5, 50, buf, sizeof buf);
        EXPECT_STREQ(buf, c.label) << c.xfmt << " " << c.yfmt;
        gtk_widget_destroy(plot->shell);
        flush_events();
    }
}

TEST(PlotWindow, RescaleRedrawsAtTheNewSize)
{
    std::string fname = known_ranges_file();
    ASSERT_EQ(gnuplot_show_png(fname.c_str(), nullptr, nullptr, nullptr), 0);
    png_plot *plot = find_plot(fname.c_str());
    ASSERT_NE(plot, nullptr);
    // The factor applies to the standard 640 by 480 image: 640 * 1.2 = 768 and 480 * 1.2 = 576.
    ASSERT_EQ(plot_do_rescale(plot, 1.2), 0) << sikvo_errmsg_get();
    EXPECT_EQ(plot->pixel_width, 768);
    EXPECT_EQ(plot->pixel_height, 576);
    EXPECT_DOUBLE_EQ(plot->spec->scale, 1.2);
    // the rewritten file still reads back into the same plot
    plotspec *again = plotspec_new();
    strcpy(again->file_name, fname.c_str());
    EXPECT_EQ(plotspec_read_file(again, nullptr), 0);
    EXPECT_DOUBLE_EQ(again->scale, 1.2);
    EXPECT_EQ(again->n_lines, 1);
    plotspec_destroy(again);
    gtk_widget_destroy(plot->shell);
    flush_events();
}

TEST(PlotWindow, UnreadableAndTooLongNames)
{
    EXPECT_EQ(gnuplot_show_png(dotpath("missing.plt").c_str(), nullptr, nullptr, nullptr), ERR_FILE_OPEN);
    std::string longname(1024, 'a');
    // The result must be 2 and not ERR_FILE_OPEN: the length is judged before any attempt to open
    // the file, which does not exist either.
    EXPECT_EQ(gnuplot_show_png(longname.c_str(), nullptr, nullptr, nullptr), 2);
    EXPECT_STREQ(sikvo_errmsg_get(), "Filename is too long");
    png_plot *none = nullptr;
    double a, b, c, d;
    // A null plot gives an error code too. The four outputs have no values before the call and are
    // not looked at after it.
    EXPECT_EQ(plot_get_coordinates(none, &a, &b, &c, &d), 2);
}

// A file that is not ours to edit still opens, without editing or zoom.
// A file the reader cannot take, or whose literal block is cut short
// (which the user is told), still shows, without editing and zoom.
TEST(PlotWindow, UnparsableFileStillShows)
{
    dialogs_set_test_mode(1);
    // The first text plots a function, which the reader does not take, and this passes without a
    // message. The second announces nine literal lines but only six follow its first line, so the
    // block runs past the end of the file and the user gets one message.
    const struct { const char *text; bool corrupted; } cases[] = {
        {"set samples 50\nf(x) = sin(x) * x\nplot f(x) notitle\n", false},
        {"# literal lines = 9\nset grid\nplot \\\n'-' using 1:2 notitle w lines\n0 0\n1 1\ne\n", true},
    };
    for (const auto &c : cases) {
        std::string path = dotpath("odd.plt");
        g_file_set_contents(path.c_str(), c.text, -1, nullptr);
        int before = dialogs_n_messages();
        ASSERT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
        png_plot *plot = find_plot(path.c_str());
        ASSERT_NE(plot, nullptr);
        // Two results are kept apart here: gnuplot_show_png() returned 0 because the image could
        // be shown, while plot->err records that the file could not be read into a spec.
        EXPECT_NE(plot->err, 0);
        EXPECT_TRUE(plot->status & PLOT_DONT_EDIT);
        EXPECT_TRUE(plot->status & PLOT_NO_ZOOM);
        EXPECT_EQ(plot->cursor_label, nullptr);
        EXPECT_EQ(dialogs_n_messages(), before + (c.corrupted ? 1 : 0)) << c.text;
        if (c.corrupted) EXPECT_STREQ(dialogs_last_message(), "Plot file is corrupted");
        gtk_widget_destroy(plot->shell);
        flush_events();
    }
}

// A plot file from outside never decides where gnuplot writes: its output,
// print, table and save lines go, in whatever spelling, when it is shown
// and when it is saved; only the file chosen for the save is written.
TEST(PlotWindow, OutsideFilesNeverChooseWhereGnuplotWrites)
{
    const std::string v = dotpath("victim");
    // Some commands are shortened the way gnuplot allows, "set o" for output and "se tab" for
    // table, so a check that looks for the full words only would let them through. Each writes to
    // a file with its own number, which tells which line got past.
    const std::string redirects = "set o '" + v + "1'\nset print '" + v + "2'\nprint 1\nsave '" + v +
                                  "3'\nse tab '" + v + "4'\nunset table\n";
    // The two texts take different routes. The first cannot be read into a spec, so its own lines
    // are what gnuplot gets; the second can be read, and its redirects travel in the literal
    // block.
    struct { const char *what; std::string text; } cases[] = {
        {"not editable", "set samples 50\nf(x) = sin(x)\n" + redirects + "plot f(x) notitle\n"},
        {"literal block", "# start literal lines\n" + redirects +
                          "# end literal lines\nset xrange [0:10]\nplot \\\n'-' using 1:2 notitle w lines\n"
                          "0 0\n10 5\ne\n"},
    };
    for (const auto &c : cases) {
        std::string path = dotpath("outside.plt");
        g_file_set_contents(path.c_str(), c.text.c_str(), -1, nullptr);
        ASSERT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << c.what << sikvo_errmsg_get();
        png_plot *plot = find_plot(path.c_str());
        ASSERT_NE(plot, nullptr) << c.what;
        ASSERT_NE(plot->pixbuf, nullptr) << c.what;
        std::string chosen = dotpath("chosen.pdf");
        plot->spec->terminal = GP_TERM_PDF;
        EXPECT_EQ(save_graph_to_file(plot, chosen.c_str()), 0) << c.what;
        EXPECT_TRUE(g_file_test(chosen.c_str(), G_FILE_TEST_EXISTS)) << c.what;
        for (const char *n : {"1", "2", "3", "4"}) {
            EXPECT_FALSE(g_file_test((v + n).c_str(), G_FILE_TEST_EXISTS)) << c.what << ": victim" << n;
            // Any file that did appear is removed, so a failure in one case does not show up again
            // in the next. The chosen file is removed below for the same reason: its existence
            // must prove a new write.
            g_remove((v + n).c_str());
        }
        g_remove(chosen.c_str());
        gtk_widget_destroy(plot->shell);
        flush_events();
    }
}

// Screen lines of session graphs: added on top, removed to a commented
// terminal line, and removing twice changes nothing more.
TEST(PlotWindow, ScreenLinesAddedAndRemoved)
{
    std::string path = dotpath("session.plt");
    // The terminal line starts out commented, as removal leaves it, and the file still carries an
    // old output line and an old print line. It also has a size marker, which must lose to the
    // terminal line.
    g_file_set_contents(path.c_str(),
        "# set term pngcairo size 640,480\nset output 'old.png'\n# extra-large\nplot x notitle\n"
        "set print 'old.bounds'\n", -1, nullptr);
    ASSERT_EQ(add_or_remove_png_term(path.c_str(), 1, nullptr), 0);
    gchar *text = nullptr;
    g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    std::string added = text;
    g_free(text);
    // rfind() with position 0 can match only at the very start, so this demands that the text
    // begins with these lines: the old terminal line active again, then the encoding, then a new
    // output.
    EXPECT_EQ(added.rfind("set term pngcairo size 640,480\nset encoding utf8\nset output '", 0), 0u) << added;
    EXPECT_EQ(added.find("old.png"), std::string::npos);
    EXPECT_EQ(added.find("old.bounds"), std::string::npos);
    // The old bounds request has been replaced by a new one and not just dropped; the window needs
    // the printed pixel bounds to map the pointer.
    EXPECT_NE(added.find("print \"pixel_bounds"), std::string::npos);
    ASSERT_EQ(remove_png_term_from_plot_by_name(path.c_str()), 0);
    g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    std::string once = text;
    g_free(text);
    EXPECT_EQ(once.rfind("# set term pngcairo size 640,480\n", 0), 0u) << once;
    EXPECT_EQ(once.find("set output"), std::string::npos);
    ASSERT_EQ(remove_png_term_from_plot_by_name(path.c_str()), 0);
    g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    // The comparison is of the whole text: a second removal must not put another "# " before the
    // terminal line or drop further lines.
    EXPECT_EQ(once, text);
    g_free(text);
    // without a terminal line, the size marker chooses the terminal size
    g_file_set_contents(path.c_str(), "# multiple plots, extra-large\nplot x notitle\n", -1, nullptr);
    ASSERT_EQ(add_or_remove_png_term(path.c_str(), 1, nullptr), 0);
    g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    EXPECT_NE(strstr(text, "size 680,680"), nullptr) << text;
    g_free(text);
}

// A plot that cannot be edited changes its font through its terminal line;
// a terminal line without a font refuses the change and keeps the file.
TEST(PlotWindow, FontOfAPlotThatCannotBeEdited)
{
    dataset_record *d = create_new_dataset(4, 10, 0);
    for (int i = 1; i < 4; i++) g_snprintf(d->varname[i], VNAMELEN, "v%d", i);
    for (int t = 0; t < 10; t++) {
        for (int i = 1; i < 4; i++) d->Z[i][t] = t * i;
    }
    d->t2 = 9;
    // The first entry is the count, so this asks for three small plots, of series 1, 2 and 3. Such
    // a plot opens with PLOT_DONT_EDIT, which is the state this test needs.
    int list[] = {3, 1, 2, 3};
    ASSERT_EQ(multi_plots(list, d, OPT_NONE), 0) << sikvo_errmsg_get();
    std::string fname = sikvo_plotfile();
    ASSERT_EQ(register_graph(), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(fname.c_str());
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->status & PLOT_DONT_EDIT);
    // The font chooser gives name and size with a space between, while gnuplot wants a comma:
    // "DejaVu Serif 12" must become "DejaVu Serif,12" both in the spec and in the file's terminal
    // line.
    ASSERT_EQ(activate_plot_font_choice(plot, "DejaVu Serif 12"), 0) << sikvo_errmsg_get();
    EXPECT_STREQ(plot->spec->font, "DejaVu Serif,12");
    gchar *text = nullptr;
    g_file_get_contents(fname.c_str(), &text, nullptr, nullptr);
    EXPECT_NE(strstr(text, "font \"DejaVu Serif,12\""), nullptr) << text;
    g_free(text);
    gtk_widget_destroy(plot->shell);
    flush_events();

    std::string path = dotpath("nofont.plt");
    const char *plain = "set term pngcairo size 300,200\nplot x notitle\n";
    g_file_set_contents(path.c_str(), plain, -1, nullptr);
    ASSERT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0);
    plot = find_plot(path.c_str());
    ASSERT_NE(plot, nullptr);
    g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    std::string before = text;
    g_free(text);
    // The file is read before and after the refused change and compared whole, so a half-done
    // rewrite would be noticed as well as a changed font.
    EXPECT_EQ(activate_plot_font_choice(plot, "Sans 10"), ERR_BAD_DATA);
    g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    EXPECT_EQ(before, text);
    g_free(text);
    gtk_widget_destroy(plot->shell);
    flush_events();
    destroy_dataset(d);
}

// The user's graph scale applies to new plots and to their first image.
TEST(PlotWindow, DefaultScaleOfNewPlots)
{
    dataset_record *d = create_new_dataset(3, 10, 0);
    strcpy(d->varname[1], "y");
    strcpy(d->varname[2], "x");
    for (int t = 0; t < 10; t++) {
        d->Z[1][t] = t % 4;
        d->Z[2][t] = t;
    }
    d->t2 = 9;
    // The scale is raised only around the plotting command and put back before the window opens.
    // The window must therefore take 1.4 from the plot itself: 640 * 1.4 = 896 and 480 * 1.4 =
    // 672.
    set_default_png_scale(1.4);
    int list[] = {2, 1, 2};
    ASSERT_EQ(gnuplot(list, nullptr, d, OPT_NONE), 0);
    set_default_png_scale(1.0);
    std::string fname = sikvo_plotfile();
    ASSERT_EQ(register_graph(), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(fname.c_str());
    ASSERT_NE(plot, nullptr);
    EXPECT_DOUBLE_EQ(plot->spec->scale, 1.4);
    EXPECT_EQ(gdk_pixbuf_get_width(plot->pixbuf), 896);
    EXPECT_EQ(gdk_pixbuf_get_height(plot->pixbuf), 672);
    EXPECT_EQ(plot->pixel_width, 896);
    gtk_widget_destroy(plot->shell);
    flush_events();
    destroy_dataset(d);
}

namespace {

// A map command file as the map package leaves it: it draws for the screen
// itself and asks for the bounds.
std::string map_file(const char *name, const char *extra)
{
    std::string path = dotpath(name);
    char term[512];
    // The size has to be set before the terminal line is built, as none of the arguments of that
    // call carries it.
    set_special_plot_size(600, 400);
    std::string text = "# geoplot 600 400\n";
    text += sikvo_gnuplot_term_line(GP_TERM_PNG, PT_MAP, 0, nullptr, term, sizeof term);
    text += "\n";
    char *buf = nullptr;
    size_t len = 0;
    // The helpers write to a FILE, so a memory stream collects their output. buf and len can be
    // relied on only after fclose(), and the buffer must then be released with free().
    FILE *mem = open_memstream(&buf, &len);
    write_plot_output_line(nullptr, mem);
    fputs("set xrange [-10:30]\nset yrange [35:70]\n", mem);
    // The extra lines stand ahead of the plot command, so whatever a test adds would be run before
    // anything is drawn.
    fputs(extra, mem);
    fputs("plot 50 + 0 * x notitle\n", mem);
    // The request must follow the plot command, because gnuplot knows the limits of the drawn area
    // only after plotting.
    write_plot_bounding_box_request(mem);
    fclose(mem);
    text.append(buf, len);
    free(buf);
    g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
    return path;
}

// Lets unique_ptr release a bundle with the library's own function, so the bundles in a table of
// cases are freed even when an ASSERT leaves the test early.
struct bundle_deleter {
    void operator()(sikvo_bundle *b) const { sikvo_bundle_destroy(b); }
};
using bundle_ptr = std::unique_ptr<sikvo_bundle, bundle_deleter>;

bundle_ptr map_bundle(const char *plotfile, int dims, const char *mapname)
{
    bundle_ptr b(sikvo_bundle_new());
    if (plotfile != nullptr) sikvo_bundle_set_string(b.get(), "plotfile", plotfile);
    if (dims) {
        sikvo_matrix *m = sikvo_matrix_alloc(1, 2);
        // The width has a fraction on purpose. The window is expected to be 600 pixels wide, so
        // the value is cut to a whole number; rounding would give 601.
        m->val[0] = 600.7;
        m->val[1] = 400;
        sikvo_bundle_set_matrix(b.get(), "dims", m);
        sikvo_matrix_free(m);
    }
    if (mapname != nullptr) sikvo_bundle_set_string(b.get(), "mapname", mapname);
    return b;
}

// Sends a motion event to the canvas by signal, so the handler has run and the label is up to date
// when this returns. As the event is freed here, it holds its own reference to the window.
gboolean move_pointer(png_plot *plot, double x, double y)
{
    GdkEvent *ev = gdk_event_new(GDK_MOTION_NOTIFY);
    ev->motion.window = GDK_WINDOW(g_object_ref(plot->canvas_window));
    ev->motion.x = x;
    ev->motion.y = y;
    ev->motion.is_hint = FALSE;
    gboolean handled = FALSE;
    g_signal_emit_by_name(plot->canvas, "motion-notify-event", ev, &handled);
    gdk_event_free(ev);
    return handled;
}

} // namespace

// Maps open from the bundle of the map package at the bundle's size, with
// the pointer's coordinates and without editing or zoom; bundles that lack
// a member and files that cannot be read or are not safe are refused.
TEST(PlotWindow, MapsOpenFromTheirBundle)
{
    std::string good = map_file("map.plt", "");
    std::string bad = map_file("evil.plt", "system \"touch pwned\"\n");
    // err is 0 for a map that must open and a code for a refusal that must give exactly that code;
    // -1 means that any error will do. A title is given only where a window is expected.
    const struct {
        const char *what;
        bundle_ptr b;
        int err;
        const char *title;
    } cases[] = {
        {"named map", map_bundle(good.c_str(), 1, "Europe"), 0, "sikvo: Europe"},
        {"unnamed map", map_bundle(good.c_str(), 1, nullptr), 0, "sikvo: map"},
        {"no plot file", map_bundle(nullptr, 1, nullptr), -1, nullptr},
        {"no size", map_bundle(good.c_str(), 0, nullptr), -1, nullptr},
        {"unreadable file", map_bundle(dotpath("nomap.plt").c_str(), 1, nullptr), ERR_FILE_OPEN, nullptr},
        {"unsafe file", map_bundle(bad.c_str(), 1, nullptr), ERR_INVALID_ARG, nullptr},
    };
    for (const auto &c : cases) {
        int before = n_listed_windows_now();
        int err = gnuplot_show_map(c.b.get());
        if (c.err < 0) {
            EXPECT_NE(err, 0) << c.what;
        } else {
            EXPECT_EQ(err, c.err) << c.what << ": " << sikvo_errmsg_get();
        }
        const char *fname = c.err == 0 ? good.c_str() : nullptr;
        png_plot *plot = fname ? find_plot(fname) : nullptr;
        if (c.err != 0) {
            // A refused bundle must leave no half-made window behind, so the count of listed
            // windows has to be what it was before the call.
            EXPECT_EQ(n_listed_windows_now(), before) << c.what;
            continue;
        }
        ASSERT_NE(plot, nullptr) << c.what;
        EXPECT_EQ(n_listed_windows_now(), before + 1) << c.what;
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(plot->shell)), c.title);
        EXPECT_EQ(plot->spec->plot_type, PT_MAP);
        EXPECT_EQ(plot->spec->n_lines, 0);
        EXPECT_EQ(plot->pixel_width, 600);
        EXPECT_EQ(plot->pixel_height, 400);
        // Masking with all four flags and comparing with the same set requires every one of them;
        // a plain test for non-zero would pass with just one.
        EXPECT_EQ(plot->status & (PLOT_NO_ZOOM | PLOT_DONT_EDIT | PLOT_HAS_BOUNDS | PLOT_CURSOR_LABEL),
                  PLOT_NO_ZOOM | PLOT_DONT_EDIT | PLOT_HAS_BOUNDS | PLOT_CURSOR_LABEL);
        EXPECT_NEAR(plot->xmin, -10, 1e-9);
        EXPECT_NEAR(plot->ymax, 70, 1e-9);
        gtk_widget_destroy(plot->shell);
        flush_events();
        EXPECT_EQ(n_listed_windows_now(), before) << c.what;
        map_file("map.plt", "");  // the window took its file with it
    }
    // The path is relative, like the one in the command, so this looks in the working directory of
    // the test.
    EXPECT_FALSE(g_file_test("pwned", G_FILE_TEST_EXISTS));
}

// Over a heat map the pointer shows the element of the matrix in its cell.
TEST(PlotWindow, HeatMapShowsTheCellUnderThePointer)
{
    std::string path = dotpath("heat.plt");
    // Each element is a cell of width 1 centred on a whole number, so a 3 by 3 matrix fills -0.5
    // to 2.5 on both axes. The x position picks the column and the y position the row.
    g_file_set_contents(path.c_str(),
        "# heatmap\nset xrange [-0.5:2.5]\nset yrange [-0.5:2.5]\n"
        "plot '-' matrix with image notitle\n1 0.5 -0.25\n0.5 1 NaN\n-0.25 0.125 1\ne\n", -1, nullptr);
    ASSERT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(path.c_str());
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->spec->aux_data, nullptr);
    ASSERT_NE(plot->cursor_label, nullptr);
    const int *pb = plot->pixel_bounds;
    // These turn data into pixels, the reverse of what the window does with the pointer. For
    // example x = 1 gives (1 + 0.5) / 3, half way across; y is measured from ymax because pixel
    // rows count downwards.
    auto px = [&](double x) { return pb[0] + (x - plot->xmin) / (plot->xmax - plot->xmin) * (pb[1] - pb[0]); };
    auto py = [&](double y) { return pb[2] + (plot->ymax - y) / (plot->ymax - plot->ymin) * (pb[3] - pb[2]); };
    const struct { double x, y; const char *text; } cases[] = {
        {0, 0, "r = 1.000"},
        {1.2, 0.1, "r = 0.500"},       // row 0, column 1
        {0.9, 2.3, "r = 0.125"},       // row 2, column 1
        {2.1, 0.2, "r = -0.250"},
        {2, 1, ""},                    // a missing element
    };
    for (const auto &c : cases) {
        // Positions off the centre must go to the nearest cell: (1.2, 0.1) is row 0, column 1,
        // with the value 0.5. The missing element comes last, so its empty text also shows that
        // the value before it is cleared.
        move_pointer(plot, px(c.x), py(c.y));
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(plot->cursor_label)), c.text) << c.x << "," << c.y;
    }
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// A session graph that gnuplot refuses opens as text, with gnuplot's
// message; a relative name is looked for in the dot folder.
TEST(PlotWindow, RefusedSessionGraphIsShownAsText)
{
    g_file_set_contents(dotpath("badgraph.plt").c_str(), "plot sin(x) with frobnicate\n", -1, nullptr);
    int nmsg = dialogs_n_messages();
    int dummy = 0;
    // The call gets the bare name but the file was written to the dot folder, so reaching
    // gnuplot's refusal at all depends on that folder being searched.
    EXPECT_NE(display_session_graph("badgraph.plt", "bad", &dummy), 0);
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    windata_t *text = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        windata_t *vwin = static_cast<windata_t *>(g_object_get_data(G_OBJECT(l->data), "vwin"));
        if (vwin != nullptr && vwin->role == TEXT_FILE_VIEW) text = vwin;
    }
    g_list_free(tops);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(dotpath("badgraph.plt"), text->fname);
    EXPECT_EQ(find_plot(dotpath("badgraph.plt").c_str()), nullptr);
    sikvo_viewer_destroy(text);
    flush_events();
}

// A plot that gnuplot refuses is reported with gnuplot's own words, and
// its files are gone; the script goes on.
TEST(PlotWindow, RejectedPlotIsReportedAndRemoved)
{
    line_runner run;
    int nmsg = dialogs_n_messages();
    // The three lines form one plot block. Each must return 0, the last too, because gnuplot's
    // refusal is told to the user in a message and does not count as a failed script line.
    for (const char *text : {"plot y x", "literal set nosuchsetting", "end plot"}) {
        EXPECT_EQ(run(text), 0) << text << ": " << sikvo_errmsg_get();
    }
    // The name of the refused plot is still known, which allows the checks below that neither its
    // window nor its file is left.
    std::string fname = sikvo_plotfile();
    ASSERT_FALSE(fname.empty());
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    EXPECT_NE(strstr(dialogs_last_message(), "gnuplot"), nullptr) << dialogs_last_message();
    EXPECT_NE(strstr(dialogs_last_message(), "nosuchsetting"), nullptr) << dialogs_last_message();
    EXPECT_EQ(find_plot(fname.c_str()), nullptr);
    EXPECT_FALSE(g_file_test(fname.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test(dotpath("sikvotmp.png").c_str(), G_FILE_TEST_EXISTS));
}

// A plotting line run by the program's executor shows its plot once, from
// the core's callback; a line that drew nothing opens no window.
TEST(PlotWindow, ExecutedPlotLinesShowTheirPlots)
{
    line_runner run;
    // Counts the matching windows, where find_plot() would return just one of them, so a plot
    // shown twice is noticed.
    auto windows = [](const std::string &f) {
        int n = 0;
        GList *tops = gtk_window_list_toplevels();
        for (GList *l = tops; l != nullptr; l = l->next) n += is_shell_for_plotfile(GTK_WIDGET(l->data), f.c_str());
        g_list_free(tops);
        return n;
    };
    ASSERT_EQ(run("gnuplot y x"), 0) << sikvo_errmsg_get();
    std::string first = sikvo_plotfile();
    EXPECT_EQ(windows(first), 1);
    // The summary draws nothing and the last plot's name stays as it was. The count must stay at
    // 1: a leftover name must not be taken for a new plot.
    ASSERT_EQ(run("summary y"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(sikvo_plotfile(), first);
    EXPECT_EQ(windows(first), 1);
    ASSERT_EQ(run("boxplot y"), 0) << sikvo_errmsg_get();
    std::string last = sikvo_plotfile();
    EXPECT_NE(last, first);
    EXPECT_EQ(windows(last), 1);
    EXPECT_EQ(windows(first), 1);
    for (const std::string &f : {first, last}) {
        // The check for null lets the clean-up pass over a plot whose window never opened, since
        // the counts above are EXPECTs and do not stop the test.
        if (png_plot *p = find_plot(f.c_str())) gtk_widget_destroy(p->shell);
    }
    flush_events();
}

// The pointer's coordinate text: periods of quarterly and monthly time
// series, dates on a time axis, whole numbers, and the axis formats.
TEST(PlotCoordinates, TextOfAPosition)
{
    std::unique_ptr<plotspec, void (*)(plotspec *)> spec(plotspec_new(), plotspec_destroy);
    // The text depends on plain fields only, so a zeroed plot on the stack is enough and no window
    // is opened. It borrows the spec, which the unique_ptr frees.
    png_plot p = {};
    p.spec = spec.get();
    // The period is 1 plus the whole part of fraction times pd: 2001.5 gives 0.5 * 12 + 1 = 7 for
    // months and 0.5 * 4 + 1 = 3 for quarters, and 2001.999999 stays in quarter 4. On the time
    // axis 31536000 seconds are 365 days. Whole-number axes cut, so 42.7 shows 42. A y of NAN
    // leaves x alone.
    const struct {
        int pd, flags, status, xint, yint;
        const char *xfmt, *yfmt;
        double x, y;
        const char *want;
    } cases[] = {
        {12, GPT_TS, 0, 0, 0, "", "", 2001.5, NAN, "2001:07"},
        {4, GPT_TS, 0, 0, 0, "", "", 2001.5, NAN, "2001:3"},
        {4, GPT_TS, 0, 0, 0, "", "", 2001.999999, NAN, "2001:4"},
        {0, GPT_TIMEFMT, 0, 0, 0, "", "", 31536000.0, NAN, "1971-01-01"},
        {0, 0, 0, 1, 0, "", "", 42.7, NAN, "     42"},
        {0, 0, 0, 0, 0, "", "", 3.14159, NAN, "  3.142"},
        {0, 0, PLOT_HAS_BOUNDS, 1, 1, "", "", 3.14159, 12.9, "      3 12     "},
        {0, 0, PLOT_HAS_BOUNDS, 0, 0, "%.1f", "%.2f", 2.71, 3.14159, "2.7 3.14"},
        {0, 0, 0, 0, 0, "", "", 1.0, 1.5, "  1.000 1.50  "},
    };
    for (const auto &c : cases) {
        p.pd = c.pd;
        spec->flags = c.flags;
        p.status = c.status;
        p.xint = c.xint;
        p.yint = c.yint;
        g_strlcpy(spec->x_format, c.xfmt, sizeof spec->x_format);
        g_strlcpy(spec->y_format, c.yfmt, sizeof spec->y_format);
        char buf[96];
        plot_coordinate_text(&p, c.x, c.y, buf, sizeof buf);
        EXPECT_STREQ(buf, c.want) << c.x << " " << c.y;
    }
}

// Pixels to data on log and polar axes: a log scale from 1 to 1000 is at
// 31.6 half way up; a polar plot gives angle and radius.
TEST(PlotCoordinates, LogAndPolarAxes)
{
    std::unique_ptr<plotspec, void (*)(plotspec *)> spec(plotspec_new(), plotspec_destroy);
    png_plot p = {};
    p.spec = spec.get();
    p.pixel_bounds[0] = 0;
    p.pixel_bounds[1] = 100;
    p.pixel_bounds[2] = 0;
    p.pixel_bounds[3] = 100;
    // A log base of 0 means a linear axis. Half way from 1 to 1000 on a log axis is 10 to the
    // power 1.5, or 31.6228. In the polar rows the pixel becomes a point first: (100, 50) is (1,
    // 0), with angle 0 and radius 1, while (50, 0) is the top, (0, 1), with angle pi / 2.
    const struct {
        double xmin, xmax, ymin, ymax, xlog, ylog;
        int polar, px, py;
        double x, y;
    } cases[] = {
        {0, 10, 1, 1000, 0, 10, 0, 50, 50, 5, 31.6228},
        {1, 1000, 0, 10, 10, 0, 0, 50, 50, 31.6228, 5},
        {-1, 1, -1, 1, 0, 0, 1, 100, 50, 0, 1},
        {-1, 1, -1, 1, 0, 0, 1, 50, 0, M_PI / 2, 1},
        {-1, 1, -1, 1, 0, 0, 1, 0, 50, M_PI, 1},
    };
    for (const auto &c : cases) {
        p.xmin = c.xmin;
        p.xmax = c.xmax;
        p.ymin = c.ymin;
        p.ymax = c.ymax;
        spec->log_bases[0] = c.xlog;
        spec->log_bases[1] = c.ylog;
        p.format = c.polar ? PLOT_POLAR : 0;
        double x, y;
        ASSERT_EQ(get_data_xy(&p, c.px, c.py, &x, &y), 1);
        EXPECT_NEAR(x, c.x, 1e-3) << c.px << "," << c.py;
        EXPECT_NEAR(y, c.y, 1e-3) << c.px << "," << c.py;
    }
}

// A zoom drag that ends at the x where it began only leaves zoom mode; a
// real one zooms.
TEST(PlotZoom, DragsOnTheCanvas)
{
    std::string fname = known_ranges_file();
    ASSERT_EQ(gnuplot_show_png(fname.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(fname.c_str());
    ASSERT_NE(plot, nullptr);
    const int *pb = plot->pixel_bounds;
    auto mouse = [&](GdkEventType type, int x, int y) {
        // This event lives on the stack and is never passed to gdk_event_free(), so unlike the
        // motion events it takes no reference to the window.
        GdkEventButton ev = {};
        ev.type = type;
        ev.window = plot->canvas_window;
        ev.button = 1;
        ev.x = x;
        ev.y = y;
        gboolean handled = FALSE;
        g_signal_emit_by_name(plot->canvas, type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event",
                              &ev, &handled);
        flush_events();
    };
    // Zoom mode lasts for one drag, so it is entered again before the second one.
    prepare_for_zoom(plot);
    mouse(GDK_BUTTON_PRESS, pb[0] + 20, pb[2] + 20);
    // The release is at the same x but much further down, so the drag has height and no width; a
    // range of x without width could not be drawn.
    mouse(GDK_BUTTON_RELEASE, pb[0] + 20, pb[3] - 20);
    EXPECT_FALSE(plot->status & PLOT_ZOOMING);
    EXPECT_FALSE(plot->status & PLOT_ZOOMED);

    prepare_for_zoom(plot);
    mouse(GDK_BUTTON_PRESS, pb[0] + 20, pb[2] + 20);
    // Dragging down and right to the middle makes the release point the upper end of x, 5, but the
    // lower end of y, 50, since y falls as the pixel row grows.
    mouse(GDK_BUTTON_RELEASE, (pb[0] + pb[1]) / 2, (pb[2] + pb[3]) / 2);
    EXPECT_FALSE(plot->status & PLOT_ZOOMING);
    EXPECT_TRUE(plot->status & PLOT_ZOOMED);
    EXPECT_NEAR(plot->zoom_xmax, 5, 0.1);
    EXPECT_NEAR(plot->zoom_ymin, 50, 1);
    gtk_widget_destroy(plot->shell);
    flush_events();
}
