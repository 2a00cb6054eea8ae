// Shaded bars (recessions, for example) from a file of date pairs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// "YYYY:MM", "YYYY:Q" or a decimal year, as the x value of a time axis.
bool date_value(const char *s, double *x)
{
    int y = 0, p = 0;
    char tail;
    // The trailing %c makes the count 3 when text follows the period, so "2001:3x" fails here and
    // again below, where the number stops at the colon.
    if (sscanf(s, "%d:%d%c", &y, &p, &tail) == 2 && p > 0) {
        const char *colon = strchr(s, ':');
        int digits = (int) strlen(colon + 1);
        // The number of digits tells months from quarters: "2001:03" is March, 2001 + 2/12, while
        // "2001:3" is the third quarter, 2001.5.
        int pd = digits >= 2 ? 12 : 4;
        if (p > pd) return false;
        *x = y + (p - 1.0) / pd;
        return true;
    }
    char *end = nullptr;
    double v = g_ascii_strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(v)) return false;
    *x = v;
    return true;
}

} // namespace

int plotspec_add_bars_info(plotspec *spec, double xmin, double xmax, double ymin,
                           double ymax, const char *fname)
{
    gchar *text = nullptr;
    if (spec == nullptr || fname == nullptr || !g_file_get_contents(fname, &text, nullptr, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't read %s", fname ? fname : "");
        return ERR_FILE_OPEN;
    }
    std::vector<std::pair<double, double>> bars;
    gchar **lines = g_strsplit(text, "\n", -1);
    int err = 0;
    for (int i = 0; lines[i] != nullptr && !err; i++) {
        gchar *line = g_strstrip(lines[i]);
        if (*line == '\0' || *line == '#') continue;
        char a[32], b[32];
        double x0, x1;
        // The width of 31 leaves room for the terminating null in the 32-byte buffers.
        if (sscanf(line, "%31s %31s", a, b) != 2 || !date_value(a, &x0) || !date_value(b, &x1) || x1 < x0) {
            sikvo_errmsg_sprintf("%s: line %d is not a pair of dates", fname, i + 1);
            err = ERR_BAD_DATA;
        } else if (x1 >= xmin && x0 <= xmax) {
            // Bars are clipped to the plot: with xmin = 1990, a bar from 1989.5 to 1990.25 starts
            // at 1990. Those wholly outside are skipped.
            bars.push_back({std::max(x0, xmin), std::min(x1, xmax)});
        }
    }
    g_strfreev(lines);
    g_free(text);
    if (err) return err;
    // The old bars go only after the whole file has parsed, so a bad line leaves them in place.
    plotspec_remove_bars(spec);
    spec->n_bars = (int) bars.size();
    if (spec->n_bars == 0) return 0;
    err = plotspec_allocate_bars(spec);
    for (int i = 0; !err && i < spec->n_bars; i++) {
        err = plotspec_set_bar_info(spec, i, bars[i].first, bars[i].second);
    }
    if (!err) plotspec_set_bars_limits(spec, xmin, xmax, ymin, ymax);
    return err;
}
