// The native data files: ".sdx" (XML, optionally gzip-compressed) and
// ".sdxb" (the same XML header followed by the values in binary).
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include "text_encoding.h"
#include "data_internal.h"
#include "sdx_skim.h"
#include "sikvo/cmd.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Turns a dataset into one XML document, or into a 24-byte head, the same XML without values and a
// block of raw doubles, and rebuilds a dataset from either. Writing goes through native_bytes,
// which copies the full data, describes the current sample in a sample_info and builds the whole
// file in memory before it is stored or printed. Reading goes through read_native, which finds the
// XML and sets up a value_block, then read_document and read_xml build the dataset, and
// apply_sample restores the sample last. Observations and series are matched by position, so
// writer and reader must keep the same order.
const char BIN_MAGIC[8] = {'S', 'I', 'K', 'V', 'O', 'S', 'D', 'B'};
// Both layouts carry this number, and the reader refuses a higher one, so raise it when older
// readers could no longer understand the output.
const int FORMAT_VERSION = 1;

// A structure code without a case of its own is written as "cross-section".
const char *structure_word(int s)
{
    switch (s) {
    case TIME_SERIES: return "time-series";
    case STACKED_TIME_SERIES: return "stacked-time-series";
    case STACKED_CROSS_SECTION: return "stacked-cross-section";
    case SPECIAL_TIME_SERIES: return "special-time-series";
    default: return "cross-section";
    }
}

// Searches by calling structure_word on each code, so the two directions can't drift apart. A new
// structure needs a case there and an entry in this array. An unknown or empty word gives -1,
// which read_xml rejects.
int structure_from_word(const std::string &w)
{
    const int all[] = {CROSS_SECTION, TIME_SERIES, STACKED_TIME_SERIES, STACKED_CROSS_SECTION,
                       SPECIAL_TIME_SERIES};
    for (int s : all) {
        if (w == structure_word(s)) return s;
    }
    return -1;
}

// Text that is not UTF-8 (from bytes some function cut) would make the
// file unreadable: it is written as the Windows-1252 it most likely is.
void xml_escape(std::string &out, const char *s)
{
    // Declared outside the if block because s points into it for the rest of the function.
    std::string utf8;
    if (s != nullptr && !sikvo_text::is_utf8(s)) {
        utf8 = sikvo_text::cp1252_to_utf8(s);
        s = utf8.c_str();
    }
    // A null string adds nothing.
    for (const char *p = s ? s : ""; *p; p++) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Line breaks and tabs go out as character references because an XML parser turns the raw
        // characters into spaces inside attribute values. A label "a", newline, "b" becomes
        // a&#10;b and comes back with its newline.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += *p;
        }
    }
}

// Adds the leading space itself, so calls can be chained straight after an element's name. Only
// the value is escaped; the name must already be a valid XML name.
void attr(std::string &out, const char *name, const char *value)
{
    out += ' ';
    out += name;
    out += "=\"";
    xml_escape(out, value);
    out += '"';
}

void attr(std::string &out, const char *name, long value)
{
    attr(out, name, std::to_string(value).c_str());
}

void attr_exact(std::string &out, const char *name, double x)
{
    char buf[64];
    format_exact(buf, sizeof buf, x);
    attr(out, name, buf);
}

// Attributes that are zero or empty are left out, and read_variable's defaults give the same zero
// or empty value back. The index i refers to d, which is the full copy made by native_bytes, not
// the caller's dataset.
void write_variable(std::string &out, const dataset_record *d, int i)
{
    const var_info *vi = d->varinfo[i];
    out += "<variable";
    attr(out, "name", d->varname[i]);
    if (vi->label) attr(out, "label", vi->label);
    if (vi->display_name[0]) attr(out, "display-name", vi->display_name);
    if (vi->parent[0]) attr(out, "parent", vi->parent);
    if (vi->flags) attr(out, "flags", vi->flags);
    if (vi->lag) attr(out, "lag", vi->lag);
    if (vi->transform) attr(out, "transform", vi->transform);
    if (vi->compact) attr(out, "compact-method", vi->compact);
    if (vi->orig_pd) attr(out, "orig-pd", vi->orig_pd);
    if (vi->midas_period) attr(out, "midas-period", vi->midas_period);
    if (vi->midas_freq) attr(out, "midas-freq", vi->midas_freq);
    const series_vlabels *vl = series_get_value_labels(d, i);
    // With neither strings nor value labels there are no children to write, so the element closes
    // itself.
    if (vi->st == nullptr && vl == nullptr) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    // The strings are written in table order and the reader appends them in document order, so
    // each keeps its position in the table.
    for (int k = 0; vi->st && k < vi->st->n_strs; k++) {
        out += "<string>";
        xml_escape(out, vi->st->strs[k]);
        out += "</string>\n";
    }
    for (int k = 0; k < series_vlabels_count(vl); k++) {
        out += "<value-label";
        attr_exact(out, "code", series_vlabels_code(vl, k));
        out += '>';
        xml_escape(out, series_vlabels_label(vl, k));
        out += "</value-label>\n";
    }
    out += "</variable>\n";
}

// The sample as it stands, in terms of the data written.
struct sample_info {
    int t1 = 0, t2 = 0;
    const char *mask = nullptr;   // full-length, or NULL
    const char *restriction = nullptr;
};

// Writes the XML document; with inline_values the values go into the
// observation elements, otherwise they are left for a binary block.
std::string make_xml(const dataset_record *d, const std::vector<int> &vars, const sample_info &si,
                     bool inline_values)
{
    std::string out;
    // A guess at the size that avoids repeated growth: 20 characters a value and 24 an
    // observation. For 5 series and 1000 observations it is 1000 * (5 * 20 + 24) + 4096 = 128096
    // bytes. A wrong guess costs time only, as the string still grows when needed.
    out.reserve(inline_values ? (size_t) d->n * (vars.size() * 20 + 24) + 4096 : 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sikvo-data";
    attr(out, "version", FORMAT_VERSION);
    attr(out, "structure", structure_word(d->structure));
    attr(out, "frequency", d->pd);
    attr_exact(out, "sd0", d->sd0);
    attr(out, "start", d->stobs);
    attr(out, "end", d->endobs);
    attr(out, "n", d->n);
    attr(out, "markers", d->S ? d->markers : 0);
    if (d->panel_pd) attr(out, "panel-pd", d->panel_pd);
    if (d->panel_pd) attr_exact(out, "panel-sd0", d->panel_sd0);
    if (d->mapfile) attr(out, "mapfile", d->mapfile);
    out += ">\n";
    if (d->descrip) {
        out += "<description>";
        xml_escape(out, d->descrip);
        out += "</description>\n";
    }
    out += "<variables";
    // The count follows the series written, not those in the dataset. The reader counts the
    // elements themselves and does not use this attribute.
    attr(out, "count", (long) vars.size());
    out += ">\n";
    for (int i : vars) write_variable(out, d, i);
    out += "</variables>\n<observations";
    attr(out, "count", d->n);
    attr(out, "labels", d->S ? "true" : "false");
    attr(out, "values", inline_values ? "text" : "binary");
    out += ">\n";
    char buf[64];
    for (int t = 0; t < d->n; t++) {
        out += "<obs";
        if (d->S) attr(out, "label", d->S[t]);
        // The empty element is still written once per observation in a binary file, because the
        // reader checks the number of elements against n and takes any label from here.
        if (!inline_values) {
            out += "/>\n";
            continue;
        }
        out += '>';
        // The values of one observation are separated by single spaces in the order of vars, the
        // same order as the variable elements above. read_obs_values relies on that order alone to
        // find the series.
        for (size_t k = 0; k < vars.size(); k++) {
            if (k) out += ' ';
            format_exact(buf, sizeof buf, d->Z[vars[k]][t]);
            out += buf;
        }
        out += "</obs>\n";
    }
    out += "</observations>\n";
    // A sample that covers all observations is not written, and the reader then uses 0 to n - 1.
    // With a mask the element is needed even when t1 and t2 span everything.
    if (si.mask || si.t1 > 0 || si.t2 < d->n - 1) {
        out += "<sample";
        attr(out, "t1", si.t1);
        attr(out, "t2", si.t2);
        if (si.restriction) attr(out, "restriction", si.restriction);
        out += '>';
        // One digit for each observation of the full data, so the mask's length must equal n when
        // it is read back.
        for (int t = 0; si.mask && t < d->n; t++) out += si.mask[t] ? '1' : '0';
        out += "</sample>\n";
    }
    out += "</sikvo-data>\n";
    return out;
}

// Lowest byte first whatever the machine's own order, so files can move between machines: 258 is
// stored as 2, 1 and six zero bytes.
void put_u64(std::string &out, uint64_t x)
{
    for (int k = 0; k < 8; k++) out += (char) ((x >> (8 * k)) & 0xff);
}

// The inverse of put_u64: it starts from the highest byte at p[7] and shifts down to p[0]. Eight
// readable bytes are needed at p, with no alignment.
uint64_t get_u64(const unsigned char *p)
{
    uint64_t x = 0;
    for (int k = 7; k >= 0; k--) x = (x << 8) | p[k];
    return x;
}

// The layout is 8 bytes of magic, the version and the XML's length as 8 bytes each, the XML, then
// all values of the first series, all of the second and so on. Value t of the k-th series written,
// from 0, lies at 24 + length + (k * n + t) * 8. With n = 100, k = 2 and t = 5 that is 1640 bytes
// past the XML.
std::string make_binary(const dataset_record *d, const std::vector<int> &vars, const sample_info &si)
{
    std::string xml = make_xml(d, vars, si, false);
    std::string out(BIN_MAGIC, 8);
    put_u64(out, FORMAT_VERSION);
    put_u64(out, xml.size());
    out += xml;
    out.reserve(out.size() + vars.size() * (size_t) d->n * 8);
    for (int i : vars) {
        for (int t = 0; t < d->n; t++) {
            uint64_t bits = 0;
            // Copying the bytes is the defined way to get at a double's bit pattern. It keeps the
            // value exact, including the kind of a NaN.
            memcpy(&bits, &d->Z[i][t], 8);
            put_u64(out, bits);
        }
    }
    return out;
}

int gzip_text(const std::string &in, int level, std::string &out)
{
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer rather than
    // its own format.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return ERR_NO_MEMORY;
    }
    // deflateBound gives the largest size the output can reach, which is why a single deflate call
    // with Z_FINISH is enough and no loop is needed.
    out.resize(deflateBound(&zs, in.size()) + 64);
    zs.next_in = (Bytef *) in.data();
    zs.avail_in = (uInt) in.size();
    zs.next_out = (Bytef *) out.data();
    zs.avail_out = (uInt) out.size();
    int rc = deflate(&zs, Z_FINISH);
    // Cuts the buffer down to what was produced. The total is read before deflateEnd releases the
    // stream.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? 0 : ERR_NO_MEMORY;
}

// ---- reading ----

struct XmlDocFree {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};

// The default stands in only for a missing attribute; one that is present but empty gives an empty
// string. libxml2 hands over an allocated copy, which is freed here once it is in the std::string.
std::string prop(xmlNode *node, const char *name, const char *dflt = "")
{
    xmlChar *v = xmlGetProp(node, (const xmlChar *) name);
    if (v == nullptr) return dflt;
    std::string s((const char *) v);
    xmlFree(v);
    return s;
}

// A missing or empty attribute gives the default, and so does text that is no number or is out of
// range, since from_chars then leaves x alone. Text after the digits is ignored: "12a" gives 12.
long prop_long(xmlNode *node, const char *name, long dflt = 0)
{
    std::string s = prop(node, name);
    if (s.empty()) return dflt;
    long x = dflt;
    std::from_chars(s.data(), s.data() + s.size(), x);
    return x;
}

// Takes the text of the node and everything below it, with character references already resolved.
std::string node_text(xmlNode *node)
{
    xmlChar *v = xmlNodeGetContent(node);
    std::string s = v ? (const char *) v : "";
    if (v) xmlFree(v);
    return s;
}

// The type is tested first because the children of an element also include text nodes, such as the
// line breaks between elements, which callers have to step over.
bool is_elem(xmlNode *n, const char *name)
{
    return n->type == XML_ELEMENT_NODE && strcmp((const char *) n->name, name) == 0;
}

// Parses the characters from a up to but not including b, which need no terminating zero. The
// whole range must be used up: "1.5x" stops at the x and is refused. from_chars ignores the
// locale, so the decimal sign is a point everywhere.
bool parse_value(const char *a, const char *b, double *x)
{
    if (b - a == 2 && memcmp(a, "NA", 2) == 0) {
        *x = NAN;
        return true;
    }
    if (b - a == 3 && memcmp(a, "inf", 3) == 0) {
        *x = INFINITY;
        return true;
    }
    if (b - a == 4 && memcmp(a, "-inf", 4) == 0) {
        *x = -INFINITY;
        return true;
    }
    auto res = std::from_chars(a, b, *x);
    return res.ec == std::errc() && res.ptr == b;
}

// State shared by the steps of read_xml. Only fname is set at first, which is enough for fail; d
// and nvars must be filled in before the other methods are called.
struct reader {
    const char *fname;
    dataset_record *d = nullptr;
    int nvars = 0;
    long labels_cut = 0, first_cut = 0;   // labels longer than a marker holds

    int fail(xmlNode *node, const char *what) const
    {
        sikvo_errmsg_sprintf("%s, line %ld: %s", fname, node ? (long) xmlGetLineNo(node) : 0L, what);
        return ERR_FILE_OPEN;
    }

    int read_variable(xmlNode *node, int i)
    {
        std::string name = prop(node, "name");
        // This length check is what makes the strcpy below fit: at most VNAMELEN - 1 characters
        // and the final zero.
        if (name.empty() || name.size() >= VNAMELEN) return fail(node, "a series without a valid name");
        strcpy(d->varname[i], name.c_str());
        var_info *vi = d->varinfo[i];
        std::string label = prop(node, "label");
        if (!label.empty()) vi->label = sikvo_strdup(label.c_str());
        // Unlike the name, a display name or parent that is too long is cut to fit and not
        // refused.
        snprintf(vi->display_name, VNAMELEN, "%s", prop(node, "display-name").c_str());
        snprintf(vi->parent, VNAMELEN, "%s", prop(node, "parent").c_str());
        vi->flags = (int) prop_long(node, "flags");
        vi->lag = (int) prop_long(node, "lag");
        vi->transform = (int) prop_long(node, "transform");
        vi->compact = (int) prop_long(node, "compact-method");
        vi->orig_pd = (int) prop_long(node, "orig-pd");
        vi->midas_period = (int) prop_long(node, "midas-period");
        vi->midas_freq = (int) prop_long(node, "midas-freq");
        for (xmlNode *c = node->children; c; c = c->next) {
            if (is_elem(c, "value-label")) {
                int err = read_value_label(c, vi);
                if (err) return err;
            }
            if (!is_elem(c, "string")) continue;
            // The table is made at the first string element, so a series without strings keeps a
            // null st, which is what write_variable tests.
            if (vi->st == nullptr) vi->st = series_table_new(nullptr, 0, nullptr);
            if (vi->st == nullptr || strings_array_add(&vi->st->strs, &vi->st->n_strs,
                                                       node_text(c).c_str()) != 0) {
                return ERR_NO_MEMORY;
            }
        }
        return 0;
    }

    int read_value_label(xmlNode *node, var_info *vi)
    {
        std::string code = prop(node, "code"), text = node_text(node);
        double x = NAN;
        // "NA" and "inf" are readable values but can't serve as codes, so the code must also be
        // finite.
        if (!parse_value(code.data(), code.data() + code.size(), &x) || !std::isfinite(x)) {
            return fail(node, "a value label without a valid code");
        }
        if (text.empty()) return fail(node, "an empty value label");
        // The set of labels is created with the first one and belongs to vi from then on, so a
        // later failure needs no cleanup here.
        if (vi->vl == nullptr && (vi->vl = series_vlabels_new()) == nullptr) return ERR_NO_MEMORY;
        return series_vlabels_set(vi->vl, x, text.c_str());
    }

    // Splits the text at any run of white space and puts column k into series k + 1, because
    // series 0 is not stored in the file. With three series, "1 NA 3" sets Z[1][t], Z[2][t] and
    // Z[3][t] to 1, NaN and 3. Exactly nvars values are required.
    int read_obs_values(xmlNode *node, int t)
    {
        std::string text = node_text(node);
        const char *p = text.c_str(), *end = p + text.size();
        int k = 0;
        while (true) {
            while (p < end && g_ascii_isspace(*p)) p++;
            if (p >= end) break;
            const char *q = p;
            while (q < end && !g_ascii_isspace(*q)) q++;
            double x = 0;
            // Tested before the value is stored, so a surplus column can't be written past the
            // last series.
            if (k >= nvars) return fail(node, "more values than series");
            if (!parse_value(p, q, &x)) {
                std::string msg = "column " + std::to_string(k + 1) + ": invalid value '"
                                  + std::string(p, q) + "'";
                return fail(node, msg.c_str());
            }
            d->Z[k + 1][t] = x;
            k++;
            p = q;
        }
        if (k < nvars) return fail(node, "fewer values than series");
        return 0;
    }
};

// A binary file's values in the file's byte order into n doubles.
void decode_values(const unsigned char *p, size_t n, double *dst)
{
    if constexpr (std::endian::native == std::endian::little) {
        // When the machine's order is the file's, the bytes can be copied as they are. memcpy also
        // copes with a source at any address, which is needed because the XML before the values
        // can have any length.
        memcpy(dst, p, n * 8);
        return;
    }
    for (size_t s = 0; s < n; s++) {
        uint64_t bits = get_u64(p + s * 8);
        memcpy(&dst[s], &bits, 8);
    }
}

// Where a binary file's values are: in memory, or in the file itself from
// an offset, read from there straight into the series (a file of tens of
// megabytes is not held twice over, nor copied).
struct value_block {
    const unsigned char *bytes = nullptr;
    const char *fname = nullptr;
    uint64_t offset = 0;
    size_t len = 0;

    // False for a document with its values as text; read_xml compares this with what the header
    // says.
    bool present() const { return bytes != nullptr || fname != nullptr; }

    // The n values of series k into dst; false when the file ends before.
    bool copy_series(size_t k, size_t n, double *dst) const
    {
        // Series are stored one after another, so series k starts after k * n doubles. With n =
        // 100, series 3 starts at byte 2400 of the block.
        size_t at = k * n * 8;
        // There is no length check on this path: read_xml must have compared len with the size of
        // all series before any copying starts.
        if (bytes != nullptr) {
            decode_values(bytes + at, n, dst);
            return true;
        }
        // Here the file's bytes are already valid doubles and can be read straight into the
        // series; otherwise they need the buffer below to be reordered.
        if constexpr (std::endian::native == std::endian::little) {
            return read_plain_into(fname, offset + at, dst, n * 8);
        }
        std::string raw;
        if (!read_plain_part(fname, offset + at, n * 8, raw, nullptr) || raw.size() != n * 8) {
            return false;
        }
        decode_values((const unsigned char *) raw.data(), n, dst);
        return true;
    }

    // The series' values into dst[0] ... dst[nseries - 1]; false when the
    // file ends before. Copying tens of megabytes out of the file's pages
    // is most of what opening it costs, so a large block is shared out, in
    // runs of whole series, among a few threads.
    bool copy_all(size_t nseries, size_t n, double *const *dst) const
    {
        // hardware_concurrency may return 0 when the number is unknown, hence the lower limit of
        // 1.
        const size_t most = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
        // Below 8 MiB the work stays in this thread, and there are never more runs than series.
        // Ten series of 200000 values take 16000000 bytes, so they are shared out; with no series
        // at all there is one run that does nothing.
        const size_t runs = nseries * n * 8 < ((size_t) 8 << 20) ? 1 : std::min(most, nseries);
        std::atomic<bool> ok{true};
        auto run = [&](size_t r) {
            // The integer division gives neighbouring runs the same boundary, so each series is
            // copied exactly once and no two threads write to the same one. Ten series in four
            // runs split at 0, 2, 5, 7 and 10. Testing ok lets the other runs stop soon after one
            // has failed.
            for (size_t k = r * nseries / runs; k < (r + 1) * nseries / runs && ok; k++) {
                if (!copy_series(k, n, dst[k])) ok = false;
            }
        };
        std::vector<std::thread> pool;
        std::vector<size_t> here = {0};   // the runs this thread does itself
        for (size_t r = 1; r < runs; r++) {
            try {
                pool.emplace_back(run, r);
            } catch (const std::system_error &) {
                // If the system refuses another thread, its run is kept for this one, so the
                // result is complete but slower.
                here.push_back(r);
            }
        }
        for (size_t r : here) run(r);
        // The threads use ok, dst and this object by reference, so they must all have ended before
        // the function returns, and ok is final only then.
        for (std::thread &t : pool) t.join();
        return ok;
    }
};

// isfinite also turns away NaN, and the limit applies to negative numbers too.
bool plausible_start(double sd0)
{
    return std::isfinite(sd0) && std::fabs(sd0) <= 3652059;
}

// read_xml's answer when a skimmed document's observations carry more
// than their count after all: the document is read again whole.
const int READ_WHOLE = -1;

// Reads the XML; skimmed is the number of empty observation elements taken
// out of it beforehand (sdx_skim.h), or NULL when it is whole.
int read_xml(const char *fname, const char *xml, size_t len, const long *skimmed,
             const value_block &values, dataset_record **out, sample_info &si, std::string &mask,
             std::vector<std::string> &notes)
{
    // The flags keep the parser off the network, stop it printing its own messages and lift its
    // built-in size limits, which a long data file could exceed. The tree must outlive all the
    // node pointers taken from it below.
    std::unique_ptr<xmlDoc, XmlDocFree> doc(
        xmlReadMemory(xml, (int) len, fname, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                          XML_PARSE_NOWARNING | XML_PARSE_HUGE));
    if (!doc) {
        const xmlError *e = xmlGetLastError();
        sikvo_errmsg_sprintf("%s, line %d, column %d: not a readable XML data file", fname,
                             e ? e->line : 0, e ? e->int2 : 0);
        return ERR_FILE_OPEN;
    }
    xmlNode *root = xmlDocGetRootElement(doc.get());
    reader r{fname};
    if (root == nullptr || !is_elem(root, "sikvo-data")) return r.fail(root, "not a sikvo data file");
    if (prop_long(root, "version") > FORMAT_VERSION) return r.fail(root, "written by a newer version");
    int structure = structure_from_word(prop(root, "structure"));
    // The default of -1 makes a missing n fail the next check, while a missing frequency counts as
    // 1.
    long n = prop_long(root, "n", -1), pd = prop_long(root, "frequency", 1);
    if (structure < 0 || n < 0 || pd < 1) return r.fail(root, "invalid data structure");
    xmlNode *vars = nullptr, *obs = nullptr, *sample = nullptr, *descr = nullptr;
    int n_obs_elems = 0;
    // The order of these parts is free. If one is repeated, the last is used.
    for (xmlNode *c = root->children; c; c = c->next) {
        if (is_elem(c, "variables")) vars = c;
        if (is_elem(c, "observations")) obs = c, n_obs_elems++;
        if (is_elem(c, "sample")) sample = c;
        if (is_elem(c, "description")) descr = c;
    }
    if (vars == nullptr || obs == nullptr) return r.fail(root, "no series or no observations");
    long nv = 0, nobs = 0;
    for (xmlNode *c = vars->children; c; c = c->next) nv += is_elem(c, "variable");
    bool labels = prop(obs, "labels") == "true";
    bool binary = prop(obs, "values") == "binary";
    // empty elements stand for observations only when they hold no
    // labels and no values, and the skimmed element is the one read
    if (skimmed != nullptr && (labels || !binary || n_obs_elems != 1)) return READ_WHOLE;
    // The counts in the header are checked against what the file holds
    // before room is made for the data.
    for (xmlNode *c = obs->children; c; c = c->next) nobs += is_elem(c, "obs");
    // The elements were taken out of the skimmed text, so the loop above could not count them and
    // the skimmer's number takes over.
    if (skimmed != nullptr) nobs = *skimmed;
    if (nobs > n) return r.fail(obs, "more observations than the header says");
    if (nobs < n) return r.fail(obs, "fewer observations than the header says");
    // The casts to int below, and the one extra series for index 0, need both counts to stay under
    // INT_MAX.
    if (nv >= INT_MAX || n >= INT_MAX) return r.fail(root, "invalid data structure");
    // Catches both mismatches: a header that promises a binary block where there is none, and a
    // block after XML that holds its values as text.
    if (binary != values.present()) return r.fail(obs, "values are not where the header says");
    // The size must match exactly, since copy_series works out its positions from nv and n alone.
    if (binary && values.len != (size_t) nv * (size_t) n * 8) {
        return r.fail(obs, "the binary values do not match the series and observations");
    }
    // binary values fill every series at once below (or the dataset goes)
    dataset_record *d = binary ? create_dataset_unfilled((int) nv + 1, (int) n, labels)
                               : create_new_dataset((int) nv + 1, (int) n, labels);
    if (d == nullptr) return ERR_NO_MEMORY;
    // Owns the dataset until the release at the end, so each failed check below destroys it.
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(d, destroy_dataset);
    r.d = d;
    r.nvars = (int) nv;
    d->structure = structure;
    d->pd = (int) pd;
    std::string sd0 = prop(root, "sd0", "1");
    parse_value(sd0.data(), sd0.data() + sd0.size(), &d->sd0);
    d->markers = labels ? (char) prop_long(root, "markers", 1) : 0;
    d->panel_pd = (int) prop_long(root, "panel-pd");
    std::string psd0 = prop(root, "panel-sd0", "0");
    parse_value(psd0.data(), psd0.data() + psd0.size(), &d->panel_sd0);
    // a start is a year (with its period) or a day number up to 9999-12-31
    if (!plausible_start(d->sd0) || !plausible_start(d->panel_sd0)) {
        return r.fail(root, "invalid starting observation");
    }
    std::string mapfile = prop(root, "mapfile");
    if (!mapfile.empty()) d->mapfile = sikvo_strdup(mapfile.c_str());
    if (descr) d->descrip = sikvo_strdup(node_text(descr).c_str());
    // Series are numbered in document order from 1, the same order as the columns of text values
    // and the runs of binary ones.
    int i = 1, err = 0;
    for (xmlNode *c = vars->children; c && !err; c = c->next) {
        if (is_elem(c, "variable")) err = r.read_variable(c, i++);
    }
    // For a skimmed document all observations are accounted for already, so t starts at n and an
    // obs element that is still there is reported as one too many.
    int t = skimmed != nullptr ? (int) *skimmed : 0;
    for (xmlNode *c = obs->children; c && !err; c = c->next) {
        if (!is_elem(c, "obs")) continue;
        if (t >= n) return r.fail(c, "more observations than the header says");
        int cut = 0;
        if (labels) err = dataset_set_marker(d, t, prop(c, "label").c_str(), &cut);
        // Only the first cut label's position is kept, counted from 1 for the reader of the note.
        if (cut && r.labels_cut++ == 0) r.first_cut = t + 1;
        if (!err && !binary) err = r.read_obs_values(c, t);
        t++;
    }
    if (err) return err;
    if (t != n) return r.fail(obs, "fewer observations than the header says");
    // Starts at Z + 1 because series 0 has no values in the file. It must fill every series, as
    // the dataset was created without initial values.
    if (binary && !values.copy_all((size_t) nv, (size_t) n, d->Z + 1)) {
        return r.fail(obs, "the binary values do not match the series and observations");
    }
    if (r.labels_cut > 0) notes.push_back(labels_cut_note(r.labels_cut, "observation", r.first_cut));
    refresh_obs_labels(d);
    // The dataset leaves here with its full range in force. The file's range goes into si and
    // waits for apply_sample, which has to deal with the mask first.
    d->t1 = si.t1 = 0;
    d->t2 = si.t2 = (int) n - 1;
    if (sample != nullptr) {
        si.t1 = (int) prop_long(sample, "t1");
        si.t2 = (int) prop_long(sample, "t2", n - 1);
        mask = node_text(sample);
        std::string res = prop(sample, "restriction");
        if (!res.empty()) d->restriction = sikvo_strdup(res.c_str());
        // An empty mask means the sample is only a range. Otherwise there must be one character
        // per observation, which apply_sample depends on.
        if (!mask.empty() && mask.size() != (size_t) n) return r.fail(sample, "invalid sample mask");
    }
    *out = hold.release();
    return 0;
}

int read_document(const char *fname, const char *xml, size_t len, const value_block &values,
                  dataset_record **out, sample_info &si, std::string &mask,
                  std::vector<std::string> &notes)
{
    skimmed_xml skim;
    if (skim_empty_observations(xml, len, skim)) {
        int err = read_xml(fname, skim.text.data(), skim.text.size(), &skim.n_obs, values, out, si,
                           mask, notes);
        // READ_WHOLE is returned before a dataset is made or a note added, so the second attempt
        // starts with the outputs untouched.
        if (err != READ_WHOLE) return err;
    }
    return read_xml(fname, xml, len, nullptr, values, out, si, mask, notes);
}

// Puts the sample that the file describes back in force.
int apply_sample(dataset_record *d, const sample_info &si, const std::string &mask)
{
    if (!mask.empty()) {
        std::string m(mask.size(), 0);
        // The characters become bytes of 0 or 1; anything other than '1' leaves the observation
        // out.
        for (size_t t = 0; t < mask.size(); t++) m[t] = (mask[t] == '1');
        // The restriction read from the file is copied before the mask is applied and put back
        // afterwards, whatever the call does to that field.
        std::string res = d->restriction ? d->restriction : "";
        int err = restrict_sample_from_mask(m.data(), d, 0);
        if (err) return err;
        free(d->restriction);
        d->restriction = res.empty() ? nullptr : sikvo_strdup(res.c_str());
    }
    // This comes after the mask because native_bytes took t1 and t2 from the restricted dataset,
    // where they count only the observations kept. With 40 of 100 observations kept, a full range
    // is 0 to 39. A range that doesn't fit is ignored and the current one stays.
    if (si.t1 >= 0 && si.t2 < d->n && si.t1 <= si.t2) {
        d->t1 = si.t1;
        d->t2 = si.t2;
    }
    return 0;
}

// Without a list, all series but number 0 are taken. In a list the first entry is the count, so
// {3, 0, 2, 5} gives 2 and 5. An index out of range sets *err, and the caller must then drop the
// result.
std::vector<int> written_series(const int *list, const dataset_record *d, int *err)
{
    std::vector<int> vars;
    *err = 0;
    if (list == nullptr) {
        for (int i = 1; i < d->v; i++) vars.push_back(i);
        return vars;
    }
    for (int k = 1; k <= list[0]; k++) {
        if (list[k] == 0) continue;
        if (list[k] < 0 || list[k] >= d->v) *err = ERR_INVALID_ARG;
        vars.push_back(list[k]);
    }
    return vars;
}

// Names in list refer to the current dataset; the full copy may number
// the series differently only when none were dropped, so map by name.
std::vector<int> remap(const std::vector<int> &vars, const dataset_record *cur,
                       const dataset_record *full)
{
    std::vector<int> out;
    // The order of vars is kept, since it decides the order of the series in the file.
    for (int i : vars) out.push_back(current_series_index(full, cur->varname[i]));
    return out;
}

std::string native_bytes(const dataset_record *dset, const int *list, bool binary, int *err)
{
    std::vector<int> vars = written_series(list, dset, err);
    if (*err) {
        sikvo_errmsg_set("Invalid series in the list to save");
        return "";
    }
    // The file always holds the full range of observations, even when a sample is in force, so the
    // values come from a full copy and the sample is added as a description.
    dataset_record *full = full_dataset_copy(dset, err);
    if (full == nullptr) return "";
    sample_info si;
    si.t1 = dset->t1;
    si.t2 = dset->t2;
    // RESAMPLED is a special marker in place of a real mask, so such a dataset is written without
    // one. The mask and restriction are borrowed from dset, not copied.
    if (dataset_is_subsampled(dset) && dset->submask != RESAMPLED) {
        si.mask = dset->submask;
        si.restriction = dset->restriction;
    }
    std::vector<int> fv = remap(vars, dset, full);
    std::string bytes = binary ? make_binary(full, fv, si) : make_xml(full, fv, si, true);
    destroy_dataset(full);
    return bytes;
}

} // namespace

int sikvo_write_sdx(const char *fname, const int *list, const dataset_record *dset, sikvo_opt opt,
                    int progress)
{
    (void) progress;
    if (fname == nullptr || dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    int err = 0;
    // The file name alone chooses the format: ".sdxb" gives binary, anything else XML.
    bool binary = has_suffix(fname, ".sdxb");
    std::string bytes = native_bytes(dset, list, binary, &err);
    if (err) return err;
    if ((opt & OPT_Z) && !binary) {
        int level = get_optval_int(STORE, OPT_Z, &err);
        // A compression level that is missing or outside 1 to 9 is not an error: level 1 is used
        // and err is cleared.
        if (err || level < 1 || level > 9) level = 1;
        err = 0;
        std::string gz;
        err = gzip_text(bytes, level, gz);
        if (err) return err;
        bytes.swap(gz);
    }
    err = sikvo_write_file_atomic(fname, bytes.data(), bytes.size());
    if (err) sikvo_errmsg_sprintf("Couldn't write %s", fname);
    return err;
}

// This route always gives the XML with its values as text, uncompressed.
int sikvo_write_sdx_to_prn(PRN *prn, const int *list, const dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    int err = 0;
    std::string bytes = native_bytes(dset, list, false, &err);
    if (!err) pputs(prn, bytes.c_str());
    return err;
}

namespace sikvo_data {

// The length of a binary file's XML from its 24-byte head, checked against
// the file's size.
int binary_head(const char *fname, const unsigned char *p, uint64_t size, uint64_t *xlen)
{
    *xlen = get_u64(p + 16);
    // The limit is size - 24 rather than a sum with *xlen, because a huge length from a damaged
    // file could wrap round in the sum. The size must be at least 24, which binary_magic has made
    // sure of before this is called.
    if (get_u64(p + 8) > (uint64_t) FORMAT_VERSION || *xlen > size - 24) {
        sikvo_errmsg_sprintf("%s: damaged or newer binary data file", fname);
        return ERR_FILE_OPEN;
    }
    return 0;
}

// Asking for 24 bytes, not just the 8 compared, means the version and length fields can be read
// once this is true.
bool binary_magic(const std::string &bytes)
{
    return bytes.size() >= 24 && memcmp(bytes.data(), BIN_MAGIC, 8) == 0;
}

// A plain binary file has only its head and XML read here, and its values stay in the file until
// copy_all. Anything else is loaded whole. On failure *out and *notes are left as they were.
int read_native(const char *fname, dataset_record **out, std::vector<std::string> *notes = nullptr)
{
    std::vector<std::string> said;
    std::string bytes;
    value_block values;
    uint64_t size = 0, xlen = 0;
    const char *xml = nullptr;
    int err = 0;
    if (read_plain_part(fname, 0, 24, bytes, &size) && binary_magic(bytes)) {
        // a plain binary file: its XML read here, its values into the series
        err = binary_head(fname, (const unsigned char *) bytes.data(), size, &xlen);
        // This replaces the head in bytes with the XML, so the length has to be taken from the
        // head first.
        if (!err && (!read_plain_part(fname, 24, (size_t) xlen, bytes, nullptr) || bytes.size() != xlen)) {
            sikvo_errmsg_sprintf("%s: damaged or newer binary data file", fname);
            err = ERR_FILE_OPEN;
        }
        values.fname = fname;
        values.offset = 24 + xlen;
        values.len = (size_t) (size - 24 - xlen);
        xml = bytes.data();
    } else {
        err = read_whole_file(fname, bytes);
        xml = bytes.data();
        xlen = bytes.size();
        // The test is repeated on what read_whole_file returned, as those bytes may hold a binary
        // file too. Its values are then used from memory.
        if (!err && binary_magic(bytes)) {
            const unsigned char *p = (const unsigned char *) bytes.data();
            err = binary_head(fname, p, bytes.size(), &xlen);
            // Points into bytes, which must not be changed or freed before read_document has
            // copied the values.
            values.bytes = p + 24 + xlen;
            values.len = bytes.size() - 24 - (size_t) xlen;
            xml = bytes.data() + 24;
        }
    }
    if (err) return err;
    dataset_record *d = nullptr;
    sample_info si;
    std::string mask;
    err = read_document(fname, xml, (size_t) xlen, values, &d, si, mask, said);
    // The mask can be applied only now, when the dataset is complete, because it takes
    // observations out of the full range.
    if (!err) err = apply_sample(d, si, mask);
    if (err) {
        destroy_dataset(d);
        return err;
    }
    // Loading and restoring the sample don't count as changes by the user.
    d->modflag = 0;
    *out = d;
    if (notes != nullptr) *notes = std::move(said);
    return 0;
}

} // namespace sikvo_data

int sikvo_read_sdx(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (fname == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    dataset_record *d = nullptr;
    std::vector<std::string> notes;
    int err = read_native(fname, &d, &notes);
    if (err) {
        pprintf(prn, "%s\n", sikvo_errmsg_get());
        return err;
    }
    print_import_notes(notes, prn);
    // With OPT_X the file's series are merged into the data already there; without it, or with no
    // data yet, they replace the contents. d is not destroyed here after either call.
    if ((opt & OPT_X) && dset->Z != nullptr) {
        return merge_dataset(dset, d, opt, prn);
    }
    dataset_take_contents(dset, d);
    pprintf(prn, "Read datafile %s\nperiodicity: %d, maxobs: %d\nobservations range: %s to %s\n",
            fname, dset->pd, dset->fullset ? dset->fullset->n : dset->n,
            dset->fullset ? dset->fullset->stobs : dset->stobs,
            dset->fullset ? dset->fullset->endobs : dset->endobs);
    return 0;
}

int sikvo_seek_data(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return sikvo_read_sdx(fname, dset, opt, prn);
}

// Reads the file completely, values included, and copies the names of series 1 to v - 1. The array
// and its strings go to the caller.
int sikvo_read_native_varnames(const char *fname, char ***pnames, int *pn)
{
    dataset_record *d = nullptr;
    int err = read_native(fname, &d);
    if (err) return err;
    *pn = d->v - 1;
    *pnames = strings_array_new(*pn);
    for (int i = 1; *pnames != nullptr && i < d->v; i++) (*pnames)[i - 1] = sikvo_strdup(d->varname[i]);
    destroy_dataset(d);
    // A null array is an error only when there were names to return.
    return *pnames == nullptr && *pn > 0 ? ERR_NO_MEMORY : 0;
}

char *sikvo_get_sdx_description(const char *fname, int *err)
{
    dataset_record *d = nullptr;
    *err = read_native(fname, &d);
    if (*err) return nullptr;
    // A copy is needed because the dataset, with its own description, is destroyed on the next
    // line.
    char *s = d->descrip ? sikvo_strdup(d->descrip) : nullptr;
    destroy_dataset(d);
    if (s == nullptr) {
        // A file that reads well but has no description still returns null, with ERR_NO_DATA to
        // tell it from a failed read.
        sikvo_errmsg_sprintf("%s has no description", fname);
        *err = ERR_NO_DATA;
    }
    return s;
}
