// Saving a session and reopening it in a fresh program state; damaged and
// hostile session files refused with a message, writing nothing outside
// the session's own folder.
#include <cmath>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "graph_page.h"
#include "gui_lib_env.h"
#include "session.h"
#include "session_xml.h"
#include "sikvo.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"

namespace {


// Writes a file and first makes the folders it needs. The length is passed along, so bytes that
// include nulls, such as half an archive, are written in full. A failed ASSERT leaves only this
// helper.
void put(const std::string &path, const std::string &text)
{
    gchar *dir = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(dir, 0755);
    g_free(dir);
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr));
}

// The folder name is read at the time of the call and changes when the session is saved under a
// new name, so a path kept from before a save may no longer hold.
std::string session_path(const char *member)
{
    return std::string(sikvo_dotdir()) + "/" + session.dirname + "/" + member;
}

// What a model or VAR prints on the current data.
template <typename T>
std::string printed_by(int (*print)(const T *, const dataset_record *, sikvo_opt, PRN *), const T *obj)
{
    // The object is printed against the global dataset as it is now. Two printouts can be compared
    // only if data and sample are the same both times, which is why equal text after reopening
    // says something about both.
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    print(obj, dataset, OPT_NONE, prn);
    std::string s = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    return s;
}

std::string printed(const MODEL *m)
{
    return printed_by(printmodel, m);
}

std::string printed_var(const VAR_model *v)
{
    return printed_by(sikvo_VAR_print, v);
}

// Three series whose regressions are not degenerate.
void set_test_data(void)
{
    test_set_dataset(plain_series(3), 12);
    for (int t = 0; t < dataset->n; t++) {
        // The formula gives -3 at t = 0 and 0.5 - 3 = -2.5 at t = 1, the two values that get
        // labels below. Changing it would leave the labels without matching observations.
        dataset->Z[2][t] = t * t * 0.5 - 3;
        dataset->Z[3][t] = std::sin(t) * 4 + t;
    }
    // a coded series, as an SPSS file gives it
    series_vlabels *vl = series_vlabels_new();
    // One whole and one fractional value are labelled, so the reopened session has to match labels
    // on values that are not integers too.
    series_vlabels_set(vl, -3, "lowest");
    series_vlabels_set(vl, -2.5, "next");
    series_set_value_labels(dataset, 2, vl);
    // Only the name counts; no such file is opened here. Its base name lives on in the saved
    // session, where the data are expected as prices.sdx.
    g_strlcpy(datafile, "/somewhere/prices.csv", sizeof datafile);
}

// Estimates the list, with its count put in front, and hands the model to the session under the
// given name. It also becomes the last model, so after several calls the last model is the one
// added last, which the reopening test checks.
void add_model(const char *spec_name, std::vector<int> list)
{
    list.insert(list.begin(), (int) list.size());
    MODEL *m = sikvo_model_new();
    *m = lsq(list.data(), dataset, OLS, OPT_NONE);
    ASSERT_EQ(m->errcode, 0);
    ASSERT_EQ(session_append_model(session_model_new(m, spec_name, ICON_MODEL)), 0);
    set_as_last_model(m, OBJ_MODEL);
}

const char *graph_text = "set title 'x1 over time'\nplot '-' using 1:2 with lines\n1 2\n2 3\ne\n";

// The session and the dataset belong to the whole process, so the fixture closes the session and
// drops the user variables both before and after a test. Each test also gets a temporary folder of
// its own for the files it saves.
class Session : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        test_main_window();
        close_session(OPT_NONE);
        destroy_user_vars();
        gchar *tmp = g_dir_make_tmp("sess-XXXXXX", nullptr);
        dir = tmp;
        g_free(tmp);
    }
    void TearDown() override
    {
        close_session(OPT_NONE);
        destroy_user_vars();
        sikvo_deltree(dir.c_str());
    }

    // A saved session with data, two models, a graph, a text, notes, a
    // user scalar and a command log; returns the session file.
    std::string save_full_session(std::string *print1, std::string *print2)
    {
        // The order matters here: data come first, then the models estimated on them, then the
        // session folder, and only then the files put into it. The printouts are taken at the end,
        // under the sample that is saved.
        set_test_data();
        add_model("Model 1", {1, 0, 2});
        add_model("Model 2", {1, 0, 2, 3});
        // The session folder must exist before the graph is written, since session_path builds on
        // the folder's name.
        EXPECT_TRUE(session_dir_ok());
        char gname[32];
        make_graph_filename(gname);
        put(session_path(gname), graph_text);
        session_append_graph("Graph 1", gname, ICON_GRAPH);
        EXPECT_EQ(graph_page_add_file(gname), 0);
        // The angle brackets and the ampersand have to be escaped in the XML index and turned back
        // on reading. The text is a copy made for the session, which keeps it.
        session_append_text("Output 1", sikvo_strdup("Some <saved> output & more\n"));
        session.notes = sikvo_strdup("remember this");
        session.show_notes = 1;
        sikvo_scalar_add("kept", 2.75);
        // The sample is narrowed to observations 2 to 9 of 0 to 11 after the estimation, so the
        // models were fitted on the full range while the file must bring back the narrower one.
        dataset->t1 = 2;
        dataset->t2 = 9;
        *print1 = printed((MODEL *) session.models[0]->ptr);
        *print2 = printed((MODEL *) session.models[1]->ptr);
        // The command log must lie in the session folder before the save, which packs what is
        // there.
        put(session_path("session.inp"), "ols x1 0 x2\nols x1 0 x2 x3\n");
        std::string fname = dir + "/growth";
        // save_session takes a writable char buffer, so the name is copied with a closing null.
        std::vector<char> buf(fname.begin(), fname.end());
        buf.push_back('\0');
        EXPECT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
        return fname + ".sikvo";
    }

    // A copy of the saved session file zip, named name, whose index has
    // the first "from" replaced by "to".
    std::string with_edited_index(const std::string &zip, const char *name, const std::string &from,
                                  const std::string &to)
    {
        // Unpacks the saved file, edits the index and packs it again. The folder .growth is fixed
        // here, so this works only on files that come from a session saved as growth.
        std::string folder = dir + "/" + name;
        EXPECT_EQ(sikvo_unzip_into(zip.c_str(), folder.c_str()), 0);
        std::string index = slurp(folder + "/.growth/session.xml");
        size_t at = index.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // Without this guard a missing text would make replace throw; as it is, the test reports
        // the failure and goes on with the index unchanged.
        if (at != std::string::npos) index.replace(at, from.size(), to);
        put(folder + "/.growth/session.xml", index);
        std::string out = dir + "/" + name + ".sikvo";
        // The .growth folder itself is packed, so the copy unpacks to the same layout and can be
        // edited once more in the same way.
        EXPECT_EQ(sikvo_make_zipfile(out.c_str(), (folder + "/.growth").c_str()), 0);
        return out;
    }

    // A session file made from a folder written by hand.
    std::string pack(const std::string &name, const std::function<void(const std::string &)> &fill)
    {
        // The folder is made by fill through its first call of put, and it is removed once packed,
        // so that the archive alone remains.
        std::string folder = dir + "/" + name;
        fill(folder);
        std::string zip = dir + "/" + name + ".sikvo";
        EXPECT_EQ(sikvo_make_zipfile(zip.c_str(), folder.c_str()), 0) << sikvo_errmsg_get();
        sikvo_deltree(folder.c_str());
        return zip;
    }
};

TEST_F(Session, SavedSessionReopensWithTheSameObjectsDataAndLog)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    ASSERT_TRUE(g_file_test(zip.c_str(), G_FILE_TEST_IS_REGULAR));
    // The folder's name is the session's name with a dot in front.
    EXPECT_STREQ(session.dirname, ".growth");
    EXPECT_STREQ(session.name, "growth");
    EXPECT_EQ(std::string(sessionfile), zip);
    // The mask leaves just the two flags of interest, so this demands saved and not changed,
    // whatever the other flags are.
    EXPECT_EQ(session.status & (SESSION_SAVED | SESSION_CHANGED), SESSION_SAVED);
    EXPECT_TRUE(data_status & DATA_IN_SAVED_SESSION);
    EXPECT_TRUE(g_file_test(session_path("prices.sdx").c_str(), G_FILE_TEST_EXISTS));
    // The values are copied because closing the session gives up the data they are in.
    std::vector<double> x2(dataset->Z[2], dataset->Z[2] + dataset->n);

    // a fresh program state
    close_session(OPT_NONE);
    // The user variables are dropped as well, so that the scalar found later can only have come
    // from the file.
    destroy_user_vars();
    EXPECT_TRUE(session.models.empty());
    EXPECT_EQ(data_status, 0);
    EXPECT_FALSE(g_file_test((std::string(sikvo_dotdir()) + "/.growth").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(graph_page_get_n_graphs(), 0);

    int nmsg = dialogs_n_messages();
    set_tryfile(zip.c_str());
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    // Opening must be silent: a new box would mean that some object was left out or complained of.
    EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
    // Three series and slot 0 make four.
    ASSERT_EQ(dataset->v, 4);
    EXPECT_STREQ(dataset->varname[3], "x3");
    // The values are compared exactly, so the data file must not round them.
    EXPECT_EQ(std::vector<double>(dataset->Z[2], dataset->Z[2] + dataset->n), x2);
    EXPECT_STREQ(series_value_label(dataset, 2, -3), "lowest");
    EXPECT_STREQ(series_value_label(dataset, 2, -2.5), "next");
    EXPECT_EQ(series_value_label(dataset, 3, -3), nullptr);
    EXPECT_EQ(dataset->t1, 2);
    // The sample has to be back before the printouts below are compared, since they are made on
    // the current dataset.
    EXPECT_EQ(dataset->t2, 9);
    ASSERT_EQ(session.models.size(), 2u);
    EXPECT_STREQ(session.models[0]->name, "Model 1");
    EXPECT_STREQ(session.models[1]->name, "Model 2");
    EXPECT_EQ(printed((MODEL *) session.models[0]->ptr), p1);
    EXPECT_EQ(printed((MODEL *) session.models[1]->ptr), p2);
    int type = 0;
    // Model 2 was added last, so it must also be the last model again, and as the very object the
    // session holds rather than a copy.
    EXPECT_EQ(get_last_model(&type), session.models[1]->ptr);
    ASSERT_EQ(session.graphs.size(), 1u);
    EXPECT_STREQ(session.graphs[0]->name, "Graph 1");
    // The path is a new string, which the caller frees.
    char *gpath = session_graph_get_filename(session.graphs[0]);
    EXPECT_EQ(slurp(gpath), graph_text);
    g_free(gpath);
    EXPECT_TRUE(in_graph_page(session.graphs[0]->fname)) << "back on the graph page";
    ASSERT_EQ(session.texts.size(), 1u);
    EXPECT_STREQ(session.texts[0]->text, "Some <saved> output & more\n");
    EXPECT_STREQ(session.notes, "remember this");
    EXPECT_EQ(session.show_notes, 1);
    int err = 0;
    EXPECT_EQ(sikvo_scalar_get_value("kept", &err), 2.75);
    EXPECT_EQ(slurp(session_path("session.inp")), "ols x1 0 x2\nols x1 0 x2 x3\n");
    EXPECT_EQ(std::string(sessionfile), zip);
    // The status is compared as a whole this time, so a changed flag set during loading would fail
    // the test.
    EXPECT_EQ(session.status, SESSION_OPEN | SESSION_SAVED);
}

// Observation markers up to the 127 bytes a marker holds come back whole
// from the saved session, letters of several bytes included.
TEST_F(Session, MarkersComeBackWhole)
{
    // Three of these fill the marker to its 127 bytes. In UTF-8 é takes 2 bytes and € takes 3, so
    // 125 + 2 and 124 + 3 both come to 127; a limit one byte lower would cut a letter in two.
    const std::vector<std::string> labels = {
        "Hornet Sportabout", std::string(127, 'a'), "2024-03-01 12:30:05", std::string(125, 'b') + "é",
        std::string(124, 'c') + "€", "Côte d'Ivoire",
    };
    test_set_dataset(plain_series(2), (int) labels.size());
    ASSERT_EQ(dataset_allocate_obs_markers(dataset), 0);
    for (size_t t = 0; t < labels.size(); t++) {
        // The flag starts at 1, so the 0 demanded below shows that the call set it and cut
        // nothing.
        int cut = 1;
        ASSERT_EQ(dataset_set_marker(dataset, (int) t, labels[t].c_str(), &cut), 0);
        ASSERT_EQ(cut, 0);
    }
    g_strlcpy(datafile, "/somewhere/cars.csv", sizeof datafile);
    std::string fname = dir + "/cars";
    std::vector<char> buf(fname.begin(), fname.end());
    buf.push_back('\0');
    ASSERT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
    close_session(OPT_NONE);
    // With the markers gone after closing, those found later must come from the file.
    ASSERT_EQ(dataset->S, nullptr);
    set_tryfile((fname + ".sikvo").c_str());
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    ASSERT_NE(dataset->S, nullptr);
    ASSERT_EQ(dataset->n, (int) labels.size());
    for (size_t t = 0; t < labels.size(); t++) {
        EXPECT_EQ(std::string(dataset->S[t]), labels[t]) << t;
    }
}

TEST_F(Session, FailedSaveKeepsThePreviousFileAndTheFolderName)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    // The file's bytes are kept, so that the end of the test can show it was not touched at all.
    std::string before = slurp(zip);
    // a target whose folder does not exist cannot be written
    std::string bad = dir + "/no/such/folder/other.sikvo";
    std::vector<char> buf(bad.begin(), bad.end());
    buf.push_back('\0');
    EXPECT_NE(save_session(buf.data()), 0);
    // A successful save would have named the folder after the new file, so a failed one must leave
    // or restore the old name; the folder must still be there under it as well.
    EXPECT_STREQ(session.dirname, ".growth");
    EXPECT_TRUE(g_file_test((std::string(sikvo_dotdir()) + "/.growth").c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_EQ(std::string(sessionfile), zip);
    EXPECT_EQ(slurp(zip), before);
}

TEST_F(Session, DamagedAndHostileSessionFilesAreRefused)
{
    // The opening of an index without data. with_index puts the body after it and adds the closing
    // tag.
    const std::string index_head = "<?xml version=\"1.0\"?>\n<sikvo-session datafile=\"none\">\n";
    auto with_index = [&](const std::string &body, const std::string &extra_name = "",
                          const std::string &extra = "") {
        // The returned function holds its own copies of the strings, so it does not lean on the
        // arguments of with_index when pack calls it.
        return [=](const std::string &folder) {
            put(folder + "/session.xml", index_head + body + "</sikvo-session>\n");
            if (!extra_name.empty()) put(folder + "/" + extra_name, extra);
        };
    };
    // a good file to damage
    std::string p1, p2;
    std::string good = save_full_session(&p1, &p2);
    std::string bytes = slurp(good);
    close_session(OPT_NONE);
    std::string truncated = dir + "/truncated.sikvo";
    // A zip archive keeps its directory at the end, so the first half of the bytes has lost it.
    put(truncated, bytes.substr(0, bytes.size() / 2));
    std::string notzip = dir + "/plain.sikvo";
    put(notzip, "just text\n");

    // The cases fall into two kinds. With opened 0 the file as a whole is refused, as for a file
    // name that leads out of the folder or a sample without an end. With opened 1 the session
    // opens but the object in question is left out, as for a graph or settings file that holds a
    // command. Either way a message must appear.
    const struct {
        const char *what;
        std::string file;
        int opened;          // do_open_session's result
        const char *message; // in the last message box
    } cases[] = {
        {"truncated archive", truncated, 0, ""},
        {"not an archive", notzip, 0, "Expected a sikvo session file"},
        {"no session.xml", pack("noindex", [](const std::string &f) { put(f + "/data.sdx", "x"); }), 0,
         "session.xml"},
        {"model file outside the folder",
         pack("up1", with_index(" <models count=\"1\">\n  <session-model name=\"m\" fname=\"../../evil\" "
                                "type=\"1\"/>\n </models>\n")),
         0, "session-model \"m\": fname=\"../../evil\""},
        {"graph file outside the folder",
         pack("up2", with_index(" <graphs count=\"1\">\n  <session-graph name=\"g\" fname=\"/etc/passwd\" "
                                "type=\"12\"/>\n </graphs>\n")),
         0, "session-graph \"g\": fname=\"/etc/passwd\""},
        {"graph that runs a program",
         pack("shell", with_index(" <graphs count=\"1\">\n  <session-graph name=\"g\" fname=\"graph.1\" "
                                  "type=\"12\"/>\n </graphs>\n",
                                  "graph.1", "system 'touch /tmp/sikvo-pwned'\nplot x\n")),
         1, "1 session object(s) could not be rebuilt"},
        {"settings that are not settings",
         pack("settings", with_index("", "settings.inp", "set verbose off\nshell touch /tmp/sikvo-pwned\n")), 1,
         "1 session object(s) could not be rebuilt"},
        {"equation system",
         pack("system", with_index(" <models count=\"1\">\n  <session-model name=\"s\" fname=\"model.1\" "
                                   "type=\"2\"/>\n </models>\n",
                                   "model.1", "<sikvo-equation-system saveflags=\"3\"/>\n")),
         1, "Equation system file"},
        {"resampling too large", pack("resample", with_index(" <resample seed=\"1\" n=\"2000000000\"/>\n")), 0,
         "resampling is not valid"},
        {"sample without an end",
         pack("sample", with_index(" <sample t1=\"0\"/>\n")), 0, "no start or end"},
    };
    for (const auto &c : cases) {
        set_tryfile(c.file.c_str());
        int n = dialogs_n_messages();
        EXPECT_EQ(do_open_session(), c.opened) << c.what;
        // At least one new box is demanded even where the session opens, so an object cannot be
        // dropped in silence.
        EXPECT_GT(dialogs_n_messages(), n) << c.what;
        EXPECT_NE(strstr(dialogs_last_message(), c.message), nullptr) << c.what << ": " << dialogs_last_message();
        if (!c.opened) {
            // The session was closed before the loop and after each case, so a refused file must
            // leave the state of no session at all.
            EXPECT_EQ(session.status, 0) << c.what;
            EXPECT_EQ(sessionfile[0], '\0') << c.what;
        }
        // This holds for the opened cases too: what could not be rebuilt must not stay behind as a
        // half-made entry.
        EXPECT_TRUE(session.graphs.empty() && session.models.empty()) << c.what;
        close_session(OPT_NONE);
    }
    // The graph and settings cases above contain commands that would create this file, so its
    // absence shows that neither was run.
    EXPECT_FALSE(g_file_test("/tmp/sikvo-pwned", G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test((std::string(test_home_dir()) + "/evil").c_str(), G_FILE_TEST_EXISTS));
}

// Every number of the index is checked against what it indexes (the
// model table's places, the data's observations, the member files); a
// file with a bad one is refused whole, naming the entry, before anything
// of the session that is open is given up.
TEST_F(Session, BadNumbersInTheIndexRefuseTheFileAndKeepTheOpenSession)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    // This stretch of the index belongs to Model 1. The cases put a further attribute after it or
    // change its type, and the rest of the index stays as saved.
    const std::string model1 = "fname=\"model.1\" type=\"1\"";
    // The limits follow from the saved session. With 12 observations the last one is 11, and the
    // sample starts at 2, so t2 must lie from 2 to 11. With two models a table position may run
    // from 0 to 2.
    const struct {
        const char *from, *to;
        const char *says;   // in the message, with the file's name
    } cases[] = {
        {"t2=\"9\"", "t2=\"900\"", "sample: t2=\"900\" is not a number from 2 to 11"},
        {"t1=\"2\"", "t1=\"-5\"", "sample: t1=\"-5\""},
        {"t1=\"2\"", "t1=\"two\"", "sample: t1=\"two\""},
        {model1.c_str(), "fname=\"model.1\" type=\"1\" tablepos=\"1000000000\"",
         "session-model \"Model 1\": tablepos=\"1000000000\" is not a number from 0 to 2"},
        {model1.c_str(), "fname=\"model.1\" type=\"1\" tablepos=\"-1\"", "tablepos=\"-1\""},
        {"fname=\"model.2\" type=\"1\"", "fname=\"model.2\" type=\"1\" tablepos=\"1\"",
         ""},   // one place for each model is good
        {model1.c_str(), "fname=\"model.1\" type=\"9\"", "session-model \"Model 1\": type=\"9\""},
        {"<models count=\"2\">", "<models count=\"many\">", "models: count=\"many\""},
        {"<graphs count=\"1\">", "<graphs count=\"-3\">", "graphs: count=\"-3\""},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        // Each case gets a name of its own, since its folder and file lie in the test's folder
        // with the others, and the message is checked for that name.
        std::string name = "bad" + std::to_string(k++);
        std::string bad = with_edited_index(zip, name.c_str(), c.from, c.to);
        set_tryfile(bad.c_str());
        int n = dialogs_n_messages();
        // A case with no message to look for is one that must open.
        if (*c.says == '\0') {
            EXPECT_EQ(do_open_session(), 1) << dialogs_last_message();
            // The opened file is now the current session, so it takes the place of zip: the later
            // cases are made from it, and their check that the open session is unchanged compares
            // with its name.
            zip = sessionfile;
            continue;
        }
        EXPECT_EQ(do_open_session(), 0);
        // Exactly one box is allowed, so a bad entry must stop the reading instead of setting off
        // further complaints.
        EXPECT_EQ(dialogs_n_messages(), n + 1);
        std::string msg = dialogs_last_message();
        EXPECT_NE(msg.find(name + ".sikvo is not a usable session file"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        // the open session is as it was
        EXPECT_EQ(std::string(sessionfile), zip);
        EXPECT_EQ(session.models.size(), 2u);
        EXPECT_EQ(session.graphs.size(), 1u);
        EXPECT_EQ(dataset->n, 12);
        // The bad files were built from a session with the same models and data, so it is the
        // sample, the file name and the unaltered printout together that show the open session was
        // kept.
        EXPECT_EQ(dataset->t1, 2);
        EXPECT_EQ(dataset->t2, 9);
        EXPECT_EQ(printed((MODEL *) session.models[0]->ptr), p1);
    }
}

TEST_F(Session, SessionFileNamesGiveTheFolderNames)
{
    set_test_data();
    // The ending is added unless the name already has it in lower case after some other text, so
    // UP.SIKVO gets one more and so does a bare .sikvo. The folder is a dot and the file name
    // without its last ending: .sikvo.sikvo gives .sikvo and then ..sikvo.
    const struct {
        const char *target, *file, *folder;
    } cases[] = {
        {"g.sikvo", "g.sikvo", ".g"},
        {"growth", "growth.sikvo", ".growth"},
        {".sikvo", ".sikvo.sikvo", "..sikvo"},
        {"UP.SIKVO", "UP.SIKVO.sikvo", ".UP.SIKVO"},
    };
    for (const auto &c : cases) {
        std::string t = dir + "/" + c.target;
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        // One session is saved under each name in turn, so every step also renames the folder left
        // by the one before.
        ASSERT_EQ(save_session(buf.data()), 0) << c.target;
        EXPECT_EQ(std::string(sessionfile), dir + "/" + c.file) << c.target;
        EXPECT_STREQ(session.dirname, c.folder) << c.target;
        EXPECT_TRUE(g_file_test(sessionfile, G_FILE_TEST_IS_REGULAR)) << c.target;
    }
}

TEST_F(Session, ReaderRenumbersGraphsAndAcceptsDecimalCommas)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    close_session(OPT_NONE);
    // The folder is unpacked, altered by hand and packed again. The reader is expected to accept
    // all of the changes without a message.
    std::string folder = dir + "/lenient";
    ASSERT_EQ(sikvo_unzip_into(zip.c_str(), folder.c_str()), 0);
    std::string f = folder + "/.growth/";
    // two graphs in the wrong order of their numbers, and a model file
    // written where numbers have decimal commas
    g_rename((f + "graph.1").c_str(), (f + "graph.2").c_str());
    put(f + "plot.1", "plot sin(x)\n");
    std::string index = slurp(f + "session.xml");
    // This replaces all from the graphs up to the texts, so it relies on the texts following the
    // graphs directly in the index.
    size_t a = index.find(" <graphs"), b = index.find(" <texts");
    index.replace(a, b - a, " <graphs count=\"2\">\n"
                  "  <session-graph name=\"A\" fname=\"graph.2\" type=\"12\"/>\n"
                  "  <session-graph name=\"B\" fname=\"plot.1\" type=\"12\"/>\n </graphs>\n");
    put(f + "session.xml", index);
    std::string model = slurp(f + "model.1");
    // The pattern takes a point only between two digits: 1.5 becomes 1,5, while a name such as
    // model.1 has a letter before the point and stays as it is.
    GRegex *re = g_regex_new("([0-9])\\.([0-9])", (GRegexCompileFlags) 0, (GRegexMatchFlags) 0, nullptr);
    // The replacing starts after the first line, so that the version number in an XML declaration
    // there keeps its point. The skipped line is still part of the result.
    size_t body = model.find('\n') + 1;
    gchar *comma = g_regex_replace(re, model.c_str(), -1, (int) body, "\\1,\\2", (GRegexMatchFlags) 0, nullptr);
    put(f + "model.1", comma);
    g_free(comma);
    g_regex_unref(re);
    std::string lenient = dir + "/lenient.sikvo";
    ASSERT_EQ(sikvo_make_zipfile(lenient.c_str(), (folder + "/.growth").c_str()), 0);

    int n = dialogs_n_messages();
    set_tryfile(lenient.c_str());
    ASSERT_EQ(do_open_session(), 1);
    EXPECT_EQ(dialogs_n_messages(), n) << dialogs_last_message();
    ASSERT_EQ(session.graphs.size(), 2u);
    // The numbers follow the order of the index, not the names in the file: graph.2 is listed
    // first and becomes graph.1, and plot.1 becomes graph.2. The contents below must have moved
    // along with them.
    EXPECT_STREQ(session.graphs[0]->fname, "graph.1");
    EXPECT_STREQ(session.graphs[1]->fname, "graph.2");
    EXPECT_EQ(slurp(session_path("graph.1")), graph_text);
    EXPECT_EQ(slurp(session_path("graph.2")), "plot sin(x)\n");
    ASSERT_EQ(session.models.size(), 2u);
    // The same printout as before saving means that the numbers with commas were read at their
    // full value and not cut off at the comma.
    EXPECT_EQ(printed((MODEL *) session.models[0]->ptr), p1);
}

TEST_F(Session, ObjectsSavedByNameAndVarsComeBack)
{
    set_test_data();
    // This comes before the first command, because the objects named by the commands have to end
    // up in the session.
    gui_exec_callback_init();
    ASSERT_EQ(run_tuvik_line("m1 <- ols x1 0 x2 --quiet", 0), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run_tuvik_line("v1 <- var 1 x1 x2 --quiet", 0), 0) << sikvo_errmsg_get();
    // a second model under the same name takes the first one's place
    ASSERT_EQ(run_tuvik_line("m1 <- ols x1 0 x3 --quiet", 0), 0) << sikvo_errmsg_get();
    // The count stays at two, with m1 still in front, so the new model was put into the old one's
    // place and not appended.
    ASSERT_EQ(session.models.size(), 2u);
    EXPECT_STREQ(session.models[0]->name, "m1");
    // The list is the count 3, then x1, 0 and the last regressor, so entry 3 is the series number
    // of x3; the first m1 had 2 there.
    EXPECT_EQ(((MODEL *) session.models[0]->ptr)->list[3], 3);
    EXPECT_EQ(session.models[1]->type, ICON_VAR);
    EXPECT_TRUE(session_is_modified());
    const std::string pm = printed((MODEL *) session.models[0]->ptr);
    const std::string pv = printed_var((VAR_model *) session.models[1]->ptr);
    std::string fname = dir + "/named";
    std::vector<char> buf(fname.begin(), fname.end());
    buf.push_back('\0');
    ASSERT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
    close_session(OPT_NONE);
    // Closing must also release the objects known by name, or the names found later might be left
    // over from before.
    EXPECT_EQ(n_stacked_objects(), 0);

    set_tryfile((fname + ".sikvo").c_str());
    int nmsg = dialogs_n_messages();
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
    ASSERT_EQ(session.models.size(), 2u);
    EXPECT_STREQ(session.models[0]->name, "m1");
    EXPECT_EQ(printed((MODEL *) session.models[0]->ptr), pm);
    EXPECT_STREQ(session.models[1]->name, "v1");
    ASSERT_EQ(session.models[1]->type, ICON_VAR);
    EXPECT_EQ(printed_var((VAR_model *) session.models[1]->ptr), pv);
    int type = 0;
    // The lookup by name must give the very object that the session holds, so the restored objects
    // have been entered under their names again.
    EXPECT_EQ(sikvo_get_object_and_type("v1", &type), session.models[1]->ptr);
    EXPECT_EQ(type, OBJ_VAR);
    EXPECT_EQ(sikvo_get_object_and_type("m1", &type), session.models[0]->ptr);
    // The last model is m1 although v1 stands after it in the list: the last model is not simply
    // the last entry.
    EXPECT_EQ(get_last_model(&type), session.models[0]->ptr);
    EXPECT_EQ(type, OBJ_MODEL);

    // read as a bundle, the VAR gives its own members
    sikvo_bundle *b = open_session_as_bundle();
    ASSERT_NE(b, nullptr);
    int err = 0;
    // The array follows the order of the session, so index 1 is v1. What is taken out of the
    // bundle is not freed here, as destroying b at the end takes care of it.
    sikvo_bundle *vb = sikvo_array_get_bundle(sikvo_bundle_get_array(b, "models", &err), 1);
    ASSERT_NE(vb, nullptr);
    EXPECT_STREQ(sikvo_bundle_get_string(vb, "name", &err), "v1");
    EXPECT_STREQ(sikvo_bundle_get_string(vb, "command", &err), "var");
    EXPECT_EQ(sikvo_bundle_get_scalar(vb, "neqns", &err), 2);
    EXPECT_EQ(err, 0);
    sikvo_bundle_destroy(b);
}

// A VECM is kept in the session file with its cointegration results.
TEST_F(Session, VecmComesBackAsAVecm)
{
    set_test_data();
    // Both series get an upward trend with waves of different lengths, in place of the smooth
    // values from set_test_data, before the VECM is estimated on them.
    for (int t = 0; t < dataset->n; t++) {
        dataset->Z[1][t] = std::sin(t * 1.3) * 2 + t * 0.5;
        dataset->Z[2][t] = std::cos(t * 0.7) * 3 + t * 0.4;
    }
    gui_exec_callback_init();
    ASSERT_EQ(run_tuvik_line("e1 <- vecm 2 1 x1 x2 --quiet", 0), 0) << sikvo_errmsg_get();
    ASSERT_EQ(session.models.size(), 1u);
    ASSERT_EQ(session.models[0]->type, ICON_VAR);
    const std::string pv = printed_var((VAR_model *) session.models[0]->ptr);
    std::string fname = dir + "/vecm";
    std::vector<char> buf(fname.begin(), fname.end());
    buf.push_back('\0');
    ASSERT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
    close_session(OPT_NONE);

    set_tryfile((fname + ".sikvo").c_str());
    int nmsg = dialogs_n_messages();
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
    ASSERT_EQ(session.models.size(), 1u);
    const VAR_model *v = (const VAR_model *) session.models[0]->ptr;
    // A VECM has the same icon type as a VAR, so only the estimator code and the cointegration
    // part tell the two apart.
    EXPECT_EQ(v->ci, VECM);
    ASSERT_NE(v->jinfo, nullptr);
    // The rank is the 1 given in the command above.
    EXPECT_EQ(v->jinfo->rank, 1);
    EXPECT_EQ(printed_var((VAR_model *) session.models[0]->ptr), pv);
}

// An equation system estimated on data with a hole comes back with the
// observation it left out: the same printout, residuals missing there.
TEST_F(Session, SystemWithAHoleComesBackWithItsSample)
{
    set_test_data();
    // The series x2 is a regressor in both equations, so its one missing value takes observation 5
    // out of the whole system.
    dataset->Z[2][5] = NAN;
    gui_exec_callback_init();
    int err = 0;
    const std::string out =
        run_text("s1 <- system method=sur\nequation x1 0 x2\nequation x3 0 x2\nend system\n", &err);
    ASSERT_EQ(err, 0) << out << sikvo_errmsg_get();
    ASSERT_EQ(session.models.size(), 1u);
    ASSERT_EQ(session.models[0]->type, ICON_SYSTEM);
    // A wrapper for the print function of systems, used before saving and after reopening so that
    // both texts are made in the same way on the current dataset.
    auto print_system = [](const void *sys) {
        PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
        sikvo_system_print((const equation_system *) sys, dataset, OPT_NONE, prn);
        std::string text = sikvo_print_get_buffer(prn);
        sikvo_print_destroy(prn);
        return text;
    };
    const std::string ps = print_system(session.models[0]->ptr);
    // This makes sure that the hole had its effect before saving; otherwise equal printouts would
    // prove nothing about it.
    EXPECT_NE(ps.find("Missing or incomplete observations dropped: 1"), std::string::npos) << ps;
    std::string fname = dir + "/holes";
    std::vector<char> buf(fname.begin(), fname.end());
    buf.push_back('\0');
    ASSERT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
    close_session(OPT_NONE);

    set_tryfile((fname + ".sikvo").c_str());
    const int nmsg = dialogs_n_messages();
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
    ASSERT_EQ(session.models.size(), 1u);
    ASSERT_EQ(session.models[0]->type, ICON_SYSTEM);
    EXPECT_EQ(print_system(session.models[0]->ptr), ps);
    double *u = system_get_resid_series((const equation_system *) session.models[0]->ptr, 1, dataset, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // The comparison works both ways: the residual must be missing at observation 5 and present at
    // the others. A series read back without its sample would have its residuals at the wrong
    // observations.
    for (int t = 0; t < dataset->n; t++) EXPECT_EQ(std::isnan(u[t]), t == 5) << t;
    // The series was allocated for the caller, which has to release it.
    free(u);
}

TEST_F(Session, ResampledDataAndUserFunctionsComeBack)
{
    set_test_data();
    gui_exec_callback_init();
    // The definition goes in line by line, as typed in a console, so the interpreter has to
    // remember between calls that a function is open.
    for (const char *line : {"function scalar twice (scalar x)", "return 2*x", "end function"}) {
        ASSERT_EQ(run_tuvik_line(line, 0), 0) << line << ": " << sikvo_errmsg_get();
    }
    ASSERT_EQ(dataset_resample(dataset, 20, 12345), 0) << sikvo_errmsg_get();
    // The sample start is changed after the resampling, so that it belongs to the resampled data
    // and not to the original ones.
    dataset->t1 = 3;
    // A copy of the drawn values serves twice: to show that saving left the live data alone, and
    // that reopening repeats the same draw.
    const std::vector<double> drawn(dataset->Z[2], dataset->Z[2] + dataset->n);
    std::string fname = dir + "/resampled";
    std::vector<char> buf(fname.begin(), fname.end());
    buf.push_back('\0');
    ASSERT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
    // the live data are resampled as before
    ASSERT_TRUE(dataset_is_resampled(dataset));
    EXPECT_EQ(std::vector<double>(dataset->Z[2], dataset->Z[2] + dataset->n), drawn);
    EXPECT_EQ(dataset->t1, 3);

    close_session(OPT_NONE);
    // Functions are not part of what the fixture clears, so they are removed here; otherwise twice
    // could still be the one defined above and not the one from the file.
    sikvo_functions_cleanup();
    set_tryfile((fname + ".sikvo").c_str());
    int nmsg = dialogs_n_messages();
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
    ASSERT_TRUE(dataset_is_resampled(dataset));
    EXPECT_EQ(std::vector<double>(dataset->Z[2], dataset->Z[2] + dataset->n), drawn);
    EXPECT_EQ(dataset->t1, 3);
    ASSERT_EQ(run_tuvik_line("scalar r = twice(4)", 0), 0) << sikvo_errmsg_get();
    // The function doubles its argument, so 4 must give 8.
    EXPECT_EQ(scalar_value("r"), 8);
    // The fixture's own clearing leaves user functions in place, so the test takes its function
    // away for those that follow.
    sikvo_functions_cleanup();
}

TEST_F(Session, ModelsOfASessionFileReadIntoABundle)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    // The list is x1 on 0 and x2, so coefficient 1 is the slope on x2. It is copied now because
    // closing the session frees the model.
    const double b1 = ((MODEL *) session.models[0]->ptr)->coeff[1];
    close_session(OPT_NONE);
    // the current session: other data, which must stay
    test_set_dataset(plain_series(1), 5);
    // The sizes are noted so that the end of the test can show that reading a file into a bundle
    // did not swap the current data for those of the file.
    const int v = dataset->v, n = dataset->n;

    set_tryfile(zip.c_str());
    sikvo_bundle *b = open_session_as_bundle();
    ASSERT_NE(b, nullptr) << dialogs_last_message();
    int err = 0;
    sikvo_array *a = sikvo_bundle_get_array(b, "models", &err);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(sikvo_array_get_length(a), 2);
    sikvo_bundle *m1 = sikvo_array_get_bundle(a, 0);
    EXPECT_STREQ(sikvo_bundle_get_string(m1, "name", &err), "Model 1");
    EXPECT_STREQ(sikvo_bundle_get_string(m1, "command", &err), "ols");
    sikvo_matrix *coeff = sikvo_bundle_get_matrix(m1, "coeff", &err);
    ASSERT_NE(coeff, nullptr);
    // Exact equality is demanded, so the coefficient must have gone through the file without
    // rounding.
    EXPECT_EQ(coeff->val[1], b1);
    EXPECT_STREQ(sikvo_bundle_get_string(sikvo_array_get_bundle(a, 1), "name", &err), "Model 2");
    EXPECT_EQ(err, 0);
    sikvo_bundle_destroy(b);

    EXPECT_EQ(dataset->v, v);
    EXPECT_EQ(dataset->n, n);
    // An empty folder name means that no session was begun on the way.
    EXPECT_EQ(session.dirname[0], '\0');
    // nothing of the archive is left in the dot directory
    GDir *d = g_dir_open(sikvo_dotdir(), 0, nullptr);
    const char *name;
    while ((name = g_dir_read_name(d)) != nullptr) {
        // The prefix is 12 characters long, so this matches a folder by its beginning, whatever
        // follows. The second check looks for the folder under the name it has in the archive.
        EXPECT_NE(strncmp(name, ".sikvo-open-", 12), 0) << name;
        EXPECT_STRNE(name, ".growth");
    }
    g_dir_close(d);
}

TEST_F(Session, TwoObjectsOfOneNameInAFileKeepTheFirst)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    close_session(OPT_NONE);
    // Model 2 is renamed in the index alone, so both entries now claim the name Model 1 while
    // their model files stay different.
    std::string twice = with_edited_index(zip, "twice", "name=\"Model 2\"", "name=\"Model 1\"");

    set_tryfile(twice.c_str());
    ASSERT_EQ(do_open_session(), 1);
    // The clash costs only the second object; the session itself still opens, as the result of 1
    // above demands.
    EXPECT_NE(strstr(dialogs_last_message(), "already in use"), nullptr) << dialogs_last_message();
    ASSERT_EQ(session.models.size(), 1u);
    int type = 0;
    EXPECT_EQ(sikvo_get_object_and_type("Model 1", &type), session.models[0]->ptr);
    // The printout settles which of the two was kept, since both had the same name.
    EXPECT_EQ(printed((MODEL *) session.models[0]->ptr), p1);
    std::vector<char> buf(twice.begin(), twice.end());
    buf.push_back('\0');
    // The session must still be usable after dropping an object, so it is saved over the very file
    // it was opened from.
    EXPECT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
}

// What a reopened session must show again: data, sample, models, graphs,
// texts, notes, user scalar and command log, as text.
std::string describe_session(void)
{
    // Builds one text from the parts to be compared, so that two processes need only compare a
    // file. It prints each model as a MODEL and is therefore fit for sessions without VARs or
    // systems.
    std::string s = "data " + std::to_string(dataset->v) + "x" + std::to_string(dataset->n) + " sample " +
                    std::to_string(dataset->t1) + ":" + std::to_string(dataset->t2) + "\n";
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    // Series 0 is left out; the named series start at 1.
    for (int i = 1; i < dataset->v; i++) {
        s += std::string(dataset->varname[i]) + ":";
        // Seventeen significant digits are enough to tell any two doubles apart, and
        // g_ascii_formatd writes a point whatever the locale, so the text does not depend on the
        // process that makes it.
        for (int t = 0; t < dataset->n; t++) s += std::string(" ") + g_ascii_formatd(buf, sizeof buf, "%.17g", dataset->Z[i][t]);
        s += "\n";
    }
    for (const session_model *m : session.models) s += std::string("model ") + m->name + "\n" + printed((MODEL *) m->ptr);
    for (session_graph *g : session.graphs) {
        char *path = session_graph_get_filename(g);
        s += std::string("graph ") + g->name + (in_graph_page(g->fname) ? " on the page" : "") + "\n" +
             slurp(path);
        // The path was made for this call and is freed once the file has been read.
        g_free(path);
    }
    for (const session_text *t : session.texts) s += std::string("text ") + t->name + "\n" + t->text;
    // Notes may be null, which a std::string cannot be built from.
    s += std::string("notes ") + (session.notes ? session.notes : "") + "\n";
    int err = 0;
    s += std::string("kept ") + g_ascii_formatd(buf, sizeof buf, "%.17g", sikvo_scalar_get_value("kept", &err)) + "\n";
    s += "log\n" + slurp(session_path("session.inp"));
    return s;
}

// Run only by the test below, in a process of its own.
TEST_F(Session, OpenedByAFreshProcess)
{
    // The fixture's setup runs in the child too and gives it a temporary folder of its own. The
    // session file lies in the folder of the parent, so the child's cleanup does not remove it.
    const char *zip = getenv("SIKVO_TEST_SESSION");
    if (zip == nullptr) GTEST_SKIP() << "started by SavedSessionOpensInAnotherProcess";
    // as the program starts: an empty dataset, no session
    if (dataset == nullptr) dataset = datainfo_new();
    set_tryfile(zip);
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    // The expected text lies beside the session file, written by the parent after its save.
    EXPECT_EQ(describe_session(), slurp(std::string(zip) + ".expected"));
}

TEST_F(Session, SavedSessionOpensInAnotherProcess)
{
    std::string p1, p2;
    std::string zip = save_full_session(&p1, &p2);
    // The description is taken after saving, so it shows the live session that the file was made
    // from.
    put(zip + ".expected", describe_session());
    // g_environ_setenv takes over the array it is given and returns the one to use from then on,
    // which is freed at the end.
    gchar **envp = g_environ_setenv(g_get_environ(), "SIKVO_TEST_SESSION", zip.c_str(), TRUE);
    gchar *self = g_file_read_link("/proc/self/exe", nullptr);
    gchar *argv[] = {self, (gchar *) "--gtest_filter=Session.OpenedByAFreshProcess", nullptr};
    gchar *out = nullptr, *errs = nullptr;
    int status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &errs, &status,
                             nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out << errs;
    // A skipped test would end with status 0 as well, so the output must also say that one test
    // passed.
    EXPECT_NE(strstr(out, "[  PASSED  ] 1 test"), nullptr) << out;
    g_free(out);
    g_free(errs);
    g_free(self);
    g_strfreev(envp);
}

TEST_F(Session, UnnamedObjectsAreShownNotSaved)
{
    set_test_data();
    // The first number is the count, so this names series 1 and 2.
    const int list[] = {2, 1, 2};
    int err = 0;
    VAR_model *v = sikvo_VAR(1, nullptr, list, dataset, OPT_Q, nullptr, &err);
    ASSERT_NE(v, nullptr) << sikvo_errmsg_get();
    // The second reference is meant for the window; the test keeps the first so that v can still
    // be looked at once the window is gone.
    sikvo_VAR_ref(v);
    ASSERT_EQ(add_model_to_session_callback(v, ICON_VAR, OPT_NONE), 0);
    // An object without a name is not entered in the session and is only shown, so the next step
    // looks for its window instead.
    EXPECT_TRUE(session.models.empty());
    windata_t *vwin = get_viewer_for_data(v);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(vwin->role, VAR);
    // One reference is the test's and one the window's.
    EXPECT_EQ(v->refcount, 2);
    sikvo_viewer_destroy(vwin);
    while (gtk_events_pending()) gtk_main_iteration();
    // the window let go of its own reference only
    EXPECT_EQ(v->refcount, 1);
    // The test's own reference is the last one left, as the check above shows, and is given up
    // here.
    sikvo_VAR_unref(v);
}

} // namespace
