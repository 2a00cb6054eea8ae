// Reading shapefiles: the shapes of the .shp file become the features of a
// GeoJSON map kept in the dot folder, the records of the .dbf file beside
// it the series.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>
#include <json-glib/json-glib.h>

#include "data_internal.h"
#include "import_internal.h"
#include "json_holders.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

// ---- the shapes ----

struct point {
    double x, y;
};

enum { SHP_NULL = 0, SHP_POINT = 1, SHP_POLYLINE = 3, SHP_POLYGON = 5, SHP_MULTIPOINT = 8 };

// Twice the signed area: negative for a clockwise ring (an outer ring of a
// shapefile polygon), positive for a hole.
double ring_area(const std::vector<point> &ring)
{
    double a = 0;
    for (size_t i = 0; i + 1 < ring.size(); i++) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return a;
}

JsonArray *position(const point &p)
{
    JsonArray *a = json_array_new();
    json_array_add_double_element(a, p.x);
    json_array_add_double_element(a, p.y);
    return a;
}

JsonArray *positions(const std::vector<point> &pts)
{
    JsonArray *a = json_array_new();
    for (const point &p : pts) json_array_add_array_element(a, position(p));
    return a;
}

JsonNode *geometry(const char *type, JsonArray *coords)
{
    JsonObject *g = json_object_new();
    json_object_set_string_member(g, "type", type);
    json_object_set_array_member(g, "coordinates", coords);
    JsonNode *node = json_node_new(JSON_NODE_OBJECT);
    json_node_take_object(node, g);
    return node;
}

// Polygons: each clockwise ring starts one, the holes after it join it.
JsonNode *polygons(const std::vector<std::vector<point>> &parts)
{
    JsonArray *polys = json_array_new();
    JsonArray *current = nullptr;
    for (const std::vector<point> &ring : parts) {
        if (current == nullptr || ring_area(ring) <= 0) {
            current = json_array_new();
            json_array_add_array_element(polys, current);
        }
        json_array_add_array_element(current, positions(ring));
    }
    return geometry("MultiPolygon", polys);
}

// One shape's geometry (a null node for a null shape); NULL when damaged.
JsonNode *read_shape(byte_reader &r, size_t end)
{
    int raw = (int) r.sint(4);
    if (r.bad || raw < 0 || raw > 28) return nullptr;
    int type = raw % 10;                // Z and M shapes: x and y come first
    if (type == SHP_NULL) return json_node_new(JSON_NODE_NULL);
    if (type == SHP_POINT) {
        point p = {r.dbl(), r.dbl()};
        return r.bad || r.pos > end ? nullptr : geometry("Point", position(p));
    }
    if (type != SHP_POLYLINE && type != SHP_POLYGON && type != SHP_MULTIPOINT) return nullptr;
    r.skip(32);                         // bounding box
    uint64_t nparts = type == SHP_MULTIPOINT ? 1 : r.uint(4);
    uint64_t npts = r.uint(4);
    if (r.bad || r.pos > end || nparts > (end - r.pos) / 4 || npts > (end - r.pos) / 16) return nullptr;
    std::vector<uint64_t> starts((size_t) nparts, 0);
    if (type != SHP_MULTIPOINT) {
        for (uint64_t &s : starts) s = r.uint(4);
    }
    std::vector<point> pts((size_t) npts);
    for (point &p : pts) p = {r.dbl(), r.dbl()};
    if (r.bad || r.pos > end) return nullptr;
    if (type == SHP_MULTIPOINT) return geometry("MultiPoint", positions(pts));
    std::vector<std::vector<point>> parts;
    for (size_t k = 0; k < starts.size(); k++) {
        uint64_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : npts;
        if (from > to || to > npts) return nullptr;
        parts.emplace_back(pts.begin() + (long) from, pts.begin() + (long) to);
    }
    if (type == SHP_POLYGON) return polygons(parts);
    JsonArray *lines = json_array_new();
    for (const std::vector<point> &line : parts) json_array_add_array_element(lines, positions(line));
    return geometry("MultiLineString", lines);
}

int read_shapes(const std::string &bytes, JsonArray *features)
{
    const char *kind = "shapefile";
    byte_reader r(bytes);
    r.big_endian = true;
    if (r.uint(4) != 9994 || !r.seek(100)) return unreadable(kind, "no shapefile header");
    while (r.has(8)) {
        r.skip(4);                                   // record number
        uint64_t words = r.uint(4);
        size_t start = r.pos;
        if (words > (r.n - start) / 2) return unreadable(kind, "a shape is cut short");
        size_t end = start + (size_t) words * 2;
        r.big_endian = false;
        JsonNode *geom = read_shape(r, end);
        r.big_endian = true;
        if (geom == nullptr) return unreadable(kind, "a shape is damaged");
        JsonObject *f = json_object_new();
        json_object_set_string_member(f, "type", "Feature");
        json_object_set_member(f, "geometry", geom);
        json_object_set_object_member(f, "properties", json_object_new());
        json_array_add_object_element(features, f);
        r.seek(end);
    }
    return 0;
}

// ---- the records ----

struct dbf_field {
    std::string name;
    char type = 'C';
    size_t length = 0;
};

// Text in the dBase file's code page as UTF-8; without a code page (or
// when the text does not fit it), UTF-8 or Windows-1252.
std::string dbf_text(const std::string &s, const std::string &code_page)
{
    if (code_page.empty() || code_page == "UTF-8") return to_utf8(s);
    gchar *u = g_convert(s.data(), (gssize) s.size(), "UTF-8", code_page.c_str(), nullptr, nullptr, nullptr);
    std::string out = u ? u : to_utf8(s);
    g_free(u);
    return out;
}

// The code page a .cpg file names ("UTF-8", "1251", "ANSI 1252",
// "ISO-8859-1", "CP866"...), as the name iconv knows.
std::string cpg_code_page(std::string t)
{
    const char *blank = " \t\r\n";
    t.erase(0, t.find_first_not_of(blank));
    t.erase(t.find_last_not_of(blank) + 1);
    for (char &c : t) c = (char) g_ascii_toupper(c);
    if (t == "UTF-8" || t == "UTF8" || t == "65001") return "UTF-8";
    if (t.rfind("ANSI ", 0) == 0) t = t.substr(5);
    if (t == "88591" || t == "8859_1") return "ISO-8859-1";
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) return "CP" + t;
    return t;
}

// The code page of the language driver byte of a dBase header; "" for
// one not known here.
std::string driver_code_page(unsigned char id)
{
    static const struct {
        unsigned char id;
        const char *cp;
    } drivers[] = {{0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x57, "CP1252"}, {0x58, "CP1252"},
                   {0x59, "CP1252"}, {0x64, "CP852"},  {0x65, "CP866"},  {0x66, "CP865"},  {0x67, "CP861"},
                   {0xC8, "CP1250"}, {0xC9, "CP1251"}, {0xCA, "CP1254"}, {0xCB, "CP1253"}, {0x4D, "CP936"},
                   {0x4E, "CP949"},  {0x4F, "CP950"},  {0x50, "CP874"},  {0x13, "CP932"}};
    for (const auto &d : drivers) {
        if (d.id == id) return d.cp;
    }
    return "";
}

// A dBase value as a number (N, F), 0/1 (L) or text (C, D and the rest).
void dbf_value(const dbf_field &f, std::string s, const std::string &code_page, column &c)
{
    s = rtrim(s);
    s.erase(0, s.find_first_not_of(' '));
    if (f.type == 'N' || f.type == 'F') {
        char *end = nullptr;
        double x = g_ascii_strtod(s.c_str(), &end);
        c.values.push_back(!s.empty() && *end == '\0' ? x : NAN);
    } else if (f.type == 'L') {
        char b = s.empty() ? '?' : (char) g_ascii_toupper(s[0]);
        c.values.push_back(b == 'T' || b == 'Y' ? 1 : b == 'F' || b == 'N' ? 0 : NAN);
    } else if (f.type == 'D' && s.size() == 8) {
        c.text.push_back(s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2));
    } else {
        c.text.push_back(dbf_text(s, code_page));
    }
}

int read_records(const std::string &bytes, const std::string &code_page, table &tbl)
{
    const char *kind = "dBase file";
    byte_reader r(bytes);
    r.skip(4);
    uint64_t nrec = r.uint(4), header = r.uint(2), reclen = r.uint(2);
    if (r.bad || header < 33 || header > r.n || reclen < 1) return unreadable(kind, "no header");
    std::vector<dbf_field> fields;
    size_t width = 1;                                // the deletion flag
    for (r.seek(32); r.pos + 32 <= header && r.p[r.pos] != 0x0d; r.skip(32)) {
        dbf_field f;
        f.name = std::string((const char *) r.p + r.pos, strnlen((const char *) r.p + r.pos, 11));
        f.type = (char) r.p[r.pos + 11];
        f.length = r.p[r.pos + 16];
        width += f.length;
        fields.push_back(f);
    }
    // a table of no fields is whole: its shapes are the data
    if (width > reclen) return unreadable(kind, "bad field list");
    if (nrec > (r.n - header) / reclen) return unreadable(kind, "the records are cut short");
    for (const dbf_field &f : fields) {
        column c;
        c.name = f.name;
        c.is_text = !(f.type == 'N' || f.type == 'F' || f.type == 'L');
        tbl.cols.push_back(std::move(c));
    }
    for (size_t t = 0; t < (size_t) nrec; t++) {
        size_t at = (size_t) header + t * (size_t) reclen + 1;
        for (size_t k = 0; k < fields.size(); k++) {
            dbf_value(fields[k], std::string(bytes.data() + at, fields[k].length), code_page, tbl.cols[k]);
            at += fields[k].length;
        }
    }
    tbl.nobs = (int) nrec;
    return 0;
}

std::string with_suffix(const std::string &shp, const char *sfx)
{
    return shp.substr(0, shp.size() - 4) + sfx;
}

// The map is written as GeoJSON into the dot folder, named after the file
// and its folder, so that shapefiles of one name in different folders keep
// maps of their own.
int write_map(const std::string &shp, JsonArray *features, std::string &mapfile)
{
    JsonObject *root = json_object_new();
    json_object_set_string_member(root, "type", "FeatureCollection");
    json_object_set_array_member(root, "features", json_array_ref(features));
    JsonNode *node = json_node_new(JSON_NODE_OBJECT);
    json_node_take_object(node, root);
    sikvo_data::generator_holder gen(json_generator_new());
    json_generator_set_root(gen.get(), node);
    gsize len = 0;
    gchar *text = json_generator_to_data(gen.get(), &len);
    json_node_unref(node);
    gchar *base = g_path_get_basename(shp.c_str());
    gchar *full = g_canonicalize_filename(shp.c_str(), nullptr);
    gchar *sum = g_compute_checksum_for_string(G_CHECKSUM_SHA1, full, -1);
    mapfile = std::string(sikvo_dotdir()) + with_suffix(base, "") + "-" + std::string(sum).substr(0, 12) + ".geojson";
    g_free(sum);
    g_free(full);
    g_free(base);
    int err = sikvo_write_file_atomic(mapfile.c_str(), text, len);
    g_free(text);
    return err;
}

} // namespace

int read_shapefile(const char *fname, dataset_record **out, std::string &mapfile, PRN *prn)
{
    std::string shp, dbf;
    int err = sikvo_data::read_whole_file(fname, shp);
    if (!err) err = sikvo_data::read_whole_file(with_suffix(fname, ".dbf").c_str(), dbf);
    if (err) return err;
    JsonArray *features = json_array_new();
    table tbl;
    err = read_shapes(shp, features);
    // the code page: the .cpg file beside, else the header's language driver
    std::string cpg, code_page, from;
    if (sikvo_data::read_whole_file(with_suffix(fname, ".cpg").c_str(), cpg) == 0) {
        code_page = cpg_code_page(cpg);
        from = "its .cpg file";
    } else if (dbf.size() > 29 && !(code_page = driver_code_page((unsigned char) dbf[29])).empty()) {
        from = "its language driver";
    }
    if (!err) err = read_records(dbf, code_page, tbl);
    if (!err && !code_page.empty() && code_page != "UTF-8") {
        pprintf(prn, "note: the dBase text was read as %s, as %s says\n", code_page.c_str(), from.c_str());
    }
    if (!err && (guint) tbl.nobs != json_array_get_length(features)) {
        sikvo_errmsg_sprintf("%s: %u shapes but %d records", fname, json_array_get_length(features), tbl.nobs);
        err = ERR_BAD_DATA;
    }
    if (!err) err = write_map(fname, features, mapfile);
    json_array_unref(features);
    if (err) return err;
    pprintf(prn, "shapefile: %d shapes, %zu fields\n", tbl.nobs, tbl.cols.size());
    tbl.allow_no_series = true;
    *out = table_to_dataset(tbl, prn, &err);
    return err;
}

} // namespace sikvo_import
