// The graph palette and font descriptions, and what the writer makes of
// them: line types, fills, shaded bars and data labels in the plot file.
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "plot_readback.h"
#include "temp_home.h"

namespace {

// Sets palette colours, themes and fonts, writes small plots and looks for the effect in the plot
// file's text. labelled_scatter builds the spec, print_spec gives its text, and read_text puts
// such text through the reader to see what survives. The palette and theme are shared by the whole
// process, so tests that change them hold a palette_guard. Since its reset returns to the colours
// of the theme in use, the theme test also has to select "classic" before it ends.
struct spec_deleter {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};
using spec_ptr = std::unique_ptr<plotspec, spec_deleter>;

// Moves on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
int count_of(const std::string &s, const std::string &part)
{
    int n = 0;
    for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) n++;
    return n;
}

// Points (t, 10 t) labelled "c0", "c1", ... drawn as points.
spec_ptr labelled_scatter(int n)
{
    spec_ptr spec(plotspec_new());
    spec->data = sikvo_matrix_alloc(n, 2);
    spec->n_obs = spec->n_ok_obs = n;
    spec->n_data_cols = 2;
    // Each label has OBSLEN bytes, the limit given to g_snprintf below, and the array needs one
    // entry per row of data.
    spec->markers = strings_array_new_with_length(n, OBSLEN);
    spec->n_markers = n;
    for (int t = 0; t < n; t++) {
        sikvo_matrix_set(spec->data, t, 0, t + 1);
        sikvo_matrix_set(spec->data, t, 1, 10.0 * (t + 1));
        g_snprintf(spec->markers[t], OBSLEN, "c%d", t);
    }
    plotspec_add_line(spec.get());
    spec->lines[0].n_cols = 2;
    spec->lines[0].style = GP_STYLE_POINTS;
    spec->lines[0].line_type = 1;
    return spec;
}

// Saves the text as palette.plt, replacing what an earlier call left, and parses it. The reader's
// result goes to err so the caller can stop with ASSERT, and the returned spec keeps the path, so
// writing it later goes to the same file.
spec_ptr read_text(const std::string &text, int *err)
{
    g_mkdir_with_parents(sikvo_dotdir(), 0755);
    std::string path = std::string(sikvo_dotdir()) + "palette.plt";
    g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr);
    spec_ptr spec(plotspec_new());
    g_strlcpy(spec->file_name, path.c_str(), sizeof spec->file_name);
    *err = plotspec_read_file(spec.get(), nullptr);
    return spec;
}

// Resetting in the destructor restores the colours even when a failed ASSERT leaves the test
// early.
struct palette_guard {
    ~palette_guard() { graph_palette_reset(GP_COLOR_ALL); }
};

} // namespace

TEST(GraphPalette, ColourWordsAndTexts)
{
    // A colour word holds transparency in its top byte, then red, green and blue: 0x40112233
    // splits into 0x40, 0x11, 0x22, 0x33. Names ignore case. Text that cannot be read, such as the
    // five-digit "#12345", gives 0, the same word as opaque black.
    struct { const char *text; unsigned int word; const char *back; unsigned char t, r, g, b; } cases[] = {
        {"#ff8000", 0xff8000, "#ff8000", 0, 0xff, 0x80, 0x00},
        {"#40112233", 0x40112233, "#40112233", 0x40, 0x11, 0x22, 0x33},
        {"0x0000ff", 0x0000ff, "#0000ff", 0, 0, 0, 0xff},
        {"red", 0xff0000, "#ff0000", 0, 0xff, 0, 0},
        {"ORANGE", 0xffa500, "#ffa500", 0, 0xff, 0xa5, 0},
        {"#12345", 0, "#000000", 0, 0, 0, 0},
        {"not a colour", 0, "#000000", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        unsigned int w = sikvo_rgb_get(c.text);
        EXPECT_EQ(w, c.word) << c.text;
        char hex[16];
        EXPECT_STREQ(print_rgb_hash(hex, w), c.back) << c.text;
        // Starting from 1 shows that components expected to be 0 are really written.
        unsigned char t = 1, r = 1, g = 1, b = 1;
        decompose_argb(w, &t, &r, &g, &b);
        EXPECT_EQ(t, c.t) << c.text;
        EXPECT_EQ(r, c.r) << c.text;
        EXPECT_EQ(g, c.g) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
    }
}

// What the settings keep is the fill and shade colours; reading that text
// back restores them after a reset, and a damaged word changes nothing.
TEST(GraphPalette, ExtraColoursRoundTripThroughTheirSavedText)
{
    palette_guard guard;
    const unsigned int box0 = get_boxcolor(), shade0 = get_shadecolor();
    set_boxcolor(0x123456);
    set_shadecolor(0x20abcdef);
    char saved[32];
    print_palette_string(saved);
    // The top byte is printed only when it is not zero, so the two texts take 7 and 9 characters,
    // 17 with the space.
    EXPECT_STREQ(saved, "#123456 #20abcdef");
    ASSERT_LT(strlen(saved), 24u);  // the settings' field

    // Resetting the fill colour alone must leave the shade as set; only the full reset brings back
    // both.
    graph_palette_reset(GP_COLOR_BOX);
    EXPECT_EQ(get_boxcolor(), box0);
    EXPECT_EQ(get_shadecolor(), 0x20abcdefu);
    graph_palette_reset(GP_COLOR_ALL);
    EXPECT_EQ(get_shadecolor(), shade0);

    // Ten characters and the terminator fill each buffer, which is why the format below stops at
    // %10s.
    char c0[11], c1[11];
    ASSERT_EQ(sscanf(saved, "%10s %10s", c0, c1), 2);
    EXPECT_EQ(set_graph_color_from_string(0, c0), 0);
    EXPECT_EQ(set_graph_color_from_string(1, c1), 0);
    EXPECT_EQ(get_boxcolor(), 0x123456u);
    EXPECT_EQ(get_shadecolor(), 0x20abcdefu);

    // Both a malformed colour and an index past the two extra colours are refused, and the fill
    // colour set earlier stays.
    EXPECT_NE(set_graph_color_from_string(0, "#12"), 0);
    EXPECT_NE(set_graph_color_from_string(2, "#ffffff"), 0);
    EXPECT_EQ(get_boxcolor(), 0x123456u);

    set_graph_color(2, 0x010203);
    EXPECT_EQ(get_graph_color(2), 0x010203u);
    // Reading wraps round past the last slot, so lines beyond the palette reuse its colours.
    // Setting does not wrap: an index equal to the slot count is an error.
    EXPECT_EQ(get_graph_color(2 + GP_N_PALETTE_SLOTS), 0x010203u);
    EXPECT_NE(set_graph_color(GP_N_PALETTE_SLOTS, 0), 0);
    graph_palette_reset(GP_COLOR_ALL);
    EXPECT_NE(get_graph_color(2), 0x010203u);
}

// The file shows the palette: slot colours as line types, the fill colour
// in boxes and the shade colour in shaded bars, none of it in monochrome;
// the reader passes over it, so reading and writing again changes nothing.
TEST(GraphPalette, WrittenPlotsCarryThePalette)
{
    palette_guard guard;
    // Slots count from 0 and gnuplot line types from 1, so this colour must appear as linetype 1.
    // The three colours differ, so each can be traced to its own place in the text.
    set_graph_color(0, 0xaa0000);
    set_boxcolor(0x00aa00);
    set_shadecolor(0x0000aa);
    spec_ptr spec = labelled_scatter(4);
    spec->lines[0].style = GP_STYLE_BOXES;
    spec->n_bars = 1;
    // The call takes no count, so n_bars has to be set first.
    plotspec_allocate_bars(spec.get());
    plotspec_set_bar_info(spec.get(), 0, 1.5, 2.5);
    std::string text = print_spec(spec.get());
    EXPECT_EQ(count_of(text, "set linetype "), GP_N_PALETTE_SLOTS) << text;
    EXPECT_NE(text.find("set linetype 1 lc rgb \"#aa0000\""), std::string::npos) << text;
    EXPECT_NE(text.find("w boxes lt 1 fc rgb \"#00aa00\""), std::string::npos) << text;
    EXPECT_NE(text.find("filledcurves fc rgb \"#0000aa\""), std::string::npos) << text;

    int err = 0;
    spec_ptr back = read_text(text, &err);
    ASSERT_EQ(err, 0) << text;
    // The reader must not take the palette's colour for one chosen for this line; if it did, the
    // second writing would differ from the first.
    EXPECT_STREQ(back->lines[0].color, "");
    EXPECT_EQ(print_spec(back.get()), text);

    spec->flags |= GPT_MONO;
    std::string mono = print_spec(spec.get());
    EXPECT_EQ(mono.find("set linetype"), std::string::npos) << mono;
    EXPECT_EQ(mono.find("#00aa00"), std::string::npos) << mono;
}

// A theme file in the installation's folder recolours the line slots and
// adds its safe lines to every plot; an unknown theme keeps the one in
// use; "classic" brings back the built-in palette.
TEST(GraphThemes, ThemeFileRecoloursTheSlotsAndAddsItsLines)
{
    palette_guard guard;
    std::string dir = std::string(sikvo_home()) + "gnuplot";
    g_mkdir_with_parents(dir.c_str(), 0755);
    std::string file = dir + "/testtheme.gpsty";
    // Slots 0 and 2 get new colours, the second from a line with stray spaces, while slot 1 is
    // left alone. The last two lines, which redirect output and run a command, must not reach a
    // plot.
    g_file_set_contents(file.c_str(),
                        "# a test theme\n"
                        "set linetype 1 lc rgb \"#1b9e77\"\n"
                        "  set linetype 3 lc rgb \"#d95f02\"  \n"
                        "set linetype 12 lc rgb \"#7570b3\"\n"
                        "set border lc rgb \"#555555\"\n"
                        "set output \"/tmp/stolen.png\"\n"
                        "system(\"touch /tmp/owned\")\n",
                        -1, nullptr);
    spec_ptr spec = labelled_scatter(3);
    // The rows run in order on shared state. "nosuchtheme" expects the colours of the row before
    // it because a failed choice keeps the current theme, so moving a row changes what is right
    // for the others.
    struct { const char *theme; int err; unsigned int slot0, slot2; bool border; } cases[] = {
        {"testtheme", 0, 0x1b9e77, 0xd95f02, true},
        {"nosuchtheme", ERR_INVALID_ARG, 0x1b9e77, 0xd95f02, true},
        {"classic", 0, 0xff0000, 0x00bb00, false},
        {"", 0, 0xff0000, 0x00bb00, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        EXPECT_EQ(set_plotstyle(c.theme), c.err);
        sikvo_error_clear();
        EXPECT_EQ(get_graph_color(0), c.slot0);
        EXPECT_EQ(get_graph_color(1), 0x0000ffu);
        EXPECT_EQ(get_graph_color(2), c.slot2);
        std::string text = print_spec(spec.get());
        EXPECT_EQ(text.find("set border lc rgb \"#555555\"") != std::string::npos, c.border) << text;
        EXPECT_EQ(text.find("set linetype 12") != std::string::npos, c.border) << text;
        EXPECT_EQ(text.find("stolen"), std::string::npos) << text;
        EXPECT_EQ(text.find("system"), std::string::npos) << text;
    }
    // the theme in use, asked for again, leaves colours changed since
    ASSERT_EQ(set_plotstyle("testtheme"), 0);
    // Choosing the theme already in use does not load it again, so this hand-set colour survives
    // the next call.
    set_graph_color(0, 0x123456);
    EXPECT_EQ(set_plotstyle("testtheme"), 0);
    EXPECT_EQ(get_graph_color(0), 0x123456u);
    // a reset goes back to the theme's colours
    graph_palette_reset(GP_COLOR_ALL);
    EXPECT_EQ(get_graph_color(0), 0x1b9e77u);
    // The theme has to be dropped before its file goes, and because the guard's reset would
    // otherwise return to the theme's colours.
    set_plotstyle("classic");
    g_remove(file.c_str());
    // g_rmdir removes only an empty directory, so a folder holding other themes stays.
    g_rmdir(dir.c_str());
}

// All labels, the frozen ones only, none; a time axis takes its x as a
// time text; gnuplot draws each file.
TEST(DataLabels, AreWrittenAsLabelLines)
{
    // A frozen case has one byte per point saying whether its label is shown: bytes 0 and 3 are
    // set, so c0 and c3 give two lines and c1 none. Label c2 belongs to the point at t = 2, which
    // is (3, 30).
    struct { const char *name; int flags; const char *shown; int n; const char *expect; } cases[] = {
        {"none", 0, nullptr, 0, nullptr},
        {"all", GPT_PRINT_MARKERS, nullptr, 5, "set label \"c2\" at 3,30 left"},
        {"frozen", GPT_PRINT_MARKERS, "\1\0\0\1\0", 2, "set label \"c3\" at 4,40 left"},
        {"time axis", GPT_PRINT_MARKERS | GPT_TIMEFMT, nullptr, 5, "set label \"c0\" at \"1\",10 left"},
    };
    for (const auto &c : cases) {
        spec_ptr spec = labelled_scatter(5);
        spec->flags |= c.flags;
        if (c.shown != nullptr) {
            spec->label_shown = static_cast<char *>(g_malloc(5));
            // The bytes include zeros, so a string copy would stop after the first one.
            memcpy(spec->label_shown, c.shown, 5);
        }
        std::string text = print_spec(spec.get());
        EXPECT_EQ(count_of(text, "set label"), c.n) << c.name << "\n" << text;
        if (c.expect != nullptr) {
            EXPECT_NE(text.find(c.expect), std::string::npos) << c.name << "\n" << text;
        }
        if (c.shown != nullptr) {
            EXPECT_EQ(text.find("\"c1\""), std::string::npos) << c.name;
        }
        int err = 0;
        spec_ptr back = read_text(text, &err);
        ASSERT_EQ(err, 0) << c.name;
        // Label lines made from the markers must not come back as labels of the plot itself, or
        // the next writing would print them twice; only the flag returns.
        EXPECT_EQ(back->n_labels, 0) << c.name;
        EXPECT_EQ(back->flags & GPT_PRINT_MARKERS, c.flags & GPT_PRINT_MARKERS) << c.name;
        // The test allocated this array, so it frees it and clears the pointer before the spec is
        // destroyed.
        g_free(spec->label_shown);
        spec->label_shown = nullptr;
        ASSERT_EQ(plotspec_write_file(back.get(), 1), 0) << c.name;
        EXPECT_EQ(gnuplot_make_image(back->file_name), 0) << c.name << ": " << sikvo_errmsg_get();
        g_remove((std::string(sikvo_dotdir()) + "sikvotmp.png").c_str());
        g_remove((std::string(sikvo_dotdir()) + "sikvotmp.png.bounds").c_str());
    }
}

TEST(GraphFonts, DescriptionsSplitIntoFamilyAndSize)
{
    // The size is a number at the end, after a space or a comma. "9x" is not a number, so it stays
    // in the family and the size is 0. A missing family is an error, yet both outputs are still
    // filled in: ",12" gives an empty family and 12.
    struct { const char *font; int err; const char *family; int size; } cases[] = {
        {"Sans 12", 0, "Sans", 12},
        {"DejaVu Sans,9", 0, "DejaVu Sans", 9},
        {"DejaVu Sans Bold 10", 0, "DejaVu Sans Bold", 10},
        {"  Serif , 14 ", 0, "Serif", 14},
        {"Sans", 0, "Sans", 0},
        {"Liberation Mono 9x", 0, "Liberation Mono 9x", 0},
        {",12", ERR_INVALID_ARG, "", 12},
        {"", ERR_INVALID_ARG, "", 0},
    };
    for (const auto &c : cases) {
        char family[GP_FAMILY_MAX + 1];
        // A start value of -1 tells a size reported as 0 from one never written.
        int size = -1;
        EXPECT_EQ(split_graph_fontspec(c.font, family, &size), c.err) << c.font;
        EXPECT_STREQ(family, c.family) << c.font;
        EXPECT_EQ(size, c.size) << c.font;
    }
    // A family longer than GP_FAMILY_MAX is cut to that length without an error, and the size
    // after it is still found.
    std::string longname(100, 'x');
    char family[GP_FAMILY_MAX + 1];
    int size = 0;
    EXPECT_EQ(split_graph_fontspec((longname + " 8").c_str(), family, &size), 0);
    EXPECT_EQ(strlen(family), (size_t) GP_FAMILY_MAX);
    EXPECT_EQ(size, 8);
}
