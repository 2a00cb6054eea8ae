// The installed help texts: the mark-up read as plain text, a topic for
// every command and built-in function, and every example of the command
// and function references run by the console program.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "lib_env.h"
#include "read_file.h"
#include "temp_home.h"
#include "sikvo/helptext.h"

namespace {

std::string plain(const char *markup)
{
    char *s = help_markup_to_plain(markup);
    std::string out = s;
    g_free(s);
    return out;
}

TEST(HelpText, MarkupReadAsPlainText)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"if x < 0 and y <> 2", "if x < 0 and y <> 2"},
        {"a <b>bold</b> tag", "a <b>bold</b> tag"},
        {"Example:\n<code>  \nols y 0 x\nadd z\n</code>\nText", "Example:\n    ols y 0 x\n    add z\nText"},
        {"<mono>\nUsage:  x\n</mono>\nafter", "Usage:  x\nafter"},
        {"<indent>\nfirst\nsecond\n</indent>\nout", "  first\n  second\nout"},
        {"<subhead>Options</subhead>  \nnext", "Options\nnext"},
        {"see <@ref=\"ols\">, <@var=\"x\"> and <@lit=\"a \"b\" c\">.", "see ols, x and a \"b\" c."},
        {"<@opt=\"--\xE2\x81\xA0robust\"> errors", "--robust errors"},
        {"<@ref=\"unclosed", "<@ref=\"unclosed"},
        {"<@x", "<@x"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(plain(c.in), c.out) << c.in;
    }
}

std::string installed(int kind)
{
    char *path = helpfile_path(kind, 0, 1);
    std::string text = read_file(path);
    free(path);
    return text;
}

std::string topic(const std::string &ref, const char *word)
{
    char *t = help_text_topic(ref.c_str(), word);
    std::string s = t != nullptr ? t : "";
    g_free(t);
    return s;
}

// The program text of a topic's example, or "".
std::string example_of(const std::string &body)
{
    const std::string open = "Example:\n<code>\n";
    size_t a = body.find(open);
    size_t b = a == std::string::npos ? a : body.find("</code>", a);
    return b == std::string::npos ? "" : body.substr(a + open.size(), b - a - open.size());
}

TEST(HelpText, EveryCommandAndFunctionHasATopicWithAnExample)
{
    std::string cmds = installed(0), funcs = installed(1);
    for (int ci = 1; ci < NC; ci++) {
        const char *w = sikvo_command_word(ci);
        EXPECT_NE(example_of(topic(cmds, w)), "") << "command " << w;
    }
    for (int i = 0; i < gen_func_count(); i++) {
        const char *w = gen_func_name(i);
        EXPECT_NE(example_of(topic(funcs, w)), "") << "function " << w;
    }
}

// Every topic line of a help text: (name, whole topic).
std::vector<std::pair<std::string, std::string>> topics(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t p = text.find("\n# "); p != std::string::npos; p = text.find("\n# ", p + 1)) {
        size_t end = text.find(' ', p + 3);
        std::string name = text.substr(p + 3, end - p - 3);
        out.emplace_back(name, topic(text, name.c_str()));
    }
    return out;
}

std::string console_program(void)
{
    gchar *self = g_file_read_link("/proc/self/exe", nullptr);
    gchar *dir = g_path_get_dirname(self);
    std::string prog = std::string(dir) + "/sikvocli";
    g_free(dir);
    g_free(self);
    return prog;
}

struct run_result {
    int status;
    std::string out;
};

// Runs the script in a home of its own, from the working folder, as a
// user would: the files it writes are found again by name.
run_result run_example(const std::string &script, const std::string &home)
{
    std::string work = home + "/sikvo";
    g_mkdir_with_parents(work.c_str(), 0700);
    std::string path = home + "/example.inp";
    g_file_set_contents(path.c_str(), script.c_str(), -1, nullptr);
    std::string prog = console_program();
    const gchar *argv[] = {prog.c_str(), "-b", "-q", path.c_str(), nullptr};
    gchar **env = g_environ_setenv(g_get_environ(), "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
    // Open MPI's hwloc probes every X server it finds and dies when a GUI
    // test's Xvfb goes away under it (the examples of mpi blocks)
    env = g_environ_setenv(env, "HWLOC_COMPONENTS", "-gl", TRUE);
    gchar *out = nullptr, *err = nullptr;
    int status = -1;
    g_spawn_sync(work.c_str(), (gchar **) argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                 &err, &status, nullptr);
    run_result r{status, std::string(out ? out : "") + (err ? err : "")};
    g_free(out);
    g_free(err);
    g_strfreev(env);
    return r;
}

TEST(HelpText, EveryExampleRunsInTheConsole)
{
    int n = 0;
    for (int kind : {0, 1}) {
        for (const auto &[name, body] : topics(installed(kind))) {
            std::string script = example_of(body);
            ASSERT_NE(script, "") << name;
            std::string home = std::string(test_home_dir()) + "/ex" + std::to_string(n++);
            run_result r = run_example(script, home);
            bool missing = r.out.find("not available in this build") != std::string::npos;
            EXPECT_TRUE(r.status == 0 || missing) << name << ":\n" << script << "\n" << r.out;
        }
    }
    EXPECT_GT(n, NC - 1);
}

} // namespace
