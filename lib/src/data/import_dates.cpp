// Dates of other programs' data files, counted from 1960-01-01 (days,
// months, quarters or years as the file's format says): a date variable
// that steps through consecutive periods gives the data their calendar.
#include <cmath>
#include <glib.h>

#include "import_internal.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

// Days since 1960-01-01 as a calendar date; false outside the calendar.
bool stata_day(long days, GDate &g)
{
    g_date_clear(&g, 1);
    g_date_set_dmy(&g, 1, G_DATE_JANUARY, 1960);
    // GLib's Julian day numbers let the offset be added as a plain integer, with month lengths and
    // leap years left to the library. The range check comes before the cast to an unsigned type,
    // which would turn a negative day into a huge one.
    long jd = (long) g_date_get_julian(&g) + days;
    if (jd < 1 || jd > 3000000) return false;
    g_date_set_julian(&g, (guint32) jd);
    return true;
}

int weekday(long days)
{
    GDate g;
    // GLib counts Monday as 1 and Sunday as 7; 0 stands for a day outside the calendar.
    return stata_day(days, g) ? (int) g_date_get_weekday(&g) : 0;
}

} // namespace

int date_structure(const std::vector<double> &x, char unit, std::string &stobs)
{
    if (x.empty()) return 0;
    for (double v : x) {
        // One missing, fractional or huge value rules out the whole column. This also makes the
        // casts to long below exact.
        if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 1e7) return 0;
    }
    long x0 = (long) x[0];
    auto consecutive = [&]() {
        for (size_t t = 1; t < x.size(); t++) {
            if ((long) x[t] != x0 + (long) t) return false;
        }
        return true;
    };
    // Division rounding down, where C++ rounds towards zero. Quarter -1 gives div = -1, hence year
    // 1959 and period -1 + 4 + 1 = 4, written 1959:4.
    auto div = [](long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    char buf[32];
    if (unit == 'y' || unit == 'q' || unit == 'm') {
        if (!consecutive()) return 0;
        int pd = unit == 'y' ? 1 : unit == 'q' ? 4 : 12;
        // Yearly values are used as the year itself, while quarters and months are counted from
        // the first one of 1960.
        if (pd == 1) snprintf(buf, sizeof buf, "%ld", x0);
        else snprintf(buf, sizeof buf, pd == 4 ? "%ld:%ld" : "%ld:%02ld", 1960 + div(x0, pd),
                      x0 - pd * div(x0, pd) + 1);
        stobs = buf;
        return pd;
    }
    GDate g0, g1;
    if (!stata_day(x0, g0) || !stata_day((long) x.back(), g1)) return 0;
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", g_date_get_year(&g0), (int) g_date_get_month(&g0),
             g_date_get_day(&g0));
    stobs = buf;
    // Weekdays only, each step one day or three from a Friday: five-day
    // data; otherwise every day.
    bool weekdays = weekday((long) x.back()) <= 5;
    for (size_t t = 1; t < x.size() && weekdays; t++) {
        int w = weekday((long) x[t - 1]);
        long step = (long) x[t] - (long) x[t - 1];
        weekdays = w <= 5 && step == (w == 5 ? 3 : 1);
    }
    // Tested before the plain daily case, so consecutive days that run from Monday to Friday
    // without reaching a weekend give 5, not 7.
    if (weekdays) return 5;
    return consecutive() ? 7 : 0;
}


double days_to_periods(double days, char unit)
{
    GDate g;
    if (unit == 'd' || !std::isfinite(days)) return days;
    if (std::fabs(days) > 1e7 || !stata_day((long) std::floor(days), g)) return NAN;
    int months = (g_date_get_year(&g) - 1960) * 12 + (int) g_date_get_month(&g) - 1;
    if (unit == 'm') return months;
    // Rounding down matters before 1960: December 1959 is month -1 and falls in quarter -1, where
    // plain truncation would put it in quarter 0.
    return unit == 'q' ? std::floor(months / 3.0) : g_date_get_year(&g);
}

std::string iso_day(double days)
{
    GDate g;
    // A missing or out-of-range date becomes an empty text, so dates_to_text still yields one
    // entry for each value.
    if (!std::isfinite(days) || std::fabs(days) > 1e7 || !stata_day((long) std::floor(days), g)) return "";
    char buf[16];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", g_date_get_year(&g), (int) g_date_get_month(&g), g_date_get_day(&g));
    return buf;
}

void dates_to_text(column &c, PRN *prn)
{
    c.text.clear();
    for (double x : c.values) c.text.push_back(iso_day(x));
    c.is_text = true;
    // The labels belong to the numeric values, which the column's text now replaces.
    c.value_labels.clear();
    pprintf(prn, "note: series '%s' holds the dates as text (YYYY-MM-DD)\n", c.name.c_str());
}

void date_column_as_time(table &tbl, int col, char unit, bool text_otherwise, PRN *prn)
{
    column &c = tbl.cols[(size_t) col];
    std::string stobs;
    int pd = date_structure(c.values, unit, stobs);
    if (pd == 0) {
        pprintf(prn, "%s: the dates are not a regular time series\n", c.name.c_str());
        if (text_otherwise && unit == 'd') dates_to_text(c, prn);
        return;
    }
    tbl.pd = pd;
    tbl.stobs = stobs;
    // The dates now live in the table's calendar, so their column goes. Columns after it move down
    // by one, and c no longer refers to the date column, so it must not be used past this point.
    tbl.cols.erase(tbl.cols.begin() + col);
    pprintf(prn, "time series of frequency %d starting %s\n", pd, stobs.c_str());
}

} // namespace sikvo_import
