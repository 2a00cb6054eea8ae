#include "sikvo/lazylib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include <glib.h>

void *lazy_library_open(const char *soname, const char **why)
{
    void *lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr && why != nullptr) {
        const char *e = dlerror();
        *why = e != nullptr ? e : soname;
    }
    return lib;
}

void *lazy_library_symbol(void *lib, const char *name)
{
    return lib != nullptr ? dlsym(lib, name) : nullptr;
}

namespace {

// The bytes of an ELF header that say which machine a file is for: the
// word size, the byte order and the processor.
struct elf_kind {
    bool ok = false;
    unsigned char word = 0, order = 0;
    uint16_t machine = 0;
    bool operator==(const elf_kind &o) const
    {
        return ok && o.ok && word == o.word && order == o.order && machine == o.machine;
    }
};

elf_kind read_elf_kind(const char *path)
{
    elf_kind k;
    unsigned char h[20];
    FILE *fp = fopen(path, "rb");
    if (fp == nullptr) return k;
    bool got = fread(h, 1, sizeof h, fp) == sizeof h;
    fclose(fp);
    if (!got || memcmp(h, "\x7f" "ELF", 4) != 0) return k;
    k.word = h[4];
    k.order = h[5];
    // e_machine is in the file's own byte order
    k.machine = h[5] == 1 ? (uint16_t) (h[18] | (h[19] << 8)) : (uint16_t) ((h[18] << 8) | h[19]);
    k.ok = true;
    return k;
}

const elf_kind &own_kind(void)
{
    static const elf_kind k = read_elf_kind("/proc/self/exe");
    return k;
}

bool usable_file(const std::string &path)
{
    return read_elf_kind(path.c_str()) == own_kind();
}

bool in_folders(const char *list, const char *soname)
{
    if (list == nullptr) return false;
    gchar **dirs = g_strsplit_set(list, ":;", -1);
    bool found = false;
    for (gchar **d = dirs; *d != nullptr && !found; d++) {
        if (**d != '\0') found = usable_file(std::string(*d) + "/" + soname);
    }
    g_strfreev(dirs);
    return found;
}

// The loader's cache is a table of sonames and the full paths of their
// files; its layout changed between versions, but the paths are plain
// strings in it in every one, so they are read as such.
bool in_loader_cache(const char *soname)
{
    gchar *buf = nullptr;
    gsize len = 0;
    if (!g_file_get_contents("/etc/ld.so.cache", &buf, &len, nullptr)) return false;
    std::string tail = std::string("/") + soname;
    bool found = false;
    for (gsize i = 0; i < len && !found; i++) {
        if (buf[i] != '/' || (i > 0 && buf[i - 1] != '\0')) continue;
        size_t n = strnlen(buf + i, len - i);
        if (n > tail.size() && n < len - i && memcmp(buf + i + n - tail.size(), tail.data(), tail.size()) == 0) {
            found = usable_file(std::string(buf + i, n));
        }
        i += n;
    }
    g_free(buf);
    return found;
}

} // namespace

int lazy_library_present(const char *soname)
{
    if (strchr(soname, '/') != nullptr) return usable_file(soname);
    return in_folders(getenv("LD_LIBRARY_PATH"), soname) || in_loader_cache(soname) ||
           in_folders("/lib64:/usr/lib64:/lib:/usr/lib", soname);
}
