// The graph palette: the colours of the eight line slots, the fill colour
// of boxes and the shade colour of filled areas and shaded bars; graph
// themes that recolour the slots; colour words and their texts; graph
// font descriptions.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/libsikvo.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

const unsigned int default_slots[GP_N_PALETTE_SLOTS] = {
    0xff0000, 0x0000ff, 0x00bb00, 0xbf25b2, 0x8faab3, 0xffa500,
    0x5f6b84, 0xe51e10,
};

const unsigned int default_box = 0x5f6b84;
const unsigned int default_shade = 0xdddddd;

struct palette {
    unsigned int slots[GP_N_PALETTE_SLOTS];
    unsigned int box = default_box;
    unsigned int shade = default_shade;
    palette() { memcpy(slots, default_slots, sizeof slots); }
};

palette &the_palette()
{
    static palette p;
    return p;
}

struct graph_theme {
    std::string name = "classic";
    unsigned int slots[GP_N_PALETTE_SLOTS]; // the theme's line colours
    std::vector<std::string> lines;         // gnuplot lines put after the palette
    graph_theme() { memcpy(slots, default_slots, sizeof slots); }
};

graph_theme &the_theme()
{
    static graph_theme t;
    return t;
}

// "<name>.gpsty" in the installation's "data" folder, else its "gnuplot"
// folder; empty when neither has it.
std::string theme_file(const char *name)
{
    for (const char *sub : {"data", "gnuplot"}) {
        gchar *path = g_strdup_printf("%s%s/%s.gpsty", sikvo_home(), sub, name);
        std::string s = path;
        g_free(path);
        if (g_file_test(s.c_str(), G_FILE_TEST_IS_REGULAR)) {
            return s;
        }
    }
    return "";
}

// A theme line: a colour of a line slot goes into the palette; any other
// gnuplot line is kept, except one that could reach outside the plot.
void take_theme_line(char *line, graph_theme &t)
{
    g_strstrip(line);
    if (*line == '\0' || *line == '#') {
        return;
    }
    int n = 0;
    char hex[32];
    if (sscanf(line, "set linetype %d lc rgb \"%31[^\"]\"", &n, hex) == 2 && n >= 1 &&
        n <= GP_N_PALETTE_SLOTS) {
        int err = 0;
        unsigned int c = numeric_color_from_string(hex, &err);
        if (!err) {
            t.slots[n - 1] = c;
            return;
        }
    }
    if (!gp_line_is_unsafe(line) && !gp_line_sets_output(line)) {
        t.lines.push_back(line);
    }
}


} // namespace

unsigned int get_graph_color(int k)
{
    return the_palette().slots[(k >= 0) ? k % GP_N_PALETTE_SLOTS : 0];
}

int set_graph_color(int k, unsigned int color)
{
    if (k < 0 || k >= GP_N_PALETTE_SLOTS) {
        return ERR_INVALID_ARG;
    }
    the_palette().slots[k] = color;
    return 0;
}

unsigned int get_boxcolor(void)
{
    return the_palette().box;
}

void set_boxcolor(unsigned int color)
{
    the_palette().box = color;
}

unsigned int get_shadecolor(void)
{
    return the_palette().shade;
}

void set_shadecolor(unsigned int color)
{
    the_palette().shade = color;
}

void graph_palette_reset(int which)
{
    palette &p = the_palette();
    if (which == GP_COLOR_BOX) {
        p.box = default_box;
    } else if (which == GP_COLOR_SHADE) {
        p.shade = default_shade;
    } else {
        p = palette();
        memcpy(p.slots, the_theme().slots, sizeof p.slots); // the theme's colours
    }
}

unsigned int sikvo_rgb_get(const char *text)
{
    int err = 0;
    unsigned int c = numeric_color_from_string(text, &err);
    return err ? 0 : c;
}

void decompose_argb(unsigned int color, unsigned char *t, unsigned char *r,
                    unsigned char *g, unsigned char *b)
{
    if (t != nullptr) *t = (color >> 24) & 0xff;
    if (r != nullptr) *r = (color >> 16) & 0xff;
    if (g != nullptr) *g = (color >> 8) & 0xff;
    if (b != nullptr) *b = color & 0xff;
}

// The saved form of the two extra colours is "fill shade", each as
// print_rgb_hash writes it; an unreadable text leaves the colour as it is.
int set_graph_color_from_string(int i, const char *cstr)
{
    if (i != GP_COLOR_BOX && i != GP_COLOR_SHADE) {
        return ERR_INVALID_ARG;
    }
    int err = 0;
    unsigned int c = numeric_color_from_string(cstr, &err);
    if (err) {
        return err;
    }
    if (i == GP_COLOR_BOX) {
        set_boxcolor(c);
    } else {
        set_shadecolor(c);
    }
    return 0;
}

void print_palette_string(char *s)
{
    char box[16], shade[16];
    print_rgb_hash(box, get_boxcolor());
    print_rgb_hash(shade, get_shadecolor());
    sprintf(s, "%s %s", box, shade);
}

// The eight slots as gnuplot line types, so that what the plot shows is
// what get_graph_color() says.
void print_palette_lines(FILE *fp)
{
    char hex[16];
    for (int k = 0; k < GP_N_PALETTE_SLOTS; k++) {
        fprintf(fp, "set linetype %d lc rgb \"%s\"\n", k + 1, print_rgb_hash(hex, get_graph_color(k)));
    }
    for (const auto &line : the_theme().lines) {
        fprintf(fp, "%s\n", line.c_str());
    }
}

int set_plotstyle(const char *style)
{
    graph_theme &t = the_theme();
    const char *name = style != nullptr && *style ? style : "classic";
    if (t.name == name) {
        return 0; // colours changed since in this session stay
    }
    std::string path = strcmp(name, "classic") != 0 ? theme_file(name) : "";
    FILE *fp = path.empty() ? nullptr : sikvo_fopen(path.c_str(), "r");
    if (strcmp(name, "classic") != 0 && fp == nullptr) {
        sikvo_errmsg_sprintf("%s: no such graph theme", name);
        return ERR_INVALID_ARG;
    }
    t = graph_theme();
    t.name = name;
    if (fp != nullptr) {
        char line[512];
        while (fgets(line, sizeof line, fp) != nullptr) {
            take_theme_line(line, t);
        }
        fclose(fp);
    }
    memcpy(the_palette().slots, t.slots, sizeof t.slots);
    return 0;
}

int split_graph_fontspec(const char *font, char *family, int *size)
{
    *family = '\0';
    *size = 0;
    if (font == nullptr) {
        return ERR_INVALID_ARG;
    }
    while (*font == ' ') font++;
    size_t len = strlen(font);
    while (len > 0 && font[len - 1] == ' ') len--;
    // the size is the number after the last comma or blank
    size_t cut = len;
    for (size_t i = len; i > 0; i--) {
        if (font[i - 1] == ',' || font[i - 1] == ' ') {
            cut = i - 1;
            break;
        }
    }
    if (cut < len) {
        char *end = nullptr;
        long v = strtol(font + cut + 1, &end, 10);
        if (end != font + cut + 1 && end == font + len && v > 0 && v < 1000) {
            *size = (int) v;
            len = cut;
            while (len > 0 && (font[len - 1] == ' ' || font[len - 1] == ',')) len--;
        }
    }
    if (len > GP_FAMILY_MAX) len = GP_FAMILY_MAX;
    memcpy(family, font, len);
    family[len] = '\0';
    return (*family != '\0') ? 0 : ERR_INVALID_ARG;
}
