// The library's base: print objects, the error state, paths, settings,
// the command table, lists and number formatting.
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "temp_home.h"

namespace {


// Writes the same text through any print object.
void write_sample(PRN *prn)
{
    // Each of the three output calls is used once and then one oversized write, so a print object
    // is tried on short pieces as well as on text that needs more room than its formatting buffer.
    pprintf(prn, "%s=%d;", "x", 42);
    pputs(prn, "abc");
    pputc(prn, '\n');
    std::string big(2000, 'z');
    pprintf(prn, "%s\n", big.c_str()); // longer than the formatting scratch
}

// What write_sample produces, byte for byte: 8 characters and a newline, then 2000 z and a
// newline, 2010 bytes in all. The buffer, file and stream tests compare against it, so a change to
// one needs the same change to the other.
const std::string sample_text = "x=42;abc\n" + std::string(2000, 'z') + "\n";

} // namespace

TEST(PrintObjects, BufferCollectsTextAndStealEmpties)
{
    // Starting at -1 shows that the constructor itself stores 0 on success, instead of leaving the
    // variable alone.
    int err = -1;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    ASSERT_EQ(err, 0);
    write_sample(prn);
    EXPECT_EQ(sikvo_print_get_buffer(prn), sample_text);
    int w = 0, lines = 0;
    sikvo_print_get_size(prn, &w, &lines);
    // The width is that of the longest line without its newline: the lines have 8 and 2000
    // characters, so 2000. The line count is the number of newlines, 2.
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(lines, 2);
    // Stealing hands the text to the caller, who releases it with free(). The print object stays
    // usable and goes on from an empty buffer.
    char *s = sikvo_print_steal_buffer(prn);
    EXPECT_EQ(std::string(s), sample_text);
    free(s);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "");
    pputs(prn, "again");
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "again");
    sikvo_print_destroy(prn);
}

TEST(PrintObjects, ChunksSinceSavedPosition)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    pputs(prn, "first\n");
    EXPECT_EQ(sikvo_print_get_chunk(prn), nullptr); // no position saved yet
    // Marks the current end of the text, so that a later chunk holds only what was written after
    // it. Without a mark there is no chunk at all, not the whole text.
    sikvo_print_set_save_position(prn);
    pputs(prn, "second\n");
    char *chunk = sikvo_print_get_chunk(prn);
    EXPECT_STREQ(chunk, "second\n");
    g_free(chunk);
    // The position counts bytes from the start: "first\n" has 6 and "second\n" has 7, so 13. An
    // offset beyond that, such as 99, gives no chunk.
    EXPECT_EQ(sikvo_print_tell(prn), 13);
    EXPECT_EQ(sikvo_print_get_chunk_at(prn, 99), nullptr);
    pputs(prn, "  \n\n");
    // Trimming takes off the blanks and newlines at the end, including the newline that belonged
    // to "second"; the newline between the two words stays.
    EXPECT_STREQ(sikvo_print_get_trimmed_buffer(prn), "first\nsecond");
    sikvo_print_destroy(prn);
}

TEST(PrintObjects, TakesOverGivenBuffer)
{
    // The print object owns the heap copy from here on, so the test never frees it. Later output
    // is appended after the text already there.
    PRN *prn = sikvo_print_new_with_buffer(sikvo_strdup("given"));
    pputs(prn, "+more");
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "given+more");
    sikvo_print_destroy(prn);
}

TEST(PrintObjects, NamedFileIsWrittenAndClosedByDestroy)
{
    std::string path = std::string(test_home_dir()) + "/named.txt";
    int err = -1;
    PRN *prn = sikvo_print_new_with_filename(path.c_str(), &err);
    ASSERT_EQ(err, 0);
    write_sample(prn);
    EXPECT_EQ(sikvo_print_get_buffer(prn), nullptr); // not a memory object
    sikvo_print_destroy(prn);
    // The file is read only after the destroy call: until the stream is closed, text may still sit
    // in its buffer and not in the file.
    EXPECT_EQ(read_file(path), sample_text);
}

TEST(PrintObjects, NamedFileInMissingFolderFails)
{
    int err = 0;
    PRN *prn = sikvo_print_new_with_filename("/nonexistent-dir/x/y.txt", &err);
    EXPECT_EQ(prn, nullptr);
    EXPECT_EQ(err, ERR_FILE_OPEN);
    // The message has to name the path, since the error code alone doesn't tell the user which
    // file failed.
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("/nonexistent-dir/x/y.txt"), std::string::npos);
    // The error state outlives a test, so it is cleared here to keep this message out of later
    // checks.
    sikvo_error_clear();
}

TEST(PrintObjects, TempfileLivesInDotdirAndFollowsRename)
{
    int err = -1;
    PRN *prn = sikvo_print_new_with_tempfile(&err);
    ASSERT_EQ(err, 0);
    std::string name = sikvo_print_get_tempfile_name(prn);
    // rfind with start position 0 can only match at the very beginning, which makes this a test
    // that the name starts with the dot folder.
    EXPECT_EQ(name.rfind(sikvo_dotdir(), 0), 0u);
    EXPECT_TRUE(sikvo_print_has_tempfile(prn));
    pputs(prn, "one\n");
    // The text is read back while the object is still open for writing, so output written so far
    // must be visible without closing it.
    char *text = sikvo_print_read_tempfile(prn, &err);
    EXPECT_STREQ(text, "one\n");
    g_free(text);
    std::string renamed = std::string(test_home_dir()) + "/kept.log";
    // The object keeps writing to the same file under its new name. "one" was written before the
    // rename and "two" after it; both must end up in kept.log, with nothing left under the old
    // name.
    ASSERT_EQ(sikvo_print_rename_file(prn, name.c_str(), renamed.c_str()), 0);
    pputs(prn, "two\n");
    sikvo_print_destroy(prn);
    EXPECT_EQ(read_file(renamed), "one\ntwo\n");
    EXPECT_FALSE(g_file_test(name.c_str(), G_FILE_TEST_EXISTS));
}

TEST(PrintObjects, StreamIsTakenOver)
{
    std::string path = std::string(test_home_dir()) + "/stream.txt";
    FILE *fp = fopen(path.c_str(), "w");
    // The stream belongs to the print object from here on; closing it in the test as well would
    // close it twice.
    PRN *prn = sikvo_print_new_with_stream(fp);
    write_sample(prn);
    sikvo_print_destroy(prn); // closes fp
    EXPECT_EQ(read_file(path), sample_text);
}

TEST(PrintObjects, NullPrintObjectIsASink)
{
    // Code that prints can pass on a null print object without testing for it: each output call
    // returns 0 and writes nothing, and destroying null does nothing.
    EXPECT_EQ(pprintf(nullptr, "%d", 1), 0);
    EXPECT_EQ(pputs(nullptr, "x"), 0);
    EXPECT_EQ(pputc(nullptr, 'x'), 0);
    sikvo_print_destroy(nullptr);
}

TEST(PrintObjects, FormatsAndRedirection)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    EXPECT_TRUE(plain_format(prn));
    sikvo_print_set_format(prn, FORMAT_TEX);
    EXPECT_TRUE(tex_format(prn));
    // A TeX document needs both the TeX format and the document flag. Setting the format alone
    // leaves the flag off; the toggle then adds it.
    EXPECT_FALSE(tex_doc_format(prn));
    sikvo_print_toggle_doc_flag(prn);
    EXPECT_TRUE(tex_doc_format(prn));
    sikvo_print_set_format(prn, FORMAT_RTF_TXT);
    EXPECT_TRUE(rtf_format(prn));

    std::string path = std::string(test_home_dir()) + "/outfile.txt";
    pputs(prn, "before ");
    // From here until the matching end call output goes to the file, and the level counts the
    // redirection in force. The end call closes the file, so it can be read at once, and output
    // returns to the buffer, which then holds "before after" without the redirected word.
    ASSERT_EQ(print_start_redirection(prn, fopen(path.c_str(), "w"), path.c_str()), 0);
    EXPECT_EQ(print_redirection_level(prn), 1);
    pputs(prn, "inside");
    print_end_redirection(prn);
    pputs(prn, "after");
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "before after");
    EXPECT_EQ(read_file(path), "inside");
    sikvo_print_destroy(prn);
}

TEST(PrintObjects, SafePrintLineBreaksLongLines)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    std::string line = "ols y const";
    // The line comes to 121 characters: 11 to begin with, ten terms of 3 and twenty of 4. That is
    // more than the limit of 78, so at least one break is needed.
    for (int i = 0; i < 30; i++) line += " x" + std::to_string(i);
    safe_print_line(line.c_str(), prn);
    std::string out = sikvo_print_get_buffer(prn);
    gchar **lines = g_strsplit(out.c_str(), "\n", -1);
    int n = 0;
    std::string joined;
    // Undoes the breaking to show that no text was lost. Later lines lose their two characters of
    // indent, and a closing " \" becomes one blank, so "x9 \" followed by "  x10" gives "x9 x10"
    // again. The loop ends at the empty piece after the last newline.
    for (; lines[n] && *lines[n]; n++) {
        EXPECT_LE(strlen(lines[n]), 78u) << lines[n];
        std::string l = lines[n];
        if (n > 0) l = l.substr(2);
        if (l.size() >= 2 && l.substr(l.size() - 2) == " \\") l = l.substr(0, l.size() - 2) + " ";
        joined += l;
    }
    g_strfreev(lines);
    EXPECT_GT(n, 1);
    EXPECT_EQ(joined, line);
    sikvo_print_destroy(prn);
}

TEST(ErrorState, MessagesAndDefaults)
{
    sikvo_error_clear();
    EXPECT_STREQ(sikvo_errmsg_get(), "");
    // With no message set, the text comes from the error code. Once a message is set it wins over
    // the code, as the same call shows further down.
    EXPECT_STREQ(errmsg_get_with_default(ERR_NO_MEMORY), "Out of memory!");
    EXPECT_STREQ(errmsg_get_with_default(ERR_WARNING_ONLY), "Execution was stopped by the user");
    sikvo_errmsg_sprintf("Couldn't open %s", "foo.sdx");
    EXPECT_STREQ(errmsg_get_with_default(ERR_NO_MEMORY), "Couldn't open foo.sdx");
    // This only fills an empty message; the more precise one set earlier is kept.
    sikvo_errmsg_ensure("ignored");
    EXPECT_STREQ(sikvo_errmsg_get(), "Couldn't open foo.sdx");
    // The new text goes on a line of its own before the old one, so the offending input is shown
    // above its reason.
    sikvo_errmsg_prepend("> bad line", ERR_PARSE);
    EXPECT_STREQ(sikvo_errmsg_get(), "> bad line\nCouldn't open foo.sdx");

    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    // Printing the error also clears it, so the same message isn't reported a second time.
    errmsg(ERR_PARSE, prn);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "> bad line\nCouldn't open foo.sdx\n");
    EXPECT_STREQ(sikvo_errmsg_get(), "");
    sikvo_print_destroy(prn);

    // One call both stores the message and returns the code, so a stub can return its result
    // directly.
    EXPECT_EQ(sikvo_not_implemented("arima"), ERR_NOT_IMPL);
    EXPECT_STREQ(sikvo_errmsg_get(), "arima: not available in this build");
    sikvo_error_clear();
    EXPECT_STREQ(sikvo_errmsg_get(), "");
}

TEST(ErrorState, WarningIsReadOnce)
{
    EXPECT_FALSE(check_sikvo_warning());
    sikvo_warnmsg_set("3 missing values");
    // Asking whether a warning is pending doesn't use it up; printing it does. After warnmsg the
    // check is false and the text is null, not an empty string.
    EXPECT_TRUE(check_sikvo_warning());
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    warnmsg(prn);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "Warning: 3 missing values\n");
    EXPECT_FALSE(check_sikvo_warning());
    EXPECT_EQ(sikvo_warnmsg_get(), nullptr);
    sikvo_print_destroy(prn);
}

TEST(ErrorState, MessageIsPerThread)
{
    sikvo_errmsg_set("main thread");
    GThread *t = g_thread_new("worker", [](gpointer) -> gpointer {
        sikvo_errmsg_set("worker thread");
        // The worker returns a copy, because its message lives in storage that belongs to the
        // thread and can't be relied on once the thread has ended.
        return g_strdup(sikvo_errmsg_get());
    }, nullptr);
    // Joining first makes sure that the worker has set its message before the main thread's own is
    // checked; otherwise the check could pass merely by running too early.
    gchar *other = (gchar *) g_thread_join(t);
    EXPECT_STREQ(other, "worker thread");
    EXPECT_STREQ(sikvo_errmsg_get(), "main thread");
    g_free(other);
    sikvo_error_clear();
}

TEST(Paths, FoldersUnderTestHomeEndInSeparator)
{
    std::string home = test_home_dir();
    EXPECT_EQ(std::string(sikvo_dotdir()), home + "/.sikvo/");
    EXPECT_TRUE(sikvo_isdir(sikvo_dotdir()));
    std::string inst = sikvo_home();
    EXPECT_EQ(inst.back(), '/');
    EXPECT_NE(inst.find("/share/sikvo/"), std::string::npos);
    char *dp = sikvo_make_dotpath("sikvo.pid");
    EXPECT_EQ(std::string(dp), home + "/.sikvo/sikvo.pid");
    g_free(dp);
    char buf[MAXLEN];
    // The parts end with NULL, which the call needs to find the end of its arguments. Doubled
    // separators are merged: "/a/", "b" and "/c.txt" give "/a/b/c.txt".
    EXPECT_STREQ(sikvo_build_path(buf, "/a/", "b", "/c.txt", NULL), "/a/b/c.txt");
}

TEST(Paths, WorkdirChangeNotifiesAndCreatesFolder)
{
    // The callback is a lambda without captures, so it can't reach a local variable; the value it
    // records has to be static.
    static std::string seen;
    set_workdir_callback([](const char *dir) { seen = dir; });
    std::string wd = std::string(test_home_dir()) + "/work here";
    ASSERT_EQ(sikvo_set_path_by_name("workdir", wd.c_str()), 0);
    EXPECT_EQ(std::string(sikvo_workdir()), wd + "/");
    EXPECT_EQ(seen, wd + "/");
    EXPECT_TRUE(sikvo_isdir(wd.c_str()));
    EXPECT_NE(sikvo_set_path_by_name("bogus", "x"), 0);
    // Nobody can create a folder in /proc, so this change must fail. The earlier work folder then
    // stays in force, as the next check shows.
    EXPECT_NE(sikvo_set_path_by_name("workdir", "/proc/forbidden"), 0);
    EXPECT_EQ(std::string(sikvo_workdir()), wd + "/");
    // Takes the callback off again so that later changes of folder don't call into this test.
    set_workdir_callback(nullptr);
    sikvo_error_clear();

    sikvo_paths p{};
    g_strlcpy(p.workdir, (std::string(test_home_dir()) + "/w2").c_str(), MAXLEN);
    // Pins the size of the structure in bytes, so a member that is added, removed or resized makes
    // the test fail.
    EXPECT_EQ(sizeof(sikvo_paths), 14468u);
    EXPECT_EQ(sikvo_set_paths(&p), 0);
    // The caller's own structure is brought into the standard form: the folder was passed without
    // a closing separator and comes back with one.
    EXPECT_EQ(std::string(p.workdir), std::string(test_home_dir()) + "/w2/");
}

TEST(Paths, FileTestsAndSearch)
{
    std::string dir = std::string(test_home_dir()) + "/files";
    sikvo_mkdir(dir.c_str());
    std::string f = dir + "/probe.txt";
    EXPECT_NE(sikvo_test_fopen(f.c_str(), "r"), 0);
    EXPECT_EQ(sikvo_test_fopen(f.c_str(), "w"), 0);
    EXPECT_FALSE(sikvo_file_exists(f.c_str())); // a write probe leaves nothing
    ASSERT_EQ(sikvo_write_file_atomic(f.c_str(), "hello", 5), 0);
    EXPECT_EQ(read_file(f), "hello");

    // A bare file name is looked up in the work folder, so this has to point at the folder that
    // holds probe.txt.
    sikvo_set_path_by_name("workdir", dir.c_str());
    char full[MAXLEN];
    EXPECT_EQ(get_full_filename("probe.txt", full, OPT_NONE), 0);
    EXPECT_EQ(std::string(full), f);
    EXPECT_NE(get_full_filename("absent.txt", full, OPT_NONE), 0);
    EXPECT_STREQ(sikvo_errmsg_get(), "Couldn't find absent.txt");
    sikvo_error_clear();

    std::string tree = dir + "/tree/sub";
    // Neither "tree" nor "sub" exists yet, so the call has to create the parent folder too.
    sikvo_mkdir(tree.c_str());
    sikvo_write_file_atomic((tree + "/x").c_str(), "x", 1);
    std::string outside = dir + "/outside.txt";
    sikvo_write_file_atomic(outside.c_str(), "keep", 4);
    EXPECT_EQ(symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    EXPECT_EQ(sikvo_deltree((dir + "/tree").c_str()), 0);
    EXPECT_FALSE(sikvo_isdir((dir + "/tree").c_str()));
    EXPECT_EQ(read_file(outside), "keep"); // the link was removed, not followed
}

TEST(Paths, RegistryKeyFileRoundTrip)
{
    char buf[MAXLEN] = "";
    // Nothing has been written under this key yet, so the first read must report failure. This
    // relies on a fresh test home.
    EXPECT_NE(read_reg_val(0, "sikvo", "gnuplot", buf, MAXLEN), 0);
    ASSERT_EQ(write_reg_val(0, "sikvo", "gnuplot", "/usr/bin/gnuplot"), 0);
    ASSERT_EQ(read_reg_val(0, "sikvo", "gnuplot", buf, MAXLEN), 0);
    EXPECT_STREQ(buf, "/usr/bin/gnuplot");
}

TEST(Settings, ByCodeWithRangesAndUnknownCodes)
{
    // 1999 is the value before anything has been set.
    EXPECT_EQ(libset_get_int(BOOTREP), 1999);
    EXPECT_EQ(libset_set_int(BOOTREP, 999), 0);
    EXPECT_EQ(libset_get_int(BOOTREP), 999);
    EXPECT_NE(libset_set_int(BOOTREP, 0), 0); // out of range: unchanged
    EXPECT_EQ(libset_get_int(BOOTREP), 999);
    EXPECT_NE(libset_set_int(12345, 1), 0);
    EXPECT_FALSE(libset_get_bool(SHELL_OK));
    EXPECT_EQ(libset_set_bool(SHELL_OK, 1), 0);
    EXPECT_TRUE(libset_get_bool(SHELL_OK));
    EXPECT_EQ(libset_set_double(BFGS_TOLER, 1e-9), 0);
    EXPECT_DOUBLE_EQ(libset_get_double(BFGS_TOLER), 1e-9);
    EXPECT_NE(libset_set_double(BOOTREP, 2.0), 0); // not a double setting

    // These setters take a name and store a number: HC2 gives 2, PCSE gives 1 and BW gives 5.
    set_tseries_hccme("HC2");
    EXPECT_EQ(libset_get_int(HC_VERSION), 2);
    set_panel_hccme("PCSE");
    EXPECT_EQ(libset_get_int(PANEL_ROBUST), 1);
    set_garch_alt_vcv("BW");
    EXPECT_EQ(libset_get_int(GARCH_VCV), 5);
    sikvo_error_clear();
}

TEST(Settings, PushPopAndScriptRoundTrip)
{
    ASSERT_EQ(libset_set_int(BHHH_MAXITER, 777), 0);
    // Saves the settings as they are. Changes made after it last until the pop, which brings back
    // 777 in place of 10.
    push_program_state();
    libset_set_int(BHHH_MAXITER, 10);
    EXPECT_EQ(libset_get_int(BHHH_MAXITER), 10);
    pop_program_state();
    EXPECT_EQ(libset_get_int(BHHH_MAXITER), 777);

    std::string path = std::string(test_home_dir()) + "/settings.inp";
    libset_set_by_name("csv_na", "-999");
    ASSERT_EQ(libset_write_script(path.c_str()), 0);
    std::string text = read_file(path);
    EXPECT_NE(text.find("set bhhh_maxiter 777\n"), std::string::npos);
    EXPECT_NE(text.find("set csv_na -999\n"), std::string::npos);
    // Both settings are moved away from the saved values first; otherwise the later checks would
    // pass even if the script were never applied.
    libset_set_int(BHHH_MAXITER, 500);
    libset_set_by_name("csv_na", "NA");
    ASSERT_EQ(libset_read_script(path.c_str()), 0);
    EXPECT_EQ(libset_get_int(BHHH_MAXITER), 777);
    char buf[64];
    libset_get_by_name("csv_na", buf, sizeof buf);
    EXPECT_STREQ(buf, "-999");
}

TEST(Settings, ScriptWithOtherCommandsIsRefused)
{
    std::string path = std::string(test_home_dir()) + "/hostile.inp";
    // The first line is acceptable by itself, the second isn't a "set" command. One such line is
    // enough for the read to return ERR_PARSE.
    const char *text = "set echo off\nshell rm -rf /\n";
    sikvo_write_file_atomic(path.c_str(), text, strlen(text));
    EXPECT_EQ(libset_read_script(path.c_str()), ERR_PARSE);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("only 'set' lines"), std::string::npos);
    sikvo_error_clear();
}

TEST(CommandTable, RoundTripOverAllIndices)
{
    // Valid indices run from 1 to NC - 1. Each word must lead back to its own index, so two
    // commands can't share a word. The word is checked for being empty first, because an empty
    // word maps to 0, the value for "no command".
    for (int ci = 1; ci < NC; ci++) {
        const char *w = sikvo_command_word(ci);
        ASSERT_NE(*w, '\0') << ci;
        EXPECT_EQ(sikvo_command_number(w), ci) << w;
    }
    EXPECT_STREQ(sikvo_command_word(0), "");
    EXPECT_STREQ(sikvo_command_word(NC), "");
    EXPECT_EQ(sikvo_command_number("no-such-command"), 0);
    EXPECT_EQ(sikvo_command_number(""), 0);
}

TEST(CommandTable, NamedIndicesAndAliases)
{
    // The indices are written as plain numbers on purpose of comparison with the table: a command
    // inserted in the middle shifts those after it and fails here. The last entries are aliases,
    // several words for one index.
    struct { const char *word; int ci; } cases[] = {
        {"add", 1}, {"ols", 93}, {"smpl", 127}, {"store", 131}, {"pkg", 148},
        {"open", 95}, {"wls", 143}, {"xtab", 145}, {"labels", 68}, {"markers", 80},
        {"eqnprint", 37}, {"vif", 142}, {"plot", 103}, {"foreign", 43}, {"mpi", 87},
        {"function", 46}, {"equation", 38}, {"johansen", COINT2}, {"series", GENR},
        {"scalar", GENR}, {"matrix", GENR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sikvo_command_number(c.word), c.ci) << c.word;
    }
    // The index is the cursor of the search and must start at 0. Each call continues where the
    // last one stopped, so the second finds nothing after "smpl" and returns null.
    int idx = 0;
    EXPECT_STREQ(sikvo_command_complete_next("sm", &idx), "smpl");
    EXPECT_EQ(sikvo_command_complete_next("sm", &idx), nullptr);
    EXPECT_EQ(opt_from_flag('s'), (unsigned) OPT_S);
    EXPECT_EQ(opt_from_flag('Z'), (unsigned) OPT_Z);
    EXPECT_EQ(opt_from_flag('1'), 0u);
}

TEST(Lists, BuildCompareAndSearch)
{
    // Element 0 holds the number of members and the members start at 1: here 4, 3, 4, 5, 6. A
    // search returns the position, so 5 is found at 3, and 0 can safely mean "not there".
    int *l = sikvo_consecutive_list_new(3, 6);
    ASSERT_EQ(l[0], 4);
    EXPECT_TRUE(sikvo_list_is_consecutive(l));
    EXPECT_EQ(in_sikvo_list(l, 5), 3);
    EXPECT_EQ(in_sikvo_list(l, 9), 0);
    // The address of the pointer is passed because a longer list may have to move to new memory.
    sikvo_list_append_term(&l, 1);
    EXPECT_FALSE(sikvo_list_is_consecutive(l));
    sikvo_list_sort(l);
    int *want = sikvo_list_from_string("1 3 4 5 6", nullptr);
    EXPECT_EQ(sikvo_list_cmp(l, want), 0);
    sikvo_list_delete_at_pos(l, 1);
    int *b = sikvo_list_new(1);
    b[1] = 9;
    // The separator takes up a position of its own: four members come first, so it stands at 5 and
    // the 9 follows at 6.
    int *j = sikvo_lists_join_with_separator(l, b);
    char *s = sikvo_list_to_numeric_string(j);
    EXPECT_STREQ(s, "3 4 5 6 ; 9");
    EXPECT_EQ(sikvo_list_separator_position(j), 5);
    int err = 0;
    // One bad term spoils the whole string: the result is null with an error, not a list holding
    // just the 1.
    EXPECT_EQ(sikvo_list_from_string("1 x", &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    free(s); free(j); free(b); free(want); free(l);
}

TEST(Numbers, LocaleNeutralRoundTrip)
{
    char buf[64];
    // Values that show lost digits or range: 0.1 and 1/3 have no exact binary form, and 5e-324 is
    // the smallest positive double. The comparison is exact, so the text must carry enough digits
    // to give back the same number.
    const double values[] = {0.1, 1.0 / 3.0, -1234567.890123, 6.02214076e23, 5e-324};
    for (double x : values) {
        sikvo_format_double(buf, sizeof buf, x);
        EXPECT_EQ(dot_atof(buf), x) << buf;
        EXPECT_EQ(strchr(buf, ','), nullptr);
    }
    EXPECT_STREQ(sikvo_format_double(buf, sizeof buf, NAN), "NA");
    // A leading blank is allowed, but text after the number is not. 1e400 is well formed yet
    // larger than a double can hold, so it is refused too.
    struct { const char *text; int bad; } cases[] = {
        {"1.5", 0}, {" 2", 0}, {"1e400", 1}, {"abc", 1}, {"", 1}, {"1.5x", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(check_atof(c.text) != 0, c.bad != 0) << c.text;
    }
    EXPECT_EQ(positive_int_from_string("12"), 12);
    // Zero and negative numbers both give -1, so one test for a positive result is enough for the
    // caller.
    EXPECT_EQ(positive_int_from_string("-3"), -1);
    EXPECT_EQ(positive_int_from_string("0"), -1);
    sikvo_error_clear();
}

TEST(Strings, NamesSuffixesAndTruncation)
{
    EXPECT_TRUE(has_suffix("data.SDX", ".sdx"));
    // Text shorter than the suffix doesn't match; the first case shows that letter case is
    // ignored.
    EXPECT_FALSE(has_suffix("sdx", ".sdx"));
    char name[VNAMELEN];
    // The result is the length of the name without the blanks skipped before it. Scanning stops at
    // "(", and a leading digit gives length 0.
    EXPECT_EQ(sikvo_scan_varname("  gdp_2(-1)", name), 5);
    EXPECT_STREQ(name, "gdp_2");
    EXPECT_EQ(sikvo_scan_varname("2x", name), 0);
    char t[16];
    strcpy(t, "d\xc3\xa9j\xc3\xa0");   // "déjà": 6 bytes
    // The limit counts bytes, not characters. Two bytes would end halfway through the é, so only
    // the "d" is kept.
    sikvo_utf8_truncate(t, 2);
    EXPECT_STREQ(t, "d");              // never cut inside a character
    char sp[] = "a   b \"x   y\"  c";
    // Runs of blanks shrink to one, except between double quotes, where the text is kept as it is.
    EXPECT_STREQ(compress_spaces(sp), "a b \"x   y\" c");
    char *rtf = utf8_to_rtf("a{b}\\ \xc3\xa9");
    // Braces and backslashes are RTF syntax and need a backslash before them. The é is written as
    // its code point, 233, followed by "?" for readers that can't show it.
    EXPECT_STREQ(rtf, "a\\{b\\}\\\\ \\u233?");
    free(rtf);
    int n = 0;
    // Blanks and tabs both separate, and runs of them, also at either end, give no empty parts:
    // exactly three words remain.
    char **parts = sikvo_string_split("  one two\tthree ", &n, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(parts[2], "three");
    strings_array_free(parts, n);
}

TEST(Strings, SimpleMarkdownDetection)
{
    // A text counts as Markdown if a line starts with one to six # and a blank, or with a code
    // fence. Indented marks, seven marks, marks inside a line and list items don't count, so
    // ordinary help text isn't taken for Markdown. Null is allowed and gives 0.
    struct {
        const char *text;
        int md;
    } cases[] = {
        {"# Title\nbody", 1},
        {"Intro\n## Arguments\n", 1},
        {"###### six\n", 1},
        {"text\n```\ncode\n```\n", 1},
        {"####### seven is no heading\n", 0},
        {"#no blank after the mark", 0},
        {"Plain help: see ## inside a line\n", 0},
        {"  # indented\n", 0},
        {"- a list item\n", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(simple_markdown_detect(c.text), c.md) << (c.text ? c.text : "(null)");
    }
}

TEST(Plugins, UnknownNameSetsMessage)
{
    EXPECT_EQ(get_plugin_function("no_such_get_data"), nullptr);
    EXPECT_STREQ(sikvo_errmsg_get(), "no_such_get_data: not available in this build");
    sikvo_error_clear();
    static int called = 0;
    // The plus sign turns the lambda into a plain function pointer, which the cast to void *
    // needs. The pointer must be cast back to the same function type before the call.
    auto fn = +[]() { called++; };
    register_plugin_function("no_such_plugin_fn", (void *) fn);
    auto got = (void (*)()) get_plugin_function("no_such_plugin_fn");
    ASSERT_NE(got, nullptr);
    got();
    EXPECT_EQ(called, 1);
    // Registering null removes the entry, after which the name is unknown again.
    register_plugin_function("no_such_plugin_fn", nullptr);
    EXPECT_EQ(get_plugin_function("no_such_plugin_fn"), nullptr);
    sikvo_error_clear();
}

TEST(Objects, ReferenceCountsThroughRegisteredOps)
{
    // The object lives on the stack and "freed" is only a flag, so it can still be inspected after
    // its last reference is gone.
    struct counted { int refs = 1; bool freed = false; };
    sikvo_object_ops ops{
        [](void *p) { static_cast<counted *>(p)->refs++; },
        [](void *p) {
            auto *c = static_cast<counted *>(p);
            if (--c->refs == 0) c->freed = true;
            // Returns the number of references left. In this test the count goes from 1 to 2 with
            // the ref call, then to 1 and 0.
            return c->refs;
        },
    };
    sikvo_register_object_ops(99, &ops);
    counted c;
    sikvo_object_ref(&c, 99);
    EXPECT_EQ(c.refs, 2);
    sikvo_object_unref(&c, 99);
    sikvo_object_unref(&c, 99);
    EXPECT_TRUE(c.freed);
    sikvo_register_object_ops(99, nullptr);
}
