// The help command, and the installed command reference kept in step with
// the command table: every topic is a command and every option its text
// names is one the command takes.
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <gtest/gtest.h>
#include <glib.h>

#include "sikvo/libsikvo.h"
#include "sikvo/helptext.h"

namespace {

std::string help(const char *word, int *err, bool as_text = false)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    char *text = nullptr;
    *err = cli_help(word, nullptr, OPT_NONE, as_text ? &text : nullptr, prn);
    std::string out = as_text ? (text ? text : "") : sikvo_print_get_buffer(prn);
    free(text);
    sikvo_print_destroy(prn);
    return out;
}

TEST(Help, TopicsListAndRefusals)
{
    struct Case {
        const char *word;
        int fails;
        const char *begins, *holds;
    };
    const Case cases[] = {
        {nullptr, 0, "Valid commands:\n", "join"},
        {"join", 0, "join\nUsage:      join filename", "--ikey=k1[,k2]"},
        {"smpl", 0, "smpl\n", "--no-weekends"},
        {"dataset", 0, "dataset\n", "pad-daily N"},
        {"ols", 0, "ols\nUsage:      ols depvar indepvars", "--robust"},
        {"meantest", 0, "meantest\nUsage:", "--unequal-vars"},
        {"nosuch", 1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(none)");
        int err = 0;
        std::string out = help(c.word, &err);
        EXPECT_EQ(err != 0, c.fails != 0);
        EXPECT_EQ(out.rfind(c.begins, 0), 0u) << out;
        EXPECT_NE(out.find(c.holds), std::string::npos) << out;
    }
    int err = 0;
    std::string text = help("store", &err, true);
    EXPECT_EQ(err, 0);
    EXPECT_NE(text.find(".dta"), std::string::npos) << text;
}

// Every word of the command table has a topic with a usage line, and
// help prints it under the word.
TEST(Help, EveryCommandHasATopic)
{
    for (int ci = 1; ci < NC; ci++) {
        const char *word = sikvo_command_word(ci);
        SCOPED_TRACE(word);
        int err = 0;
        std::string out = help(word, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(out.rfind(std::string(word) + "\nUsage:      " + word, 0), 0u) << out;
        EXPECT_EQ(out.find("Sorry"), std::string::npos) << out;
    }
}

TEST(Help, ReferenceMatchesTheCommandTable)
{
    char *path = helpfile_path(0, 1, 0);
    gchar *contents = nullptr;
    ASSERT_TRUE(g_file_get_contents(path, &contents, nullptr, nullptr)) << path;
    g_free(path);
    std::string ref = std::string("\n") + contents;
    g_free(contents);
    std::regex head("\n# ([a-z0-9-]+)[ \t]");
    std::regex option("--([a-z][a-z0-9-]*)");
    int topics = 0;
    for (auto it = std::sregex_iterator(ref.begin(), ref.end(), head); it != std::sregex_iterator();
         ++it, ++topics) {
        std::string word = (*it)[1];
        int ci = sikvo_command_number(word.c_str());
        ASSERT_GT(ci, 0) << word;
        size_t from = (size_t) it->position() + 1;
        size_t to = ref.find("\n#", from);
        std::string body = ref.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // the examples are run (test_helptexts.cpp): their options are
        // checked by the commands themselves, those of other commands too
        body = std::regex_replace(body, std::regex("<code>[\\s\\S]*?</code>"), "");
        int n = 0;
        const sikvo_option_word *opts = sikvo_command_options(ci, &n);
        for (auto o = std::sregex_iterator(body.begin(), body.end(), option);
             o != std::sregex_iterator(); ++o) {
            std::string name = (*o)[1];
            bool known = false;
            for (int k = 0; k < n; k++) known = known || name == opts[k].word;
            EXPECT_TRUE(known) << word << ": --" << name;
        }
    }
    EXPECT_EQ(topics, NC - 1);
}

} // namespace
