// The plot window's menu and keys, saving a plot to the session, export
// through other terminals, and making a zoom permanent.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <poppler.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gui_lib_env.h"
#include "gpt_control.h"
#include "graph_vector.h"
#include "plot_test_util.h"
#include "session.h"
#include "sikvo.h"
#include "textbuf.h"
#include "winstack.h"

namespace {


// The name is appended with no separator between, so the result lies inside the directory only as
// long as sikvo_dotdir() returns a string that ends in one.
std::string dotpath(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}


// Runs the main loop until nothing is pending. The tests call it after destroying a window or
// activating a menu item, so that queued work is done before the next check or the next test.
void flush_events()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

// Looks only at the direct children of the menu, so an entry of a submenu needs a second call on
// that submenu. The label must match exactly; the last match wins, and the result is nullptr if
// there is none.
GtkWidget *menu_item(GtkWidget *menu, const char *label)
{
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget *found = nullptr;
    for (GList *l = kids; l; l = l->next) {
        if (!strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label)) found = GTK_WIDGET(l->data);
    }
    // Frees only the list. The items still belong to the menu, so the returned pointer lasts no
    // longer than the menu does.
    g_list_free(kids);
    return found;
}

// Writes a small scatter plot with fixed ranges and inline data closed by "e", and returns its
// path. The zoom test looks for its xrange line, and the PDF tests look for "100", the tic label
// at the top of its y axis, so changes here reach those tests.
std::string plot_file(const char *name)
{
    std::string path = dotpath(name);
    const char *text =
        "set xrange [0:10]\nset yrange [0:100]\nset xlabel \"x\"\n"
        "plot \\\n'-' using 1:2 title \"y\" w points\n0 0\n5 40\n10 100\ne\n";
    g_file_set_contents(path.c_str(), text, -1, nullptr);
    return path;
}

// Opens the file in a plot window and finds that window again among the toplevels by its file
// path. The result is nullptr if no window matches, which is why callers assert on it before use.
png_plot *show(const std::string &path)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    GList *tops = gtk_window_list_toplevels();
    png_plot *found = nullptr;
    for (GList *l = tops; l; l = l->next) {
        if (is_shell_for_plotfile(GTK_WIDGET(l->data), path.c_str())) {
            found = (png_plot *) g_object_get_data(G_OBJECT(l->data), "plot");
        }
    }
    g_list_free(tops);
    return found;
}

// Calls the key handler directly with a synthetic event, so neither focus nor a real key press is
// needed. Fields other than type, keyval and state stay zero, so the handler can rely on nothing
// else in the event.
gboolean press(png_plot *plot, guint key, guint state = 0)
{
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = key;
    ev.state = state;
    return plot_key_handler(plot->canvas, &ev, plot);
}

} // namespace

// Each row fills a png_plot on the stack by hand and asks for its menu labels, with no window and
// no plot file. The menu must therefore follow from these fields alone.
TEST(PlotMenu, ItemsFollowThePlot)
{
    const char *common[] = {"Save as Windows metafile (EMF)...", "Save as PNG...", "Save as postscript (EPS)...",
                            "Save as PDF...", "Copy to clipboard", "View gnuplot commands", "Print",
                            "Display PDF"};
    // The marker and the regression list live on the stack and are only lent to each spec in turn.
    char m0[16] = "0.5,0.5";
    char *markers[] = {m0};
    int reglist[] = {3, 1, 0, 2};
    int dummy = 0;
    const struct {
        const char *what;
        int type, status, err, format;
        bool markers, saved, editor, ols;
        // "with" must be present and "without" absent. Labels named in neither list are not
        // checked, so a new menu item does not break a row by itself.
        std::vector<const char *> with, without;
    } cases[] = {
        {"scatter", PT_GENERIC, 0, 0, 0, false, false, false, false,
         {"Save to session as icon", "Zoom...", "Edit", "Close"},
         {"Font", "All data labels", "Numerical values", "Numerical summary", "Add another curve..."}},
        {"roots", PT_ROOTS, 0, 0, 0, true, false, false, false,
         {"Numerical values", "All data labels"}, {"Zoom...", "Numerical summary"}},
        {"boxplot not editable", PT_BOXPLOTS, PLOT_DONT_EDIT, 1, 0, true, false, false, false,
         {"Numerical summary", "Font"}, {"Edit", "All data labels", "Numerical values"}},
        {"saved, editor open", PT_GENERIC, 0, 0, 0, false, true, true, false,
         {"Close"}, {"Save to session as icon", "Edit", "Font"}},
        {"hover labels shown", PT_GENERIC, 0, 0, PLOT_MARKERS_UP, true, false, false, false,
         {"Freeze data labels", "Clear data labels", "All data labels"}, {}},
        {"distribution with OLS fit", PT_PROB_DIST, PLOT_NO_ZOOM, 0, 0, false, false, false, true,
         {"Add another curve...", "OLS estimates"}, {"Zoom..."}},
        {"range-mean", PT_RANGE_MEAN, 0, 0, 0, false, false, false, false, {"Help"}, {}},
    };
    for (const auto &c : cases) {
        png_plot p = {};
        plotspec *spec = plotspec_new();
        p.spec = spec;
        spec->plot_type = c.type;
        p.status = c.status;
        p.err = c.err;
        p.format = (unsigned char) c.format;
        if (c.markers) {
            spec->markers = markers;
            spec->n_markers = 1;
        }
        p.session_graph = c.saved ? &dummy : nullptr;
        p.editor = c.editor ? (GtkWidget *) &dummy : nullptr;
        if (c.ols) {
            spec->regression_list = reglist;
            spec->fit_kind = PLOT_FIT_OLS;
        }
        std::vector<std::string> got = menu_labels(&p);
        for (const char *s : common) EXPECT_TRUE(has(got, s)) << c.what << ": " << s;
        for (const char *s : c.with) EXPECT_TRUE(has(got, s)) << c.what << ": " << s;
        for (const char *s : c.without) EXPECT_FALSE(has(got, s)) << c.what << ": " << s;
        // The borrowed arrays are taken back before the spec is destroyed, so that
        // plotspec_destroy cannot try to free stack memory.
        spec->markers = nullptr;
        spec->n_markers = 0;
        spec->regression_list = nullptr;
        plotspec_destroy(spec);
    }
    // a zoomed plot offers only the ways out of the zoom
    png_plot z = {};
    z.spec = plotspec_new();
    z.status = PLOT_ZOOMED;
    std::vector<std::string> want = {"Restore full view", "Replace full view", "Close"};
    // Compares the whole list, so an additional item or a different order fails here, unlike in
    // the rows above.
    EXPECT_EQ(menu_labels(&z), want);
    plotspec_destroy(z.spec);
}

// Plus and minus move one step, from 1.0 to 1.1 and back; at 2.0 and 0.8 the scale stays where it
// is, and 0 returns to 1.0 from anywhere. The handler must report the key as handled even when the
// scale does not change.
TEST(PlotMenu, ScaleKeysStopAtTheEndsOfTheLadder)
{
    png_plot *plot = show(plot_file("keys.plt"));
    ASSERT_NE(plot, nullptr);
    const struct {
        double from;
        guint key;
        double to;
    } cases[] = {
        {1.0, GDK_KEY_plus, 1.1},
        {1.1, GDK_KEY_minus, 1.0},
        {2.0, GDK_KEY_greater, 2.0},
        {0.8, GDK_KEY_less, 0.8},
        {1.4, GDK_KEY_0, 1.0},
    };
    for (const auto &c : cases) {
        // The rows share one window, so the scale left by one row carries into the next: the
        // second row starts from the 1.1 that the first one reached. A rescale is done only where
        // the two differ.
        if (plot->spec->scale != c.from) {
            ASSERT_EQ(plot_do_rescale(plot, c.from), 0);
        }
        EXPECT_TRUE(press(plot, c.key));
        EXPECT_NEAR(plot->spec->scale, c.to, 1e-9) << c.from << " key " << c.key;
    }
    // z enters zoom mode; q closes the window
    press(plot, GDK_KEY_z);
    EXPECT_TRUE(plot->status & PLOT_ZOOMING);
    press(plot, GDK_KEY_q);
    flush_events();
    GList *tops = gtk_window_list_toplevels();
    // Checks every toplevel, not just the one opened here, so a plot window left open by an
    // earlier test would fail this too.
    for (GList *l = tops; l; l = l->next) EXPECT_EQ(g_object_get_data(G_OBJECT(l->data), "plot"), nullptr);
    g_list_free(tops);
}

TEST(PlotMenu, SaveToSessionMovesTheFileAndDropsTheScreenLines)
{
    std::string path = plot_file("tosession.plt");
    png_plot *plot = show(path);
    ASSERT_NE(plot, nullptr);
    // Compared with the count afterwards instead of with 1, so graphs already in the session do
    // not matter.
    size_t before = session.graphs.size();
    press(plot, GDK_KEY_s);
    ASSERT_EQ(session.graphs.size(), before + 1);
    EXPECT_TRUE(plot->status & PLOT_SAVED_ICON);
    EXPECT_EQ(plot->session_graph, session.graphs.back());
    // The file is moved, not copied: the old path must be gone, and the spec must now name the
    // session file, or later redraws would look for a file that no longer exists.
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    // The caller owns this string. It is kept until after the window is closed, because the last
    // check still needs the path.
    char *saved = session_graph_get_filename(session.graphs.back());
    EXPECT_STREQ(plot->spec->file_name, saved);
    std::string text = slurp(saved);
    EXPECT_EQ(text.find("set output"), std::string::npos) << text;
    EXPECT_NE(text.find("plot"), std::string::npos);
    EXPECT_TRUE(session_is_modified());
    EXPECT_FALSE(has(menu_labels(plot), "Save to session as icon"));
    // the window is redrawn from the session copy
    ASSERT_EQ(repaint_png(plot, PNG_REDISPLAY), 0) << sikvo_errmsg_get();
    // Closing the window must not take the session's file with it, which the check after the flush
    // confirms.
    gtk_widget_destroy(plot->shell);
    flush_events();
    EXPECT_TRUE(g_file_test(saved, G_FILE_TEST_EXISTS));
    g_free(saved);
    close_session(OPT_NONE);
}

// A hidden fitted line is not drawn; the screen file keeps the fit's marker
// while the window shows the plot, and the session copy drops it, so the
// stored graph reads back as a plain scatter to which a fit can be added.
TEST(PlotMenu, HiddenFitLeavesTheSessionCopy)
{
    // The three points lie exactly on the fitted line: 0.5 + 2*1 = 2.5, 0.5 + 2*2 = 4.5 and 0.5 +
    // 2*3 = 6.5. The comment in the first line is what marks the second curve as an automatic fit.
    std::string path = dotpath("hiddenfit.plt");
    g_file_set_contents(path.c_str(),
        "# OLS automatic fit\nset xlabel \"x\"\nplot \\\n'-' using 1:2 title \"y\" w points, \\\n"
        "0.5 + 2*x title \"Y = 0.5 + 2X\" w lines\n1 2.5\n2 4.5\n3 6.5\ne\n", -1, nullptr);
    png_plot *plot = show(path);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->spec->n_lines, 2);
    ASSERT_EQ(plot->spec->fit_kind, PLOT_FIT_OLS);
    // The flag alone changes nothing on disk; redisplay_edited_plot has to rewrite the file before
    // the text can be checked.
    plot->spec->flags |= GPT_FIT_HIDDEN;
    ASSERT_EQ(redisplay_edited_plot(plot), 0) << sikvo_errmsg_get();
    std::string shown = slurp(path);
    // The marker stays while the formula goes, so the file on screen still tells of a fit that it
    // does not draw.
    EXPECT_NE(shown.find("automatic fit"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("0.5 + 2*x"), std::string::npos) << shown;
    EXPECT_EQ(plot->spec->n_lines, 2);  // the plotspec keeps the fit
    ASSERT_EQ(add_to_session_callback(plot), 0);
    char *saved = session_graph_get_filename(session.graphs.back());
    std::string stored = slurp(saved);
    EXPECT_EQ(stored.find("automatic fit"), std::string::npos) << stored;
    // Reads the stored file into a fresh spec, so that the result depends on the text alone and
    // not on what the open window remembers. The reader takes the path from file_name, which is
    // why it is filled in first.
    plotspec *back = plotspec_new();
    g_strlcpy(back->file_name, saved, sizeof back->file_name);
    EXPECT_EQ(plotspec_read_file(back, nullptr), 0);
    EXPECT_EQ(back->n_lines, 1);
    EXPECT_EQ(back->fit_kind, PLOT_FIT_NONE);
    EXPECT_FALSE(back->flags & GPT_AUTO_FIT);
    plotspec_destroy(back);
    g_free(saved);
    gtk_widget_destroy(plot->shell);
    flush_events();
    close_session(OPT_NONE);
}

// Compares the filter's output character for character. The term, encoding and output lines go,
// and everything from the "set print" line on is cut, so the second plot command must not appear.
TEST(PlotExport, FilterDropsScreenLinesAndStopsAtTheBoundsRequest)
{
    std::string in = dotpath("filter-in.plt");
    // The "set print" target is built from the real dot directory, while the rest is fixed text.
    // The second plot command is there to show that copying ends at the bounds request and does
    // not merely skip it.
    std::string text = "set term pngcairo size 640,480\nset encoding utf8\nset output 'x.png'\n"
                       "set linetype 1 lc rgb \"#ff0000\"\nset style fill solid 0.6\n"
                       "datafile = sprintf(\"%s\", 'x')\nplot sin(x)\n"
                       "set print '" + dotpath("sikvotmp.png.bounds") + "'\nprint \"pixel_bounds: \"\n"
                       "plot cos(x)\n";
    g_file_set_contents(in.c_str(), text.c_str(), -1, nullptr);
    // In both cases the sprintf on the datafile line gives way to a quoted name, the path argument
    // plus ".dat". Monochrome also drops the linetype line and lowers the solid fill from 0.6 to
    // 0.3.
    const struct {
        int mono;
        const char *want;
    } cases[] = {
        {0, "set linetype 1 lc rgb \"#ff0000\"\nset style fill solid 0.6\n"
            "datafile = '/DIR/filter-in.plt.dat'\nplot sin(x)\n"},
        {1, "set style fill solid 0.3\ndatafile = '/DIR/filter-in.plt.dat'\nplot sin(x)\n"},
    };
    for (const auto &c : cases) {
        FILE *fin = g_fopen(in.c_str(), "rb");
        std::string out = dotpath("filter-out.plt");
        FILE *fout = g_fopen(out.c_str(), "wb");
        ASSERT_TRUE(fin && fout);
        // The "/DIR" path serves only to form the data file's name. The text comes from the open
        // stream, so no such directory has to exist.
        filter_gnuplot_file(c.mono, "/DIR/filter-in.plt", fin, fout);
        fclose(fin);
        fclose(fout);
        EXPECT_EQ(slurp(out), c.want) << "mono " << c.mono;
    }
}

TEST(PlotExport, SavedFilesHaveTheirFormats)
{
    png_plot *plot = show(plot_file("export.plt"));
    ASSERT_NE(plot, nullptr);
    // Each format is recognised by its first bytes. In the PNG entry the hex escape ends at the P,
    // which is not a hex digit.
    const struct {
        int term;
        const char *name;
        const char *magic;
    } cases[] = {
        {GP_TERM_PNG, "out.png", "\x89PNG"},
        {GP_TERM_PDF, "out.pdf", "%PDF"},
        {GP_TERM_EPS, "out.eps", "%!PS"},
        {GP_TERM_SVG, "out.svg", "<?xml"},
    };
    for (const auto &c : cases) {
        // One window serves all four formats; the save takes its format from the spec's terminal,
        // so that must be set before each call.
        plot->spec->terminal = c.term;
        std::string out = dotpath(c.name);
        ASSERT_EQ(save_graph_to_file(plot, out.c_str()), 0) << c.name << ": " << sikvo_errmsg_get();
        std::string bytes = slurp(out);
        // A file shorter than the magic string compares unequal, so an empty output fails the
        // check and does not read past its end.
        EXPECT_EQ(bytes.compare(0, strlen(c.magic), c.magic), 0) << c.name;
        EXPECT_FALSE(g_file_test(dotpath("gptout.tmp").c_str(), G_FILE_TEST_EXISTS));
        g_remove(out.c_str());
    }
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// "monochrome" is for the one copy: a cancelled save leaves the plot in
// colour, as later redraws and saves show.
TEST(PlotExport, CancelledMonochromeSaveLeavesThePlotInColour)
{
    png_plot *plot = show(plot_file("mono.plt"));
    ASSERT_NE(plot, nullptr);
    GtkWidget *menu = build_plot_menu(plot);
    GtkWidget *emf = menu_item(menu, "Save as Windows metafile (EMF)...");
    ASSERT_NE(emf, nullptr);
    // The format entry has a submenu, and the colour choice is made there, so the item is found in
    // two steps.
    GtkWidget *mono = menu_item(gtk_menu_item_get_submenu(GTK_MENU_ITEM(emf)), "monochrome");
    ASSERT_NE(mono, nullptr);
    // Has to be queued first, because the item's handler runs inside gtk_menu_item_activate and
    // the chooser would otherwise find no answer waiting.
    dialog_test_queue_response(GTK_RESPONSE_CANCEL);
    gtk_menu_item_activate(GTK_MENU_ITEM(mono));
    EXPECT_EQ(plot->spec->flags & GPT_MONO, 0);
    // The rescale makes the plot file be written again. A monochrome setting left behind by the
    // cancelled save would then show up in it as "set mono".
    ASSERT_EQ(plot_do_rescale(plot, 1.2), 0);
    EXPECT_EQ(slurp(plot->spec->file_name).find("set mono"), std::string::npos);
    gtk_widget_destroy(menu);
    gtk_widget_destroy(plot->shell);
    flush_events();
}

namespace {

// What a poppler-utils program prints about a PDF file.
std::string pdf_tool(std::vector<const char *> argv)
{
    // g_spawn_sync needs a null-terminated argv. The vector is passed by value, so adding the
    // terminator does not touch the caller's list.
    argv.push_back(nullptr);
    gchar *out = nullptr;
    if (!g_spawn_sync(nullptr, (gchar **) argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      nullptr, nullptr, nullptr)) {
        // Returned as text, so that a missing program makes the callers' searches fail and names
        // itself in their messages. The exit status is not looked at: a program that starts and
        // then fails yields whatever it printed.
        return std::string("<no ") + argv[0] + ">";
    }
    std::string s = out != nullptr ? out : "";
    g_free(out);
    return s;
}

std::string pdf_info(const std::string &pdf) { return pdf_tool({"pdfinfo", pdf.c_str()}); }
// The "-" makes pdftotext write to standard output, where pdf_tool picks it up, instead of to a
// file.
std::string pdf_text(const std::string &pdf) { return pdf_tool({"pdftotext", pdf.c_str(), "-"}); }
std::string pdf_images(const std::string &pdf) { return pdf_tool({"pdfimages", "-list", pdf.c_str()}); }

// The images pdfimages lists (after its two header lines).
int pdf_image_count(const std::string &pdf)
{
    std::string list = pdf_images(pdf);
    int lines = 0;
    for (char c : list) lines += c == '\n';
    // With no images only the two header lines are printed, giving 0. If the program is missing or
    // prints nothing, the result is -2, so a check for 0 fails instead of passing by accident.
    return lines - 2;
}

std::string put_pdf(const std::string &bytes, const char *name)
{
    std::string path = dotpath(name);
    // The length is given explicitly because PDF data may contain zero bytes, at which a -1 length
    // would stop.
    g_file_set_contents(path.c_str(), bytes.data(), (gssize) bytes.size(), nullptr);
    return path;
}

// The bounding box, in points, of the dark pixels of a page, and the
// page's size.
struct box { double x0, y0, x1, y1, page_w, page_h; };

// Renders the page to an image and scans its pixels. The result is in points, measured from the
// top left corner with y growing downwards.
box dark_box(PopplerPage *page)
{
    // Starts inside out, so the first dark pixel sets all four sides. A page without dark pixels
    // keeps x0 above x1, which no position check near a real page can match.
    box b = {1e9, 1e9, -1, -1, 0, 0};
    poppler_page_get_size(page, &b.page_w, &b.page_h);
    const int k = 4;   // pixels per point
    int w = (int) (b.page_w * k), h = (int) (b.page_h * k);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t *cr = cairo_create(s);
    // The new surface starts out black and poppler does not paint the paper, so without a white
    // ground every pixel would count as dark.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Set after the background is painted. Poppler draws in points, so the scale turns one point
    // into k pixels.
    cairo_scale(cr, k, k);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(s);
    const unsigned char *px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // RGB24 uses four bytes a pixel, one of them unused, and a row may be longer than 4 *
            // w, hence the stride.
            const unsigned char *p = px + y * stride + 4 * x;
            // All three colour channels must be dark, so black axes and text count, while a bright
            // colour such as pure red does not.
            if (p[0] < 128 && p[1] < 128 && p[2] < 128) {
                // The far edge uses x + 1 so that a pixel's full width counts: pixel 7 alone spans
                // 1.75 to 2.0 points.
                b.x0 = std::min(b.x0, (double) x / k), b.x1 = std::max(b.x1, (double) (x + 1) / k);
                b.y0 = std::min(b.y0, (double) y / k), b.y1 = std::max(b.y1, (double) (y + 1) / k);
            }
        }
    }
    cairo_surface_destroy(s);
    return b;
}

box dark_box_of_file(const std::string &pdf_path)
{
    // Poppler opens documents by URI, not by file path.
    gchar *uri = g_filename_to_uri(pdf_path.c_str(), nullptr, nullptr);
    PopplerDocument *doc = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    box b = {0, 0, 0, 0, 0, 0};
    // A document that cannot be opened gives an all-zero box, page size included, so the caller's
    // position checks fail instead of crashing.
    if (doc == nullptr) return b;
    PopplerPage *page = poppler_document_get_page(doc, 0);
    b = dark_box(page);
    g_object_unref(page);
    g_object_unref(doc);
    return b;
}

} // namespace

// Printing draws the plot afresh as vector paths (no picture in the PDF,
// the tic labels as text) on one page, at the fixed place: 0.8 of the
// printable width, three quarters of that high, a tenth of the width from
// the left and a third of the free height from the top. The temporary
// files are gone afterwards.
TEST(PlotExport, PrintPutsTheVectorPlotAtItsPlaceOnOnePage)
{
    png_plot *plot = show(plot_file("print.plt"));
    ASSERT_NE(plot, nullptr);
    std::string out = dotpath("printed.pdf");
    ASSERT_EQ(print_plot(plot, out.c_str()), 0) << sikvo_errmsg_get();
    std::string info = pdf_info(out);
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the six characters of "Pages:"; atoi then passes over the padding before the number.
    EXPECT_EQ(atoi(info.c_str() + at + 6), 1) << info;
    EXPECT_EQ(pdf_image_count(out), 0) << pdf_images(out);
    EXPECT_NE(pdf_text(out).find("100"), std::string::npos) << pdf_text(out);

    // where the plot's ink lies within the picture gnuplot draws
    std::unique_ptr<plot_pdf> pic = plot_pdf_draw(plot);
    ASSERT_NE(pic, nullptr);
    PopplerPage *pp = poppler_document_get_page(pic->doc, 0);
    // Measured in the picture's own points. It allows for the white border around the axes, so the
    // printed ink can be compared exactly and not just the rectangle that holds it.
    box ink = dark_box(pp);
    g_object_unref(pp);
    // the print operation's page: its default paper and margins
    GtkPageSetup *setup = gtk_page_setup_new();
    double left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
    double top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
    // GTK's page width and height leave out the margins, so the left and top margins have to be
    // added back to get positions on the sheet.
    double W = gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS);
    double H = gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS);
    g_object_unref(setup);
    // For a printable area of 600 by 800 the plot is 480 wide and 360 high, 60 from the left
    // margin and (800 - 360) / 3, about 146.7, below the top one.
    double px = left + 0.1 * W, pw = 0.8 * W, ph = 0.75 * pw, py = top + (1 - ph / H) / 3 * H;
    box b = dark_box_of_file(out);
    // Maps picture points to page points, separately for each axis, since the picture need not
    // have the proportions of the rectangle.
    double sx = pw / ink.page_w, sy = ph / ink.page_h;
    // The tolerance leaves room for the quarter-point pixel grid and for a rectangle cut to whole
    // points.
    EXPECT_NEAR(b.x0, px + ink.x0 * sx, 1.5);
    EXPECT_NEAR(b.x1, px + ink.x1 * sx, 1.5);
    EXPECT_NEAR(b.y0, py + ink.y0 * sy, 1.5);
    EXPECT_NEAR(b.y1, py + ink.y1 * sy, 1.5);
    EXPECT_FALSE(g_file_test(dotpath("gptout.tmp").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test(dotpath("gpttmp.pdf").c_str(), G_FILE_TEST_EXISTS));
    g_remove(out.c_str());
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// The layout itself, where pixels are not square and a page is landscape.
TEST(PlotExport, PrintRectangleFollowsThePageAndItsResolution)
{
    struct Case { double w, h, dpi_x, dpi_y, x, y, rw, rh; };
    // Third row: the left edge 55.93 and the right edge 503.37 are cut to 55 and 503, so the width
    // is 448 although 0.8 * 559.3 is only 447.44. The height works the same way, from 149.34 and
    // 484.92 to 484 - 149 = 335.
    const Case cases[] = {
        {600, 800, 72, 72, 60, 146, 480, 360},
        {4800, 6600, 600, 600, 480, 1240, 3840, 2880},
        {559.3, 783.6, 72, 72, 55, 149, 448, 335},   // edges cut to whole points
        {800, 600, 100, 200, 80, -120, 640, 960},    // taller than the page: starts above it
    };
    for (const Case &c : cases) {
        // Unequal resolutions keep the shape in inches, not in pixels. In the last row 640 pixels
        // at 100 dpi are 6.4 inches, three quarters of that is 4.8 inches, and at 200 dpi that
        // makes 960 pixels; the top is then (600 - 960) / 3 = -120.
        print_rect r = plot_print_rect(c.w, c.h, c.dpi_x, c.dpi_y);
        EXPECT_EQ(r.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.rw) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.rh) << c.w << "x" << c.h;
    }
}

// "Copy to clipboard" offers the plot as PDF and SVG, both vector paths,
// and as an image for programs that take only pictures.
TEST(PlotExport, CopyOffersVectorFormatsAndAnImage)
{
    png_plot *plot = show(plot_file("copy.plt"));
    ASSERT_NE(plot, nullptr);
    GtkWidget *menu = build_plot_menu(plot);
    GtkWidget *copy = menu_item(menu, "Copy to clipboard");
    ASSERT_NE(copy, nullptr);
    GtkWidget *color = menu_item(gtk_menu_item_get_submenu(GTK_MENU_ITEM(copy)), "color");
    ASSERT_NE(color, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(color));
    flush_events();
    GtkClipboard *clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GdkAtom *targets = nullptr;
    gint n = 0;
    // Runs the main loop while waiting, so the same process can both own the clipboard and ask for
    // its contents. The array it returns must be freed here.
    ASSERT_TRUE(gtk_clipboard_wait_for_targets(clip, &targets, &n));
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        // The name is a new string, copied into the vector and then freed.
        gchar *nm = gdk_atom_name(targets[i]);
        names.push_back(nm);
        g_free(nm);
    }
    g_free(targets);
    for (const char *t : {"application/pdf", "image/svg+xml", "image/png"}) {
        EXPECT_TRUE(has(names, t)) << t;
    }
    GtkSelectionData *pdf = gtk_clipboard_wait_for_contents(clip, gdk_atom_intern_static_string("application/pdf"));
    ASSERT_NE(pdf, nullptr);
    // Built with an explicit length, as the PDF data may contain zero bytes.
    std::string bytes((const char *) gtk_selection_data_get_data(pdf), gtk_selection_data_get_length(pdf));
    gtk_selection_data_free(pdf);
    EXPECT_EQ(bytes.compare(0, 4, "%PDF"), 0);
    std::string path = put_pdf(bytes, "copied.pdf");
    // An image count of 0 shows that the PDF holds drawn paths and not a wrapped bitmap.
    EXPECT_EQ(pdf_image_count(path), 0) << pdf_images(path);
    EXPECT_NE(pdf_text(path).find("100"), std::string::npos) << pdf_text(path);
    g_remove(path.c_str());
    gchar *svg = gtk_clipboard_wait_for_text(clip);   // not offered as text
    EXPECT_EQ(svg, nullptr);
    g_free(svg);
    GtkSelectionData *sd = gtk_clipboard_wait_for_contents(clip, gdk_atom_intern_static_string("image/svg+xml"));
    ASSERT_NE(sd, nullptr);
    std::string svgtext((const char *) gtk_selection_data_get_data(sd), gtk_selection_data_get_length(sd));
    gtk_selection_data_free(sd);
    EXPECT_NE(svgtext.find("<svg"), std::string::npos);
    EXPECT_NE(svgtext.find("<path"), std::string::npos);
    // Having a path is not enough: an embedded picture would also make the SVG a bitmap in
    // disguise.
    EXPECT_EQ(svgtext.find("<image"), std::string::npos);
    GdkPixbuf *pix = gtk_clipboard_wait_for_image(clip);
    ASSERT_NE(pix, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pix), 800);
    g_object_unref(pix);
    // Gives up the selection before the plot's window is destroyed, so nothing can ask for this
    // plot's data afterwards.
    gtk_clipboard_clear(clip);
    gtk_widget_destroy(menu);
    gtk_widget_destroy(plot->shell);
    flush_events();
}

TEST(PlotZoom, ReplaceFullViewMakesTheRangesPermanent)
{
    std::string path = plot_file("zoom.plt");
    png_plot *plot = show(path);
    ASSERT_NE(plot, nullptr);
    // The ranges are set directly, in place of a drag with the mouse, and the repaint with
    // PNG_ZOOM then puts the plot into its zoomed state.
    plot->zoom_xmin = 2;
    plot->zoom_xmax = 4;
    plot->zoom_ymin = 20;
    plot->zoom_ymax = 60;
    ASSERT_EQ(repaint_png(plot, PNG_ZOOM), 0);
    std::vector<std::string> want = {"Restore full view", "Replace full view", "Close"};
    ASSERT_EQ(menu_labels(plot), want);
    GtkWidget *menu = build_plot_menu(plot);
    // The lookup needs no null check, because the assertion on the labels just above has shown
    // that the item exists.
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(menu, "Replace full view")));
    gtk_widget_destroy(menu);
    EXPECT_FALSE(plot->status & PLOT_ZOOMED);
    EXPECT_EQ(plot->xmin, 2);
    EXPECT_EQ(plot->ymax, 60);
    std::string text = slurp(path);
    EXPECT_NE(text.find("set xrange [2:4]"), std::string::npos) << text;
    EXPECT_NE(text.find("set yrange [20:60]"), std::string::npos) << text;
    // The old range must be replaced, not left beside the new one, since of two such lines gnuplot
    // would obey the later.
    EXPECT_EQ(text.find("set xrange [0:10]"), std::string::npos) << text;
    gtk_widget_destroy(plot->shell);
    flush_events();
    // a plot without range lines gets them, before its plot command
    std::string bare = dotpath("bare.plt");
    g_file_set_contents(bare.c_str(), "plot \\\n'-' using 1:2 title \"y\" w points\n0 0\n5 40\n10 100\ne\n",
                        -1, nullptr);
    // The previous plot went with its window, so the variable is given a new one before it is used
    // again.
    plot = show(bare);
    ASSERT_NE(plot, nullptr);
    plot->zoom_xmin = 1;
    plot->zoom_xmax = 3;
    plot->zoom_ymin = 5;
    plot->zoom_ymax = 7;
    // Here the zoomed state is set by hand and the function called directly, without a zoom
    // repaint or the menu.
    plot->status |= PLOT_ZOOMED;
    ASSERT_EQ(zoom_replaces_plot(plot), 0);
    text = slurp(bare);
    size_t x = text.find("set xrange [1:3]\nset yrange [5:7]\n");
    ASSERT_NE(x, std::string::npos) << text;
    // Gnuplot runs a script from top to bottom, so ranges set after the plot command would have no
    // effect on it.
    EXPECT_LT(x, text.find("plot "));
    ASSERT_EQ(repaint_png(plot, PNG_REDISPLAY), 0) << sikvo_errmsg_get();
    // Read after a full redraw, so the limits must now come from the file and not from the zoom
    // fields.
    EXPECT_NEAR(plot->xmin, 1, 1e-9);
    EXPECT_NEAR(plot->ymax, 7, 1e-9);
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// A label is written once for a point within 1% of both spans, and not
// for one farther away.
TEST(PlotHover, LabelOfANearbyPointIsDrawnOnce)
{
    png_plot p = {};
    p.spec = plotspec_new();
    // Both spans are 100, so 1% is one unit in either direction, and the distances in the rows can
    // be read off directly.
    p.xmin = 0;
    p.xmax = 100;
    p.ymin = 0;
    p.ymax = 100;
    p.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
    sikvo_matrix *d = sikvo_matrix_alloc(2, 2);
    double vals[] = {10, 50, 20, 80};  // x column, then y column
    // The matrix is stored by columns, so the points are (10, 20) and (50, 80), not (10, 50) and
    // (20, 80).
    memcpy(d->val, vals, sizeof vals);
    p.spec->data = d;
    p.spec->n_obs = 2;
    p.spec->markers = strings_array_new_with_length(2, 16);
    strcpy(p.spec->markers[0], "first");
    strcpy(p.spec->markers[1], "second");
    p.spec->n_markers = 2;
    const struct {
        double x, y;
        bool drawn;
        int row;
    } cases[] = {
        {11.5, 20, false, 0},  // 1.5% of the x span away
        {10.5, 20.5, true, 0},
        {10.2, 20.1, false, 0}, // already shown
        {50.4, 80.6, true, 1},
    };
    for (const auto &c : cases) {
        // Cleared before each call, so the flag tells what this call did. label_shown is kept
        // between rows, which is why the third row, though within range of the first point, draws
        // nothing.
        p.format = 0;
        plot_hover_label(&p, 5, 5, c.x, c.y);
        EXPECT_EQ((p.format & PLOT_MARKERS_UP) != 0, c.drawn) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(p.spec->label_shown[c.row], 1);
        }
    }
    cairo_surface_destroy(p.surface);
    plotspec_destroy(p.spec);
}

// The labels the menu puts on the plot are drawn by the plot file itself:
// frozen hover labels (kept through a rescale), all of them, or none.
TEST(PlotMenu, DataLabelsAreDrawnByTheWrittenFile)
{
    std::string path = dotpath("labelled.plt");
    // The text after # on each data line becomes the marker of that point when the file is read.
    g_file_set_contents(path.c_str(),
                        "set xrange [0:4]\nset yrange [0:40]\nplot \\\n'-' using 1:2 notitle w points\n"
                        "1 10 # alpha\n2 20 # beta\n3 30 # gamma\ne\n",
                        -1, nullptr);
    png_plot *plot = show(path);
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->spec->markers, nullptr);
    // Reads the file again on each call, so the count reflects what was last written and not the
    // state of the window.
    auto labels = [&]() {
        std::string text = slurp(path);
        int n = 0;
        for (size_t p = text.find("set label"); p != std::string::npos; p = text.find("set label", p + 1)) n++;
        return n;
    };
    EXPECT_TRUE(has(menu_labels(plot), "All data labels"));
    EXPECT_FALSE(has(menu_labels(plot), "Clear data labels"));
    // Points exactly at the second observation, so only "beta" counts as shown when the labels are
    // frozen.
    plot_hover_label(plot, 10, 10, 2.0, 20.0);
    ASSERT_NE(plot->spec->label_shown, nullptr);
    EXPECT_TRUE(has(menu_labels(plot), "Freeze data labels"));

    activate(plot, "Freeze data labels");
    EXPECT_EQ(labels(), 1) << slurp(path);
    EXPECT_NE(slurp(path).find("set label \"beta\" at 2,20"), std::string::npos);
    EXPECT_TRUE(plot->format & PLOT_MARKERS_UP);
    ASSERT_EQ(plot_do_rescale(plot, 1.2), 0);
    EXPECT_EQ(labels(), 1) << "a rescale keeps the frozen labels";
    // One label of three is frozen, so showing all of them is still a useful offer.
    EXPECT_TRUE(has(menu_labels(plot), "All data labels"));

    activate(plot, "All data labels");
    EXPECT_EQ(labels(), 3);
    EXPECT_FALSE(has(menu_labels(plot), "Freeze data labels"));
    EXPECT_TRUE(has(menu_labels(plot), "Clear data labels"));

    activate(plot, "Clear data labels");
    EXPECT_EQ(labels(), 0);
    EXPECT_FALSE(plot->format & PLOT_MARKERS_UP);
    gtk_widget_destroy(plot->shell);
    flush_events();
}

namespace {

// The open window of a role, or NULL.
windata_t *window_of_role(int role)
{
    // Toplevels without "vwin" data, such as plot windows, are passed over. If several windows
    // have the role, the last one in the list is returned.
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = static_cast<windata_t *>(g_object_get_data(G_OBJECT(l->data), "vwin"));
        if (vwin != nullptr && vwin->role == role) found = vwin;
    }
    g_list_free(tops);
    return found;
}

} // namespace

// A monochrome EMF whose file chooser is cancelled leaves the plot in
// colour; "View gnuplot commands" opens the session copy, without its
// screen lines, in the gnuplot-script editor that runs it on the graph.
TEST(PlotMenu, MonochromeDoesNotOutliveItsChooserAndCommandsOpenForEditing)
{
    dialogs_set_test_mode(1);
    png_plot *plot = show(plot_file("emfmono.plt"));
    ASSERT_NE(plot, nullptr);
    GtkWidget *menu = build_plot_menu(plot);
    GtkWidget *emf = menu_item(menu, "Save as Windows metafile (EMF)...");
    ASSERT_NE(emf, nullptr);
    GtkWidget *mono = menu_item(gtk_menu_item_get_submenu(GTK_MENU_ITEM(emf)), "monochrome");
    ASSERT_NE(mono, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(mono));  // the chooser is closed unanswered
    flush_events();
    // The terminal change shows that the menu item did run, so the cleared monochrome flag is not
    // just the result of nothing having happened.
    EXPECT_EQ(plot->spec->terminal, GP_TERM_EMF);
    EXPECT_FALSE(plot->spec->flags & GPT_MONO);
    gtk_widget_destroy(menu);

    // Nothing has saved the plot up to here, so the command itself must put it into the session
    // before the editor can refer to it.
    activate(plot, "View gnuplot commands");
    flush_events();
    windata_t *vwin = window_of_role(GNUPLOT_SCRIPT_EDIT);
    ASSERT_NE(vwin, nullptr);
    EXPECT_TRUE(vwin->flags & VW_PLOT_CMDS);
    EXPECT_EQ(vwin->data, plot->session_graph);
    gchar *text = textview_get_text(vwin->text);
    EXPECT_EQ(std::string(text).find("set output"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("plot"), std::string::npos);
    g_free(text);
    // The editor has its own window and must be closed separately, before the plot and the session
    // it refers to.
    gtk_widget_destroy(vwin_toplevel(vwin));
    gtk_widget_destroy(plot->shell);
    flush_events();
    close_session(OPT_NONE);
}
