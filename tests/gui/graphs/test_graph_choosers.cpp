// The colour and font choosers of graphs: colour words and the toolkit's
// colours, line and fill colour buttons, the colour tool, the one font
// chooser, and the palette and graph font kept by the settings.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gui_lib_env.h"
#include "gpt_control.h"
#include "gpt_dialog.h"
#include "graph_choosers.h"
#include "graphics.h"
#include "plot_test_util.h"
#include "settings.h"

namespace {

// Colours travel through these tests as 32-bit words: red, green and blue in the low 24 bits,
// transparency in the top byte, where 0 is opaque. The colour tests open a chooser, find it among
// the toplevel windows, pick, click a button and run the pending events before looking again. The
// font tests queue their answer first, because the result is checked as soon as the call that
// opens the chooser returns. The palette and the graph font are global, so a choice made in one
// place is seen by the settings code too.
void flush_events()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

// The open colour chooser, or NULL.
GtkWidget *color_chooser(void)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        // The search does not stop at a match, so with several choosers open the last one in the
        // list is returned.
        if (GTK_IS_COLOR_SELECTION_DIALOG(l->data)) found = GTK_WIDGET(l->data);
    }
    // Only the list itself belongs to the caller; the windows in it are not referenced.
    g_list_free(tops);
    return found;
}

GtkColorSelection *selection_of(GtkWidget *chooser)
{
    return GTK_COLOR_SELECTION(
        gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(chooser)));
}

GtkWidget *chooser_button(GtkWidget *chooser, const char *which)
{
    GtkWidget *b = nullptr;
    g_object_get(G_OBJECT(chooser), which, &b, nullptr);
    // g_object_get added a reference. The chooser still holds the button after this one is
    // dropped, so the returned pointer is good only while the chooser lives.
    g_object_unref(b);
    return b;
}

// Colour and opacity are set separately because GdkColor has no alpha. The chooser stays open, and
// the caller must still click OK.
void pick(GtkWidget *chooser, unsigned int word)
{
    GdkColor c;
    guint16 alpha;
    gdk_from_color_word(word, &c, &alpha);
    gtk_color_selection_set_current_color(selection_of(chooser), &c);
    gtk_color_selection_set_current_alpha(selection_of(chooser), alpha);
}

unsigned int shown_word(GtkWidget *chooser)
{
    GdkColor c;
    gtk_color_selection_get_current_color(selection_of(chooser), &c);
    return color_word_from_gdk(&c, gtk_color_selection_get_current_alpha(selection_of(chooser)));
}

// The colour of a button's swatch, as a word.
unsigned int swatch_word(GtkWidget *button)
{
    GtkWidget *image = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(button), "image"));
    EXPECT_NE(image, nullptr);
    if (image == nullptr) return 0;
    EXPECT_EQ(gtk_widget_get_parent(image), button);
    GdkPixbuf *pix = gtk_image_get_pixbuf(GTK_IMAGE(image));
    const guchar *p = gdk_pixbuf_get_pixels(pix);
    EXPECT_EQ(gdk_pixbuf_get_width(pix), 16);
    // The first pixel stands for the whole swatch, read as red, green, blue, alpha. Alpha is
    // opacity and the word wants transparency, so it is inverted: an alpha byte of 191 gives 255 -
    // 191 = 64, or 0x40 in the top byte.
    return ((255u - p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
}

// Lets a unique_ptr own a plotspec, which is then destroyed even when a failed ASSERT leaves the
// test early.
struct spec_deleter {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};

// A choice of font made in the font chooser, then OK.
void choose_font(GtkWidget *dialog, gpointer font)
{
    gtk_font_chooser_set_font(GTK_FONT_CHOOSER(dialog), static_cast<const char *>(font));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

// The unused pointer gives this the signature of a queued dialog action.
void cancel_font(GtkWidget *dialog, gpointer)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

// Answers still queued at the end of a test are dropped, or they would be given to a dialog of the
// next one. The two aliases below share this fixture and only give the tests separate suite names.
struct palette_reset : ::testing::Test {
    void SetUp() override { dialogs_set_test_mode(1); }
    void TearDown() override
    {
        graph_palette_reset(GP_COLOR_ALL);
        dialog_test_clear_queue();
    }
};

using GraphColors = palette_reset;
using GraphFonts = palette_reset;

} // namespace

TEST(GraphColorWords, FromAndToTheToolkit)
{
    // Sixteen-bit channels shrink to bytes: 514 is 257 * 2 and gives 2, while 32768 must give
    // 0x80, which dividing by 257 and rounding down would miss. Alpha 49087 is byte 191, so the
    // top byte is 255 - 191 = 0x40.
    struct { guint16 r, g, b, alpha; unsigned int word; } cases[] = {
        {65535, 0, 32768, 65535, 0x00ff0080},
        {0, 0, 0, 0, 0xff000000},
        {257, 514, 771, 32767, 0x80010203},
        {4369, 8738, 13107, 49087, 0x40112233},
    };
    for (const auto &c : cases) {
        GdkColor col = {0, c.r, c.g, c.b};
        EXPECT_EQ(color_word_from_gdk(&col, c.alpha), c.word) << std::hex << c.word;
    }
    GdkColor back;
    guint16 alpha = 0;
    gdk_from_color_word(0x40112233, &back, &alpha);
    EXPECT_EQ(back.red, 4369);
    EXPECT_EQ(back.blue, 13107);
    // Widening multiplies by 257, so that 0xff reaches exactly 65535. Here 65535 - 257 * 64 =
    // 49087, the alpha of the last case above.
    EXPECT_EQ(alpha, 65535 - 257 * 0x40);

    struct { const char *text; gboolean ok; unsigned int word; } texts[] = {
        {"red", TRUE, 0x00ff0000},
        {"#ff8000", TRUE, 0x00ff8000},
        {"#40112233", TRUE, 0x40112233},
        {"0000ff", TRUE, 0x000000ff},
        {"no-such-colour", FALSE, 0},
    };
    for (const auto &t : texts) {
        GdkColor col = {};
        // alpha is carried over between rounds and enters the first at 49087. "red" can therefore
        // give a zero top byte only if the parser sets full opacity itself when the text names
        // none.
        EXPECT_EQ(color_from_text(t.text, &col, &alpha), t.ok) << t.text;
        if (t.ok) EXPECT_EQ(color_word_from_gdk(&col, alpha), t.word) << t.text;
    }
}

// A line's chooser starts from the line's colour, else from its palette
// slot; OK leaves the choice on the button; Cancel leaves nothing.
TEST_F(GraphColors, LineColourButtonsKeepTheChoice)
{
    std::unique_ptr<plotspec, spec_deleter> spec(plotspec_new());
    plotspec_add_line(spec.get());
    plotspec_add_line(spec.get());
    strcpy(spec->lines[0].color, "red");
    set_graph_color(1, 0x123456);
    for (int line : {0, 1}) {
        // The button is never packed into a window, so the test takes over its floating reference
        // and must both destroy and unref it at the end.
        GtkWidget *button = g_object_ref_sink(color_button_new(get_graph_color(line)));
        // The selector is handed just the button and a line number, so the plot reaches it as data
        // on the button.
        g_object_set_data(G_OBJECT(button), "plotspec", spec.get());
        graph_color_selector(button, GINT_TO_POINTER(line));
        GtkWidget *chooser = color_chooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "sikvo: graph color selection");
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
        EXPECT_EQ(shown_word(chooser), line == 0 ? 0xff0000u : 0x123456u) << line;
        unsigned int word = 0;
        gtk_button_clicked(GTK_BUTTON(chooser_button(chooser, "cancel-button")));
        flush_events();
        EXPECT_EQ(color_chooser(), nullptr);
        EXPECT_FALSE(graph_button_color(button, &word));

        graph_color_selector(button, GINT_TO_POINTER(line));
        chooser = color_chooser();
        // The nonzero top byte makes the checks below cover transparency as well as colour, both
        // in the stored choice and in the swatch.
        pick(chooser, 0x4000ff00);
        gtk_button_clicked(GTK_BUTTON(chooser_button(chooser, "ok-button")));
        flush_events();
        EXPECT_EQ(color_chooser(), nullptr);
        ASSERT_TRUE(graph_button_color(button, &word));
        EXPECT_EQ(word, 0x4000ff00u);
        EXPECT_EQ(swatch_word(button), 0x4000ff00u);
        EXPECT_STREQ(spec->lines[line].color, line == 0 ? "red" : "");  // Apply writes it
        gtk_widget_destroy(button);
        g_object_unref(button);
    }
}

// The fill colour takes effect in the core at once, and the settings keep
// it and the graph font across a reset; "Reset to default" brings back the
// default.
TEST_F(GraphColors, FillColourAndGraphFontAreKeptByTheSettings)
{
    // With no old settings file, what is read back later can only come from write_rc below.
    g_remove(rc_file_path());
    const unsigned int box0 = get_boxcolor();
    GtkWidget *button = g_object_ref_sink(color_button_new(get_boxcolor()));
    graph_color_selector(button, GINT_TO_POINTER(GRAPH_FILL_COLOR));
    GtkWidget *chooser = color_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(shown_word(chooser), box0);
    pick(chooser, 0x00336699);
    gtk_button_clicked(GTK_BUTTON(chooser_button(chooser, "ok-button")));
    flush_events();
    EXPECT_EQ(get_boxcolor(), 0x336699u);
    EXPECT_EQ(swatch_word(button), 0x336699u);
    unsigned int word;
    // A fill colour goes to the core and is not kept on the button, so there is nothing to fetch
    // even after OK.
    EXPECT_FALSE(graph_button_color(button, &word));

    GtkWidget *font_button = g_object_ref_sink(gtk_button_new_with_label(sikvo_png_font()));
    dialog_test_queue_action(choose_font, (gpointer) "DejaVu Serif 11");
    png_font_selector(GTK_BUTTON(font_button), nullptr);
    // The stored font has a comma before the size, while the button label keeps the chooser's form
    // with a space.
    EXPECT_STREQ(sikvo_png_font(), "DejaVu Serif,11");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(font_button)), "DejaVu Serif 11");
    update_persistent_graph_font();

    ASSERT_EQ(write_rc(OPT_N), 0);
    // Both values are overwritten in memory before the file is read, so finding them again shows
    // that they were saved and restored.
    graph_palette_reset(GP_COLOR_ALL);
    set_sikvo_png_font("Sans 8");
    read_win32_config(0, 0);
    EXPECT_EQ(get_boxcolor(), 0x336699u);
    EXPECT_STREQ(sikvo_png_font(), "DejaVu Serif,11");

    boxcolor_default_callback(nullptr, button);
    EXPECT_EQ(get_boxcolor(), box0);
    EXPECT_EQ(swatch_word(button), box0);
    ASSERT_EQ(write_rc(OPT_N), 0);
    // This colour serves only to be replaced: box0 can come back only through the read that
    // follows.
    set_boxcolor(0x010101);
    read_win32_config(0, 0);
    EXPECT_EQ(get_boxcolor(), box0);
    gtk_widget_destroy(button);
    g_object_unref(button);
    gtk_widget_destroy(font_button);
    g_object_unref(font_button);
    g_remove(rc_file_path());
}

TEST_F(GraphColors, ColourToolCopiesTheTextAndStaysOpen)
{
    show_color_tool(nullptr, nullptr);
    GtkWidget *tool = color_chooser();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(shown_word(tool), 0xffffffu);
    // The button is fetched once and clicked in both rounds of the loop, which relies on a copy
    // leaving the same dialog alive.
    GtkWidget *copy = chooser_button(tool, "ok-button");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(copy)), "Copy color string");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(chooser_button(tool, "cancel-button"))), "Close");
    for (unsigned int w : {0x00123456u, 0x80abcdefu}) {
        pick(tool, w);
        gtk_button_clicked(GTK_BUTTON(copy));
        flush_events();
        // The clipboard call returns a new string, which the caller must free.
        gchar *text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        char want[16];
        EXPECT_STREQ(text, print_rgb_hash(want, w));
        g_free(text);
        EXPECT_EQ(color_chooser(), tool);
    }
    gtk_button_clicked(GTK_BUTTON(chooser_button(tool, "cancel-button")));
    flush_events();
    EXPECT_EQ(color_chooser(), nullptr);
}

namespace {

// Inside the open chooser another request only raises it; then Cancel.
void ask_again_then_cancel(GtkWidget *dialog, gpointer saver)
{
    EXPECT_EQ(graph_font_chooser(), dialog);
    // This request is made while the first call is still waiting for its answer. No second action
    // is queued, so it has to return without opening a dialog of its own.
    pdf_font_selector(nullptr, static_cast<pdf_ps_saver *>(saver));
    EXPECT_EQ(graph_font_chooser(), dialog);
    cancel_font(dialog, nullptr);
}

} // namespace

// One chooser at a time; Cancel changes nothing; OK hands the font to the
// saver, the edited plot or a plot that cannot be edited.
TEST_F(GraphFonts, TheChoiceGoesWhereTheChooserWasOpenedFrom)
{
    pdf_ps_saver saver = {};
    strcpy(saver.font_family, "Sans");
    saver.font_size = 12;
    GtkWidget *launcher = g_object_ref_sink(gtk_button_new_with_label("font: Sans 12"));
    dialog_test_queue_action(ask_again_then_cancel, &saver);
    pdf_font_selector(GTK_BUTTON(launcher), &saver);
    EXPECT_EQ(graph_font_chooser(), nullptr);
    EXPECT_STREQ(saver.font_family, "Sans");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(launcher)), "font: Sans 12");

    dialog_test_queue_action(choose_font, (gpointer) "DejaVu Serif 10");
    pdf_font_selector(GTK_BUTTON(launcher), &saver);
    // The chosen "DejaVu Serif 10" is split into a family and a size, and
    // pdf_ps_saver_current_font joins them again.
    EXPECT_STREQ(saver.font_family, "DejaVu Serif");
    EXPECT_EQ(saver.font_size, 10);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(launcher)), "font: DejaVu Serif 10");
    EXPECT_STREQ(pdf_ps_saver_current_font(&saver), "DejaVu Serif 10");

    std::unique_ptr<plotspec, spec_deleter> spec(plotspec_new());
    plot_editor editor;
    editor.spec = spec.get();
    dialog_test_queue_action(choose_font, (gpointer) "DejaVu Sans Mono 9");
    graph_font_selector(GTK_BUTTON(launcher), &editor);
    // The plot keeps the chooser's text unchanged, with a space before the size, unlike the
    // saver's two fields.
    EXPECT_STREQ(spec->font, "DejaVu Sans Mono 9");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(launcher)), "font: DejaVu Sans Mono 9");
    gtk_widget_destroy(launcher);
    g_object_unref(launcher);

    // a plot that cannot be edited gets a new terminal line
    std::string path = std::string(sikvo_dotdir()) + "fontplot.plt";
    g_file_set_contents(path.c_str(), "# multiple timeseries plots\nset multiplot\nplot x\nunset multiplot\n", -1, nullptr);
    ASSERT_EQ(gnuplot_show_png(path.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(path.c_str());
    ASSERT_NE(plot, nullptr);
    // The rest depends on this flag: an editable plot would not exercise the path that rewrites
    // the terminal line.
    ASSERT_TRUE(plot->status & PLOT_DONT_EDIT);
    dialog_test_queue_action(choose_font, (gpointer) "DejaVu Serif 14");
    plot_show_font_selector(plot, nullptr);
    // The file is read again from disk, since the new font has to be in the plot file itself, in
    // the comma form.
    EXPECT_NE(slurp(path).find("font \"DejaVu Serif,14\""), std::string::npos) << slurp(path);
    gtk_widget_destroy(plot->shell);
    flush_events();
}
