// The settings table, the user's settings file and the small getters.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "settings.h"
#include "sikvo.h"

namespace {

// Binary mode keeps line ends and null bytes as they are. A file that cannot be opened gives an
// empty string, in which a check that some text is absent would pass, so callers confirm the write
// first.
std::string slurp(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates the parent folder if needed and replaces an existing file. The text is written by its
// length, so null bytes inside it reach the disk. The stream closes on return, which makes the
// file ready to read.
void spit(const char *path, const std::string &text)
{
    gchar *dir = g_path_get_dirname(path);
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The table stores untyped pointers, so the caller must pick the getter that fits the setting: int
// for tabwidth and smarttab, double for graph_scale, characters for names and paths. The wrong one
// would misread the memory.
int int_setting(const char *key) { return *(int *) get_rc_var(key)->var; }
double float_setting(const char *key) { return *(double *) get_rc_var(key)->var; }
const char *text_setting(const char *key) { return (const char *) get_rc_var(key)->var; }

// Removes the user's file before each test. The settings in memory are not reset, so a test that
// depends on a starting value has to set it itself.
struct Settings : ::testing::Test {
    void SetUp() override
    {
        rc_file_path();
        g_remove(rc_file_path());
    }
};

// Sets values, writes them, changes them all in memory and loads the file, so that only the file
// can bring the first values back.
TEST_F(Settings, WrittenAndReadBackTheSame)
{
    int changed = 0;
    rcvar_set_int(get_rc_var("tabwidth"), 7, &changed);
    rcvar_set_string(get_rc_var("graph_theme"), "classic", &changed);
    rcvar_set_string(get_rc_var("Rbin"), "/opt/R/bin/R", &changed);
    *(double *) get_rc_var("graph_scale")->var = 1.4;
    *(int *) get_rc_var("smarttab")->var = 0;
    set_author_mail("me@example.org");
    ASSERT_EQ(write_rc(OPT_N), 0);

    std::string text = slurp(rc_file_path());
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // the header.
    EXPECT_EQ(text.rfind("# sikvo config file\n# build date\nbuild_date = ", 0), 0u);
    EXPECT_NE(text.find("# Number of spaces per tab\ntabwidth = 7\n"), std::string::npos);
    EXPECT_NE(text.find("smarttab = false\n"), std::string::npos);
    EXPECT_NE(text.find("graph_scale = 1.4\n"), std::string::npos);
    // The program folder is not saved in the user's file; the loader below ignores it there too.
    EXPECT_EQ(text.find("sikvodir"), std::string::npos);
    struct stat st;
    ASSERT_EQ(g_stat(rc_file_path(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions. 0600 lets the owner alone read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Every value is moved away from what was written. Without this step the checks below would
    // pass even if the loader did nothing.
    rcvar_set_int(get_rc_var("tabwidth"), 2, &changed);
    rcvar_set_string(get_rc_var("graph_theme"), "mono", &changed);
    *(double *) get_rc_var("graph_scale")->var = 2.0;
    *(int *) get_rc_var("smarttab")->var = 1;
    set_author_mail(nullptr);
    read_win32_config(0, 0);
    EXPECT_EQ(int_setting("tabwidth"), 7);
    EXPECT_STREQ(text_setting("graph_theme"), "classic");
    EXPECT_STREQ(text_setting("Rbin"), "/opt/R/bin/R");
    EXPECT_DOUBLE_EQ(float_setting("graph_scale"), 1.4);
    EXPECT_EQ(int_setting("smarttab"), 0);
    EXPECT_STREQ(get_author_mail(), "me@example.org");

    // an empty optional setting writes no line at all
    set_author_mail(nullptr);
    ASSERT_EQ(write_rc(OPT_N), 0);
    EXPECT_EQ(slurp(rc_file_path()).find("author_mail"), std::string::npos);
}

// Mixes good and bad lines in one file. A bad line must not stop the good ones after it, and the
// rewrite must contain valid rows only.
TEST_F(Settings, BadFileLoadsWhatIsValidAndIsRewrittenWhole)
{
    int changed = 0;
    // values unlike the defaults: an unreadable line keeps what was there
    rcvar_set_int(get_rc_var("tabwidth"), 5, &changed);
    rcvar_set_int(get_rc_var("main_width"), 520, &changed);
    rcvar_set_int(get_rc_var("manpref"), 0, &changed);
    *(int *) get_rc_var("shellok")->var = 0;
    *(int *) get_rc_var("smarttab")->var = 0;
    *(double *) get_rc_var("graph_scale")->var = 1.2;
    // The length is given because these are raw bytes, not text. 0xff and 0xfe cannot occur in
    // UTF-8, so the font name built from them is invalid and must load as empty.
    std::string junk("\x01\x02\xff\xfe", 4);
    // The Fixed_font line has a null byte inside it, so its length, 22, is passed by hand: 17
    // characters up to "Mono", the null, and 4 more with the newline. Change the number together
    // with the text.
    std::string text =
        "# sikvo config file\n"
        "no_such_key = 12\n"
        "tabwidth = many\n"                          // keeps what it held
        "smarttab = perhaps\n"
        "graph_scale = big\n"
        "main_width = 777\n"
        "modtab_digits =16\n"                        // value starts 3 after the key
        "modtab_decimals=3\n"                        // no blanks: the whole is the key
        "shellok = true\n"
        "userdir = /tmp/sikvo-work\n"
        "sikvodir = /not/the/program\n"
        "graph_theme\n"                              // a key alone
        "App_font = " + junk + "\n" +
        std::string("Fixed_font = Mono\0 10\n", 22) +
        "ScriptPage = " + std::string(700, 'x') + "\n" +
        "manpref = 2\n"
        "recent_data_files0 /a/b.sdx\n"
        "recent_script_files0 /a/c.inp\n";
    spit(rc_file_path(), text);
    read_win32_config(0, 0);

    EXPECT_EQ(int_setting("tabwidth"), 5);
    EXPECT_EQ(int_setting("smarttab"), 0);
    EXPECT_DOUBLE_EQ(float_setting("graph_scale"), 1.2);
    EXPECT_EQ(int_setting("main_width"), 777);
    // The value is taken from a fixed place, past the key and three more characters. In
    // "modtab_digits =16" those three are " =1", which leaves "6".
    EXPECT_EQ(int_setting("modtab_digits"), 6);
    // With no blank to end it, "modtab_decimals=3" is read as one unknown key, so the 3 is not
    // stored.
    EXPECT_EQ(int_setting("modtab_decimals"), 0);
    EXPECT_EQ(int_setting("shellok"), 1);
    EXPECT_EQ(int_setting("manpref"), 2);
    // The file said userdir, but the value arrives in workdir, and the rewrite uses that newer
    // key. Only the start is compared, which leaves room for a trailing separator.
    EXPECT_EQ(std::string(text_setting("workdir")).rfind("/tmp/sikvo-work", 0), 0u);
    EXPECT_STREQ(text_setting("App_font"), "");
    EXPECT_STREQ(text_setting("Fixed_font"), "Mono");
    // The 700 characters are cut to fit: at most 23 are kept.
    EXPECT_LE(strlen(text_setting("ScriptPage")), 23u);
    EXPECT_STRNE(text_setting("sikvodir"), "/not/the/program");

    ASSERT_EQ(write_rc(OPT_N), 0);
    std::string out = slurp(rc_file_path());
    // Shows that the invalid font bytes did not find their way back into the file.
    EXPECT_TRUE(g_utf8_validate(out.data(), (gssize) out.size(), nullptr));
    EXPECT_EQ(out.find("no_such_key"), std::string::npos);
    EXPECT_NE(out.find("main_width = 777\n"), std::string::npos);
    EXPECT_NE(out.find("workdir = /tmp/sikvo-work"), std::string::npos);
    // the recent-file sections survive the rewrite, at the end
    EXPECT_NE(out.find("recent_data_files0 /a/b.sdx\nrecent_script_files0 /a/c.inp\n"),
              std::string::npos);
    size_t rows = 0;
    // The table ends with a row whose key is null. Adding or removing a setting means changing the
    // expected count below.
    for (rc_var *r = rc_vars; r->key != nullptr; r++) rows++;
    EXPECT_EQ(rows, 69u);
}

// The loader says when the user's file is there but cannot be read; a
// missing file is no failure (the defaults stand).
TEST_F(Settings, LoaderReportsAFileItCannotRead)
{
    int changed = 0;
    struct {
        const char *what;
        int kind;  // 0 none, 1 a readable file, 2 a folder in its place
        int status;
    } cases[] = {{"no file", 0, 0}, {"a file", 1, 0}, {"unreadable", 2, ERR_FILE_OPEN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_remove(rc_file_path());
        // 3 is neither the 6 in the readable file nor a value from another case, so the last check
        // in the loop tells loaded from untouched.
        rcvar_set_int(get_rc_var("tabwidth"), 3, &changed);
        if (c.kind == 1) {
            spit(rc_file_path(), "tabwidth = 6\n");
        } else if (c.kind == 2) {
            // A folder at the path exists but cannot be read as a file, whatever the user's
            // permissions, so it works even for an administrator account.
            ASSERT_EQ(g_mkdir_with_parents(rc_file_path(), 0700), 0);
        }
        EXPECT_EQ(read_win32_config(0, 0), c.status);
        // Starts at -1 so that the 0 expected below must have been written by the call, on failure
        // as well as on success.
        int updated = -1;
        EXPECT_EQ(read_settings_file(rc_file_path(), &updated), c.status);
        EXPECT_EQ(updated, 0);
        EXPECT_EQ(int_setting("tabwidth"), c.kind == 1 ? 6 : 3);
    }
    // The last case leaves a folder at the settings path. It is removed here so that later tests
    // can write a file there.
    g_rmdir(rc_file_path());
    rcvar_set_int(get_rc_var("tabwidth"), 4, &changed);
}

// Both files set DataPage and ScriptPage. The administrator's DataPage wins and is marked fixed,
// while ScriptPage comes after the line that ends that file, so the user's value stands.
TEST_F(Settings, AdministratorFileFixesItsSettings)
{
    std::string path = std::string(sikvo_home()) + "sikvonet.txt";
    const char *admin = path.c_str();
    // The test overwrites this file and then deletes it, so it must stop if one already exists in
    // the program folder.
    ASSERT_FALSE(g_file_test(admin, G_FILE_TEST_EXISTS));
    // a program folder on another drive ends the administrator file there
    spit(admin, "  # the site's settings\n"
                "  DataPage = Admin\n"
                "sikvodir = Q:\\elsewhere\n"
                "ScriptPage = Never\n");
    spit(rc_file_path(), "DataPage = User\nScriptPage = User\n");
    read_win32_config(0, 0);
    // Removed straight after loading, before the checks, so that it does not affect later loads.
    g_remove(admin);
    EXPECT_STREQ(get_datapage(), "Admin");
    EXPECT_TRUE(get_rc_var("DataPage")->flags & RC_FIXED);
    EXPECT_STREQ(get_scriptpage(), "User");
    EXPECT_FALSE(get_rc_var("ScriptPage")->flags & RC_FIXED);
}

TEST_F(Settings, FailedWriteIsReportedAndLeavesNoDebris)
{
    // A folder in place of the settings file makes the final write impossible, so the failure path
    // runs.
    ASSERT_EQ(g_mkdir_with_parents(rc_file_path(), 0700), 0);
    int n = dialogs_n_messages();
    EXPECT_EQ(write_rc(OPT_N), ERR_FILE_OPEN);
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("Couldn't write to"), std::string::npos);
    gchar *dir = g_path_get_dirname(rc_file_path());
    GDir *d = g_dir_open(dir, 0, nullptr);
    int entries = 0;
    // A temporary file left behind would start with ".sikvo2rc.". The names belong to the GDir and
    // must not be freed; null ends the loop.
    while (const char *name = g_dir_read_name(d)) {
        if (g_str_has_prefix(name, ".sikvo2rc.")) entries++;
    }
    g_dir_close(d);
    g_free(dir);
    EXPECT_EQ(entries, 0);
    g_rmdir(rc_file_path());
}

// The second argument of the loader skips the user's file. The second load, with 0, proves that
// the file was readable and that the flag made the difference.
TEST_F(Settings, IgnoredUserFileIsNotRead)
{
    spit(rc_file_path(), "tabwidth = 9\n");
    int changed = 0;
    rcvar_set_int(get_rc_var("tabwidth"), 4, &changed);
    read_win32_config(0, 1);
    EXPECT_EQ(int_setting("tabwidth"), 4);
    read_win32_config(0, 0);
    EXPECT_EQ(int_setting("tabwidth"), 9);
}

// The counter reports the strongest change so far: 0 for none, 1 for an ordinary setting, 2 for
// the language. A later ordinary change does not lower it, so the caller resets it.
TEST(SettingsChanges, ChangeLevels)
{
    rc_var *tw = get_rc_var("tabwidth"), *lang = get_rc_var("langpref");
    rc_var *hosts = get_rc_var("mpi_hosts"), *theme = get_rc_var("graph_theme");
    int changed = 0;
    rcvar_set_int(tw, int_setting("tabwidth"), &changed);
    EXPECT_EQ(changed, 0);
    rcvar_set_int(tw, int_setting("tabwidth") + 1, &changed);
    EXPECT_EQ(changed, 1);
    rcvar_set_string(lang, "de", &changed);
    EXPECT_EQ(changed, 2);
    rcvar_set_int(tw, int_setting("tabwidth") + 1, &changed);
    EXPECT_EQ(changed, 2);

    changed = 0;
    // A null or empty string is ignored for graph_theme, which must keep a value, but null clears
    // mpi_hosts. The difference lies in the setting, not in the call.
    rcvar_set_string(theme, "", &changed);
    EXPECT_EQ(changed, 0);
    rcvar_set_string(theme, nullptr, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_STRNE(text_setting("graph_theme"), "");
    rcvar_set_string(hosts, "/etc/hosts.mpi", &changed);
    rcvar_set_string(hosts, nullptr, &changed);
    EXPECT_STREQ(text_setting("mpi_hosts"), "");
    rcvar_set_string(lang, "", &changed);
    *(char *) lang->var = '\0';
}

TEST(SettingsGetters, SmallRules)
{
    // NAN marks a step that does not exist: up from the largest scale, 2.0, down from the
    // smallest, 0.8, or from 1.3, which is not one of the scales. From 1.0 the neighbours are 1.1
    // and 0.8.
    struct {
        double x;
        int dir;
        double want;
    } scales[] = {{1.0, 1, 1.1}, {1.0, -1, 0.8}, {2.0, 1, NAN}, {0.8, -1, NAN}, {1.3, 1, NAN}};
    for (const auto &c : scales) {
        double got = next_graph_scale(c.x, c.dir);
        // NaN is not equal to itself, so these rows need their own test.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << c.x;
        } else {
            EXPECT_DOUBLE_EQ(got, c.want);
        }
    }
    EXPECT_DOUBLE_EQ(min_graph_scale(), 0.8);

    // A policy out of range, such as 7, becomes 1; a valid 2 is kept.
    set_script_output_policy(7, nullptr);
    EXPECT_EQ(get_script_output_policy(), 1);
    set_script_output_policy(2, nullptr);
    EXPECT_EQ(get_script_output_policy(), 2);

    // Text that is too long is treated in two ways: a mail address of 32 characters is dropped
    // whole, since a cut one would be wrong, but a page title is shortened to 23.
    set_author_mail(std::string(32, 'a').c_str());
    EXPECT_STREQ(get_author_mail(), "");
    set_datapage("A page title that is far too long to keep");
    EXPECT_EQ(strlen(get_datapage()), 23u);

    EXPECT_EQ(sourceview_style_is_dark("tango"), 0);
    EXPECT_EQ(sourceview_style_is_dark("oblivion"), 1);

    set_model_table_prefs(1, 1, 0, 1, 5, 'f');
    int ch, ts, pv, as, figs;
    char fmt;
    get_model_table_prefs(&ch, &ts, &pv, &as, &figs, &fmt);
    EXPECT_EQ(fmt, 'f');
    EXPECT_EQ(figs, 5);
    set_model_table_prefs(0, 0, 0, 1, 4, 'g');
    get_model_table_prefs(&ch, &ts, &pv, &as, &figs, &fmt);
    EXPECT_EQ(fmt, 'g');
}

// Points the global dataset at a local record and puts the old pointer back at the end. The checks
// are EXPECT and not ASSERT, so a failure cannot skip that step and leave a pointer to a dead
// local.
TEST(SettingsGetters, DefaultRobustEstimator)
{
    dataset_record *saved = dataset;
    dataset = nullptr;
    EXPECT_STREQ(get_default_hc_string(PROBIT), "QML");
    EXPECT_STREQ(get_default_hc_string(OLS), "Arellano");
    dataset_record d{};
    d.v = 3;
    dataset = &d;
    // The data structure and the command decide together. OLS gives HAC on time series, but VAR on
    // the same data gives HC1, and TOBIT gives QML. HC1 and Arellano are the cross-section and
    // panel choices set just below.
    struct {
        int structure, ci;
        const char *want;
    } cases[] = {
        {CROSS_SECTION, OLS, "HC1"}, {TIME_SERIES, OLS, "HAC"}, {TIME_SERIES, VAR, "HC1"},
        {SPECIAL_TIME_SERIES, OLS, "HAC"}, {STACKED_TIME_SERIES, OLS, "Arellano"},
        {STACKED_TIME_SERIES, VAR, "HC1"}, {TIME_SERIES, TOBIT, "QML"},
    };
    set_xsect_hccme("HC1");
    set_panel_hccme("Arellano");
    for (const auto &c : cases) {
        d.structure = c.structure;
        EXPECT_STREQ(get_default_hc_string(c.ci), c.want) << c.structure << " " << c.ci;
    }
    dataset = saved;
}

// Loads without the user's file, then checks that the dump hides everything before the "@" of the
// proxy but keeps the host and port.
TEST(SettingsDump, WritesEveryRowAndHidesProxyCredentials)
{
    read_win32_config(0, 1);
    int changed = 0;
    rcvar_set_string(get_rc_var("dbproxy"), "user:secret@proxy.example:8080", &changed);
    dump_rc();
    std::string path = std::string(sikvo_workdir()) + "config-dump.txt";
    std::string text = slurp(path.c_str());
    EXPECT_EQ(text.rfind("sikvo version 2026c-git\nbuilt with GTK ", 0), 0u);
    EXPECT_NE(text.find("# Main sikvo directory\nsikvodir = "), std::string::npos);
    EXPECT_NE(text.find("dbproxy = ***@proxy.example:8080\n"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("Directory '"), std::string::npos);
    // The setting lives on in memory after the test, so it is cleared for the tests that follow.
    rcvar_set_string(get_rc_var("dbproxy"), nullptr, &changed);
}

}
