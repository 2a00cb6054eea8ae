// Telling files apart by their content.
#include <cstdio>
#include <cstring>

#include "sikvo/datafiles.h"

namespace {

// Reads up to n leading bytes; returns how many were read.
size_t read_head(const char *fname, unsigned char *buf, size_t n)
{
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
    size_t n = read_head(fname, b, sizeof b - 1);
    b[n] = '\0';
    const char *p = (const char *) b;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        p += 3;  // byte-order mark
    }
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') p++;
    return strncmp(p, "<?xml", 5) == 0;
}
