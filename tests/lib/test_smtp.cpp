// Mail through an SMTP server: the message a local server receives, and
// the messages that are refused before anything is sent.
#include <string>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "lib_env.h"
#include "smtp_sink.h"
#include "sikvo/net.h"

namespace {

std::string attachment_file(const std::string &dir, const std::string &contents)
{
    std::string path = dir + "/growth.sdx";
    g_file_set_contents(path.c_str(), contents.data(), (gssize) contents.size(), nullptr);
    return path;
}

} // namespace

TEST(Smtp, TheServerGetsTheTextAndTheFile)
{
    ASSERT_TRUE(curl_does_smtp());
    smtp_sink sink;
    ASSERT_GT(sink.port, 0) << "no SMTP sink";
    // bytes that only survive an encoding for binary data
    std::string contents("bin\0ary\r\n.\r\nend\xff", 16);
    std::string file = attachment_file(sink.dir, contents);
    smtp_message m{};
    m.server = "127.0.0.1";
    m.port = sink.port;
    m.security = SMTP_PLAIN;
    m.sender = "me@example.org";
    m.to = "you@example.org; other@example.org";
    m.subject = "growth data";
    m.body = "The data are attached.\n.\nA line with a dot alone.";
    m.attachment = file.c_str();
    ASSERT_EQ(smtp_send_message(&m), 0) << sikvo_errmsg_get();
    std::string got = sink.received();
    EXPECT_NE(got.find("MAIL FROM:<me@example.org>"), std::string::npos) << got;
    EXPECT_NE(got.find("RCPT TO:<you@example.org>"), std::string::npos) << got;
    EXPECT_NE(got.find("RCPT TO:<other@example.org>"), std::string::npos) << got;
    EXPECT_NE(got.find("Subject: growth data"), std::string::npos) << got;
    EXPECT_NE(got.find("From: <me@example.org>"), std::string::npos) << got;
    EXPECT_NE(got.find("The data are attached."), std::string::npos) << got;
    EXPECT_NE(got.find("filename=\"growth.sdx\""), std::string::npos) << got;
    gchar *b64 = g_base64_encode((const guchar *) contents.data(), contents.size());
    EXPECT_NE(got.find(b64), std::string::npos) << got;
    g_free(b64);
    g_remove(file.c_str());
}

TEST(Smtp, LoginGoesToTheServerOnlyForThatConnection)
{
    smtp_sink sink(true);
    ASSERT_GT(sink.port, 0);
    smtp_message m{};
    m.server = "localhost";
    m.port = sink.port;
    m.user = "ann";
    m.password = "s3cret";
    m.sender = "ann@example.org";
    m.to = "bob@example.org";
    m.subject = "hi";
    m.body = "text only";
    ASSERT_EQ(smtp_send_message(&m), 0) << sikvo_errmsg_get();
    std::string got = sink.received();
    EXPECT_NE(got.find("AUTH ann|s3cret"), std::string::npos) << got;
}

TEST(Smtp, UnsafeOrIncompleteMessagesAreRefused)
{
    struct {
        const char *server, *user, *sender, *to, *subject, *attachment;
        int security;
        const char *says;
    } cases[] = {
        {"", nullptr, "a@b.c", "d@e.f", "s", nullptr, SMTP_PLAIN, "No mail server is given"},
        {"mail.example.org", nullptr, "", "d@e.f", "s", nullptr, SMTP_PLAIN, "No sender address"},
        {"mail.example.org", nullptr, "a@b.c", " ; ,", "s", nullptr, SMTP_PLAIN, "No recipient"},
        {"mail.example.org", nullptr, "a@b.c", "d@e.f", "s\r\nBcc: x@y.z", nullptr, SMTP_PLAIN,
         "must each be one line"},
        {"mail.example.org", nullptr, "a@b.c\nRCPT TO:<x@y.z>", "d@e.f", "s", nullptr, SMTP_PLAIN,
         "must each be one line"},
        {"mail.example.org", "ann", "a@b.c", "d@e.f", "s", nullptr, SMTP_PLAIN,
         "only sent over an encrypted connection"},
        {"mail.example.org", nullptr, "a@b.c", "d@e.f", "s", "/no/such/file.sdx", SMTP_SSL,
         "Couldn't open /no/such/file.sdx"},
    };
    for (const auto &c : cases) {
        smtp_message m{};
        m.server = c.server;
        m.user = c.user;
        m.password = "pw";
        m.sender = c.sender;
        m.to = c.to;
        m.subject = c.subject;
        m.attachment = c.attachment;
        m.security = c.security;
        EXPECT_NE(smtp_send_message(&m), 0) << c.says;
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.says), std::string::npos)
            << c.says << ": " << sikvo_errmsg_get();
    }
}

TEST(Smtp, AnUnreachableServerIsReportedByName)
{
    smtp_sink sink;  // a port known to be free once the sink is gone
    int port = sink.port;
    kill(sink.pid, SIGTERM);
    waitpid(sink.pid, nullptr, 0);
    g_spawn_close_pid(sink.pid);
    sink.pid = 0;
    smtp_message m{};
    m.server = "127.0.0.1";
    m.port = port;
    m.sender = "a@b.c";
    m.to = "d@e.f";
    EXPECT_EQ(smtp_send_message(&m), ERR_EXTERNAL);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("The mail could not be sent through 127.0.0.1"),
              std::string::npos) << sikvo_errmsg_get();
}
