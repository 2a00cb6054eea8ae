// The graph page: its list of graphs, the TeX layouts and gnuplot files it
// writes, the graphpg command, and whole pages typeset to PDF and EPS.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "graph_page.h"
#include "gui_lib_env.h"
#include "gui_test_util.h"
#include "session.h"
#include "settings.h"
#include "sikvo/cmd.h"

namespace {

std::string session_file(const std::string &name)
{
    gchar *p = g_build_filename(sikvo_dotdir(), get_session_dirname(), name.c_str(), nullptr);
    std::string out = p;
    g_free(p);
    return out;
}

// n small plot files in the session folder, put on an empty page.
void page_of(int n)
{
    ASSERT_TRUE(session_dir_ok());
    clear_graph_page(1);
    for (int i = 1; i <= n; i++) {
        std::string name = "graph." + std::to_string(i);
        std::string text = "set title \"graph " + std::to_string(i) +
                           "\"\nset linetype 1 lc rgb \"#ff0000\"\nplot '-' using 1:2 w lines\n1 1\n2 " +
                           std::to_string(i) + "\ne\n";
        g_file_set_contents(session_file(name).c_str(), text.c_str(), -1, nullptr);
        ASSERT_EQ(graph_page_add_file(name.c_str()), 0);
    }
}

std::string dot(const char *name) { return std::string(sikvo_dotdir()) + name; }

// The page size of a PDF in points, as pdfinfo reports it.
std::pair<double, double> pdf_size(const std::string &path)
{
    gchar *quoted = g_shell_quote(path.c_str());
    std::string cmd = std::string("pdfinfo ") + quoted;
    g_free(quoted);
    gchar *out = nullptr;
    double w = 0, h = 0;
    if (g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, nullptr, nullptr) && out != nullptr) {
        const char *p = strstr(out, "Page size:");
        if (p != nullptr) sscanf(p, "Page size: %lf x %lf", &w, &h);
    }
    g_free(out);
    return {w, h};
}

// A gnuplot that keeps a copy of every command file it is given.
std::string recording_gnuplot(const std::string &log)
{
    std::string path = dot("fake-gnuplot.sh");
    std::string text = "#!/bin/sh\ncat \"$1\" >> '" + log + "'\necho '----' >> '" + log + "'\n";
    g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
    g_chmod(path.c_str(), 0755);
    g_remove(log.c_str());
    return path;
}

std::string first_line(const std::string &s) { return s.substr(0, s.find('\n')); }

} // namespace

TEST(GraphPage, ListAddsDeletesAndRefusesANinth)
{
    page_of(8);
    EXPECT_EQ(graph_page_get_n_graphs(), 8);
    EXPECT_EQ(graph_page_add_file("graph.9"), 1);
    EXPECT_STREQ(dialogs_last_message(), "The graph page is full");
    EXPECT_EQ(graph_page_get_n_graphs(), 8);
    EXPECT_TRUE(in_graph_page("graph.3"));
    mark_session_saved();
    EXPECT_EQ(graph_page_delete_file("graph.3"), 0);
    EXPECT_TRUE(session_is_modified());
    EXPECT_FALSE(in_graph_page("graph.3"));
    EXPECT_STREQ(graph_page_get_file(2), "graph.4");  // the later ones move up
    mark_session_saved();
    clear_graph_page(1);  // the session closing: no change mark
    EXPECT_FALSE(session_is_modified());
    EXPECT_EQ(graph_page_get_n_graphs(), 0);
}

// The graphs part of the TeX source, by the number of graphs, and the size
// gnuplot draws each graph at (points of the PDF page).
TEST(GraphPage, TexLayoutsAndGraphSizes)
{
    struct {
        int n;
        std::vector<std::string> lines;
        double w, h;
    } cases[] = {
        {1, {"\\includegraphics[scale=1.2]{page_1}"}, 360, 216},
        {2, {"\\includegraphics[scale=1]{page_1}", "\\vspace{1in}", "\\includegraphics{page_2}"}, 360, 216},
        {3, {"\\includegraphics[scale=0.9]{page_1}", "\\vspace{0.25in}", "\\includegraphics[scale=0.9]{page_3}"},
         288, 201.6},
        {4, {"\\begin{tabular}{cc}", "\\includegraphics[scale=0.9]{page_1} &",
             "  \\includegraphics[scale=0.9]{page_2} \\\\ [0.25in]",
             "  \\includegraphics[scale=0.9]{page_4}\\end{tabular}"}, 270, 189},
        {5, {"\\multicolumn{2}{c}{\\includegraphics[scale=0.9]{page_5}}\\end{tabular}"}, 270, 189},
        {7, {"  \\includegraphics[scale=0.85]{page_6} \\\\ [0.2in]",
             "\\multicolumn{2}{c}{\\includegraphics[scale=0.85]{page_7}}\\end{tabular}"}, 270, 189},
        {8, {"  \\includegraphics[scale=0.85]{page_8}\\end{tabular}"}, 270, 189},
    };
    std::string tex = dot("page.tex");
    for (const auto &c : cases) {
        page_of(c.n);
        ASSERT_EQ(save_graph_page(tex.c_str()), 0) << c.n;
        std::string s = slurp(tex);
        EXPECT_NE(s.find("\\documentclass[a4paper]{article}\n\\usepackage[pdftex]{graphicx}\n"
                         "\\usepackage[body={190mm,277mm},top=10mm,left=10mm,nohead]{geometry}"),
                  std::string::npos) << s;
        for (const auto &l : c.lines) EXPECT_NE(s.find(l + "\n"), std::string::npos) << c.n << ": " << l << "\n" << s;
        EXPECT_EQ(s.find("multicolumn") != std::string::npos, c.n == 5 || c.n == 7) << c.n;
        EXPECT_EQ(s.find(" \\\\ [", s.rfind("includegraphics")), std::string::npos) << "no gap after the last";
        for (int i = 1; i <= c.n; i++) {
            auto wh = pdf_size(dot(("page_" + std::to_string(i) + ".pdf").c_str()));
            EXPECT_NEAR(wh.first, c.w, 1.0) << c.n << " graph " << i;
            EXPECT_NEAR(wh.second, c.h, 1.0) << c.n << " graph " << i;
        }
        EXPECT_FALSE(g_file_test(dot("page.plt").c_str(), G_FILE_TEST_EXISTS));
    }
}

// The first line of each graph's gnuplot file, by font scale and colour.
TEST(GraphPage, GnuplotTerminalLines)
{
    struct {
        int n;
        const char *scale;
        bool mono;
        const char *line;
    } cases[] = {
        {1, nullptr, false, "set term pdfcairo font \"sans,10\"  noenhanced"},
        {3, "0.3", false, "set term pdfcairo font \"sans,4\"  size 4,2.8 noenhanced"},
        {4, "1.5", true, "set term pdfcairo font \"sans,15\" mono dashed size 3.75,2.625 noenhanced"},
    };
    std::string log = dot("plt.log");
    std::string old = sikvo_gnuplot_path();
    set_sikvo_gnuplot_path(recording_gnuplot(log).c_str());
    for (const auto &c : cases) {
        page_of(c.n);
        ASSERT_EQ(graph_page_exec("fontscale", c.scale ? c.scale : "1", OPT_NONE), 0);
        set_optval_string(GRAPHPG, OPT_O, dot("out.pdf").c_str());
        g_remove(log.c_str());
        // the stand-in draws nothing, so TeX fails; the files are what counts
        graph_page_exec(nullptr, nullptr, c.mono ? (sikvo_opt) (OPT_O | OPT_M) : OPT_O);
        std::string s = slurp(log);
        EXPECT_EQ(first_line(s), c.line) << c.n;
        EXPECT_NE(s.find("set encoding utf8\nset output '" + dot("sikvo_graphpage_1.pdf") + "'\n"),
                  std::string::npos) << s;
        EXPECT_NE(s.find("set title \"graph 1\""), std::string::npos);
        EXPECT_EQ(s.find("set linetype 1 lc rgb") != std::string::npos, !c.mono) << "mono drops colours";
        size_t k = 0; int seps = 0; while ((k = s.find("----\n", k)) != std::string::npos) { seps++; k++; }
        EXPECT_EQ(seps, c.n);
    }
    set_sikvo_gnuplot_path(old.c_str());
    graph_page_exec("fontscale", "1", OPT_NONE);
}

TEST(GraphPage, Command)
{
    ASSERT_TRUE(session_dir_ok());
    clear_graph_page(1);
    EXPECT_EQ(graph_page_exec("add", nullptr, OPT_NONE), 0);  // no session graph: nothing
    struct { const char *word, *value; sikvo_opt opt; int err; const char *msg; } cases[] = {
        {"fontscale", "0.3", OPT_NONE, 0, nullptr},
        {"fontscale", " 3.99", OPT_NONE, 0, nullptr},
        {"fontscale", "4", OPT_NONE, ERR_BAD_DATA, "'4': invalid fontscale"},
        {"fontscale", "0", OPT_NONE, ERR_BAD_DATA, "'0': invalid fontscale"},
        {"fontscale", nullptr, OPT_NONE, ERR_PARSE, "fontscale: parameter is missing"},
        {"add", nullptr, OPT_O, ERR_PARSE, nullptr},
        {"shuffle", nullptr, OPT_NONE, ERR_PARSE, nullptr},
        {nullptr, nullptr, OPT_NONE, ERR_PARSE, nullptr},
        {"free", nullptr, OPT_NONE, 0, nullptr},
    };
    for (const auto &c : cases) {
        sikvo_error_clear();
        EXPECT_EQ(graph_page_exec(c.word, c.value, c.opt), c.err) << (c.word ? c.word : "-");
        if (c.msg) {
            EXPECT_STREQ(sikvo_errmsg_get(), c.msg);
        }
    }
    graph_page_exec("fontscale", "1", OPT_NONE);
    set_optval_string(GRAPHPG, OPT_O, dot("never.pdf").c_str());
    EXPECT_EQ(graph_page_exec(nullptr, nullptr, OPT_O), 1);
    EXPECT_STREQ(dialogs_last_message(), "The graph page is empty");
    page_of(2);
    mark_session_saved();
    EXPECT_EQ(graph_page_exec("free", nullptr, OPT_NONE), 0);
    EXPECT_EQ(graph_page_get_n_graphs(), 0);
    EXPECT_TRUE(session_is_modified());
}

// Whole pages through TeX: PDF with 1, 4 and 8 graphs; EPS by latex and
// dvips while the setting names pdflatex, which is put back after.
TEST(GraphPage, TypesetPages)
{
    struct { int n; const char *out; const char *magic; } cases[] = {
        {1, "page1.pdf", "%PDF"}, {4, "page4.pdf", "%PDF"}, {8, "page8.pdf", "%PDF"},
        {3, "page3.eps", "%!PS"},
    };
    g_strlcpy(latex, "pdflatex", MAXLEN);
    set_tex_use_pdf(latex);
    for (const auto &c : cases) {
        page_of(c.n);
        std::string out = dot(c.out);
        g_remove(out.c_str());
        set_optval_string(GRAPHPG, OPT_O, out.c_str());
        ASSERT_EQ(graph_page_exec(nullptr, nullptr, OPT_O), 0) << c.out << ": " << dialogs_last_message();
        EXPECT_EQ(slurp(out).compare(0, 4, c.magic), 0) << c.out;
        EXPECT_STREQ(latex, "pdflatex");
        EXPECT_TRUE(get_tex_use_pdf());
        // nothing of the build is left in the dot folder
        for (const char *left : {"sikvo_graphpage.tex", "sikvo_graphpage_1.pdf", "sikvo_graphpage_1.ps",
                                 "sikvo_graphpage.pdf", "sikvo_graphpage.ps", "sikvo_graphpage.dvi"}) {
            EXPECT_FALSE(g_file_test(dot(left).c_str(), G_FILE_TEST_EXISTS)) << c.out << ": " << left;
        }
    }
    auto wh = pdf_size(dot("page8.pdf"));
    EXPECT_NEAR(wh.first, 595.3, 1.5);  // an A4 page
    EXPECT_NEAR(wh.second, 841.9, 1.5);
}

// "Show": the colour question, then the page typeset in the dot folder
// (the viewer is not started in tests); Cancel builds nothing.
TEST(GraphPage, DisplayAsksColourAndTypesets)
{
    clear_graph_page(1);
    EXPECT_EQ(display_graph_page(nullptr), 1);
    EXPECT_STREQ(dialogs_last_message(), "The graph page is empty");
    page_of(2);
    std::string out = dot("sikvo_graphpage.pdf");
    g_remove(out.c_str());
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(display_graph_page(nullptr), 0);
    EXPECT_FALSE(g_file_test(out.c_str(), G_FILE_TEST_EXISTS));
    dialog_test_queue_action([](GtkWidget *d, gpointer) {
        GtkWidget *mono = find_first(d, [](GtkWidget *w) {
            return GTK_IS_RADIO_BUTTON(w) && !strcmp(gtk_button_get_label(GTK_BUTTON(w)), "monochrome");
        });
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mono), TRUE);
        gtk_button_clicked(GTK_BUTTON(find_button(d, "gtk-ok")));
    }, nullptr);
    EXPECT_EQ(display_graph_page(nullptr), 0) << dialogs_last_message();
    EXPECT_EQ(slurp(out).compare(0, 4, "%PDF"), 0);
    EXPECT_FALSE(g_file_test(dot("sikvo_graphpage.tex").c_str(), G_FILE_TEST_EXISTS));
}

// A graph of the page edited into one that would run a program, read
// other commands or write through a pipe never reaches gnuplot: the page
// is refused with the plot-file check's message, or (for output lines,
// which the page sets itself) the line is left out.
TEST(GraphPage, GraphsThatWouldRunProgramsNeverReachGnuplot)
{
    const struct {
        const char *text, *unsafe;
        bool refused;
    } cases[] = {
        {"system 'touch /tmp/sikvo-pwned'\nplot x\n", "system", true},
        {"load 'other.gp'\nplot x\n", "load", true},
        {"plot `touch /tmp/sikvo-pwned`\n", "touch", true},
        {"set output '|touch /tmp/sikvo-pwned'\nplot x\n", "touch", false},
    };
    std::string log = dot("plt.log");
    std::string old = sikvo_gnuplot_path();
    set_sikvo_gnuplot_path(recording_gnuplot(log).c_str());
    for (const auto &c : cases) {
        page_of(2);
        g_file_set_contents(session_file("graph.2").c_str(), c.text, -1, nullptr);
        set_optval_string(GRAPHPG, OPT_O, dot("out.pdf").c_str());
        g_remove(log.c_str());
        sikvo_error_clear();
        // the stand-in draws nothing, so a page that gets past gnuplot fails in TeX
        EXPECT_NE(graph_page_exec(nullptr, nullptr, OPT_O), 0) << c.text;
        EXPECT_EQ(strstr(sikvo_errmsg_get(), "not allowed") != nullptr, c.refused)
            << c.text << sikvo_errmsg_get();
        EXPECT_EQ(slurp(log).find(c.unsafe), std::string::npos) << c.text;
    }
    EXPECT_FALSE(g_file_test("/tmp/sikvo-pwned", G_FILE_TEST_EXISTS));
    set_sikvo_gnuplot_path(old.c_str());
    clear_graph_page(1);
}
