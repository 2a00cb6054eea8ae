// The graphic saver: its terminal line, the size it starts from, what a
// save leaves as the next defaults, and the files written at the chosen
// size and font; PNG and SVG exports at the plot's size and font.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gui_lib_env.h"
#include "gui_test_util.h"
#include "gpt_control.h"
#include "graph_choosers.h"
#include "graphics.h"
#include "plot_test_util.h"

namespace {

void flush_events()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

std::string dotpath(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}

// The whole file, NUL bytes included.
std::string bytes_of(const std::string &path)
{
    gchar *data = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return "";
    std::string out(data, len);
    g_free(data);
    return out;
}

std::string simple_plot_file(const char *name, const char *header = "")
{
    std::string path = dotpath(name);
    std::string text = std::string(header) +
                       "set xlabel \"x\"\nplot \\\n'-' using 1:2 title \"y\" w lines\n0 0\n5 4\n10 9\ne\n";
    g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
    return path;
}

png_plot *show(const std::string &path)
{
    EXPECT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    return find_plot(path.c_str());
}

// The page size of a PDF (MediaBox) or EPS (BoundingBox) file, in points.
bool page_size(const std::string &bytes, double *w, double *h)
{
    double x0, y0;
    size_t p = bytes.find("/MediaBox [");
    if (p != std::string::npos) {
        return sscanf(bytes.c_str() + p, "/MediaBox [ %lf %lf %lf %lf", &x0, &y0, w, h) == 4;
    }
    p = bytes.find("%%BoundingBox:");
    return p != std::string::npos &&
           sscanf(bytes.c_str() + p, "%%%%BoundingBox: %lf %lf %lf %lf", &x0, &y0, w, h) == 4;
}

// What the saver dialog does in a test: set the controls, then save into
// the file, then close.
struct saver_script {
    double width_cm = 0;     // 0 leaves the width as it starts
    double height_in = 0;
    double lw = 0;
    const char *font = nullptr;
    bool mono = false;
    std::string file;
    double start_width = 0, start_height = 0;  // read from the inch spins
};

// The spin buttons: width and height in inches, width and height in cm
// (each says which it is), then the line-width factor.
std::vector<GtkWidget *> spins_of(GtkWidget *dialog)
{
    std::vector<GtkWidget *> out(5, nullptr);
    find_first(dialog, [&out](GtkWidget *w) {
        if (!GTK_IS_SPIN_BUTTON(w)) return false;
        if (g_object_get_data(G_OBJECT(w), "dim") == nullptr && g_object_get_data(G_OBJECT(w), "unit") == nullptr &&
            gtk_spin_button_get_digits(GTK_SPIN_BUTTON(w)) == 1) {
            out[4] = w;
        } else {
            int dim = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "dim"));
            int unit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "unit"));
            out[2 * unit + dim] = w;
        }
        return false;
    });
    return out;
}

void run_saver(GtkWidget *dialog, gpointer data)
{
    auto *s = static_cast<saver_script *>(data);
    std::vector<GtkWidget *> spins = spins_of(dialog);
    for (GtkWidget *w : spins) ASSERT_NE(w, nullptr);
    s->start_width = gtk_spin_button_get_value(GTK_SPIN_BUTTON(spins[0]));
    s->start_height = gtk_spin_button_get_value(GTK_SPIN_BUTTON(spins[1]));
    if (s->width_cm > 0) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[2]), s->width_cm);
        EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spins[0])), s->width_cm / 2.54, 0.006);
    }
    if (s->height_in > 0) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[1]), s->height_in);
        EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spins[3])), s->height_in * 2.54, 0.006);
    }
    if (s->lw > 0) gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[4]), s->lw);
    if (s->mono) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(dialog, "monochrome")), TRUE);
    if (s->font != nullptr) {
        GtkWidget *fb = find_first(dialog, [](GtkWidget *w) {
            const char *l = GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
            return l != nullptr && g_str_has_prefix(l, "font: ");
        });
        ASSERT_NE(fb, nullptr);
        dialog_test_queue_action(
            [](GtkWidget *fc, gpointer font) {
                gtk_font_chooser_set_font(GTK_FONT_CHOOSER(fc), static_cast<const char *>(font));
                gtk_dialog_response(GTK_DIALOG(fc), GTK_RESPONSE_OK);
            },
            (gpointer) s->font);
        gtk_button_clicked(GTK_BUTTON(fb));
    }
    if (!s->file.empty()) {
        dialog_test_queue_file(s->file.c_str(), -1);
        gtk_button_clicked(GTK_BUTTON(find_button(dialog, "gtk-save")));
    }
    gtk_button_clicked(GTK_BUTTON(find_button(dialog, "gtk-close")));
}

// Opens the saver for the plot as the menu item does and runs the script.
void save_through_dialog(png_plot *plot, const char *item, saver_script *s)
{
    dialog_test_queue_action(run_saver, s);
    activate(plot, item);
    flush_events();
    EXPECT_EQ(dialog_test_n_queued(), 0);
}

pdf_ps_saver default_saver(plotspec *spec)
{
    pdf_ps_saver s = {};
    s.spec = spec;
    s.width = 5.0;
    s.height = 3.5;
    strcpy(s.font_family, "Sans");
    s.font_size = 12;
    s.lw = 1.0;
    return s;
}

struct spec_deleter {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};

} // namespace

TEST(GraphicSaver, TerminalLines)
{
    std::unique_ptr<plotspec, spec_deleter> spec(plotspec_new());
    struct { int term; bool mono; double lw; const char *family; int size; double w, h; const char *want; } cases[] = {
        {GP_TERM_PDF, false, 1.0, "Sans", 12, 5, 3.5, "set term pdfcairo noenhanced font \"Sans,12\" size 5in,3.5in"},
        {GP_TERM_EPS, false, 1.0, "Sans", 12, 5, 3.5, "set term epscairo noenhanced font \"Sans,12\" size 5in,3.5in"},
        {GP_TERM_PDF, true, 2.5, "DejaVu Serif", 9, 10, 2.917,
         "set term pdfcairo noenhanced dashed font \"DejaVu Serif,9\" linewidth 2.5 size 10in,2.917in"},
        {GP_TERM_EPS, true, 0.5, "Sans", 12, 4.25, 8.5,
         "set term epscairo noenhanced dashed font \"Sans,12\" linewidth 0.5 size 4.25in,8.5in"},
    };
    for (const auto &c : cases) {
        spec->terminal = c.term;
        spec->flags = c.mono ? 0 : GPT_MONO;
        pdf_ps_saver s = default_saver(spec.get());
        s.mono_chosen = c.mono;
        s.lw = c.lw;
        strcpy(s.font_family, c.family);
        s.font_size = c.size;
        s.width = c.w;
        s.height = c.h;
        char buf[256];
        EXPECT_STREQ(saver_make_term_string(&s, buf), c.want);
        EXPECT_EQ((spec->flags & GPT_MONO) != 0, c.mono) << c.want;
    }
    EXPECT_EQ(graph_saver_get_plotspec(nullptr), nullptr);
}

// The size the dialog starts from, by plot; what a save of each leaves for
// the next plain plot; files have the size of the choice.
TEST(GraphicSaver, StartingSizesAndWhatASaveRemembers)
{
    dialogs_set_test_mode(1);
    std::string out = dotpath("sized.pdf");
    png_plot *plot = show(simple_plot_file("sized.plt"));
    ASSERT_NE(plot, nullptr);
    plotspec *spec = plot->spec;
    png_plot map_window = {};
    map_window.pixel_width = 400;
    map_window.pixel_height = 800;
    struct {
        const char *kind;
        int type, flags;
        double w, h;          // the dialog's start
        double next_w, next_h;  // a plain plot's start afterwards
    } cases[] = {
        {"plain", PT_GENERIC, 0, 5, 3.5, 5, 3.5},
        {"large", PT_GENERIC, GPT_LARGE, 5.3125, 3.71875, 5, 3.5},
        {"extra-large", PT_GENERIC, GPT_XL, 5.3125, 5.3125, 5, 3.5},
        {"map, twice as tall as wide", PT_MAP, 0, 4.25, 8.5, 5, 3.5},
        {"letterbox", PT_GENERIC, GPT_LETTERBOX, 5.3125, 35.0 / 12, 5.3125, 35.0 / 12},
        {"roots", PT_ROOTS, 0, 35.0 / 12, 35.0 / 12, 35.0 / 12, 35.0 / 12},
    };
    for (const auto &c : cases) {
        spec->plot_type = c.type;
        spec->flags = c.flags;
        spec->owner = c.type == PT_MAP ? &map_window : plot;
        saver_script s;
        s.file = out;
        save_through_dialog(plot, "Save as PDF...", &s);
        EXPECT_NEAR(s.start_width, c.w, 0.006) << c.kind;
        EXPECT_NEAR(s.start_height, c.h, 0.006) << c.kind;
        double w = 0, h = 0;
        ASSERT_TRUE(page_size(bytes_of(out), &w, &h)) << c.kind;
        EXPECT_NEAR(w, c.w * 72, 1) << c.kind;
        EXPECT_NEAR(h, c.h * 72, 1) << c.kind;
        g_remove(out.c_str());

        spec->plot_type = PT_GENERIC;
        spec->flags = 0;
        spec->owner = plot;
        saver_script look;
        save_through_dialog(plot, "Save as PDF...", &look);
        EXPECT_NEAR(look.start_width, c.next_w, 0.006) << c.kind;
        EXPECT_NEAR(look.start_height, c.next_h, 0.006) << c.kind;
    }
    gtk_widget_destroy(plot->shell);
    flush_events();
}

// PDF and EPS through the dialog at the chosen size, line width, font and
// colour mode; PNG and SVG through the plot's own terminal at its size and
// font. Each file is checked by its header, size and font.
TEST(GraphicSaver, FilesHaveTheChosenSizeAndFont)
{
    dialogs_set_test_mode(1);
    png_plot *plot = show(simple_plot_file("formats.plt"));
    ASSERT_NE(plot, nullptr);

    saver_script pdf;
    pdf.width_cm = 25.4;
    pdf.height_in = 4;
    pdf.lw = 2;
    pdf.font = "DejaVu Serif 10";
    pdf.file = dotpath("chosen.pdf");
    save_through_dialog(plot, "Save as PDF...", &pdf);
    std::string bytes = bytes_of(pdf.file);
    EXPECT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
    double w = 0, h = 0;
    ASSERT_TRUE(page_size(bytes, &w, &h));
    EXPECT_NEAR(w, 720, 1);
    EXPECT_NEAR(h, 288, 1);
    EXPECT_NE(bytes.find("DejaVuSerif"), std::string::npos);
    EXPECT_EQ(plot->spec->terminal, GP_TERM_PDF);

    // the font, line width and colour mode carry over; so does the size
    saver_script eps;
    eps.mono = true;
    eps.file = dotpath("chosen.eps");
    save_through_dialog(plot, "Save as postscript (EPS)...", &eps);
    EXPECT_NEAR(eps.start_width, 10, 0.006);
    EXPECT_NEAR(eps.start_height, 4, 0.006);
    bytes = bytes_of(eps.file);
    EXPECT_EQ(bytes.compare(0, 10, "%!PS-Adobe"), 0);
    ASSERT_TRUE(page_size(bytes, &w, &h));
    EXPECT_NEAR(w, 720, 1);
    EXPECT_NEAR(h, 288, 1);
    EXPECT_NE(bytes.find("DejaVuSerif"), std::string::npos);
    EXPECT_FALSE(plot->spec->flags & GPT_MONO);  // only while saving

    struct { int term; const char *name; const char *magic; } others[] = {
        {GP_TERM_PNG, "chosen.png", "\x89PNG"},
        {GP_TERM_SVG, "chosen.svg", "<?xml"},
    };
    free(plot->spec->font);
    plot->spec->font = g_strdup("DejaVu Serif,10");
    plot->spec->flags |= GPT_LETTERBOX;
    for (const auto &o : others) {
        plot->spec->terminal = o.term;
        std::string path = dotpath(o.name);
        ASSERT_EQ(save_graph_to_file(plot, path.c_str()), 0) << o.name << ": " << sikvo_errmsg_get();
        bytes = bytes_of(path);
        EXPECT_EQ(bytes.compare(0, strlen(o.magic), o.magic), 0) << o.name;
        if (o.term == GP_TERM_PNG) {
            auto be32 = [&](size_t k) {
                return ((unsigned char) bytes[k] << 24) | ((unsigned char) bytes[k + 1] << 16) |
                       ((unsigned char) bytes[k + 2] << 8) | (unsigned char) bytes[k + 3];
            };
            EXPECT_EQ(be32(16), 680u);
            EXPECT_EQ(be32(20), 400u);
        } else {
            EXPECT_NE(bytes.find("width=\"680\" height=\"400\""), std::string::npos) << bytes.substr(0, 400);
            EXPECT_NE(bytes.find("font-family=\"DejaVu Serif\""), std::string::npos);
        }
        g_remove(path.c_str());
    }
    g_remove(pdf.file.c_str());
    g_remove(eps.file.c_str());
    gtk_widget_destroy(plot->shell);
    flush_events();
}
