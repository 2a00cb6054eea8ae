// The package editor: a package made from functions, saved, validated,
// reloaded and called with the same results; the checks before a save;
// spec files written and built back into a package; schema messages for
// a broken file; uploads to a local stand-in server with the login asked
// in a dialog and kept out of every file and log.
#include <algorithm>
#include <fstream>
#include <functional>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs.h"
#include "filelists.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "gui_test_util.h"
#include "selector_priv.h"
#include "settings.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"
#include "viewers.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

const char *const pe_functions = "function scalar pe_helper(scalar x)\n"
                                 "  return 2*x\n"
                                 "end function\n"
                                 "function scalar pe_twice(scalar x, scalar k[default=1])\n"
                                 "  return pe_helper(x) + k\n"
                                 "end function\n";

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string in_home(const std::string &name) { return std::string(sikvo_dotdir()) + name; }

pkg_edit_info *open_editor(void)
{
    pkg_edit_info *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *name = gtk_widget_get_name(GTK_WIDGET(l->data));
        if (name != nullptr && strcmp(name, "pkg-editor") == 0) {
            found = (pkg_edit_info *) g_object_get_data(G_OBJECT(l->data), "finfo");
        }
    }
    g_list_free(tops);
    return found;
}

double call_twice(double x)
{
    int err = 0;
    std::string line = "scalar pe_r = pe_twice(" + std::to_string(x) + ")\n";
    run_text(line, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    return scalar_value("pe_r");
}

void type_into(windata_t *vwin, const char *text)
{
    textview_set_text(vwin->text, text);
    vwin_save_callback(nullptr, vwin);
}

void set_entries(pkg_edit_info *finfo, const std::vector<const char *> &values)
{
    for (size_t i = 0; i < values.size(); i++) {
        gtk_entry_set_text(GTK_ENTRY(finfo->entries[i]), values[i]);
    }
}

// A new package "pedemo" in the editor, its fields, help and sample filled in.
pkg_edit_info *filled_new_editor(void)
{
    int err = 0;
    run_text(pe_functions, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    edit_new_function_package("pedemo", {"pe_twice"}, {"pe_helper"});
    pkg_edit_info *finfo = open_editor();
    if (finfo == nullptr) return nullptr;
    set_entries(finfo, {"A. Tester", "a.tester@example.org", "1.10", "2026-12-01",
                        "Twice and a bit"});
    gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->tag_combos[0]), 3);
    regular_help_text_callback(nullptr, finfo);
    type_into(finfo->help_window, "pe_twice(x, k) gives 2x + k.");
    edit_sample_callback(nullptr, finfo);
    type_into(finfo->sample_window, "include pedemo.spk\nscalar y = pe_twice(3)\nprint y\n");
    return finfo;
}

// A first save as the user makes it: a location of one's own choosing,
// then the file chooser.
int first_save(pkg_edit_info *finfo, const std::string &path)
{
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Save it to a location");
    dialog_test_queue_file(path.c_str(), -1);
    return finfo_save(finfo);
}

void close_editors(void)
{
    while (pkg_edit_info *finfo = open_editor()) {
        finfo->modified = 0;
        gtk_widget_destroy(finfo->window);
    }
    drain_events();
}

struct FnsaveTest : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        dialog_test_clear_queue();
    }
    void TearDown() override
    {
        close_editors();
        for (const char *f : {"pedemo.spk", "pedemo.spec", "pedemo.inp"}) {
            function_package_unload_full_by_filename(in_home(f).c_str());
            // the next test saves there again, through a chooser that
            // would ask before overwriting
            g_remove(in_home(f).c_str());
        }
        if (function_package *p = get_function_package_by_name("pedemo")) {
            const char *path = get_function_package_path_by_name("pedemo");
            if (path != nullptr) function_package_unload_full_by_filename(path);
            (void) p;
        }
        int err = 0;
        run_text("catch function pe_twice delete\ncatch function pe_helper delete\n", &err);
        // the files a test wrote: the next one's file chooser would
        // otherwise stop to ask whether to replace them
        for (const char *f : {"pedemo.spk", "pedemo.spec", "pedemo.inp", "pedemo_help.txt",
                              "pedemo_sample.inp"}) {
            g_remove(in_home(f).c_str());
        }
    }
};

TEST_F(FnsaveTest, PackageMadeInTheEditorReloadsAndGivesTheSameResults)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(finfo->window)), "sikvo: pedemo *");
    EXPECT_EQ(finfo->tags, "C12");
    const double before[2] = {call_twice(3), call_twice(-1.5)};
    EXPECT_DOUBLE_EQ(before[0], 7);

    std::string path = in_home("pedemo.spk");
    ASSERT_EQ(first_save(finfo, path), 0) << sikvo_errmsg_get();
    ASSERT_EQ(finfo->fname, path) << dialogs_last_message();
    EXPECT_EQ(finfo->modified, 0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(finfo->window)), "sikvo: pedemo");
    EXPECT_TRUE(gtk_widget_get_sensitive(finfo->validate_button));
    EXPECT_EQ(validate_package_file(path.c_str(), 1), 0);
    EXPECT_STREQ(dialogs_last_message(), "pedemo.spk: validated against DTD OK");
    // the saved package heads the recent packages
    ASSERT_NE(filelist_entry(FILE_LIST_SPK, 0), nullptr);
    EXPECT_EQ(fnamecmp(filelist_entry(FILE_LIST_SPK, 0), path.c_str()), 0) << filelist_entry(FILE_LIST_SPK, 0);

    close_editors();
    ASSERT_EQ(function_package_unload_full_by_filename(path.c_str()), 0);
    EXPECT_EQ(get_user_function_by_name("pe_twice"), nullptr);
    int err = 0;
    run_text("include " + path + "\n", &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_DOUBLE_EQ(call_twice(3), before[0]);
    EXPECT_DOUBLE_EQ(call_twice(-1.5), before[1]);

    // reopened, the editor shows what was saved
    edit_function_package(path.c_str());
    finfo = open_editor();
    ASSERT_NE(finfo, nullptr);
    const char *want[5] = {"A. Tester", "a.tester@example.org", "1.10", "2026-12-01",
                           "Twice and a bit"};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(finfo->entries[i])), want[i]);
    }
    EXPECT_EQ(finfo->pubnames, std::vector<std::string>{"pe_twice"});
    EXPECT_EQ(finfo->privnames, std::vector<std::string>{"pe_helper"});
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(finfo->tag_combos[0])), 3);
    EXPECT_EQ(finfo->help, "pe_twice(x, k) gives 2x + k.");
    EXPECT_EQ(finfo->min_version, 20180);
    EXPECT_EQ(finfo->modified, 0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(finfo->window)), "sikvo: pedemo");
    // a second request presents the same editor
    edit_function_package(path.c_str());
    EXPECT_EQ(open_editor(), finfo);
}

TEST_F(FnsaveTest, SaveRefusesIncompleteOrBadFields)
{
    struct Case {
        int entry;             // entry to change, -1 none
        const char *text;
        bool clear_tags;
        const char *message;
    } cases[] = {
        {0, "", false, "Please complete all fields"},
        {4, "???", false, "Please complete all fields"},
        {1, "a tester@example.org", false, "Please supply a valid email address"},
        {1, "nobody.example.org", false, "Please supply a valid email address"},
        {2, "1.2.3", false, "Invalid version string: use numbers and '.' only"},
        {2, ".5", false, "Invalid version string: use numbers and '.' only"},
        {2, "1.", false, "Invalid version string: use numbers and '.' only"},
        {-1, nullptr, true, "Please select a tag (or two) for this package"},
    };
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    for (const Case &c : cases) {
        set_entries(finfo, {"A. Tester", "a.tester@example.org", "12", "2026-12-01", "Twice"});
        gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->tag_combos[0]), c.clear_tags ? 0 : 3);
        if (c.entry >= 0) gtk_entry_set_text(GTK_ENTRY(finfo->entries[c.entry]), c.text);
        EXPECT_EQ(finfo_save(finfo), 1) << c.message;
        EXPECT_STREQ(dialogs_last_message(), c.message);
        if (c.entry == 0) {
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(finfo->entries[0])), "???");
        }
        EXPECT_TRUE(finfo->fname.empty());
    }
    // a first save checks the file name
    set_entries(finfo, {"A. Tester", "a.tester@example.org", "12", "2026-12-01", "Twice"});
    gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->tag_combos[0]), 3);
    struct Name {
        std::string stem;
        bool ok;
    } names[] = {{"bad-name", false}, {"9lives", false}, {std::string(32, 'p'), false},
                 {std::string(31, 'p'), true}};
    for (const Name &n : names) {
        std::string path = in_home(n.stem + ".spk");
        EXPECT_EQ(first_save(finfo, path), n.ok ? 0 : 1) << "a refused name saves nothing";
        EXPECT_EQ(finfo->fname.empty(), !n.ok) << n.stem;
        EXPECT_EQ(g_file_test(path.c_str(), G_FILE_TEST_EXISTS), n.ok) << n.stem;
        if (!n.ok) {
            EXPECT_TRUE(g_str_has_prefix(dialogs_last_message(), "Invalid package filename"));
        }
    }
    close_editors();
    function_package_unload_full_by_filename(in_home(std::string(31, 'p') + ".spk").c_str());
}

TEST_F(FnsaveTest, SpecFileRoundTrip)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    finfo->data_req = 4;
    finfo->min_version = 20141;
    std::string path = in_home("pedemo.spk"), spec = in_home("pedemo.spec");
    ASSERT_EQ(first_save(finfo, path), 0) << sikvo_errmsg_get();
    ASSERT_EQ(finfo->fname, path) << dialogs_last_message();
    finfo->help_fname = "pedemo_help.txt";
    ASSERT_EQ(save_function_package_spec(spec.c_str(), finfo), 0);
    std::string text = slurp(spec);
    const char *lines[] = {"author = A. Tester\n", "email = a.tester@example.org\n",
                           "version = 1.10\n", "tags = C12\n", "min-version = 1.9.91\n",
                           "data-requirement = no-data-ok\n", "public = pe_twice \n",
                           "help = pedemo_help.txt\n", "sample-script = pedemo_sample.inp\n"};
    for (const char *l : lines) EXPECT_NE(text.find(l), std::string::npos) << l << text;
    EXPECT_EQ(slurp(in_home("pedemo_sample.inp")),
              "include pedemo.spk\nscalar y = pe_twice(3)\nprint y\n\n");
    EXPECT_EQ(slurp(in_home("pedemo_help.txt")), "pe_twice(x, k) gives 2x + k.\n");

    // the script export and the package spec file both give the package back
    finfo->save_flags &= ~SAVE_SAMPLE_IN_SCRIPT;
    ASSERT_EQ(save_function_package_as_script(in_home("pedemo.inp").c_str(), finfo), 0);
    std::string script = slurp(in_home("pedemo.inp"));
    EXPECT_TRUE(g_str_has_prefix(script.c_str(), "# author='A. Tester'\n# email='a.tester@"));
    EXPECT_EQ(script.find("sample function call"), std::string::npos);
    close_editors();
    ASSERT_EQ(function_package_unload_full_by_filename(path.c_str()), 0);
    g_remove(path.c_str());
    windata_t *specwin = view_script(spec.c_str(), 1, SPEC_FILE_EDIT);
    ASSERT_NE(specwin, nullptr);
    build_package_from_spec_file(specwin);
    ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << sikvo_errmsg_get();
    EXPECT_EQ(validate_package_file(path.c_str(), 0), 0);
    sikvo_viewer_destroy(specwin);
    function_package_unload_full_by_filename(path.c_str());
    edit_function_package(path.c_str());
    finfo = open_editor();
    ASSERT_NE(finfo, nullptr);
    EXPECT_EQ(finfo->author, "A. Tester");
    EXPECT_EQ(finfo->version, "1.10");
    EXPECT_EQ(finfo->tags, "C12");
    EXPECT_EQ(finfo->data_req, 4);
    EXPECT_EQ(finfo->help, "pe_twice(x, k) gives 2x + k.");
    EXPECT_EQ(finfo->sample, "include pedemo.spk\nscalar y = pe_twice(3)\nprint y\n");
    EXPECT_EQ(finfo->pubnames, std::vector<std::string>{"pe_twice"});
    EXPECT_EQ(finfo->privnames, std::vector<std::string>{"pe_helper"});
    EXPECT_DOUBLE_EQ(call_twice(3), 7);
}

TEST_F(FnsaveTest, BrokenPackageShowsTheSchemaMessage)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<const char *> wanted;
    } cases[] = {
        {"broken1.spk",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<sikvo-package name=\"broken1\" version=\"1.0\" date=\"2026-01-01\">\n"
         "  <author>A</author>\n  <surprise/>\n</sikvo-package>\n",
         {"broken1.spk", "line 4", "surprise"}},
        {"broken2.spk",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<sikvo-package name=\"broken2\" version=\"one\" date=\"2026-01-01\">\n"
         "</sikvo-package>\n",
         {"broken2.spk", "line 2", "version"}},
        {"broken3.spk", "<sikvo-package name=\"broken3\"\n", {"broken3.spk", "line"}},
    };
    for (const Case &c : cases) {
        std::string path = write_file(c.name, c.text);
        int n = dialogs_n_messages();
        EXPECT_EQ(validate_package_file(path.c_str(), 1), 1) << c.name;
        EXPECT_EQ(dialogs_n_messages(), n + 1) << c.name;
        EXPECT_EQ(dialogs_last_type(), GTK_MESSAGE_ERROR);
        for (const char *w : c.wanted) {
            EXPECT_NE(strstr(dialogs_last_message(), w), nullptr) << w << ": " << dialogs_last_message();
        }
    }
}

// ---- upload ----

struct upload_server {
    GPid pid = 0;
    std::string store;
    int port = 0;
    explicit upload_server(int n_uploads)
    {
        gchar *dir = g_dir_make_tmp("sikvo-upload-XXXXXX", nullptr);
        store = dir;
        g_free(dir);
        std::string portfile = store + "/port";
        std::string script = std::string(SIKVO_GUI_TEST_DIR) + "/packages/upload_server.py";
        std::string n = std::to_string(n_uploads);
        const char *argv[] = {"python3", script.c_str(), portfile.c_str(), store.c_str(),
                              n.c_str(), nullptr};
        g_spawn_async(nullptr, (gchar **) argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      &pid, nullptr);
        for (int i = 0; i < 100 && port == 0; i++) {
            g_usleep(50000);
            port = atoi(slurp(portfile).c_str());
        }
    }
    ~upload_server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            g_spawn_close_pid(pid);
        }
        for (const char *f : {"port", "request.txt", "pedemo.spk"}) {
            g_remove((store + "/" + f).c_str());
        }
        g_rmdir(store.c_str());
    }
    std::string url(void) const { return "http://127.0.0.1:" + std::to_string(port) + "/upload"; }
};

void set_upload_url(const std::string &url)
{
    rc_var *v = get_rc_var("pkg_upload_url");
    ASSERT_NE(v, nullptr);
    g_strlcpy((char *) v->var, url.c_str(), v->len);
}

bool file_holds(const std::string &dir, const std::string &secret)
{
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d == nullptr) return false;
    bool found = false;
    while (const char *name = g_dir_read_name(d)) {
        std::string p = dir + "/" + name;
        found = found || (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)
                              ? file_holds(p, secret)
                              : slurp(p).find(secret) != std::string::npos);
    }
    g_dir_close(d);
    return found;
}

struct login_fill {
    login_fill(const char *l, const char *p) : login(l), pass(p) {}
    const char *login;
    const char *pass;
    std::string seen_login, seen_pass;
    bool stayed_open = false;
};

void fill_login(GtkWidget *dlg, gpointer p)
{
    auto *f = (login_fill *) p;
    GtkWidget *entries[2] = {};
    find_first(dlg, [&](GtkWidget *w) {
        if (GTK_IS_ENTRY(w)) entries[gtk_entry_get_visibility(GTK_ENTRY(w)) ? 0 : 1] = w;
        return false;
    });
    ASSERT_TRUE(entries[0] != nullptr && entries[1] != nullptr);
    f->seen_login = gtk_entry_get_text(GTK_ENTRY(entries[0]));
    f->seen_pass = gtk_entry_get_text(GTK_ENTRY(entries[1]));
    gtk_entry_set_text(GTK_ENTRY(entries[0]), f->login);
    gtk_entry_set_text(GTK_ENTRY(entries[1]), f->pass);
    bool destroyed = false;
    gulong id = g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(mark_destroyed), &destroyed);
    press_button(dlg, (gpointer) "gtk-ok");
    f->stayed_open = !destroyed;
    if (!destroyed) {
        g_signal_handler_disconnect(G_OBJECT(dlg), id);
        press_button(dlg, (gpointer) "gtk-cancel");
    }
}

TEST_F(FnsaveTest, UploadReachesTheServerAndKeepsThePasswordOutOfFiles)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    std::string path = in_home("pedemo.spk");
    ASSERT_EQ(first_save(finfo, path), 0) << sikvo_errmsg_get();
    ASSERT_EQ(finfo->fname, path) << dialogs_last_message();
    const char *secret = "s3cr3t-Pa55";

    // a login without a password keeps the dialog open, and nothing is sent
    upload_server server(2);
    ASSERT_GT(server.port, 0);
    set_upload_url(server.url());
    login_fill nopass{"author1", ""};
    dialog_test_queue_action(fill_login, &nopass);
    pkg_upload_action(finfo);
    EXPECT_TRUE(nopass.stayed_open);
    EXPECT_FALSE(g_file_test((server.store + "/request.txt").c_str(), G_FILE_TEST_EXISTS));

    login_fill first{"author1", secret};
    dialog_test_queue_action(fill_login, &first);
    pkg_upload_action(finfo);
    EXPECT_STREQ(dialogs_last_message(), "Received pedemo.spk from author1");
    EXPECT_EQ(slurp(server.store + "/pedemo.spk"), slurp(path));
    EXPECT_EQ(slurp(server.store + "/request.txt"),
              std::string("/upload author1 ") + secret + " pedemo.spk\n");

    // the second dialog comes filled in from the first
    login_fill second{"author1", secret};
    dialog_test_queue_action(fill_login, &second);
    ASSERT_EQ(upload_specified_package(path.c_str()), 0);
    EXPECT_EQ(second.seen_login, "author1");
    EXPECT_EQ(second.seen_pass, secret);
    EXPECT_STREQ(dialogs_last_message(), "Received pedemo.spk from author1");

    write_rc(OPT_NONE);
    EXPECT_FALSE(file_holds(test_home_dir(), secret));
    EXPECT_EQ(logged().find(secret), std::string::npos);
}

TEST_F(FnsaveTest, UploadToAnUnreachableServerSaysWhere)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    std::string path = in_home("pedemo.spk");
    ASSERT_EQ(first_save(finfo, path), 0) << sikvo_errmsg_get();
    ASSERT_EQ(finfo->fname, path) << dialogs_last_message();
    set_upload_url("http://127.0.0.1:9/upload");
    login_fill f{"author1", "pw"};
    dialog_test_queue_action(fill_login, &f);
    pkg_upload_action(finfo);
    EXPECT_EQ(dialogs_last_type(), GTK_MESSAGE_ERROR);
    EXPECT_NE(strstr(dialogs_last_message(), "http://127.0.0.1:9/upload"), nullptr)
        << dialogs_last_message();
}


TEST_F(FnsaveTest, CodeWindowSavesRefuseRenamesAndBadTypes)
{
    struct Case {
        const char *text;
        int ret;
        const char *message;
    } cases[] = {
        {"function scalar pe_twice(scalar x)\n  return x\nend function\n", 0, nullptr},
        {"  \tfunction   matrix pe_twice (scalar x)\n", 0, nullptr},
        {"# no function line at all\n", 2, "pe_twice: the text defines no function"},
        {"print \"function scalar pe_twice\"\n", 2, "pe_twice: the text defines no function"},
        {"function scalar pe_thrice(scalar x)\n", 2, "You can't change the name of a function here"},
        {"function banana pe_twice(scalar x)\n", 2, "pe_twice: bad or missing return type"},
        {"function void pe_twice(scalar x)\n", 0, nullptr},
    };
    for (const Case &c : cases) {
        sikvo_errmsg_set("");
        EXPECT_EQ(pretest_funcname(c.text, "pe_twice"), c.ret) << c.text;
        if (c.message != nullptr) {
            EXPECT_STREQ(sikvo_errmsg_get(), c.message);
        }
    }

    // a saved code window redefines the function inside the package
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    ASSERT_EQ(first_save(finfo, in_home("pedemo.spk")), 0);
    ASSERT_FALSE(finfo->fname.empty()) << dialogs_last_message();
    edit_code_callback(nullptr, finfo);
    ASSERT_EQ(finfo->code_windows.size(), 1u);
    windata_t *code = finfo->code_windows[0];
    edit_code_callback(nullptr, finfo);
    EXPECT_EQ(finfo->code_windows.size(), 1u);
    textview_set_text(code->text, "function scalar pe_twice(scalar x, scalar k[default=1])\n"
                                  "  return pe_helper(x) + 10*k\nend function\n");
    EXPECT_EQ(update_func_code(code), 0) << sikvo_errmsg_get();
    EXPECT_DOUBLE_EQ(call_twice(3), 16);
    EXPECT_EQ(finfo->modified, 1);
    ufunc *f = get_user_function_by_name("pe_twice");
    EXPECT_EQ(sikvo_function_get_package(f), finfo->pkg);
    textview_set_text(code->text, "function scalar renamed(scalar x)\n  return x\nend function\n");
    EXPECT_NE(update_func_code(code), 0);
    EXPECT_STREQ(dialogs_last_message(), "You can't change the name of a function here");
    EXPECT_DOUBLE_EQ(call_twice(3), 16);
    // a text that defines no function is refused, not run inside the package
    type_into(code, "scalar pe_stray = 5\n");
    EXPECT_STREQ(dialogs_last_message(), "pe_twice: the text defines no function");
    EXPECT_TRUE(std::isnan(scalar_value("pe_stray")));
    EXPECT_DOUBLE_EQ(call_twice(3), 16);
}

TEST_F(FnsaveTest, SampleRunCommentsOutOnlyTheOwnInclude)
{
    struct Case {
        const char *sample;
        const char *run;
    } cases[] = {
        {"include pedemo.spk\nscalar y = pe_twice(3)", "# include pedemo.spk\nscalar y = pe_twice(3)\n"},
        {"set verbose off\n   include   pedemo\ninclude pedemo.spk\n",
         "set verbose off\n#    include   pedemo\ninclude pedemo.spk\n"},
        {"include pedemo_extra.spk\nprint 1\n", "include pedemo_extra.spk\nprint 1\n"},
        {"include ped.spk\n", "include ped.spk\n"},
    };
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    ASSERT_EQ(first_save(finfo, in_home("pedemo.spk")), 0);
    ASSERT_FALSE(finfo->fname.empty()) << dialogs_last_message();
    for (const Case &c : cases) {
        textview_set_text(finfo->sample_window->text, c.sample);
        gchar *run = package_sample_get_script(finfo->sample_window);
        EXPECT_STREQ(run, c.run);
        g_free(run);
    }
    // blank text clears the sample; a new sample window starts with the include line
    textview_set_text(finfo->sample_window->text, "  \n");
    update_sample_script(finfo->sample_window);
    EXPECT_TRUE(finfo->sample.empty());
    sikvo_viewer_destroy(finfo->sample_window);
    drain_events();
    EXPECT_EQ(finfo->sample_window, nullptr);
    edit_sample_callback(nullptr, finfo);
    ASSERT_NE(finfo->sample_window, nullptr);
    EXPECT_TRUE(g_str_has_prefix(view_text(finfo->sample_window->text).c_str(), "include pedemo.spk"));
}

TEST_F(FnsaveTest, TagsAndMinimumVersion)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    struct Case {
        int first, second;
        const char *tags;
        int second_after;
    } cases[] = {
        {3, 0, "C12", 0}, {3, 5, "C12 C14", 5}, {5, 5, "C14", 0}, {0, 4, "", 0},
    };
    for (const Case &c : cases) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->tag_combos[0]), c.first);
        gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->tag_combos[1]), c.second);
        EXPECT_EQ(finfo->tags, c.tags) << c.first << " " << c.second;
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(finfo->tag_combos[1])), c.second_after);
        EXPECT_EQ(gtk_widget_get_sensitive(finfo->tag_combos[1]), c.first > 0);
    }
    struct Version {
        int v, mode, want;
    } versions[] = {{10990, 0, 20140}, {10904, 0, 20110}, {10000, 0, 20110}, {10915, 0, 20151},
                    {20110, 1, 10904}, {20141, 1, 10991}, {20105, 1, 10904}, {20153, 1, 20151},
                    {20153, 2, 0},     {20152, 2, 11002}};
    for (const Version &v : versions) {
        EXPECT_EQ(translate_program_version(v.v, v.mode), v.want) << v.v << " " << v.mode;
    }
    GtkWidget *spin = find_widget(finfo->window, GTK_TYPE_SPIN_BUTTON);
    ASSERT_NE(spin, nullptr);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 20141);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), "2014b");
    EXPECT_EQ(finfo->min_version, 20141);
    gtk_entry_set_text(GTK_ENTRY(spin), "2016c");
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    EXPECT_EQ(finfo->min_version, 20162);
}

// ---- the extra properties dialog ----

struct extra_steps {
    std::function<void(pkg_edit_info *)> steps;
    pkg_edit_info *finfo;
};

void run_extra_steps(GtkWidget *, gpointer p)
{
    auto *s = (extra_steps *) p;
    s->steps(s->finfo);
    if (s->finfo->extra_dialog != nullptr) gtk_widget_destroy(s->finfo->extra_dialog);
}

GtkWidget *role_combo(pkg_edit_info *finfo, int role)
{
    GtkWidget *found = nullptr;
    find_first(finfo->extra_dialog, [&](GtkWidget *w) {
        if (GTK_IS_COMBO_BOX(w) && GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "role")) == role) {
            found = w;
        }
        return false;
    });
    return found;
}

// The combo of the window to attach to: the one without a role that is not
// the model requirement.
GtkWidget *window_combo(pkg_edit_info *finfo)
{
    return find_first(finfo->extra_dialog, [finfo](GtkWidget *w) {
        return GTK_IS_COMBO_BOX(w) && g_object_get_data(G_OBJECT(w), "role") == nullptr &&
               w != finfo->modelreq_combo;
    });
}

void choose_text(GtkWidget *combo, const char *text)
{
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    int n = gtk_tree_model_iter_n_children(m, nullptr);
    for (int i = 0; i < n; i++) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
        gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        bool hit = t != nullptr && strcmp(t, text) == 0;
        g_free(t);
        if (hit) return;
    }
    ADD_FAILURE() << "no entry " << text;
}

// The new package saved at path with a third function, pe_show, that can
// print bundles; NULL when that failed.
pkg_edit_info *saved_with_bundle_printer(const std::string &path)
{
    int err = 0;
    run_text("function void pe_show(bundle *b)\n  print \"shown\"\nend function\n", &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    pkg_edit_info *finfo = filled_new_editor();
    if (finfo == nullptr) return nullptr;
    finfo->pubnames.push_back("pe_show");
    EXPECT_EQ(first_save(finfo, path), 0) << sikvo_errmsg_get();
    return finfo->fname.empty() ? nullptr : finfo;
}

TEST_F(FnsaveTest, ExtraPropertiesRolesMenuAndDataFiles)
{
    std::string path = in_home("pedemo.spk");
    pkg_edit_info *finfo = saved_with_bundle_printer(path);
    ASSERT_NE(finfo, nullptr);
    ASSERT_EQ(finfo->fname, path) << dialogs_last_message();
    finfo->model_req = 93;
    finfo->data_access = 1;
    write_file("pedemo.csv", "y\n1\n");

    extra_steps steps{[](pkg_edit_info *fi) {
                          // nothing changed yet; every role has its row
                          EXPECT_EQ(process_extra_properties(fi, 0, 0), 0);
                          for (int r = 1; r <= 11; r++) EXPECT_NE(role_combo(fi, r), nullptr) << r;
                          choose_text(role_combo(fi, 4), "pe_show");
                          choose_text(role_combo(fi, 2), "pe_show");
                          gchar *t4 = gtk_combo_box_text_get_active_text(
                              GTK_COMBO_BOX_TEXT(role_combo(fi, 4)));
                          EXPECT_STREQ(t4, "none");
                          g_free(t4);
                          gtk_entry_set_text(GTK_ENTRY(fi->datafile_entries[0]), "pedemo.csv");
                          gtk_entry_set_text(GTK_ENTRY(fi->datafile_entries[1]), "missing1.csv");
                          gtk_entry_set_text(GTK_ENTRY(fi->datafile_entries[2]), "missing2.csv");
                          gtk_entry_set_text(GTK_ENTRY(fi->depends_entries[0]), "helperlib");
                          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fi->provider_check), TRUE);
                          EXPECT_GT(process_extra_properties(fi, 1, 0), 0);
                      },
                      finfo};
    dialog_test_queue_action(run_extra_steps, &steps);
    extra_properties_dialog(nullptr, finfo);
    EXPECT_EQ(finfo->extra_dialog, nullptr);
    EXPECT_EQ(finfo->special_funcs[1], "pe_show");
    EXPECT_TRUE(finfo->special_funcs[3].empty() || finfo->special_funcs[3] == "none");
    EXPECT_EQ(finfo->datafiles,
              (std::vector<std::string>{"pedemo.csv", "missing1.csv", "missing2.csv"}));
    EXPECT_NE(strstr(dialogs_last_message(), "missing1.csv"), nullptr) << dialogs_last_message();
    EXPECT_EQ(finfo->depends, std::vector<std::string>{"helperlib"});
    EXPECT_EQ(finfo->provider, "helperlib");
    EXPECT_EQ(finfo->modified, 1);

    // window "none" clears the attachment, keeps the model requirement and data access
    finfo->menu_path = "MODELWIN/Tests";
    finfo->menuwin = 2;
    finfo->menu_label = "Demo";
    extra_steps none{[](pkg_edit_info *fi) {
                         EXPECT_EQ(process_extra_properties(fi, 0, 0), 0);
                         EXPECT_TRUE(gtk_widget_get_sensitive(fi->modelreq_combo));
                         gtk_combo_box_set_active(GTK_COMBO_BOX(window_combo(fi)), 0);
                         EXPECT_FALSE(gtk_widget_get_sensitive(fi->shown_tree));
                         EXPECT_EQ(process_extra_properties(fi, 1, 0), 1);
                     },
                     finfo};
    dialog_test_queue_action(run_extra_steps, &none);
    extra_properties_dialog(nullptr, finfo);
    EXPECT_TRUE(finfo->menu_path.empty());
    EXPECT_EQ(finfo->menuwin, 0);
    EXPECT_EQ(finfo->model_req, 93);
    EXPECT_EQ(finfo->data_access, 1);
}


std::vector<std::string> list_names(GtkWidget *view)
{
    std::vector<std::string> out;
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *name = nullptr;
        gtk_tree_model_get(m, &it, COL_NAME, &name, -1);
        out.push_back(name != nullptr ? name : "");
        g_free(name);
    }
    return out;
}

TEST_F(FnsaveTest, FunctionChoiceForANewPackage)
{
    int err = 0;
    run_text(pe_functions, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    selector *sr = package_functions_selector(PKG_NEW_FUNCS, "Select functions", nullptr,
                                              nullptr, {}, {});
    ASSERT_NE(sr, nullptr);
    std::vector<std::string> offered = list_names(sr->left_list);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "pe_twice"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "pe_helper"), offered.end());
    struct Case {
        const char *name;
        bool with_public;
        int ret;
        const char *message;
    } cases[] = {
        {"", true, 1, nullptr},
        {"has blank", true, 1, "Invalid package name"},
        {"bad-name", true, 1, "Invalid package name"},
        {"9lives", true, 1, "Invalid package name"},
        {"pedemo.spk", false, 1, "You must specify a public interface"},
        {"pedemo.spk", true, 0, nullptr},
    };
    for (const Case &c : cases) {
        gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), c.name);
        GtkListStore *pub = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list1)));
        gtk_list_store_clear(pub);
        if (c.with_public) {
            GtkTreeIter it;
            gtk_list_store_append(pub, &it);
            gtk_list_store_set(pub, &it, COL_ID, 0, COL_LAG, 0, COL_NAME, "pe_twice", -1);
        }
        int n = dialogs_n_messages();
        EXPECT_EQ(functions_selected_callback(sr), c.ret) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(g_str_has_prefix(dialogs_last_message(), c.message)) << dialogs_last_message();
        } else if (c.ret != 0) {
            EXPECT_EQ(dialogs_n_messages(), n);
        }
    }
    gtk_widget_destroy(sr->dialog);
    pkg_edit_info *finfo = open_editor();
    ASSERT_NE(finfo, nullptr);
    EXPECT_EQ(finfo->new_name, "pedemo");
    EXPECT_EQ(finfo->pubnames, std::vector<std::string>{"pe_twice"});
    EXPECT_TRUE(finfo->privnames.empty());
}

TEST_F(FnsaveTest, RevisedFunctionListKeepsOnlyRolesStillInThePackage)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    finfo->special_funcs[0] = "pe_twice";     // gui-main: public or private
    finfo->special_funcs[6] = "pe_helper";    // gui-precheck: private only
    finfo->special_funcs[7] = "pe_twice";
    finfo->assign_names = {"pe_twice"};
    finfo->modified = 0;
    revise_function_package(finfo, {"pe_twice"}, {"pe_helper"});
    EXPECT_EQ(finfo->modified, 0);
    revise_function_package(finfo, {"pe_helper"}, {"pe_twice"});
    EXPECT_EQ(finfo->modified, 1);
    EXPECT_EQ(finfo->active_func, "pe_helper");
    EXPECT_EQ(finfo->special_funcs[0], "pe_twice");
    EXPECT_TRUE(finfo->special_funcs[6].empty());
    EXPECT_EQ(finfo->special_funcs[7], "pe_twice");
    EXPECT_TRUE(finfo->assign_names.empty());
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(finfo->func_selector));
    EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 2);
    gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->func_selector), 1);
    EXPECT_EQ(finfo->active_func, "pe_twice");

    // the add/remove dialog hands its lists to the editor
    selector *sr = package_functions_selector(PKG_EDIT_FUNCS, "pedemo", finfo, nullptr,
                                              finfo->pubnames, finfo->privnames);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(list_names(sr->right_list1), std::vector<std::string>{"pe_helper"});
    EXPECT_EQ(list_names(sr->right_list2), std::vector<std::string>{"pe_twice"});
    gtk_list_store_clear(GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list1))));
    EXPECT_EQ(pkg_add_remove_callback(sr), 1);
    EXPECT_STREQ(dialogs_last_message(), "You must specify a public interface");
    gtk_widget_destroy(sr->dialog);
}

TEST_F(FnsaveTest, SaveMenuOffersWhatTheStateAllows)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    auto sensitive = [finfo](const char *name) {
        std::string path = std::string("/popup/") + name;
        GtkAction *a = gtk_ui_manager_get_action(finfo->save_menu_ui, path.c_str());
        return a != nullptr && gtk_action_get_sensitive(a);
    };
    struct Case {
        bool saved, modified, datafiles;
        bool save, zip, upload;
    } cases[] = {
        {false, true, false, true, false, false},
        {true, false, false, false, false, true},
        {true, false, true, false, true, true},
        {true, true, true, true, false, true},
    };
    for (const Case &c : cases) {
        if (c.saved && finfo->fname.empty()) {
            ASSERT_EQ(first_save(finfo, in_home("pedemo.spk")), 0);
        }
        finfo->modified = c.modified;
        finfo->datafiles = c.datafiles ? std::vector<std::string>{"pedemo.csv"}
                                       : std::vector<std::string>{};
        pkg_save_popup(nullptr, finfo);
        EXPECT_EQ(sensitive("Save"), c.save);
        EXPECT_EQ(sensitive("SaveZip"), c.zip);
        EXPECT_EQ(sensitive("Upload"), c.upload);
        EXPECT_TRUE(sensitive("WriteInp") && sensitive("WriteSpec"));
    }
}


TEST_F(FnsaveTest, MenuNodeWithoutLabelWarnsAndKeepsThePath)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    ASSERT_EQ(first_save(finfo, in_home("pedemo.spk")), 0);
    extra_steps steps{[](pkg_edit_info *fi) {
                          gtk_combo_box_set_active(GTK_COMBO_BOX(window_combo(fi)), 2);
                          EXPECT_EQ(fi->shown_tree, fi->model_tree);
                          EXPECT_TRUE(gtk_widget_get_sensitive(fi->modelreq_combo));
                          GtkTreeSelection *sel =
                              gtk_tree_view_get_selection(GTK_TREE_VIEW(fi->shown_tree));
                          GtkTreePath *tp = gtk_tree_path_new_from_string("1");
                          gtk_tree_selection_select_path(sel, tp);
                          gtk_tree_path_free(tp);
                          choose_text(fi->modelreq_combo, "ols");
                          press_button(fi->extra_dialog, (gpointer) "gtk-ok");
                      },
                      finfo};
    dialog_test_queue_action(run_extra_steps, &steps);
    extra_properties_dialog(nullptr, finfo);
    EXPECT_EQ(finfo->extra_dialog, nullptr);
    EXPECT_EQ(finfo->menu_path, "MODELWIN/Tests");
    EXPECT_EQ(finfo->menuwin, 2);
    EXPECT_EQ(finfo->model_req, sikvo_command_number("ols"));
    EXPECT_STREQ(dialogs_last_message(), "To create a menu attachment, you must supply a label.");
}

TEST_F(FnsaveTest, AltPeriodOpensTheCodeOfTheFunctionAtTheCursor)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    ASSERT_EQ(first_save(finfo, in_home("pedemo.spk")), 0);
    edit_code_callback(nullptr, finfo);
    ASSERT_EQ(finfo->code_windows.size(), 1u);
    windata_t *code = finfo->code_windows[0];
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(code->text));
    std::string text = view_text(code->text);
    size_t at = text.find("pe_helper(x)");
    ASSERT_NE(at, std::string::npos) << text;
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buf, &it, (int) at + 3);
    gtk_text_buffer_place_cursor(buf, &it);
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = GDK_KEY_period;
    ev.state = GDK_MOD1_MASK;
    EXPECT_TRUE(catch_codewin_key(code->toplevel, &ev, finfo));
    EXPECT_EQ(finfo->active_func, "pe_helper");
    EXPECT_EQ(finfo->code_windows.size(), 2u);
    // in a package of one function the key goes on
    finfo->privnames.clear();
    EXPECT_FALSE(catch_codewin_key(code->toplevel, &ev, finfo));
}

} // namespace

// Closing a new package's editor and answering Yes to "Save changes?":
// the editor closes only once the package is written.
TEST_F(FnsaveTest, ClosingStaysOpenUntilTheSaveHappened)
{
    std::string installed = in_home("functions/pedemo.spk");
    std::string chosen = in_home("pedemo.spk");
    struct Case {
        const char *what;
        const char *location;     // radio of the location question, NULL: Cancel
        const char *chooser;      // the file chosen, NULL: the chooser cancelled
        bool existing;            // the installed file is there already
        const char *overwrite;    // the answer to "OK to overwrite it?"
        bool closed;
    } cases[] = {
        {"location cancelled", nullptr, nullptr, false, nullptr, false},
        {"chooser cancelled", "Save it to a location", nullptr, false, nullptr, false},
        {"overwrite declined", "Save the file to its standard", nullptr, true, "gtk-no", false},
        {"saved where chosen", "Save it to a location", chosen.c_str(), false, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_remove(installed.c_str());
        g_remove(chosen.c_str());
        if (c.existing) {
            g_mkdir_with_parents(in_home("functions").c_str(), 0755);
            ASSERT_TRUE(g_file_set_contents(installed.c_str(), "keep me", -1, nullptr));
        }
        pkg_edit_info *finfo = filled_new_editor();
        ASSERT_NE(finfo, nullptr);
        ASSERT_EQ(finfo->modified, 1);
        dialog_test_queue_action(press_button, (gpointer) "gtk-yes");
        if (c.location != nullptr) {
            dialog_test_queue_action(choose_radio_then_ok, (gpointer) c.location);
        } else {
            dialog_test_queue_action(press_button, (gpointer) "gtk-cancel");
        }
        if (c.chooser != nullptr) {
            dialog_test_queue_file(c.chooser, -1);
        } else if (c.overwrite != nullptr) {
            dialog_test_queue_action(press_button, (gpointer) c.overwrite);
        } else if (c.location != nullptr) {
            dialog_test_queue_response(GTK_RESPONSE_CANCEL);
        }
        gtk_window_close(GTK_WINDOW(finfo->window));
        drain_events();
        EXPECT_EQ(dialog_test_n_queued(), 0);
        dialog_test_clear_queue();
        EXPECT_EQ(open_editor() == nullptr, c.closed);
        EXPECT_EQ(g_file_test(chosen.c_str(), G_FILE_TEST_EXISTS), c.closed);
        if (c.existing) EXPECT_EQ(slurp(installed), "keep me");
        close_editors();
        function_package_unload_full_by_filename(chosen.c_str());
    }
    g_remove(installed.c_str());
}

// A role whose function no longer suits it (its code was changed in a
// code window) stops the save with the core's word for it; the package
// file stays as it was.
TEST_F(FnsaveTest, ARefusedRoleStopsTheSaveAndSaysWhy)
{
    std::string path = in_home("pedemo.spk");
    pkg_edit_info *finfo = saved_with_bundle_printer(path);
    ASSERT_NE(finfo, nullptr);
    extra_steps steps{[](pkg_edit_info *fi) {
                          choose_text(role_combo(fi, 2), "pe_show");
                          EXPECT_GT(process_extra_properties(fi, 1, 0), 0);
                      },
                      finfo};
    dialog_test_queue_action(run_extra_steps, &steps);
    extra_properties_dialog(nullptr, finfo);
    ASSERT_EQ(finfo->special_funcs[1], "pe_show");
    pkg_save_popup(nullptr, finfo);
    gtk_action_activate(gtk_ui_manager_get_action(finfo->save_menu_ui, "/popup/Save"));
    ASSERT_EQ(finfo->modified, 0) << dialogs_last_message();
    const std::string saved = slurp(path);
    ASSERT_NE(saved.find("bundle-print"), std::string::npos);

    finfo_refill_func_selector(finfo);
    gtk_combo_box_set_active(GTK_COMBO_BOX(finfo->func_selector), 1);
    ASSERT_EQ(finfo->active_func, "pe_show");
    edit_code_callback(nullptr, finfo);
    ASSERT_EQ(finfo->code_windows.size(), 1u);
    type_into(finfo->code_windows[0], "function void pe_show(scalar x)\n  print x\nend function\n");
    ASSERT_EQ(finfo->modified, 1) << dialogs_last_message();
    pkg_save_popup(nullptr, finfo);
    gtk_action_activate(gtk_ui_manager_get_action(finfo->save_menu_ui, "/popup/Save"));
    EXPECT_NE(strstr(dialogs_last_message(), "bundle-print"), nullptr) << dialogs_last_message();
    EXPECT_NE(strstr(dialogs_last_message(), "pe_show"), nullptr) << dialogs_last_message();
    EXPECT_EQ(finfo->modified, 1);
    EXPECT_EQ(slurp(path), saved);
    close_editors();
    int err = 0;
    run_text("catch function pe_show delete\n", &err);
}

// A spec file is written only with every file it names beside it: a help
// file that cannot be written is reported and no spec file appears.
TEST_F(FnsaveTest, SpecFileWithAnUnwritableHelpFileIsNotWritten)
{
    pkg_edit_info *finfo = filled_new_editor();
    ASSERT_NE(finfo, nullptr);
    ASSERT_EQ(first_save(finfo, in_home("pedemo.spk")), 0) << sikvo_errmsg_get();
    std::string spec = in_home("pedemo.spec");
    struct Case {
        const char *help_name;
        bool written;
    } cases[] = {{"no-such-folder/pedemo_help.txt", false}, {"pedemo_help.txt", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.help_name);
        g_remove(spec.c_str());
        dialog_run names;
        names.input = [&](GtkWidget *dlg) {
            // the help text's row proposes the name it had
            GtkWidget *help = find_first(dlg, [](GtkWidget *w) {
                return GTK_IS_ENTRY(w) && g_str_has_suffix(gtk_entry_get_text(GTK_ENTRY(w)), "_help.txt");
            });
            ASSERT_NE(help, nullptr);
            gtk_entry_set_text(GTK_ENTRY(help), c.help_name);
        };
        queue_input(names);
        dialog_test_queue_file(spec.c_str(), -1);
        pkg_save_popup(nullptr, finfo);
        gtk_action_activate(gtk_ui_manager_get_action(finfo->save_menu_ui, "/popup/WriteSpec"));
        drain_events();
        dialog_test_clear_queue();
        EXPECT_TRUE(names.shown);
        EXPECT_EQ(g_file_test(spec.c_str(), G_FILE_TEST_EXISTS), c.written);
        if (!c.written) {
            EXPECT_NE(strstr(dialogs_last_message(), c.help_name), nullptr) << dialogs_last_message();
        } else {
            EXPECT_NE(slurp(spec).find("help = pedemo_help.txt\n"), std::string::npos);
            EXPECT_EQ(slurp(in_home("pedemo_help.txt")), "pe_twice(x, k) gives 2x + k.\n");
        }
    }
    g_remove(in_home("pedemo_help.txt").c_str());
    g_remove(in_home("pedemo_sample.inp").c_str());
}

// The extra properties dialog changes nothing the user did not touch: a
// gui-main function's no-print flag (the row has no box for it) survives
// opening and closing, and every data file and dependency is held, not
// just the first four.
TEST_F(FnsaveTest, ExtraPropertiesKeepWhatItDoesNotShowAndHoldEveryName)
{
    std::string files, path = write_file("xpdemo.spk", "");
    for (int i = 1; i <= 5; i++) files += "    <file>d" + std::to_string(i) + ".csv</file>\n";
    write_file("xpdemo.spk",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<sikvo-package name=\"xpdemo\" version=\"1.0\" date=\"2026-12-28\" min-version=\"2026a\">\n"
               "  <author email=\"pkg@example.org\">Package Tests</author>\n"
               "  <description>Extra properties</description>\n  <tags>C10</tags>\n"
               "  <help>xp_main(x) gives x.</help>\n"
               "  <data-files>\n" + files + "  </data-files>\n"
               "  <role key=\"gui-main\" function=\"xp_main\"/>\n"
               "  <function name=\"xp_main\" return=\"scalar\" no-print=\"true\">\n"
               "    <param name=\"x\" type=\"scalar\"/>\n    <code>\nreturn x\n    </code>\n  </function>\n"
               "  <sample-script>scalar y = xp_main(1)</sample-script>\n"
               "</sikvo-package>\n");
    edit_function_package(path.c_str());
    pkg_edit_info *finfo = open_editor();
    ASSERT_NE(finfo, nullptr) << dialogs_last_message();
    ASSERT_EQ(finfo->datafiles.size(), 5u);
    ASSERT_EQ(finfo->gui_attrs[0] & ATTR_NOPRINT, ATTR_NOPRINT);

    // opened and closed untouched: no question, nothing changed
    extra_steps look{[](pkg_edit_info *fi) {
                         EXPECT_EQ(process_extra_properties(fi, 0, 0), 0);
                         EXPECT_GE(fi->datafile_entries.size(), 6u);
                         press_button(fi->extra_dialog, (gpointer) "gtk-close");
                     },
                     finfo};
    dialog_test_queue_action(run_extra_steps, &look);
    dialog_test_queue_action(press_button, (gpointer) "gtk-yes");   // "Apply changes?", if asked
    extra_properties_dialog(nullptr, finfo);
    EXPECT_EQ(dialog_test_n_queued(), 1) << "no question was to be asked";
    dialog_test_clear_queue();
    EXPECT_EQ(finfo->modified, 0);
    EXPECT_EQ(finfo->gui_attrs[0] & ATTR_NOPRINT, ATTR_NOPRINT);

    // a sixth file and five dependencies typed in, each into the empty
    // entry that follows the last name
    extra_steps grow{[](pkg_edit_info *fi) {
                         gtk_entry_set_text(GTK_ENTRY(fi->datafile_entries[5]), "d6.csv");
                         for (int i = 0; i < 5; i++) {
                             ASSERT_LT((size_t) i, fi->depends_entries.size());
                             gtk_entry_set_text(GTK_ENTRY(fi->depends_entries[i]),
                                                ("dep" + std::to_string(i + 1)).c_str());
                         }
                         EXPECT_EQ(fi->datafile_entries.size(), 7u);
                         press_button(fi->extra_dialog, (gpointer) "gtk-ok");
                     },
                     finfo};
    dialog_test_queue_action(run_extra_steps, &grow);
    extra_properties_dialog(nullptr, finfo);
    dialog_test_clear_queue();
    EXPECT_EQ(finfo->datafiles, (std::vector<std::string>{"d1.csv", "d2.csv", "d3.csv", "d4.csv",
                                                          "d5.csv", "d6.csv"}));
    EXPECT_EQ(finfo->depends,
              (std::vector<std::string>{"dep1", "dep2", "dep3", "dep4", "dep5"}));
    EXPECT_EQ(finfo->gui_attrs[0] & ATTR_NOPRINT, ATTR_NOPRINT);
    close_editors();
    function_package_unload_full_by_filename(path.c_str());
    g_remove(path.c_str());
}
