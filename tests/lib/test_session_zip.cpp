// Session archives: packing and unpacking, and hostile archives refused
// without writing anything.
#include <archive.h>
#include <archive_entry.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "temp_home.h"

namespace {


std::string home() { return test_home_dir(); }

void put(const std::string &path, const std::string &text)
{
    gchar *dir = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(dir, 0755);
    g_free(dir);
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr));
}

struct raw_entry {
    std::string name;
    mode_t type;
    std::string content;  // for a link: its target
};

// Writes a zip with exactly the given entries, as a hostile sender would.
std::string make_raw_zip(const char *fname, const std::vector<raw_entry> &entries)
{
    std::string path = home() + "/" + fname;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto &r : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, r.name.c_str());
        archive_entry_set_filetype(e, r.type);
        archive_entry_set_perm(e, 0644);
        if (r.type == AE_IFLNK) {
            archive_entry_set_symlink(e, r.content.c_str());
            archive_write_header(a, e);
        } else {
            archive_entry_set_size(e, (la_int64_t) r.content.size());
            archive_write_header(a, e);
            archive_write_data(a, r.content.data(), r.content.size());
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

} // namespace

TEST(SessionZip, PackAndUnpackRoundTrip)
{
    std::string dir = home() + "/work/mysession";
    put(dir + "/session.xml", "<?xml version=\"1.0\"?>\n<sikvo-session/>\n");
    put(dir + "/model.1", "model text");
    put(dir + "/sub/graph.1", "plot 1\n");
    std::string zip = home() + "/work/mysession.sikvo";
    ASSERT_EQ(sikvo_make_zipfile(zip.c_str(), dir.c_str()), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(sikvo_is_pkzip_file(zip.c_str()));

    char *dirname = nullptr;
    ASSERT_EQ(sikvo_unzip_session_file(zip.c_str(), &dirname), 0) << sikvo_errmsg_get();
    ASSERT_NE(dirname, nullptr);
    EXPECT_STREQ(dirname, "mysession");
    std::string out = std::string(sikvo_dotdir()) + dirname;
    EXPECT_EQ(read_file(out + "/session.xml", "<missing>"), read_file(dir + "/session.xml", "<missing>"));
    EXPECT_EQ(read_file(out + "/model.1", "<missing>"), "model text");
    EXPECT_EQ(read_file(out + "/sub/graph.1", "<missing>"), "plot 1\n");
    free(dirname);
}

TEST(SessionZip, FailedPackLeavesOldFileWhole)
{
    std::string zip = home() + "/old.sikvo";
    put(zip, "previous session");
    EXPECT_NE(sikvo_make_zipfile(zip.c_str(), (home() + "/no-such-dir").c_str()), 0);
    EXPECT_EQ(read_file(zip, "<missing>"), "previous session");
    sikvo_error_clear();
}

TEST(SessionZip, HostileArchivesAreRefusedAndWriteNothing)
{
    struct {
        const char *file;
        std::vector<raw_entry> entries;
        const char *message;
    } cases[] = {
        {"up.sikvo", {{"s/session.xml", AE_IFREG, "x"}, {"../evil", AE_IFREG, "x"}}, "'../evil'"},
        {"deep.sikvo", {{"s/../../evil", AE_IFREG, "x"}}, "'s/../../evil'"},
        {"abs.sikvo", {{"/tmp/evil", AE_IFREG, "x"}}, "'/tmp/evil'"},
        {"back.sikvo", {{"s\\..\\evil", AE_IFREG, "x"}}, "refusing"},
        {"twotops.sikvo", {{"a/session.xml", AE_IFREG, "x"}, {"b/evil", AE_IFREG, "x"}}, "'b/evil'"},
        {"link.sikvo", {{"s/evil", AE_IFLNK, "/etc/passwd"}}, "not a plain file"},
        {"empty.sikvo", {}, ""},
    };
    for (const auto &c : cases) {
        std::string zip = make_raw_zip(c.file, c.entries);
        char *dirname = nullptr;
        sikvo_error_clear();
        EXPECT_NE(sikvo_unzip_session_file(zip.c_str(), &dirname), 0) << c.file;
        EXPECT_EQ(dirname, nullptr) << c.file;
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos)
            << c.file << ": " << sikvo_errmsg_get();
    }
    // nothing was unpacked anywhere: not the good first entries, not the evil ones
    EXPECT_FALSE(g_file_test((std::string(sikvo_dotdir()) + "s").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test((std::string(sikvo_dotdir()) + "a").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test((home() + "/evil").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test("/tmp/evil", G_FILE_TEST_EXISTS));
    sikvo_error_clear();
}

TEST(SessionZip, NotAZipAndTruncatedZip)
{
    std::string plain = home() + "/plain.sikvo";
    put(plain, "just text");
    EXPECT_EQ(sikvo_unzip_session_file(plain.c_str(), nullptr), ERR_BAD_DATA);
    EXPECT_STREQ(sikvo_errmsg_get(), "Expected a sikvo session file");

    std::string dir = home() + "/t/trunc";
    put(dir + "/session.xml", std::string(5000, 'a'));
    std::string zip = home() + "/t/trunc.sikvo";
    ASSERT_EQ(sikvo_make_zipfile(zip.c_str(), dir.c_str()), 0);
    std::string whole = read_file(zip, "<missing>");
    put(zip, whole.substr(0, whole.size() / 2));
    sikvo_error_clear();
    EXPECT_NE(sikvo_unzip_session_file(zip.c_str(), nullptr), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()), "");
    sikvo_error_clear();
}

TEST(SessionZip, UnzipIntoFolderKeepsEntriesInside)
{
    std::string zip = make_raw_zip("pkg.zip", {{"pkg/pkg.spk", AE_IFREG, "<x/>"},
                                               {"pkg/data.csv", AE_IFREG, "a,b\n"}});
    std::string dest = home() + "/functions";
    ASSERT_EQ(sikvo_unzip_into(zip.c_str(), dest.c_str()), 0) << sikvo_errmsg_get();
    EXPECT_EQ(read_file(dest + "/pkg/pkg.spk", "<missing>"), "<x/>");
    std::string bad = make_raw_zip("badpkg.zip", {{"../outside.spk", AE_IFREG, "x"}});
    EXPECT_NE(sikvo_unzip_into(bad.c_str(), dest.c_str()), 0);
    EXPECT_FALSE(g_file_test((home() + "/outside.spk").c_str(), G_FILE_TEST_EXISTS));
    sikvo_error_clear();
}

TEST(XmlUtil, EncodeParseAndProperties)
{
    char *enc = sikvo_xml_encode("a<b & \"c\"");
    EXPECT_STREQ(enc, "a&lt;b &amp; &quot;c&quot;");
    free(enc);
    EXPECT_TRUE(sikvo_xml_validate("plain text"));
    EXPECT_FALSE(sikvo_xml_validate("x<y"));

    xmlDocPtr doc = nullptr;
    xmlNodePtr root = nullptr;
    const char *xml = "<?xml version=\"1.0\"?><sikvo-session n=\"12\" x=\"2.5\" on=\"true\" bad=\"1x\">"
                      "  hello  </sikvo-session>";
    ASSERT_EQ(sikvo_xml_read_buffer(xml, "sikvo-session", &doc, &root), 0);
    int n = 0;
    double x = 0;
    EXPECT_TRUE(sikvo_xml_get_prop_as_int(root, "n", &n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(sikvo_xml_get_prop_as_int(root, "bad", &n));
    EXPECT_FALSE(sikvo_xml_get_prop_as_int(root, "absent", &n));
    EXPECT_TRUE(sikvo_xml_get_prop_as_double(root, "x", &x));
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_TRUE(sikvo_xml_get_prop_as_bool(root, "on"));
    char *text = sikvo_xml_node_get_trimmed_string(root, doc);
    EXPECT_STREQ(text, "hello");
    free(text);
    xmlFreeDoc(doc);
    EXPECT_NE(sikvo_xml_read_buffer(xml, "other-root", &doc, &root), 0);
    sikvo_error_clear();
}

TEST(XmlUtil, ExternalEntitiesAreNotExpanded)
{
    std::string secret = home() + "/secret.txt";
    put(secret, "TOPSECRET");
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret +
                      "\">]><r>&e;</r>";
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = nullptr;
    ASSERT_EQ(sikvo_xml_read_buffer(xml.c_str(), "r", &doc, &root), 0);
    char *text = sikvo_xml_node_get_trimmed_string(root, doc);
    EXPECT_EQ(std::string(text ? text : "").find("TOPSECRET"), std::string::npos);
    free(text);
    xmlFreeDoc(doc);
}
