// Telling files apart by their content.
#include <cstdio>
#include <cstring>
#include <string>

#include "sikvo/datafiles.h"
#include "sikvo/strutils.h"

namespace {

// Reads up to n leading bytes; returns how many were read.
size_t read_head(const char *fname, unsigned char *buf, size_t n)
{
    // A null name and a file that cannot be opened both count as zero bytes read, so callers that
    // compare the count with the length they asked for answer no instead of failing.
    FILE *fp = fname ? sikvo_fopen(fname, "rb") : nullptr;
    if (fp == nullptr) {
        return 0;
    }
    size_t got = fread(buf, 1, n, fp);
    fclose(fp);
    return got;
}

} // namespace

int sikvo_is_pkzip_file(const char *fname)
{
    unsigned char b[4];
    // The count is tested before the bytes because a shorter file leaves the rest of b unset.
    // These four bytes open a zip archive's first entry, so an archive without entries is not
    // recognised.
    return read_head(fname, b, 4) == 4 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4;
}

int is_gzipped(const char *fname)
{
    unsigned char b[2];
    return read_head(fname, b, 2) == 2 && b[0] == 0x1f && b[1] == 0x8b;
}

int sikvo_is_xml_file(const char *fname)
{
    unsigned char b[64];
    // One byte of the buffer is held back for the NUL set next, which stops both the
    // blank-skipping loop and the comparison inside b. An empty or unreadable file gives n = 0,
    // hence an empty string and the answer 0.
    size_t n = read_head(fname, b, sizeof b - 1);
    b[n] = '\0';
    const char *p = (const char *) b;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        p += 3;  // byte-order mark
    }
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') p++;
    return strncmp(p, "<?xml", 5) == 0;
}

namespace {

struct suffix_kind {
    const char *sfx;
    int kind;
};

const suffix_kind SUFFIXES[] = {
    {".sdx", SIKVO_XML_DATA},   {".sdxb", SIKVO_XML_DATA}, {".csv.gz", SIKVO_CSV},
    {".csv", SIKVO_CSV},        {".txt", SIKVO_CSV},       {".asc", SIKVO_CSV},
    {".m", SIKVO_OCTAVE},       {".gnumeric", SIKVO_GNUMERIC}, {".xls", SIKVO_XLS},
    {".xlsx", SIKVO_XLSX},      {".ods", SIKVO_ODS},       {".wf1", SIKVO_WF1},
    {".dta", SIKVO_DTA},        {".sav", SIKVO_SAV},       {".xpt", SIKVO_SAS},
    {".dat", SIKVO_JMULTI},     {".inp", SIKVO_SCRIPT},    {".sikvo", SIKVO_SESSION},
    {".spk", SIKVO_PKG},        {".shp", SIKVO_SHP},       {".geojson", SIKVO_GEOJSON},
    {".json", SIKVO_GEOJSON},
};

int kind_by_suffix(const char *fname)
{
    // The first matching row wins. The -1 below means that no suffix fits, and
    // data_file_type_from_name tells it apart with k >= 0, so kinds in the table must not be
    // negative.
    for (const suffix_kind &s : SUFFIXES) {
        if (has_suffix(fname, s.sfx)) return s.kind;
    }
    return -1;
}

// Plain text: no NUL bytes in the first block.
bool looks_like_text(const char *fname)
{
    unsigned char b[512];
    size_t n = read_head(fname, b, sizeof b);
    if (n == 0) return false;
    // Only the n bytes read are searched. Text in UTF-16 counts as binary here, since its plain
    // Latin letters carry a zero byte each.
    return memchr(b, 0, n) == nullptr;
}

int kind_by_content(const char *fname)
{
    // Signatures are tested before the text check, as an XML file would pass that too. Gzipped
    // content is taken for XML data without being unpacked.
    if (sikvo_is_xml_file(fname) || is_gzipped(fname)) return SIKVO_XML_DATA;
    unsigned char b[8];
    if (read_head(fname, b, 8) == 8 && memcmp(b, "SIKVOSDB", 8) == 0) return SIKVO_XML_DATA;
    if (sikvo_is_pkzip_file(fname)) return SIKVO_SESSION;
    return looks_like_text(fname) ? SIKVO_CSV : SIKVO_UNRECOGNIZED;
}

} // namespace

int has_native_data_suffix(const char *fname)
{
    return fname != nullptr && (has_suffix(fname, ".sdx") || has_suffix(fname, ".sdxb"));
}

int data_file_type_from_name(const char *fname)
{
    if (fname == nullptr || *fname == '\0') return SIKVO_UNRECOGNIZED;
    int k = kind_by_suffix(fname);
    // Only the native suffixes are checked against the content. If the file does not exist yet,
    // the name alone decides; if it exists, XML, gzip or the binary signature confirm the kind,
    // and anything else under such a name is SIKVO_NATIVE_DATA.
    if (k == SIKVO_XML_DATA && sikvo_file_exists(fname) && !sikvo_is_xml_file(fname)
        && !is_gzipped(fname)) {
        unsigned char b[8];
        bool bin = read_head(fname, b, 8) == 8 && memcmp(b, "SIKVOSDB", 8) == 0;
        return bin ? SIKVO_XML_DATA : SIKVO_NATIVE_DATA;
    }
    if (k >= 0) return k;
    return sikvo_file_exists(fname) ? kind_by_content(fname) : SIKVO_UNRECOGNIZED;
}

// A relative name is looked for as given, then in the working folder,
// then in the installation's data folder and its own collection; fname
// becomes the path found.
int detect_filetype(char *fname, sikvo_opt opt)
{
    if (fname == nullptr || *fname == '\0') return SIKVO_UNRECOGNIZED;
    if (!g_path_is_absolute(fname) && !sikvo_file_exists(fname) && (opt & OPT_P)) {
        std::string base = fname;
        const std::string dirs[] = {sikvo_workdir(), std::string(sikvo_home()) + "data/",
                                    std::string(sikvo_home()) + "data/sikvo/"};
        for (const std::string &dir : dirs) {
            std::string cand = dir + base;
            // A path of MAXLEN characters or more is passed over, as copying it would cut it
            // short. The caller's buffer must hold MAXLEN bytes. When no folder has the file,
            // fname stays as given and is judged by its name.
            if (sikvo_file_exists(cand.c_str()) && cand.size() < MAXLEN) {
                g_strlcpy(fname, cand.c_str(), MAXLEN);
                break;
            }
        }
    }
    return data_file_type_from_name(fname);
}
