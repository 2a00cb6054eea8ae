// Observation labels and dates both ways, and setting the data structure.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "data_internal.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace sikvo_data {

// Turns observation positions, counted from 0, into date labels and back, using three fields of a
// dataset: structure, pd and sd0. Depending on the first two, sd0 holds an epoch day, a year, or a
// major part with the minor part in its decimals, and the small predicates here pick the reading
// before a label is built or parsed. simple_set_obs checks and fills the three fields and then
// renews the stored first and last labels. The plotting and major/minor functions build on the
// same conversions.
bool is_daily_pd(int pd) { return pd == 5 || pd == 6 || pd == 7; }

// Daily and weekly data count as dated when sd0 is large enough to be an epoch day. Undated data
// of the same frequency start at a small value, such as 1.1 for start "1" at pd 5, and are
// labelled by major and minor part instead.
bool dated_by_day(const dataset_record *dset)
{
    return dset->sd0 > 100000 && (is_daily_pd(dset->pd) || dset->pd == 52)
           && (dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES);
}

// Weekday 1 (Monday) .. 7 (Sunday) of an epoch day (day 1 = 0001-01-01).
int weekday_of(long ed)
{
    return (int) ((ed - 1) % 7) + 1;  // 0001-01-01 was a Monday
}

long epoch_day_for_obs(const dataset_record *dset, int t)
{
    long start = (long) dset->sd0;
    if (dset->pd == 7) return start + t;
    if (dset->pd == 52) return start + 7L * t;
    int d = dset->pd;
    // Weeks of 5 or 6 days are counted from the Monday of the starting week, p0 days before start.
    // With pd 5, a Thursday start (p0 = 3) and t = 2, total is 5, so the result is start - 3 + 7,
    // the following Monday.
    int p0 = weekday_of(start) - 1;
    long total = p0 + (long) t;
    return start - p0 + (total / d) * 7 + total % d;
}

// Inverse of epoch_day_for_obs. A day before the start gives a negative position and one past the
// end a position of n or more, so callers must check the range themselves.
int obs_for_epoch_day(const dataset_record *dset, long ed)
{
    long start = (long) dset->sd0;
    if (dset->pd == 7) return (int) (ed - start);
    if (dset->pd == 52) {
        return ((ed - start) % 7 == 0) ? (int) ((ed - start) / 7) : -1;
    }
    int d = dset->pd;
    int w = weekday_of(ed);
    if (w > d) return -1;  // a day not in the week
    int p0 = weekday_of(start) - 1;
    long base = start - p0;
    // Rounds down for days before base too, where plain division would round towards zero: 3 days
    // before base is week -1, not week 0.
    long weeks = (ed - base) >= 0 ? (ed - base) / 7 : -((base - ed + 6) / 7);
    return (int) (weeks * d + (w - 1) - p0);
}

// Splits "maj:min" (also '.', 'Q', 'q', 'M', 'm', 'P', 'p' as separators).
bool split_major_minor(const char *s, int *maj, int *min)
{
    char *end = nullptr;
    long a = strtol(s, &end, 10);
    if (end == s) return false;
    // A bare major part is reported with minor -1. This test must precede the strchr call, which
    // would also match the terminating zero.
    if (*end == '\0') {
        *maj = (int) a;
        *min = -1;
        return true;
    }
    if (strchr(":.QqMmPp", *end) == nullptr) return false;
    const char *q = end + 1;
    long b = strtol(q, &end, 10);
    if (end == q || *end != '\0') return false;
    *maj = (int) a;
    *min = (int) b;
    return true;
}

} // namespace sikvo_data

namespace {

// Start index (major * pd + minor - 1) of a general frequency.
long general_start(const dataset_record *dset)
{
    // The minor part sits in as many decimals as pd has digits: monthly 2015.03 gives major 2015,
    // minor 3 and index 2015 * 12 + 2 = 24182. The small addition keeps a value just under a whole
    // number from losing a unit, and a whole number counts as the first period.
    int d = pd_digits(dset->pd);
    double scale = std::pow(10.0, d);
    long maj = (long) std::floor(dset->sd0 + 1e-9);
    long min = std::lround((dset->sd0 - (double) maj) * scale);
    if (min < 1) min = 1;
    return maj * dset->pd + min - 1;
}

bool integer_text(const char *s, long *val)
{
    char *end = nullptr;
    long k = strtol(s, &end, 10);
    // The whole string must be a number, so "12a" and "" are refused.
    if (end == s || *end != '\0') return false;
    *val = k;
    return true;
}

} // namespace

namespace sikvo_data {

// Frequency 10 is read as one observation every ten years, except in a panel, where pd is the
// number of periods per unit.
bool labelled_by_year(const dataset_record *dset)
{
    return dset->pd == 1 || (dset->pd == 10 && !dataset_is_panel(dset));
}

int pd_digits(int pd)
{
    int d = 1;
    while (pd >= 10) {
        pd /= 10;
        d++;
    }
    return d;
}

// Computes the label from the structure alone and ignores marker strings; t is not checked against
// n. For monthly data from 2015:03, t = 10 gives x = 24192, hence "2016:01", the minor part being
// padded to the digits of pd.
std::string obs_label(const dataset_record *dset, int t)
{
    char buf[64];
    if (dset->structure == CROSS_SECTION || dset->structure == PANEL_UNKNOWN) {
        snprintf(buf, sizeof buf, "%d", t + 1);
    } else if (dated_by_day(dset)) {
        epoch_day_to_string(buf, epoch_day_for_obs(dset, t));
    } else if (labelled_by_year(dset)) {
        snprintf(buf, sizeof buf, "%ld", (long) std::lround(dset->sd0) + (long) dset->pd * t);
    } else {
        long x = general_start(dset) + t;
        snprintf(buf, sizeof buf, "%ld:%0*ld", x / dset->pd, pd_digits(dset->pd),
                 x % dset->pd + 1);
    }
    return buf;
}

// Must run after a change to pd, sd0, structure or n, as both stored labels are derived from them.
// An empty dataset gets the label of position 0 at both ends.
void refresh_obs_labels(dataset_record *dset)
{
    snprintf(dset->stobs, OBSLEN, "%s", obs_label(dset, 0).c_str());
    snprintf(dset->endobs, OBSLEN, "%s", obs_label(dset, dset->n > 0 ? dset->n - 1 : 0).c_str());
}

} // namespace sikvo_data

char *epoch_day_to_string(char *buf, long ed)
{
    GDate date;
    g_date_clear(&date, 1);
    // The upper limit is 9999-12-31, the last day with a four-digit year. Days out of range give
    // an empty string.
    if (ed < 1 || ed > 3652059) {
        strcpy(buf, "");
        return buf;
    }
    g_date_set_julian(&date, (guint32) ed);
    snprintf(buf, DATELEN, "%04d-%02d-%02d", g_date_get_year(&date), (int) g_date_get_month(&date),
             g_date_get_day(&date));
    return buf;
}

long get_epoch_day(const char *s)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (s == nullptr) return -1;
    // The extra %c catches trailing text: if it matches, sscanf returns 4 and the form is refused.
    // Eight characters without separators, as in "20150305", are tried last.
    if (sscanf(s, "%d-%d-%d%c", &y, &m, &d, &tail) != 3 && sscanf(s, "%d/%d/%d%c", &y, &m, &d, &tail) != 3) {
        if (strlen(s) != 8 || sscanf(s, "%4d%2d%2d%c", &y, &m, &d, &tail) != 3) return -1;
    }
    if (y < 1 || y > 9999 || !g_date_valid_dmy((GDateDay) d, (GDateMonth) m, (GDateYear) y)) {
        return -1;
    }
    GDate date;
    g_date_clear(&date, 1);
    g_date_set_dmy(&date, (GDateDay) d, (GDateMonth) m, (GDateYear) y);
    return (long) g_date_get_julian(&date);
}

// Both ends are included: from a Friday to the next Monday gives 2 for a 5-day week and 4 for a
// 7-day week. A reversed range is an error, not an empty count, and err may be null.
int day_span(long from, long to, int days_per_week, int *err)
{
    if (err) *err = 0;
    if (from < 1 || to < from || days_per_week < 5 || days_per_week > 7) {
        if (err) *err = ERR_INVALID_ARG;
        return 0;
    }
    int count = 0;
    for (long ed = from; ed <= to; ed++) count += weekday_of(ed) <= days_per_week;
    return count;
}

char *ntolabel(char *buf, int t, const dataset_record *dset)
{
    // Strings in S serve as labels here when markers is 2; with other markers the computed label
    // is used, unlike in get_obs_string.
    if (dset->markers == 2 && dset->S != nullptr && t >= 0 && t < dset->n) {
        snprintf(buf, OBSLEN, "%s", dset->S[t]);
    } else {
        snprintf(buf, OBSLEN, "%s", obs_label(dset, t).c_str());
    }
    return buf;
}

// Exact comparison from the start, so the first of several equal markers wins.
static int marker_index(const char *s, const dataset_record *dset)
{
    if (dset->S == nullptr) return -1;
    for (int t = 0; t < dset->n; t++) {
        if (strcmp(dset->S[t], s) == 0) return t;
    }
    return -1;
}

// Marker strings are tried before the text is parsed as a date or number. The result is not
// limited to n, and a label before the start comes out negative; code that aligns two datasets
// depends on the first of these.
int dateton(const char *s, const dataset_record *dset)
{
    if (s == nullptr || dset == nullptr || *s == '\0') return -1;
    int t = marker_index(s, dset);
    if (t >= 0) return t;
    long k = 0;
    if (dset->structure == CROSS_SECTION || dset->structure == PANEL_UNKNOWN) {
        return integer_text(s, &k) ? (int) (k - 1) : -1;
    }
    if (dated_by_day(dset)) {
        long ed = get_epoch_day(s);
        if (ed > 0) return obs_for_epoch_day(dset, ed);
        return -1;
    }
    if (labelled_by_year(dset)) {
        if (!integer_text(s, &k)) return -1;
        long d = k - std::lround(dset->sd0);
        // A year between two observations has no position: with pd 10 and a start of 1950, 1970
        // gives 2 but 1975 gives -1.
        return (d % dset->pd == 0) ? (int) (d / dset->pd) : -1;
    }
    int maj = 0, min = 0;
    if (!split_major_minor(s, &maj, &min) || min < 1 || min > dset->pd) return -1;
    return (int) ((long) maj * dset->pd + min - 1 - general_start(dset));
}

// Gives a position on a scale of years: "2015:3" at pd 4 is 2015.5, and a calendar date adds the
// elapsed share of its year, of 365 or 366 days. Unreadable text gives NAN, which sikvo_plotx
// tests for.
double get_date_x(int pd, const char *obs)
{
    long ed = get_epoch_day(obs);
    if (ed > 0) {
        GDate date;
        g_date_clear(&date, 1);
        g_date_set_julian(&date, (guint32) ed);
        int y = g_date_get_year(&date);
        double days = g_date_is_leap_year((GDateYear) y) ? 366.0 : 365.0;
        return y + (g_date_get_day_of_year(&date) - 1) / days;
    }
    int maj = 0, min = 0;
    if (!split_major_minor(obs, &maj, &min)) return NAN;
    if (min < 1 || pd <= 1) return maj;
    return maj + (double) (min - 1) / pd;
}

char *colonize_obs(char *s)
{
    for (char *p = s; p && *p; p++) {
        if (*p == '.') *p = ':';
    }
    return s;
}

/* ---- structure ---- */

int dataset_is_time_series(const dataset_record *dset)
{
    return dset != nullptr
           && (dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES);
}

int dataset_is_panel(const dataset_record *dset)
{
    return dset != nullptr && dset->structure == STACKED_TIME_SERIES && dset->pd > 0;
}

int dataset_is_daily(const dataset_record *dset)
{
    return dataset_is_time_series(dset) && is_daily_pd(dset->pd);
}

int calendar_data(const dataset_record *dset)
{
    return dset != nullptr && dated_by_day(dset);
}

int panel_units(const dataset_record *dset)
{
    return dataset_is_panel(dset) ? dset->n / dset->pd : 0;
}

// Reads the start of a time series of frequency pd into sd0.
static int time_series_start(int pd, const char *stobs, double *sd0)
{
    if ((is_daily_pd(pd) || pd == 52) && (strchr(stobs, '-') || strchr(stobs, '/'))) {
        long ed = get_epoch_day(stobs);
        if (ed < 0) return ERR_BAD_DATA;
        // A start outside the working week is refused, since the week arithmetic counts from a
        // weekday within 1 to pd.
        if (is_daily_pd(pd) && weekday_of(ed) > pd) return ERR_BAD_DATA;
        *sd0 = (double) ed;
        return 0;
    }
    int maj = 0, min = 0;
    if (!split_major_minor(stobs, &maj, &min)) return ERR_BAD_DATA;
    if (pd == 1 || pd == 10) {
        // Yearly and ten-yearly data take no minor part, so "2015:1" fails here.
        if (min >= 0) return ERR_BAD_DATA;
        *sd0 = maj;
        return 0;
    }
    if (min < 0) min = 1;
    if (min < 1 || min > pd) return ERR_BAD_DATA;
    *sd0 = maj + min / std::pow(10.0, pd_digits(pd));
    return 0;
}

// The new layout is worked out in local variables and stored once all checks have passed, so an
// error leaves the dataset as it was. OPT_X overrides the frequency with 1, and the panel options
// ignore stobs.
int simple_set_obs(dataset_record *dset, int pd, const char *stobs, sikvo_opt opt)
{
    if (dset == nullptr) return ERR_NO_DATA;
    if (pd < 1) {
        sikvo_errmsg_sprintf("Invalid frequency %d", pd);
        return ERR_INVALID_ARG;
    }
    int structure = TIME_SERIES;
    double sd0 = 1.0;
    if (opt & OPT_X) {
        structure = CROSS_SECTION;
        pd = 1;
    } else if (opt & (OPT_S | OPT_C)) {
        structure = (opt & OPT_S) ? STACKED_TIME_SERIES : STACKED_CROSS_SECTION;
        if (dset->n % pd != 0) {
            sikvo_errmsg_sprintf("The number of observations (%d) is not a multiple of %d",
                                 dset->n, pd);
            return ERR_INVALID_ARG;
        }
        // Panels start at unit 1, period 1, encoded as 1.1 for pd 4 and 1.01 for pd 12.
        sd0 = 1.0 + 1.0 / std::pow(10.0, pd_digits(pd));
    } else {
        const char *start = (stobs != nullptr && *stobs != '\0') ? stobs : "1";
        // Frequency 1 starting at "1" means undated data unless a time series was asked for
        // explicitly.
        if (!(opt & (OPT_T | OPT_N)) && pd == 1 && strcmp(start, "1") == 0) {
            structure = CROSS_SECTION;
        } else if (time_series_start(pd, start, &sd0) != 0) {
            sikvo_errmsg_sprintf("Invalid starting observation '%s' for frequency %d", start, pd);
            return ERR_BAD_DATA;
        }
        if (opt & OPT_N) structure = SPECIAL_TIME_SERIES;
    }
    dset->pd = pd;
    dset->sd0 = sd0;
    dset->structure = structure;
    // Markers that stood for dates belong to the former layout; they are kept as plain markers, so
    // ntolabel goes over to computed labels.
    if (dset->markers == 2) dset->markers = dset->S ? 1 : 0;
    refresh_obs_labels(dset);
    mark_modified(dset);
    return 0;
}

/* ---- labels for other uses ---- */

int merge_dateton(const char *s, const dataset_record *dset)
{
    if (s == nullptr || dset == nullptr || *s == '\0') return -1;
    // Looks the label up in a shallow copy without markers, so that the date structure alone
    // decides. The copy shares its other pointers with dset and must not be destroyed.
    dataset_record layout = *dset;
    layout.S = nullptr;
    layout.markers = 0;
    return dateton(s, &layout);
}

char *get_obs_string(char *buf, int t, const dataset_record *dset)
{
    if (dset->S != nullptr && dset->markers && t >= 0 && t < dset->n) {
        snprintf(buf, OBSLEN, "%s", dset->S[t]);
    } else {
        snprintf(buf, OBSLEN, "%s", obs_label(dset, t).c_str());
    }
    return buf;
}

int date_maj_min(int t, const dataset_record *dset, int *maj, int *min)
{
    if (dset == nullptr || t < 0 || maj == nullptr || min == nullptr) return ERR_INVALID_ARG;
    if (dataset_is_panel(dset)) {
        // Unit and period both count from 1: with pd 12, t = 25 is unit 3, period 2.
        int T = dset->pd > 0 ? dset->pd : 1;
        *maj = t / T + 1;
        *min = t % T + 1;
    } else if (dated_by_day(dset)) {
        GDate date;
        g_date_clear(&date, 1);
        g_date_set_julian(&date, (guint32) epoch_day_for_obs(dset, t));
        *maj = g_date_get_year(&date);
        *min = (int) g_date_get_month(&date);
    } else if (dataset_is_time_series(dset) && dset->pd > 1) {
        long x = general_start(dset) + t;
        *maj = (int) (x / dset->pd);
        *min = (int) (x % dset->pd) + 1;
    } else if (dataset_is_time_series(dset)) {
        *maj = (int) std::lround(dset->sd0) + dset->pd * t;
        *min = 1;
    } else {
        *maj = t + 1;
        *min = 1;
    }
    return 0;
}

const double *sikvo_plotx(const dataset_record *dset, sikvo_opt)
{
    // The array is static: the caller must not free it, and the next successful call overwrites
    // it.
    static std::vector<double> x;
    if (dset == nullptr || dset->n == 0 || dataset_is_panel(dset)) return nullptr;
    bool dated_labels = dset->markers == 2 && dset->S != nullptr;
    if (!dated_labels && !dataset_is_time_series(dset)) return nullptr;
    x.assign((size_t) dset->n, 0.0);
    for (int t = 0; t < dset->n; t++) {
        std::string lbl = dated_labels ? std::string(dset->S[t]) : obs_label(dset, t);
        x[(size_t) t] = get_date_x(dset->pd, lbl.c_str());
        // One label without a numeric reading makes the whole axis unusable.
        if (!std::isfinite(x[(size_t) t])) return nullptr;
    }
    return x.data();
}

char *sikvo_strftime(char *buf, int bufsize, const char *fmt, long long seconds)
{
    if (buf == nullptr || bufsize <= 0) return buf;
    *buf = '\0';
    time_t tt = (time_t) seconds;
    struct tm local;
    if (fmt != nullptr && localtime_r(&tt, &local) != nullptr) {
        // strftime returns 0 when the text does not fit and leaves the buffer undefined, so it is
        // emptied again.
        if (strftime(buf, (size_t) bufsize, fmt, &local) == 0) *buf = '\0';
    }
    return buf;
}

// Microseconds from an arbitrary origin, fit for measuring elapsed time but not for dates.
long long sikvo_monotonic_time(void)
{
    return (long long) g_get_monotonic_time();
}
