// The help command: the list of commands, or one command's text from the
// installed command reference: its mark-up for a caller that shows it
// formatted, else plain text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib.h>

#include "sikvo/commands.h"
#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"
#include "sikvo/helptext.h"
#include "tuvik_internal.h"

namespace {

// Answers a help request by printing text or handing it back. cli_help checks the word against the
// command table, loads the whole reference, has help_text_topic cut out one topic, and then
// returns the mark-up through text or prints it through help_markup_to_plain. Without a word it
// prints the command table, from index 1, since 0 is the number that means an unknown word.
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

} // namespace

int cli_help(const char *param, const char *, sikvo_opt, char **text, PRN *prn)
{
    // Cleared first, so the caller finds null after the list, an error or a missing topic.
    if (text) *text = nullptr;
    if (param == nullptr || *param == '\0') {
        list_commands(prn);
        return 0;
    }
    // An unknown word is an error, but a known command without a text gets a message and returns
    // 0.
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
    char *topic = help_text_topic(contents, param);
    g_free(contents);
    if (topic == nullptr) {
        pprintf(prn, "Sorry, no help is available on %s\n", param);
        return 0;
    }
    if (text) {
        *text = sikvo_strdup((std::string(param) + "\n" + topic).c_str());
    } else {
        char *plain = help_markup_to_plain(topic);
        pprintf(prn, "%s\n%s", param, plain);
        g_free(plain);
    }
    g_free(topic);
    return 0;
}
