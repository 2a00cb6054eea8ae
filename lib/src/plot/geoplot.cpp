// Maps: the polygons of a GeoJSON map drawn through gnuplot, filled by the
// values of a series (a choropleth) or as a plain outline map.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <glib/gstdio.h>
#include <json-glib/json-glib.h>

#include "data/json_holders.h"
#include "sikvo/base.h"
#include "sikvo/bundle.h"
#include "sikvo/matrix.h"
#include "sikvo/plot.h"

namespace {

using ring = std::vector<std::pair<double, double>>;

// A feature without polygons keeps an empty entry, so that shape i still belongs to observation i.
struct map_shape {
    std::vector<ring> rings;     // per feature, its outer and inner rings
};

// Starts inverted, so the first point sets all four bounds. ok() is false with no points, and also
// for a box without width or height, which would make the aspect ratio useless.
struct bbox {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    void add(double x, double y)
    {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    bool ok() const { return x1 > x0 && y1 > y0; }
};

// Skips entries that aren't arrays of at least two elements, and ignores a third coordinate such
// as altitude. Each point kept also widens box, which is shared by all features of the map.
ring read_ring(JsonArray *pts, bbox &box)
{
    ring r;
    guint n = pts ? json_array_get_length(pts) : 0;
    for (guint i = 0; i < n; i++) {
        JsonNode *p = json_array_get_element(pts, i);
        JsonArray *xy = JSON_NODE_HOLDS_ARRAY(p) ? json_node_get_array(p) : nullptr;
        if (xy == nullptr || json_array_get_length(xy) < 2) continue;
        double x = json_array_get_double_element(xy, 0), y = json_array_get_double_element(xy, 1);
        // An infinite coordinate would stretch the box, and with it the plot ranges, without
        // limit.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        r.push_back({x, y});
        box.add(x, y);
    }
    return r;
}

void read_polygon(JsonArray *poly, map_shape &s, bbox &box)
{
    guint n = poly ? json_array_get_length(poly) : 0;
    for (guint i = 0; i < n; i++) {
        JsonNode *r = json_array_get_element(poly, i);
        if (!JSON_NODE_HOLDS_ARRAY(r)) continue;
        ring rr = read_ring(json_node_get_array(r), box);
        // Fewer than three points enclose no area.
        if (rr.size() >= 3) s.rings.push_back(std::move(rr));
    }
}

// Gives null for a null object, a missing key or a value that isn't an array, so callers can chain
// lookups without checks. The array still belongs to the JSON tree.
JsonArray *member_array(JsonObject *o, const char *key)
{
    JsonNode *n = o ? json_object_get_member(o, key) : nullptr;
    return n && JSON_NODE_HOLDS_ARRAY(n) ? json_node_get_array(n) : nullptr;
}

// A feature's polygons; other geometries (points, lines) draw nothing.
map_shape read_feature(JsonNode *f, bbox &box)
{
    map_shape s;
    JsonObject *o = JSON_NODE_HOLDS_OBJECT(f) ? json_node_get_object(f) : nullptr;
    JsonNode *g = o ? json_object_get_member(o, "geometry") : nullptr;
    JsonObject *geo = g && JSON_NODE_HOLDS_OBJECT(g) ? json_node_get_object(g) : nullptr;
    // A missing type becomes "", which matches neither geometry below and leaves the shape empty.
    const char *type = geo && json_object_has_member(geo, "type")
                           ? json_object_get_string_member(geo, "type") : "";
    JsonArray *coords = member_array(geo, "coordinates");
    if (g_strcmp0(type, "Polygon") == 0) {
        read_polygon(coords, s, box);
    } else if (g_strcmp0(type, "MultiPolygon") == 0) {
        // A MultiPolygon nests one level deeper: a list of polygons, each a list of rings. All the
        // rings land in the same shape and so share one value.
        guint n = coords ? json_array_get_length(coords) : 0;
        for (guint i = 0; i < n; i++) {
            JsonNode *p = json_array_get_element(coords, i);
            if (JSON_NODE_HOLDS_ARRAY(p)) read_polygon(json_node_get_array(p), s, box);
        }
    }
    return s;
}

// The positions 0, 0.5 and 1 are relative, as gnuplot stretches the palette over cbrange. A null
// or unknown name gets the last palette.
const char *palette_line(const char *name)
{
    std::string p = name ? name : "";
    if (p == "blues") return "set palette defined (0 '#f7fbff', 0.5 '#6baed6', 1 '#08306b')";
    if (p == "oranges") return "set palette defined (0 '#fff5eb', 0.5 '#fd8d3c', 1 '#7f2704')";
    if (p == "green-to-red") return "set palette defined (0 '#1a9850', 0.5 '#ffffbf', 1 '#d73027')";
    return "set palette defined (0 '#440154', 0.5 '#21918c', 1 '#fde725')";
}

// The default serves for a null bundle, a missing key and a value the getter reports as an error.
int opt_int(const sikvo_bundle *b, const char *key, int dflt)
{
    int err = 0;
    int v = b && sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_int(b, key, &err) : dflt;
    return err ? dflt : v;
}

double opt_scalar(const sikvo_bundle *b, const char *key, double dflt)
{
    int err = 0;
    double v = b && sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_scalar(b, key, &err) : dflt;
    return err ? dflt : v;
}

const char *opt_string(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    return b && sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_string(b, key, &err) : nullptr;
}

// Longitudes shrink with the cosine of the map's middle latitude, so that
// maps in degrees keep their shape.
double x_scale(const bbox &box)
{
    // Coordinates count as degrees when the whole box fits the longitude and latitude limits;
    // others are taken as projected and left alone. For latitudes 50 to 70 the middle is 60 and
    // the factor 0.5, so 10 degrees of longitude are drawn 5 units wide.
    bool degrees = box.x0 >= -180 && box.x1 <= 180 && box.y0 >= -90 && box.y1 <= 90;
    return degrees ? std::cos((box.y0 + box.y1) / 2 * M_PI / 180) : 1.0;
}

// Inverted at the start, so hi >= lo holds once at least one value was taken in.
struct plot_range {
    double lo = INFINITY, hi = -INFINITY;
};

// Looks at the sample t1 to t2. With a log scale, zero and negative values are left out, since
// they have no place on that axis. Null values give the empty range.
plot_range value_range(const double *values, const dataset_record *d, bool logscale)
{
    plot_range r;
    for (int t = d->t1; values && t <= d->t2; t++) {
        double v = values[t];
        if (std::isfinite(v) && (!logscale || v > 0)) {
            r.lo = std::min(r.lo, v);
            r.hi = std::max(r.hi, v);
        }
    }
    return r;
}

void write_rings(FILE *fp, const std::vector<map_shape> &shapes, const double *values,
                 const dataset_record *d, double xs, bool filled)
{
    for (size_t i = 0; i < shapes.size(); i++) {
        int t = (int) i;
        // The shape's index is the observation number, which geoplot_driver ensures by comparing
        // the counts. Outside the sample the value is NAN, so the region gets no fill but still
        // has its outline.
        double v = values && t >= d->t1 && t <= d->t2 ? values[t] : NAN;
        if (filled && !std::isfinite(v)) continue;
        for (const ring &r : shapes[i].rings) {
            for (const auto &p : r) {
                // The value is repeated on each point because the plot command reads the fill
                // colour from the third column.
                if (filled) fprintf(fp, "%.10g %.10g %.10g\n", p.first * xs, p.second, v);
                else fprintf(fp, "%.10g %.10g\n", p.first * xs, p.second);
            }
            // The blank line ends the polygon; without it gnuplot would join this ring to the
            // next.
            fputs("\n", fp);
        }
    }
}

// Writes settings first, then the inline data blocks, then the plot command, since gnuplot must
// have read a block before a plot can use it.
int write_script(const char *fname, const std::vector<map_shape> &shapes, const bbox &box,
                 const double *values, const dataset_record *d, const char *title,
                 sikvo_bundle *opts, int w, int h)
{
    FILE *fp = sikvo_fopen(fname, "w");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't write to %s", fname);
        return ERR_FILE_OPEN;
    }
    bool logscale = opt_int(opts, "logscale", 0) != 0;
    double xs = x_scale(box);
    plot_range vr = value_range(values, d, logscale);
    // With no usable value the range stays empty, and the map falls back to the plain grey one.
    bool choropleth = values != nullptr && vr.hi >= vr.lo;
    char term[512];
    set_special_plot_size(w, h);
    fprintf(fp, "%s\n", sikvo_gnuplot_term_line(GP_TERM_PNG, PT_MAP, 0, nullptr, term, sizeof term));
    write_plot_output_line(nullptr, fp);
    // Ratio -1 gives both axes the same unit length, which the scaling by xs relies on to keep
    // shapes true.
    fputs("set encoding utf8\nunset key\nset size ratio -1\n", fp);
    if (opt_int(opts, "tics", 0) == 0) fputs("unset xtics\nunset ytics\n", fp);
    if (opt_int(opts, "border", 1) == 0) fputs("unset border\n", fp);
    if (title != nullptr && *title) fprintf(fp, "set title \"%s\"\n", title);
    fprintf(fp, "set xrange [%.10g:%.10g]\nset yrange [%.10g:%.10g]\n", box.x0 * xs, box.x1 * xs,
            box.y0, box.y1);
    double lw = opt_scalar(opts, "linewidth", 1.0);
    if (choropleth) {
        fprintf(fp, "%s\n", palette_line(opt_string(opts, "palette")));
        if (logscale) fputs("set logscale cb\n", fp);
        // Equal values would give an empty colour range; if all are 5, the range becomes 5 to 6.
        double hi = vr.hi > vr.lo ? vr.hi : vr.lo + 1;
        fprintf(fp, "set cbrange [%.10g:%.10g]\n", vr.lo, hi);
        fputs("$fill << EOD\n", fp);
        write_rings(fp, shapes, values, d, xs, true);
        fputs("EOD\n", fp);
    } else {
        fputs("unset colorbox\n", fp);
    }
    fputs("$outline << EOD\n", fp);
    write_rings(fp, shapes, nullptr, d, xs, false);
    fputs("EOD\n", fp);
    // A format for lw, filled in below. A width of zero or less drops the outline.
    const char *outline = lw > 0 ? "$outline using 1:2 with lines lc rgb '#404040' lw %g" : nullptr;
    std::string plot = choropleth ? "plot $fill using 1:2:3 with filledcurves closed fillcolor palette"
                                  : "plot $outline using 1:2 with filledcurves closed fc rgb '#e8e8e8'";
    if (outline != nullptr) {
        char buf[128];
        g_snprintf(buf, sizeof buf, outline, lw);
        // Added after the fill because gnuplot draws in order, and the borders must lie on top.
        plot += std::string(", ") + buf;
    }
    fprintf(fp, "%s\n", plot.c_str());
    write_plot_bounding_box_request(fp);
    fclose(fp);
    return 0;
}

} // namespace

int geoplot_driver(const char *mapfile, const char *plotfile, int series, const double *values,
                   const dataset_record *dset, sikvo_bundle *opts)
{
    if (mapfile == nullptr || dset == nullptr) {
        sikvo_errmsg_set("No mapfile is present");
        return ERR_NO_DATA;
    }
    sikvo_data::parser_holder parser(json_parser_new());
    int err = 0;
    JsonArray *features = sikvo_data::load_map_features(parser.get(), mapfile, &err);
    if (err) return err;
    // Features and observations are matched by position, so the count must equal the full n, not
    // the size of the sample.
    if (features == nullptr || (int) json_array_get_length(features) != dset->n) {
        sikvo_errmsg_sprintf("The map %s does not have one feature per observation", mapfile);
        return ERR_BAD_DATA;
    }
    std::vector<map_shape> shapes;
    bbox box;
    for (guint i = 0; i < json_array_get_length(features); i++) {
        shapes.push_back(read_feature(json_array_get_element(features, i), box));
    }
    if (!box.ok()) {
        sikvo_errmsg_sprintf("The map %s has no polygons to draw", mapfile);
        return ERR_BAD_DATA;
    }
    int h = std::clamp(opt_int(opts, "height", 600), 100, 4000);
    double aspect = (box.x1 - box.x0) * x_scale(box) / (box.y1 - box.y0);
    // The width follows the map's shape: a box 10 by 20 with scale 0.5 has aspect 0.25, so height
    // 600 gives 150, plus 100 when values are passed, 250 in all. Without values the 150 is raised
    // to the minimum of 200.
    int w = std::clamp((int) std::lround(h * aspect) + (values ? 100 : 0), 200, 4000);
    // The default name is fixed, so the next map drawn without a plotfile replaces this one.
    std::string fname = plotfile ? plotfile : std::string(sikvo_dotdir()) + "sikvo_map.plt";
    // Series 0 and numbers out of range leave the map untitled.
    const char *title = series > 0 && series < dset->v ? dset->varname[series] : nullptr;
    err = write_script(fname.c_str(), shapes, box, values, dset, title, opts, w, h);
    if (err) return err;
    // The options bundle also carries results back: the script's path, and the width and height
    // after clamping. The matrix is handed over to the bundle and so isn't freed here.
    if (opts != nullptr) {
        sikvo_bundle_set_string(opts, "plotfile", fname.c_str());
        sikvo_matrix *dims = sikvo_matrix_alloc(1, 2);
        dims->val[0] = w;
        dims->val[1] = h;
        sikvo_bundle_donate_data(opts, "dims", dims, TYPE_MATRIX, 0);
    }
    return 0;
}
