// The values an Excel 97-2003 workbook stores for its formula cells,
// which FreeXL leaves empty. The workbook stream is found in the compound
// file (through the FAT, or the mini stream for a small one), then the
// sheet's FORMULA records and the STRING records after text results are
// read. Every read is bounded by the file: a damaged workbook only yields
// fewer cells.
#include <cstring>
#include <glib.h>

#include "import_internal.h"
#include "sheet_internal.h"

namespace sikvo_sheet {

namespace {

using sikvo_import::byte_reader;

constexpr uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr uint32_t MAX_SECTOR = 0xFFFFFFFA;

// The sectors of a compound file and the chains through them.
struct compound_file {
    const std::string &bytes;
    size_t sector = 512, mini_sector = 64, mini_cutoff = 4096;
    std::vector<uint32_t> fat, mini_fat;
    std::string mini_stream;

    explicit compound_file(const std::string &b) : bytes(b) {}

    bool sector_bytes(uint32_t s, std::string &out) const
    {
        size_t at = ((size_t) s + 1) * sector;
        if (s > MAX_SECTOR || at > bytes.size() || bytes.size() - at < sector) return false;
        out.append(bytes, at, sector);
        return true;
    }

    // Calls read on each sector of the chain from start through table;
    // false at a sector outside the table, a failed read, or more steps
    // than the file (or the mini stream) has sectors, which only a loop
    // makes.
    template <class F>
    static bool chain(uint32_t start, const std::vector<uint32_t> &table, size_t max_steps, F &&read)
    {
        size_t steps = 0;
        for (uint32_t s = start; s != END_OF_CHAIN; s = table[s]) {
            if (s >= table.size() || ++steps > max_steps || !read(s)) return false;
        }
        return true;
    }

    size_t sectors() const { return bytes.size() / sector + 1; }

    bool stream(uint32_t start, uint64_t size, std::string &out) const
    {
        out.clear();
        if (size < mini_cutoff) {
            bool ok = chain(start, mini_fat, mini_stream.size() / mini_sector + 1, [&](uint32_t s) {
                size_t at = (size_t) s * mini_sector;
                if (at > mini_stream.size() || mini_stream.size() - at < mini_sector) return false;
                out.append(mini_stream, at, mini_sector);
                return true;
            });
            if (!ok || out.size() < size) return false;
        } else {
            bool ok = chain(start, fat, sectors(), [&](uint32_t s) { return sector_bytes(s, out); });
            if (!ok || out.size() < size) return false;
        }
        out.resize((size_t) size);
        return true;
    }

    // The FAT from the header's list of its sectors and the chain of
    // further lists.
    bool read_fat(byte_reader &r)
    {
        r.seek(0x2C);
        uint32_t nfat = (uint32_t) r.uint(4);
        r.seek(0x44);
        uint32_t difat = (uint32_t) r.uint(4), ndifat = (uint32_t) r.uint(4);
        std::vector<uint32_t> fat_sectors;
        for (int k = 0; k < 109 && fat_sectors.size() < nfat; k++) fat_sectors.push_back((uint32_t) r.uint(4));
        for (uint32_t k = 0; k < ndifat && difat <= MAX_SECTOR && fat_sectors.size() < nfat; k++) {
            std::string s;
            if (!sector_bytes(difat, s)) return false;
            byte_reader d(s);
            for (size_t j = 0; j + 1 < sector / 4 && fat_sectors.size() < nfat; j++) fat_sectors.push_back((uint32_t) d.uint(4));
            difat = (uint32_t) d.uint(4);
        }
        if (r.bad || fat_sectors.size() > bytes.size() / sector) return false;
        std::string all;
        for (uint32_t s : fat_sectors) {
            if (!sector_bytes(s, all)) return false;
        }
        byte_reader f(all);
        fat.resize(all.size() / 4);
        for (uint32_t &e : fat) e = (uint32_t) f.uint(4);
        return true;
    }
};

// The workbook stream of a compound file, or false.
bool workbook_stream(const std::string &bytes, std::string &out)
{
    static const unsigned char MAGIC[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() < 512 || memcmp(bytes.data(), MAGIC, 8) != 0) return false;
    compound_file cf(bytes);
    byte_reader r(bytes);
    r.seek(0x1E);
    int shift = (int) r.uint(2), mini_shift = (int) r.uint(2);
    if (shift != 9 && shift != 12) return false;
    if (mini_shift != 6) return false;
    cf.sector = (size_t) 1 << shift;
    r.seek(0x30);
    uint32_t first_dir = (uint32_t) r.uint(4);
    r.skip(4);
    cf.mini_cutoff = (size_t) r.uint(4);
    uint32_t first_mini_fat = (uint32_t) r.uint(4);
    if (r.bad || !cf.read_fat(r)) return false;
    std::string dir;
    if (!compound_file::chain(first_dir, cf.fat, cf.sectors(), [&](uint32_t s) { return cf.sector_bytes(s, dir); })) {
        return false;
    }
    std::string mini_fat;
    compound_file::chain(first_mini_fat, cf.fat, cf.sectors(), [&](uint32_t s) { return cf.sector_bytes(s, mini_fat); });
    byte_reader m(mini_fat);
    cf.mini_fat.resize(mini_fat.size() / 4);
    for (uint32_t &e : cf.mini_fat) e = (uint32_t) m.uint(4);
    byte_reader d(dir);
    for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
        d.seek(at + 64);
        size_t name_len = std::min<size_t>((size_t) d.uint(2), 64);
        int type = (int) d.uint(1);
        d.seek(at + 116);
        uint32_t start = (uint32_t) d.uint(4);
        uint64_t size = d.uint(cf.sector == 512 ? 4 : 8);
        gchar *name = g_utf16_to_utf8((const gunichar2 *) (dir.data() + at), (glong) (name_len / 2), nullptr,
                                      nullptr, nullptr);
        std::string nm = name ? name : "";
        g_free(name);
        if (!nm.empty() && nm.back() == '\0') nm.pop_back();
        if (type == 5) {
            // the root entry holds the mini stream
            compound_file::chain(start, cf.fat, cf.sectors(), [&](uint32_t s) { return cf.sector_bytes(s, cf.mini_stream); });
            cf.mini_stream.resize(std::min<size_t>(cf.mini_stream.size(), (size_t) size));
        } else if (type == 2 && (g_ascii_strcasecmp(nm.c_str(), "Workbook") == 0 ||
                                 g_ascii_strcasecmp(nm.c_str(), "Book") == 0)) {
            return size <= bytes.size() && cf.stream(start, size, out);
        }
    }
    return false;
}

// What the workbook's globals say about its sheets and formats.
struct globals {
    std::vector<size_t> sheet_at;       // offsets of the sheets' BOF
    std::vector<std::string> sheet_names;
    std::vector<bool> xf_date;          // per cell format: shows a date
    std::vector<int> xf_format;
    std::map<int, bool> custom_date;    // per number format id
    bool from1904 = false;
};

// An XLUnicodeString (16-bit count) at r, as UTF-8.
std::string unicode_string(byte_reader &r, size_t count_bytes)
{
    size_t n = (size_t) r.uint((int) count_bytes);
    bool wide = r.uint(1) & 1;
    std::string out;
    for (size_t k = 0; k < n && !r.bad; k++) {
        gunichar c = (gunichar) r.uint(wide ? 2 : 1);
        char buf[8];
        out.append(buf, (size_t) g_unichar_to_utf8(c, buf));
    }
    return out;
}

// Calls f(type, body) for each record from offset at until an EOF record
// (or the end of the stream); f returns false to stop.
template <class F>
void each_record(const std::string &s, size_t at, F &&f)
{
    while (at + 4 <= s.size()) {
        unsigned type = (unsigned char) s[at] | (unsigned) (unsigned char) s[at + 1] << 8;
        size_t len = (unsigned char) s[at + 2] | (size_t) (unsigned char) s[at + 3] << 8;
        if (s.size() - at - 4 < len) return;
        if (!f(type, std::string(s, at + 4, len)) || type == 0x000A) return;
        at += 4 + len;
    }
}

globals read_globals(const std::string &s)
{
    globals g;
    each_record(s, 0, [&](unsigned type, const std::string &body) {
        byte_reader r(body);
        if (type == 0x0085) {
            size_t at = (size_t) r.uint(4);
            r.skip(2);
            std::string name = unicode_string(r, 1);
            if (!r.bad) {
                g.sheet_at.push_back(at);
                g.sheet_names.push_back(name);
            }
        } else if (type == 0x0022) {
            g.from1904 = r.uint(2) == 1;
        } else if (type == 0x041E) {
            int id = (int) r.uint(2);
            std::string code = unicode_string(r, 2);
            if (!r.bad) g.custom_date[id] = is_date_format(code);
        } else if (type == 0x00E0) {
            r.skip(2);
            g.xf_format.push_back((int) r.uint(2));
        }
        return true;
    });
    for (int id : g.xf_format) {
        auto it = g.custom_date.find(id);
        g.xf_date.push_back(it != g.custom_date.end() ? it->second : builtin_date_format(id));
    }
    return g;
}

// The cell a FORMULA record's stored result stands for; text results are
// in the STRING record after it, which next gives.
bool formula_cell(byte_reader &r, const globals &g, const std::string &next, sheet_cell &cell)
{
    size_t xf = (size_t) r.uint(2);
    unsigned char res[8];
    for (unsigned char &b : res) b = (unsigned char) r.uint(1);
    if (r.bad) return false;
    if (res[6] != 0xFF || res[7] != 0xFF) {
        double x;
        memcpy(&x, res, 8);
        char buf[64];
        sikvo_data::format_exact(buf, sizeof buf, x);
        cell = number_cell(buf, xf < g.xf_date.size() && g.xf_date[xf], g.from1904);
        return true;
    }
    switch (res[0]) {
    case 0: {   // text
        byte_reader s(next);
        cell = {unicode_string(s, 2), true};
        return !s.bad;
    }
    case 1: cell = {res[2] ? "1" : "0", false}; return true;
    default: cell = {"", false}; return true;   // an error value, or empty text
    }
}

} // namespace

bool xls_formula_cells(const std::string &bytes, int index, const std::string &name, std::vector<placed_cell> &out)
{
    std::string book;
    if (!workbook_stream(bytes, book)) return false;
    globals g = read_globals(book);
    // the sheet of that name, at that place among sheets of the name
    int sheet = -1;
    for (size_t k = 0; k < g.sheet_names.size(); k++) {
        if (g.sheet_names[k] == name && (sheet < 0 || (int) k == index)) sheet = (int) k;
    }
    if (sheet < 0 || g.sheet_at[(size_t) sheet] >= book.size()) return false;
    // a FORMULA record with a text result waits for the STRING record after it
    bool pending = false;
    placed_cell held;
    size_t held_xf_at = 0;
    std::string held_body;
    each_record(book, g.sheet_at[(size_t) sheet], [&](unsigned type, const std::string &body) {
        if (pending && type == 0x0207) {
            byte_reader r(held_body);
            r.seek(held_xf_at);
            if (formula_cell(r, g, body, held.cell)) out.push_back(held);
        }
        pending = false;
        if (type != 0x0006) return true;
        byte_reader r(body);
        held.row = (long) r.uint(2);
        held.col = (long) r.uint(2);
        if (r.bad) return true;
        bool text = body.size() >= 14 && (unsigned char) body[12] == 0xFF && (unsigned char) body[13] == 0xFF &&
                    body[6] == 0;
        if (text) {
            pending = true;
            held_body = body;
            held_xf_at = 4;
        } else if (formula_cell(r, g, std::string(), held.cell)) {
            out.push_back(held);
        }
        return true;
    });
    return true;
}

} // namespace sikvo_sheet
