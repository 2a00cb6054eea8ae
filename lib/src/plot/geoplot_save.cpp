// A map plot's commands saved where they run again: the line that names
// the plot's data file is pointed at the saved data, and the file is
// replaced only once it is written whole.
#include <string>

#include <glib.h>

#include "sikvo/base.h"
#include "sikvo/plot.h"

std::string geoplot_with_datafile(const char *buf, const char *datafile)
{
    std::string target = datafile != nullptr ? datafile : "";
    for (char &c : target) {
        if (c == '\\') c = '/';
    }
    std::string out;
    gchar **lines = g_strsplit(buf != nullptr ? buf : "", "\n", -1);
    for (gchar **l = lines; *l != nullptr; l++) {
        if (l != lines) out += '\n';
        out += g_str_has_prefix(*l, "datafile = sp") ? "datafile = \"" + target + "\"" : *l;
    }
    g_strfreev(lines);
    return out;
}

int transcribe_geoplot_file(const char *src, const char *targ, const char *dataname)
{
    if (src == nullptr || targ == nullptr || *targ == '\0') return ERR_INVALID_ARG;
    gchar *text = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(src, &text, &len, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", src);
        return ERR_FILE_OPEN;
    }
    std::string out = text;
    g_free(text);
    bool reads_file = g_str_has_prefix(out.c_str(), "datafile = sp") ||
                      out.find("\ndatafile = sp") != std::string::npos;
    if (reads_file) {
        if (dataname == nullptr || !g_file_test(dataname, G_FILE_TEST_IS_REGULAR)) {
            sikvo_errmsg_sprintf("The map's data file %s is missing", dataname ? dataname : "");
            return ERR_FILE_OPEN;
        }
        out = geoplot_with_datafile(out.c_str(), dataname);
    }
    GError *gerr = nullptr;
    if (!g_file_set_contents(targ, out.data(), (gssize) out.size(), &gerr)) {
        sikvo_errmsg_sprintf("Couldn't write %s: %s", targ, gerr->message);
        g_error_free(gerr);
        return ERR_FILE_OPEN;
    }
    return 0;
}
