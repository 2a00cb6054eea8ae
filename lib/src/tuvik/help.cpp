// The help command: the list of commands, or one command's text from the
// installed command reference. A topic there starts on a line "#word
// section" and runs to the next such line.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib.h>

#include "sikvo/commands.h"
#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"
#include "tuvik_internal.h"

namespace {

void list_commands(PRN *prn)
{
    pputs(prn, "Valid commands:\n");
    int col = 0;
    for (int i = 1; i < NC; i++) {
        pprintf(prn, "%-9s", sikvo_command_word(i));
        if (++col % 8 == 0) pputc(prn, '\n');
    }
    pputc(prn, '\n');
}

// The text of topic word in the reference (its heading line left out),
// or "" when the reference has none.
std::string find_topic(const std::string &ref, const std::string &word)
{
    std::string head = "\n#" + word;
    size_t pos = 0;
    while ((pos = ref.find(head, pos)) != std::string::npos) {
        size_t after = pos + head.size();
        if (after < ref.size() && (ref[after] == ' ' || ref[after] == '\t' || ref[after] == '\n')) {
            size_t body = ref.find('\n', after);
            if (body == std::string::npos) return "\n";
            size_t end = ref.find("\n#", body);
            return ref.substr(body + 1, end == std::string::npos ? std::string::npos
                                                                 : end - body);
        }
        pos = after;
    }
    return "";
}

} // namespace

int cli_help(const char *param, const char *, sikvo_opt, char **text, PRN *prn)
{
    if (text) *text = nullptr;
    if (param == nullptr || *param == '\0') {
        list_commands(prn);
        return 0;
    }
    if (sikvo_command_number(param) == 0) {
        sikvo_errmsg_sprintf("help: '%s' is not a command", param);
        return ERR_INVALID_ARG;
    }
    char *path = helpfile_path(0, 1, 0);
    gchar *contents = nullptr;
    gboolean ok = path != nullptr && g_file_get_contents(path, &contents, nullptr, nullptr);
    if (!ok) {
        sikvo_errmsg_sprintf("help: the command reference %s could not be read", path ? path : "");
        g_free(path);
        return ERR_FILE_OPEN;
    }
    g_free(path);
    std::string topic = find_topic(std::string("\n") + contents, param);
    g_free(contents);
    if (topic.empty()) {
        pprintf(prn, "Sorry, no help is available on %s\n", param);
        return 0;
    }
    std::string out = std::string(param) + "\n" + topic;
    if (text) {
        *text = sikvo_strdup(out.c_str());
    } else {
        pputs(prn, out.c_str());
    }
    return 0;
}
