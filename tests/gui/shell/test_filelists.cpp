// Recent-file lists: recording and removing paths, their menu items, the
// settings-file sections and the working-directory choices.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "filelists.h"
#include "gui_utils.h"
#include "test_mainwin_fixture.h"

namespace {

// Exercises the recent-file lists from outside: paths go in through mkfilelist, come back through
// filelist_entry, and are compared as whole ordered vectors. The lists are state shared by the
// tests, so the fixture brings up the main window, empties the lists before a test and empties
// them again after it. Emptying is done by reading settings from an empty file. Later tests follow
// the same lists into the File menu, the saved settings text and the working-directory choices.
void empty_lists(void)
{
    FILE *fp = tmpfile();
    rc_read_file_lists(fp, nullptr);
    fclose(fp);
}

// mkfilelist may rewrite the buffer it gets, as RelativePathIsStoredAbsolute shows, so it is
// handed a writable copy and never the caller's literal. A path of MAXLEN bytes or more would be
// cut short here.
void record(int list, const char *path)
{
    char buf[MAXLEN];
    g_strlcpy(buf, path, sizeof buf);
    mkfilelist(list, buf, 0);
}

std::vector<std::string> entries(int list)
{
    std::vector<std::string> out;
    // The bound is tested first, so slot MAXRECENT is never asked for. An empty string marks a
    // free slot and ends the walk, which means an entry behind a gap would not be seen.
    for (int i = 0; i < MAXRECENT && filelist_entry(list, i)[0] != '\0'; i++) {
        out.push_back(filelist_entry(list, i));
    }
    return out;
}

GtkWidget *menu_item(const char *path)
{
    // GTK merges menu changes in an idle handler. Without this flush the lookup could return an
    // item from before the last change, or miss a new one.
    gtk_ui_manager_ensure_update(mdata->ui);
    return gtk_ui_manager_get_widget(mdata->ui, path);
}

struct FileLists : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        empty_lists();
    }
    void TearDown() override { empty_lists(); }
};

} // namespace

TEST_F(FileLists, RecordingMovesAndDropsEntries)
{
    // Six entries fill the list exactly. The newest comes first, so file1, recorded first, ends up
    // last.
    for (int i = 1; i <= 6; i++) {
        record(0, ("/d/file" + std::to_string(i) + ".sdx").c_str());
    }
    EXPECT_EQ(entries(0), (std::vector<std::string>{"/d/file6.sdx", "/d/file5.sdx",
                                                    "/d/file4.sdx", "/d/file3.sdx",
                                                    "/d/file2.sdx", "/d/file1.sdx"}));
    // a seventh drops the oldest
    record(0, "/d/file7.sdx");
    EXPECT_EQ(entries(0).size(), 6u);
    EXPECT_EQ(entries(0).front(), "/d/file7.sdx");
    EXPECT_EQ(entries(0).back(), "/d/file2.sdx");
    // the same file in other letters moves up, keeping its stored text
    record(0, "/D/FILE4.SDX/");
    // Letter case and the trailing slash are ignored in the match. file4 goes from index 3 to the
    // front, file7, file6 and file5 shift down by one, and file3 and file2 stay in place, so the
    // size remains six.
    EXPECT_EQ(entries(0), (std::vector<std::string>{"/d/file4.sdx", "/d/file7.sdx",
                                                    "/d/file6.sdx", "/d/file5.sdx",
                                                    "/d/file3.sdx", "/d/file2.sdx"}));
    // the other lists are untouched
    EXPECT_TRUE(entries(1).empty());
    EXPECT_TRUE(entries(2).empty());
}

TEST_F(FileLists, RelativePathIsStoredAbsolute)
{
    char cwd[MAXLEN];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char buf[MAXLEN] = "sub//x.inp";
    mkfilelist(2, buf, 1);
    // The directory is put in front and the doubled slash is folded: from /tmp, "sub//x.inp"
    // becomes "/tmp/sub/x.inp".
    std::string want = std::string(cwd) + "/sub/x.inp";
    EXPECT_EQ(entries(2), std::vector<std::string>{want});
    // The absolute form is also written back into the caller's buffer, which is why buf has the
    // full MAXLEN size.
    EXPECT_STREQ(buf, want.c_str());
    // a list code out of range records nothing
    record(7, "/x/y.inp");
    for (int code = 0; code < 5; code++) {
        EXPECT_EQ(entries(code).size(), code == 2 ? 1u : 0u);
    }
}

TEST_F(FileLists, DeletingCompactsTheList)
{
    record(1, "/s/a.sikvo");
    record(1, "/s/b.sikvo");
    record(1, "/s/c.sikvo");
    // The result tells whether something was removed: 0 when no entry matches, 1 when one does.
    EXPECT_EQ(delete_from_filelist(1, "/s/x.sikvo"), 0);
    EXPECT_EQ(delete_from_filelist(1, "/S/B.sikvo"), 1);
    // The list was c, b, a. Since entries() stops at the first free slot, a hole left by b would
    // hide a and fail this check.
    EXPECT_EQ(entries(1), (std::vector<std::string>{"/s/c.sikvo", "/s/a.sikvo"}));
    // the freed slot takes a new entry
    record(1, "/s/d.sikvo");
    EXPECT_EQ(entries(1), (std::vector<std::string>{"/s/d.sikvo", "/s/c.sikvo", "/s/a.sikvo"}));
}

TEST(FileNames, Comparison)
{
    struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"/home/u/data.sdx", "/home/u/data.sdx", true},
        {"/home/u/Data.SDX", "/home/u/data.sdx", true},
        {"/home/u/dir/", "/home/u/dir", true},
        {"\\home\\u\\x.inp", "/home/u/x.inp", true},
        {"/home/u/a.inp", "/home/u/b.inp", false},
        {"/home/u/a.inp", "/home/u/a.inp.bak", false},
        // a name that is not text in any encoding never matches
        {"/home/u/\xff\xfe", "/home/u/other", false},
    };
    // Under UTF-8 the bytes \xff\xfe form no valid text, which the last case needs. The locale is
    // process-wide and stays set for tests that run later.
    setlocale(LC_ALL, "C.UTF-8");
    for (auto &c : cases) {
        EXPECT_EQ(fnamecmp(c.a, c.b) == 0, c.same) << c.a << " vs " << c.b;
    }
}

TEST_F(FileLists, MenuItemsFollowTheList)
{
    record(2, "/scripts/my_first.inp");
    record(2, "/scripts/second.inp");
    GtkWidget *top = menu_item("/menubar/File/ScriptFiles/RecentScripts/Script 0");
    GtkWidget *next = menu_item("/menubar/File/ScriptFiles/RecentScripts/Script 1");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(top)), "1. second.inp");
    // Item names count from 0 but labels from 1. The underscore is doubled because GTK takes a
    // single one in a menu label as the mnemonic mark; the tooltip keeps the plain path.
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(next)), "2. my__first.inp");
    gchar *tip = gtk_widget_get_tooltip_text(next);
    EXPECT_STREQ(tip, "/scripts/my_first.inp");
    g_free(tip);

    // recording the top entry again leaves the items as they are
    record(2, "/scripts/second.inp");
    // The pointers are compared, not the labels, so a rebuilt item with the same text would fail.
    EXPECT_EQ(menu_item("/menubar/File/ScriptFiles/RecentScripts/Script 0"), top);

    delete_from_filelist(2, "/scripts/second.inp");
    // The item is looked up again because the old pointer may no longer be valid once the list has
    // changed.
    top = menu_item("/menubar/File/ScriptFiles/RecentScripts/Script 0");
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(top)), "1. my__first.inp");
    EXPECT_EQ(menu_item("/menubar/File/ScriptFiles/RecentScripts/Script 1"), nullptr);
}

TEST_F(FileLists, ChoosingADataEntryOpensIt)
{
    std::string path = std::string(g_get_tmp_dir()) + "/filelists_open.sdx";
    test_set_dataset({{"u"}, {"w"}}, 4);
    ASSERT_EQ(sikvo_write_sdx(path.c_str(), nullptr, dataset, OPT_NONE, 0), 0);
    // The data are dropped after writing, so the checks below can only pass if activating the menu
    // entry loads the file.
    test_set_dataset({}, 1);
    data_status = 0;
    record(0, path.c_str());
    GtkAction *action = nullptr;
    // The groups are searched until one knows the action. The list belongs to the UI manager and
    // must not be freed.
    for (GList *g = gtk_ui_manager_get_action_groups(mdata->ui); g && !action; g = g->next) {
        action = gtk_action_group_get_action(GTK_ACTION_GROUP(g->data), "Data 0");
    }
    ASSERT_NE(action, nullptr);
    gtk_action_activate(action);
    // Two series and the constant make 3, with "w" at index 2.
    EXPECT_EQ(dataset->v, 3);
    EXPECT_STREQ(dataset->varname[2], "w");
    EXPECT_STREQ(datafile, path.c_str());
    g_remove(path.c_str());
}

TEST_F(FileLists, SettingsSections)
{
    const char *text =
        "recent_script_files3 /s/three.inp\n"
        "recent_script_files1 /s/one.inp\n"
        "some_other_key = 1\n"
        "recent_script_files0 /s/zero.inp\n"
        "recent_working_dirs0 /home/u/work\n"
        "recent_data_files0 /d/a.sdx\n"
        "recent_data_files1 /d/b.sdx\n"
        "recent_data_files2 /d/c.sdx\n"
        "recent_data_files3 /d/d.sdx\n"
        "recent_data_files4 /d/e.sdx\n"
        "recent_data_files5 /d/f.sdx\n"
        "recent_data_files5 /d/g.sdx\n";
    FILE *fp = tmpfile();
    fputs(text, fp);
    rewind(fp);
    char first[128];
    ASSERT_NE(fgets(first, sizeof first, fp), nullptr);
    // The first line has already been read from the stream and is passed in separately. If it were
    // ignored, /s/three.inp would be missing from the script list.
    EXPECT_EQ(rc_read_file_lists(fp, first), 1);
    fclose(fp);
    // positions come from the line order, not from the digits
    EXPECT_EQ(entries(2), (std::vector<std::string>{"/s/three.inp", "/s/one.inp", "/s/zero.inp"}));
    // a full section skips later lines
    EXPECT_EQ(entries(0).size(), 6u);
    // Key 5 occurs twice. /d/f.sdx takes the sixth and last place, so /d/g.sdx is dropped.
    EXPECT_EQ(entries(0).back(), "/d/f.sdx");

    fp = tmpfile();
    rc_save_file_lists(fp);
    rewind(fp);
    std::string saved;
    char line[256];
    while (fgets(line, sizeof line, fp)) {
        saved += line;
    }
    fclose(fp);
    // Saving numbers the entries afresh by position, so script keys 3, 1, 0 come out as 0, 1, 2.
    // Keys that are not list entries are not written.
    EXPECT_EQ(saved,
              "recent_data_files0 /d/a.sdx\nrecent_data_files1 /d/b.sdx\n"
              "recent_data_files2 /d/c.sdx\nrecent_data_files3 /d/d.sdx\n"
              "recent_data_files4 /d/e.sdx\nrecent_data_files5 /d/f.sdx\n"
              "recent_script_files0 /s/three.inp\nrecent_script_files1 /s/one.inp\n"
              "recent_script_files2 /s/zero.inp\nrecent_working_dirs0 /home/u/work\n");

    // a file without list sections leaves the lists empty
    fp = tmpfile();
    fputs("lang = en\n", fp);
    rewind(fp);
    // No list line gives 0, and the entries held from the previous read are cleared as well.
    EXPECT_EQ(rc_read_file_lists(fp, nullptr), 0);
    fclose(fp);
    EXPECT_TRUE(entries(0).empty());
}

TEST_F(FileLists, WorkingDirectoryChoices)
{
    GList *l = get_working_dir_list();
    ASSERT_EQ(g_list_length(l), 1u);
    // With nothing recorded, the home directory is the single choice. Only the list nodes are
    // freed here, not the strings.
    EXPECT_STREQ((const char *) l->data, g_get_home_dir());
    g_list_free(l);

    record(4, "/w/one");
    record(4, "/w/two");
    l = get_working_dir_list();
    // Once directories are recorded they come newest first, and the home directory is no longer
    // added.
    ASSERT_EQ(g_list_length(l), 2u);
    EXPECT_STREQ((const char *) l->data, "/w/two");
    EXPECT_STREQ((const char *) l->next->data, "/w/one");
    g_list_free(l);
}
