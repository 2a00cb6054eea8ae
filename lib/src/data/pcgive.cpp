// PcGive databases: an index (".in7") that lists the series and a data
// file (".bn7") of 8-byte little-endian doubles, -9999.99 for a missing
// value. Each index entry reads
//   >name first-year first-period last-year last-period frequency offset
// followed by comment lines (";" and the description).
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>

#include "data_internal.h"
#include "db_internal.h"
#include "sikvo/database.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Marks a missing value on disk. The writer stores this same double, so the reader can test for it
// with exact equality.
const double PCGIVE_NA = -9999.99;

// Starts from the highest byte p[7] and shifts down to p[0], so the result does not depend on the
// byte order of the machine. The bits are then copied into a double unchanged.
double double_from_le(const unsigned char *p)
{
    uint64_t u = 0;
    for (int k = 7; k >= 0; k--) u = (u << 8) | p[k];
    double x;
    memcpy(&x, &u, 8);
    return x;
}

// Adds exactly 8 bytes, lowest first, the reverse of double_from_le. The length of the data string
// therefore stays a multiple of 8 and can serve as the offset of the next series.
void append_double_le(std::string &out, double x)
{
    uint64_t u;
    memcpy(&u, &x, 8);
    for (int k = 0; k < 8; k++) out += (char) ((u >> (8 * k)) & 0xff);
}

// Year and period of observation t (undated data count years from 1).
void year_period(const dataset_record *d, int t, int *y, int *p)
{
    if (d->structure == CROSS_SECTION) {
        *y = t + 1;
        *p = 1;
        return;
    }
    char buf[OBSLEN];
    ntolabel(buf, t, d);
    // The starting value -1 stands for no period found. The last step turns it, like anything
    // below 1, into period 1.
    int maj = 0, min = -1;
    split_major_minor(buf, &maj, &min);
    *y = maj;
    *p = min < 1 ? 1 : min;
}

void obs_text(char *buf, int pd, int y, int p)
{
    if (pd == 1) snprintf(buf, OBSLEN, "%d", y);
    else if (pd == 12) snprintf(buf, OBSLEN, "%d:%02d", y, p);
    else snprintf(buf, OBSLEN, "%d:%d", y, p);
}

} // namespace

namespace sikvo_data {

std::string pcgive_base_of(const char *fname)
{
    std::string base = fname ? fname : "";
    if (has_suffix(base.c_str(), ".in7") || has_suffix(base.c_str(), ".bn7")) base.resize(base.size() - 4);
    return base;
}

// Builds both files in memory and hands them to write_file_pair together, so a refused structure
// returns before anything is written. The series share the dates of t1 and t2, since the loop
// below writes that same range for each.
int write_pcgive_data(const char *fname, const std::vector<int> &vars, const dataset_record *d)
{
    bool undated = d->structure == CROSS_SECTION;
    if (!undated && !(d->structure == TIME_SERIES && (d->pd == 1 || d->pd == 4 || d->pd == 12))) {
        sikvo_errmsg_set("PcGive data files hold annual, quarterly, monthly or undated data only");
        return ERR_INVALID_ARG;
    }
    std::string base = pcgive_base_of(fname);
    gchar *bname = g_path_get_basename(base.c_str());
    std::string in7 = "pcgive 700\ndata \"" + std::string(bname) + ".bn7\"\n", bn7;
    g_free(bname);
    int y1 = 0, p1 = 0, y2 = 0, p2 = 0;
    year_period(d, d->t1, &y1, &p1);
    year_period(d, d->t2, &y2, &p2);
    for (int v : vars) {
        char line[256];
        // The offset is the size of the data before this series is added. With 10 observations the
        // first series gets 0 and the second 80. Undated data are written with frequency 1.
        snprintf(line, sizeof line, ">%s %d %d %d %d %d %lu\n", d->varname[v], y1, p1, y2, p2,
                 undated ? 1 : d->pd, (unsigned long) bn7.size());
        in7 += line;
        const char *label = series_get_label(d, v);
        if (label && *label) {
            std::string l = label;
            // A line break inside the label would split the description, and the reader, which
            // goes by the first character of a line, could take a second line starting with ">"
            // for a new entry.
            for (char &c : l) {
                if (c == '\n' || c == '\r') c = ' ';
            }
            in7 += "; " + l + "\n";
        }
        in7 += "\n";
        for (int t = d->t1; t <= d->t2; t++) {
            double x = d->Z[v][t];
            append_double_le(bn7, std::isfinite(x) ? x : PCGIVE_NA);
        }
    }
    return write_file_pair(base + ".bn7", bn7, base + ".in7", in7);
}

} // namespace sikvo_data

dbwrapper *read_pcgive_db(const char *fname, FILE *fp)
{
    if (fname == nullptr || fp == nullptr) return nullptr;
    std::vector<series_info> found;
    char line[1024];
    bool bad = false;
    while (!bad && fgets(line, sizeof line, fp) != nullptr) {
        g_strchomp(line);
        // The first non-blank comment after an entry becomes its description; later ones fail this
        // test and are skipped as lines without ">".
        if (line[0] == ';' && !found.empty() && found.back().descrip == nullptr) {
            const char *s = line + 1;
            while (*s == ' ') s++;
            if (*s) found.back().descrip = g_strdup(s);
            continue;
        }
        if (line[0] != '>') continue;
        series_info si;
        memset(&si, 0, sizeof si);
        int y1 = 0, p1 = 0, y2 = 0, p2 = 0, pd = 0;
        long offset = 0;
        char name[VNAMELEN] = "";
        if (sscanf(line + 1, "%31s %d %d %d %d %d %ld", name, &y1, &p1, &y2, &p2, &pd, &offset) != 7 || pd < 1
            || offset < 0) {
            sikvo_errmsg_sprintf("%s: bad index line '%s'", fname, line);
            bad = true;
            break;
        }
        // Quarterly 1990:2 to 1992:1 gives (1992 - 1990) * 4 + (1 - 2) + 1 = 8. The sum is made in
        // 64 bits so that extreme years reach the INT_MAX test without overflowing.
        long long nobs = ((long long) y2 - y1) * pd + ((long long) p2 - p1) + 1;
        if (nobs <= 0 || nobs > INT_MAX || p1 < 1 || p1 > pd || p2 < 1 || p2 > pd) {
            sikvo_errmsg_sprintf("%s: bad observation range for %s", fname, name);
            bad = true;
            break;
        }
        si.nobs = (int) nobs;
        g_strlcpy(si.varname, name, sizeof si.varname);
        si.pd = pd;
        si.undated = pd == 1 && y1 == 1;
        obs_text(si.stobs, pd, y1, p1);
        obs_text(si.endobs, pd, y2, p2);
        si.offset = offset;
        si.t2 = si.nobs - 1;
        found.push_back(si);
    }
    dbwrapper *dw = bad ? nullptr : dbwrapper_new((int) found.size(), pcgive_base_of(fname).c_str(), DB_KIND_PCGIVE);
    for (size_t i = 0; i < found.size(); i++) {
        // The descriptions pass to the wrapper with the copied entry; without a wrapper they are
        // freed here.
        if (dw) dw->sinfo[i] = found[i];
        else g_free(found[i].descrip);
    }
    return dw;
}

// Fills Z[v] from position t1 with nobs values, so that row must have room for t1 + nobs.
// ERR_MISSING_OBS still means that the values were stored, with NAN where one was missing.
int get_pcgive_db_data(const char *dbbase, series_info *sinfo, double **Z)
{
    if (dbbase == nullptr || sinfo == nullptr || Z == nullptr) return ERR_INVALID_ARG;
    std::vector<unsigned char> buf;
    int err = read_db_values(db_values_path(dbbase, DB_KIND_PCGIVE), sinfo->offset, 8, sinfo->nobs, buf);
    if (err) return err;
    for (int t = 0; t < sinfo->nobs; t++) {
        double x = double_from_le(buf.data() + 8 * t);
        if (x == PCGIVE_NA || !std::isfinite(x)) {
            x = NAN;
            err = ERR_MISSING_OBS;
        }
        Z[sinfo->v][sinfo->t1 + t] = x;
    }
    return err;
}
