// The package server's client against a local static server over a tree
// built by scripts/make-package-tree.py: listings, installing a package
// with its dependency, a database, a collection and the add-ons, the
// update check, and downloads that must be refused (hostile names and
// archives, a connection cut halfway, a file that does not match the
// manifest, a cancelled transfer).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/net.h"
#include "pkg_server.h"
#include "script_fixture.h"

namespace {

// Runs an empty program through the shell; the result is 0 only when python3 is found and exits
// cleanly. Its stderr is discarded, so a missing interpreter leads to a quiet skip.
bool have_python()
{
    return system("python3 -c pass 2>/dev/null") == 0;
}

// Reads in binary mode so that downloads compare byte for byte. A file that cannot be opened gives
// "", the same as an empty file, so callers compare with known content or check the size.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// True for folders as well as plain files. GLib follows symbolic links here, so a dangling link
// counts as absent.
bool exists(const std::string &path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// Joins the two parts without adding a separator, so the result is right only while sikvo_dotdir()
// ends with one.
std::string dot(const std::string &rel)
{
    return std::string(sikvo_dotdir()) + rel;
}

// The names of a folder's entries, sorted, "" when it does not exist.
std::string listing_of(const std::string &dir)
{
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d == nullptr) return "";
    std::vector<std::string> names;
    // GLib leaves out "." and ".." and promises no order, hence the sort below. Dot files are
    // included, which lets the tests see leftover temporary names.
    for (const char *e = g_dir_read_name(d); e; e = g_dir_read_name(d)) names.push_back(e);
    g_dir_close(d);
    std::sort(names.begin(), names.end());
    std::string out;
    // A space follows the last name too, so expected strings end in one: "helperlib.spk tsdemo ".
    // An empty folder gives "", just like a missing one.
    for (auto &n : names) out += n + " ";
    return out;
}

// Gives each test empty package, data and database folders. A test then starts its own pkg_server,
// checks that it has a port, and calls use() before any client function, since the server address
// is a library setting and not an argument.
struct PkgServerTest : dataset_script_fixture {
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so the base fixture is never set up. googletest
        // still calls TearDown, which is why that one asks IsSkipped() before undoing the base
        // part.
        if (!have_python()) GTEST_SKIP() << "python3 is not installed";
        script_fixture::SetUp();
        // The tests compare whole folder listings, so a package left by an earlier test would
        // break them, or make an install look successful without a download.
        sikvo_deltree(dot("functions").c_str());
        sikvo_deltree(dot("data").c_str());
        sikvo_deltree(dot("db").c_str());
    }
    void TearDown() override
    {
        // The progress callback outlives a single test; a refusing one left in place would cancel
        // the transfers of later tests.
        set_transfer_progress_func(nullptr, nullptr);
        if (!IsSkipped()) script_fixture::TearDown();
    }
    // Points the client at a server, or at one of its special paths such as /cut. A failing ASSERT
    // in a helper returns from the helper only: the test is marked failed but carries on.
    void use(const std::string &base)
    {
        ASSERT_EQ(libset_set_by_name("package_server", base.c_str()), 0);
    }
};

TEST_F(PkgServerTest, ListingsCarryTheEntriesAndTheirDependencies)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    struct Case { int (*list)(char **); const char *want; };
    // Adapts the two-argument function to the table's pointer type; a lambda without captures
    // converts to a plain function pointer. Category 0 means no filter, so both packages must
    // appear.
    auto funcs = [](char **t) { return list_remote_function_packages(t, 0); };
    const Case cases[] = {
        {funcs, " helperlib.spk\n  Small helpers other packages depend on\n  0.3\n  Package Tests\n"},
        {funcs, " tsdemo.zip\n  Growth rates of a time series, using helperlib\n  2.0\n"},
        {funcs, "\n# depends(tsdemo) helperlib\n"},
        {list_remote_dbs, " macro.bin\n  Small macro series for the package-server tests\n"},
        {list_remote_data_packages, " demo.tar.gz\n  A demonstration collection\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        char *text = nullptr;
        ASSERT_EQ(c.list(&text), 0) << sikvo_errmsg_get();
        EXPECT_NE(strstr(text, c.want), nullptr) << text;
        free(text);
    }
    // Starts at a value that is neither success nor a likely leftover, so the check for 0 proves
    // that the call wrote it. The failing lookup below then starts from 0 and must change it.
    int err = -1;
    // The caller knows only the package name; the listing supplies the file name, which may end in
    // .zip (tsdemo) or .spk (helperlib).
    char *f = retrieve_remote_pkg_filename("tsdemo", &err);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(f, "tsdemo.zip");
    free(f);
    f = retrieve_remote_pkg_filename("nosuch", &err);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(err, 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), srv.base().c_str()), nullptr) << sikvo_errmsg_get();
    // the categories, and the listing of one of them
    char *cats = nullptr;
    ASSERT_EQ(list_remote_function_categories(&cats, 0), 0) << sikvo_errmsg_get();
    EXPECT_STREQ(cats, "C1 Time series\nC2 Utilities\n");
    free(cats);
    char *one = nullptr;
    // Category 1 is the "C1" of the list above. The two checks together show the filter keeping
    // tsdemo and dropping helperlib.
    ASSERT_EQ(list_remote_function_packages(&one, 1), 0) << sikvo_errmsg_get();
    EXPECT_NE(strstr(one, " tsdemo.zip\n"), nullptr) << one;
    EXPECT_EQ(strstr(one, "helperlib.spk"), nullptr) << one;
    free(one);
    // a tree without categories: the browser goes without its filter
    g_remove((srv.tree + "/functions/categories.txt").c_str());
    // The same server answered this request a moment ago, so the failure also shows that the
    // client asks again and does not reuse the earlier list.
    EXPECT_NE(list_remote_function_categories(&cats, 0), 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "categories.txt: HTTP status 404"), nullptr) << sikvo_errmsg_get();
}

TEST_F(PkgServerTest, PkgInstallByNameBringsItsDependencyFirst)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    std::string out;
    ASSERT_EQ(run("pkg install tsdemo\n", out), 0) << sikvo_errmsg_get() << out;
    // The two package forms end up differently: a .spk is a single file in functions, while a .zip
    // gets a folder of its own holding the .spk and its data files.
    EXPECT_TRUE(exists(dot("functions/helperlib.spk")));
    EXPECT_TRUE(exists(dot("functions/tsdemo/tsdemo.spk")));
    EXPECT_TRUE(exists(dot("functions/tsdemo/tsdemo.csv")));
    EXPECT_NE(get_function_package_by_name("tsdemo"), nullptr);
    EXPECT_NE(out.find("Installed tsdemo 2.0"), std::string::npos) << out;
    // nothing of the downloads is left behind
    EXPECT_EQ(listing_of(dot("functions")), "helperlib.spk tsdemo ");
    // Searches the joined listing for the bare prefixes, so a temporary name with whatever suffix
    // is caught.
    for (auto &e : {".download-", ".unpack-"}) EXPECT_EQ(listing_of(sikvo_dotdir()).find(e), std::string::npos);
    // an unknown name fails with the server named, and nothing is written
    EXPECT_NE(run("pkg install nosuch\n", out), 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "no such package on the server"), nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(listing_of(dot("functions")), "helperlib.spk tsdemo ");
}

TEST_F(PkgServerTest, DatabaseDownloadIndexAndSeries)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    int err = -1;
    // Only works out where the file belongs; a .ggz name maps to the db folder. The transfer
    // itself is the separate call below, which takes the server's name for the database without an
    // extension.
    char *path = get_download_path("macro.ggz", &err);
    ASSERT_NE(path, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(std::string(path), dot("db/macro.ggz"));
    ASSERT_EQ(retrieve_remote_db("macro", path), 0) << sikvo_errmsg_get();
    std::string ggz = slurp(path);
    // slurp() gives "" when nothing was written, so the size must be settled before the first byte
    // is read.
    ASSERT_GE(ggz.size(), 2u);
    EXPECT_EQ((unsigned char) ggz[0], 0x1f);   // a gzip stream
    free(path);
    char *idx = nullptr;
    ASSERT_EQ(retrieve_remote_db_index("macro", &idx), 0) << sikvo_errmsg_get();
    EXPECT_NE(strstr(idx, "cpi  Consumer prices\nQ 2020:1 - 2021:4 n = 8\n"), nullptr) << idx;
    free(idx);
    // one series, found by name, values as stored
    series_info si{};
    strcpy(si.varname, "cpi");
    // EXPECT_NEAR fails on NaN, so an observation that the call leaves unwritten is noticed. si.v
    // = 1 selects the second row of Z; row 0 is null because it must not be touched.
    std::vector<double> vals(8, NAN);
    double *Z[2] = {nullptr, vals.data()};
    si.v = 1;
    si.t1 = 0;
    ASSERT_EQ(get_remote_db_data("macro", &si, Z), 0) << sikvo_errmsg_get();
    EXPECT_EQ(si.nobs, 8);
    // The stored series climbs by a quarter: 50.25 at t = 0, up to 52.00 at t = 7.
    for (int t = 0; t < 8; t++) EXPECT_NEAR(vals[t], 50 + (t + 1) / 4.0, 1e-6) << t;
    strcpy(si.varname, "nosuch");
    EXPECT_EQ(get_remote_db_data("macro", &si, Z), ERR_UNKNOWN_SERIES);
}

// The script commands on the server's databases: open NAME --www makes
// it the current database; data --db=NAME --www reads from it directly.
TEST_F(PkgServerTest, ScriptsReadSeriesFromAServerDatabase)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    struct {
        const char *script;
        int fails;
        const char *says;
    } cases[] = {
        {"open macro --www\ndata cpi\nprint cpi\n", 0, "2020:1"},
        {"data cpi --db=macro --www\nprint cpi\n", 0, "50.25"},
        {"open nosuch --www\n", 1, "nosuch"},
        {"open ../escape --www\n", 1, "escape"},
        {"data cpi --www\n", 1, "named by --db"},
        {"open macro --www\ndata nosuch\n", 1, "nosuch: no such series"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // The eight quarters from 2020:1 match the range of the cpi series in the database, so a
        // successful import fills the whole dataset.
        int err = script(std::string("nulldata 8\nsetobs 4 2020:1 --time-series\n") + c.script);
        EXPECT_EQ(err != 0, c.fails != 0) << sikvo_errmsg_get();
        // Successful scripts show their text in the print buffer and failing ones in the error
        // message, so one search over both serves all the rows.
        std::string said = std::string(sikvo_print_get_buffer(prn)) + sikvo_errmsg_get();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Closes the current database. Otherwise macro, opened by the first row, would still be
        // current when "data cpi --www" is expected to fail for want of a name.
        set_db_name(nullptr, 0, nullptr);
    }
}

// Several series named in one command come from one download of the
// server database.
TEST_F(PkgServerTest, SeveralSeriesOfOneCommandShareOneDownload)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    const char *scripts[] = {
        "data gdp cpi --db=macro --www\n",
        "open macro --www\ndata gdp cpi\n",
    };
    for (const char *sc : scripts) {
        SCOPED_TRACE(sc);
        // One server handles both scripts, so its request count carries over and only the
        // difference belongs to this script.
        int before = srv.requests("/dbs/macro.bin");
        ASSERT_EQ(script(std::string("nulldata 8\nsetobs 4 2020:1 --time-series\n") + sc +
                         "print gdp cpi --byobs\n"), 0) << sikvo_errmsg_get();
        EXPECT_EQ(srv.requests("/dbs/macro.bin") - before, 1);
        std::string out = sikvo_print_get_buffer(prn);
        // Checks the last row, where both series must be present: cpi is 50 + 8/4 = 52.00.
        EXPECT_NE(out.find("2021:4  116  52.00\n"), std::string::npos) << out;
        set_db_name(nullptr, 0, nullptr);
    }
}

TEST_F(PkgServerTest, CollectionAndAddonsUnpackIntoTheUserFolders)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    int err = -1;
    char *p = get_download_path("demo.tar.gz", &err);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(retrieve_remote_files_package("demo.tar.gz", p), 0) << sikvo_errmsg_get();
    // The archive's member names carry the target folder: data/demo/small.csv lands below the user
    // directory under that same path.
    ASSERT_EQ(unpack_files_collection(p), 0) << sikvo_errmsg_get();
    EXPECT_EQ(slurp(dot("data/demo/small.csv")), "x,y\n1,2\n2,4\n3,5\n4,4\n5,6\n");
    EXPECT_TRUE(exists(dot("data/demo/descriptions")));
    free(p);
    // the add-ons: not installed, then fetched, unpacked and found
    char *date = nullptr, *summary = nullptr, *file = nullptr;
    // Establishes that the add-on is absent, so the success further down can only come from the
    // unpacking in between.
    EXPECT_NE(get_addon_basic_info("vorn", &date, &summary, &file), 0);
    p = get_download_path("addons.tar.gz", &err);
    ASSERT_EQ(retrieve_addons_package(p), 0) << sikvo_errmsg_get();
    ASSERT_EQ(unpack_files_collection(p), 0) << sikvo_errmsg_get();
    // Removing the archive before the lookup means the information has to come from the unpacked
    // files.
    g_remove(p);
    free(p);
    ASSERT_EQ(get_addon_basic_info("vorn", &date, &summary, &file), 0) << sikvo_errmsg_get();
    EXPECT_STREQ(summary, "The vorn add-on (test stand-in)");
    EXPECT_EQ(std::string(file), dot("functions/vorn/vorn.spk"));
    char *ex = get_addon_examples_dir("vorn");
    EXPECT_NE(ex, nullptr);
    free(ex);
    free(date);
    free(summary);
    free(file);
}

TEST_F(PkgServerTest, UpdateReplies)
{
    struct Case { const char *args, *reply; };
    // The reply turns the release letter into a final digit: 2026c becomes 20263 and 2026d becomes
    // 20264.
    const Case cases[] = {
        {"--latest 2026d", "server-latest: 20264"},
        {"--latest 2026c", "server-latest: 20263"},
        {"--message 'Please upgrade'", "message: Please upgrade"},
        {"", nullptr},   // the update file below is not a reply
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        pkg_server srv(c.args);
        ASSERT_GT(srv.port, 0);
        if (c.reply == nullptr) {
            // The temporary stream is closed at the end of this statement, so the whole text is on
            // disk before the client asks for it.
            std::ofstream(srv.tree + "/update.txt") << "<html>maintenance</html>\n";
        }
        use(srv.base());
        char *reply = nullptr;
        int err = get_update_info(&reply, 1);
        if (c.reply != nullptr) {
            ASSERT_EQ(err, 0) << sikvo_errmsg_get();
            EXPECT_STREQ(reply, c.reply);
        } else {
            EXPECT_EQ(err, ERR_BAD_DATA);
            // A rejected reply must not be handed to the caller even in part. The free() below
            // accepts the null pointer.
            EXPECT_EQ(reply, nullptr);
            EXPECT_NE(strstr(sikvo_errmsg_get(), "update.txt: not a reply"), nullptr) << sikvo_errmsg_get();
        }
        free(reply);
    }
}

// Downloads that break off, do not match the manifest, are cancelled or
// name something outside the tree leave the installed copy alone.
TEST_F(PkgServerTest, FailedDownloadsLeaveTheInstalledCopy)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    use(srv.base());
    int err = 0;
    char *path = get_download_path("helperlib.spk", &err);
    // Installs a good copy first. The cases below all use this same path as their target, whatever
    // name they ask for, so comparing it with "good" reveals any overwrite.
    ASSERT_EQ(retrieve_remote_function_package("helperlib.spk", path, 0), 0) << sikvo_errmsg_get();
    std::string good = slurp(path);
    struct Case { std::string base; const char *file; int err; const char *msg; bool cancel; };
    // The messages also show the order of work. With no server to reach, the error names
    // SHA256SUMS, so the manifest is fetched first; on /cut it names the package, so the manifest
    // had already arrived. Names with a slash or a leading dot fail with ERR_INVALID_ARG.
    const Case cases[] = {
        {srv.base("/cut"), "helperlib.spk", ERR_EXTERNAL, "/cut/functions/helperlib.spk:", false},
        {srv.base("/tampered"), "helperlib.spk", ERR_BAD_DATA, "does not match the server's manifest", false},
        {srv.base(), "helperlib.spk", ERR_CANCEL, ": cancelled", true},
        {srv.base(), "nosuch.spk", ERR_BAD_DATA, "nosuch.spk is not listed in the server's manifest", false},
        {"http://127.0.0.1:9/", "helperlib.spk", ERR_EXTERNAL, "http://127.0.0.1:9/SHA256SUMS", false},
        {srv.base(), "../SHA256SUMS", ERR_INVALID_ARG, "Not a valid name", false},
        {srv.base(), "a/b.spk", ERR_INVALID_ARG, "Not a valid name", false},
        {srv.base(), ".hidden.spk", ERR_INVALID_ARG, "Not a valid name", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base + c.file);
        use(c.base);
        SIKVO_PROGRESS_FUNC refuse = [](double, double, void *) { return 1; };
        // A nonzero return from the callback asks for the transfer to stop. Setting it on every
        // pass also removes the refusing callback again after the cancel row.
        set_transfer_progress_func(c.cancel ? refuse : nullptr, nullptr);
        EXPECT_EQ(retrieve_remote_function_package(c.file, path, 0), c.err);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.msg), nullptr) << sikvo_errmsg_get();
        EXPECT_EQ(slurp(path), good);
        // The exact listing rules out a partial or temporary file beside the installed one.
        EXPECT_EQ(listing_of(dot("functions")), "helperlib.spk ");
        // Without this, the next row could match its text against the message of the previous one.
        sikvo_error_clear();
    }
    set_transfer_progress_func(nullptr, nullptr);
    // a package install that breaks off installs nothing
    use(srv.base("/cut"));
    std::string out;
    // tsdemo needs helperlib, which is already installed here; the unchanged listing shows that no
    // part of tsdemo was added.
    EXPECT_NE(run("pkg install tsdemo\n", out), 0);
    EXPECT_EQ(listing_of(dot("functions")), "helperlib.spk ");
    // The name is checked when the path is built too, so a bad one is stopped before any transfer.
    EXPECT_EQ(get_download_path("../x.spk", &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    free(path);
}

// Archives with members outside the collection folders, with "..", with
// absolute names or links are refused whole: nothing is written.
TEST_F(PkgServerTest, HostileArchivesAreRefusedWhole)
{
    // members is a list of kind:name pairs separated by spaces: f a file, l a symbolic link, h a
    // hard link, d a FIFO. The rows begin with an acceptable file, so an unpacker that wrote
    // members while still checking would leave data/ok behind.
    struct Case { const char *members, *why; };
    const Case cases[] = {
        {"f:data/ok/a.txt f:data/../../evil.txt", "data/../../evil.txt"},
        {"f:data/ok/a.txt f:/tmp/evil.txt", "/tmp/evil.txt"},
        {"f:data/ok/a.txt l:data/ok/link", "a link"},
        {"f:data/ok/a.txt h:data/ok/hard", "a link"},
        {"f:data/ok/a.txt f:etc/evil.txt", "outside the collection folders"},
        {"f:data/ok/a.txt d:data/ok/fifo", "not a plain file"},
    };
    std::string py = std::string(test_home_dir()) + "/mktar.py";
    // The script stores member names exactly as given, including ".." and a leading slash. Only
    // kind f has content, the single byte "x".
    std::ofstream(py) << "import io, sys, tarfile\n"
                         "with tarfile.open(sys.argv[1], 'w:gz') as t:\n"
                         "    for m in sys.argv[2].split():\n"
                         "        kind, name = m.split(':', 1)\n"
                         "        i = tarfile.TarInfo(name)\n"
                         "        if kind == 'l': i.type, i.linkname = tarfile.SYMTYPE, '/etc/passwd'\n"
                         "        if kind == 'h': i.type, i.linkname = tarfile.LNKTYPE, 'data/ok/a.txt'\n"
                         "        if kind == 'd': i.type = tarfile.FIFOTYPE\n"
                         "        data = b'x' if kind == 'f' else b''\n"
                         "        i.size = len(data)\n"
                         "        t.addfile(i, io.BytesIO(data))\n";
    std::string tar = std::string(test_home_dir()) + "/hostile.tar.gz";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.members);
        // The quotes keep the member list, which contains spaces, as one argument for the script.
        std::string cmd = "python3 '" + py + "' '" + tar + "' '" + c.members + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string before = listing_of(sikvo_dotdir());
        EXPECT_EQ(unpack_files_collection(tar.c_str()), ERR_BAD_DATA);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.why), nullptr) << sikvo_errmsg_get();
        // This listing covers the top level only, so the next check looks inside data for the
        // acceptable first member.
        EXPECT_EQ(listing_of(sikvo_dotdir()), before);
        EXPECT_FALSE(exists(dot("data/ok")));
        // A file of that name may already exist for other reasons; it counts only if it holds the
        // "x" the script puts in its members.
        EXPECT_FALSE(exists("/tmp/evil.txt") && slurp("/tmp/evil.txt") == "x");
        sikvo_error_clear();
    }
}

} // namespace

namespace {

// Parts are compared as numbers from the left: 1.10 is above 1.9 because 10 > 9, though text order
// says the opposite. A missing part counts as zero, so 2 equals 2.0. This test uses no fixture and
// runs without Python.
TEST(PackageVersions, CompareAsDottedIntegers)
{
    struct Case { const char *a, *b; int sign; };
    const Case cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2", "2.0", 0}, {"1.2.3", "1.2", 1},
        {"0.3", "0.3", 0}, {"", "1", -1}, {"10", "9.99", 1},
    };
    for (const Case &c : cases) {
        int r = package_version_compare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is relied on and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace
