// Reading a whole file in tests.
#ifndef TESTS_READ_FILE_H
#define TESTS_READ_FILE_H

#include <string>
#include <glib.h>

// The whole content of a file, or the text given for a missing one.
inline std::string read_file(const std::string &path, const char *missing = "<unreadable>")
{
    gchar *text = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(path.c_str(), &text, &len, nullptr)) return missing;
    std::string s(text, len);
    g_free(text);
    return s;
}

#endif
