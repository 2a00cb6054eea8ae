// The graph page: several graphs laid out on one page.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "graph_page.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "guiprint.h"
#include "session.h"
#include "settings.h"
#include "sikvowin32.h"
#include "sikvo/cmd.h"
#include "sikvo/strutils.h"

namespace {

// The kind of page being made. EPS means epscairo graphs in .ps files and LaTeX followed by dvips;
// PDF means pdfcairo graphs in .pdf files and a TeX program that writes PDF itself.
enum { GPAGE_EPS = 2, GPAGE_PDF = 3 };

// The page's state. The list of files lasts until it is cleared, and its order gives the graphs
// their numbers and places. The term is set anew for each page that is made; save_graph_page
// leaves mono as it was last set.
struct graph_page_rec {
    int term = GPAGE_PDF;
    int mono = 0;
    std::vector<std::string> files;
};

graph_page_rec gpage;
// Both names are set by gpage_filenames_init, which must run before anything that calls
// gpage_fname or writes the TeX file.
std::string gpage_base;      // the page's files, less their extension
std::string gpage_tex_base;  // gpage_base after its last separator
// Scales the font size of the graphs. Set by "graphpg fontscale" and kept when the page is
// cleared.
double gp_fontscale = 1.0;

const sikvo_option_word graphpg_options[] = {
    {OPT_M, "monochrome", OPTV_NONE}, {OPT_O, "output", OPTV_REQUIRED},
};

// The variable exists only to run the lambda during static initialisation, so the options are
// registered without any explicit call.
const bool options_registered = [] {
    sikvo_register_options(GRAPHPG, graphpg_options);
    return true;
}();

// Holds the C numeric locale for a scope. TeX and gnuplot need a decimal point, while %g would
// write 0,9 in a locale with a decimal comma. Being tied to the scope, the locale is also restored
// on an early return.
struct c_numeric {
    c_numeric() { sikvo_push_c_numeric_locale(); }
    ~c_numeric() { sikvo_pop_c_numeric_locale(); }
};

void gpage_filenames_init(const char *path)
{
    if (path == nullptr) {
        gpage_base = std::string(sikvo_dotdir()) + "sikvo_graphpage";
    } else {
        gpage_base = path;
        // At most one extension is removed: "a.tex" becomes "a", and "a.tex.pdf" becomes "a.tex".
        for (const char *sfx : {".tex", ".pdf", ".eps", ".ps"}) {
            if (has_suffix(gpage_base.c_str(), sfx)) {
                gpage_base.resize(gpage_base.size() - strlen(sfx));
                break;
            }
        }
    }
    size_t sep = gpage_base.find_last_of("/\\");
    gpage_tex_base = sep == std::string::npos ? gpage_base : gpage_base.substr(sep + 1);
}

// The page's file with this extension, "_i" added for graph i (from 1).
std::string gpage_fname(const char *ext, int i)
{
    std::string s = gpage_base;
    if (i != 0) s += "_" + std::to_string(i);
    s += ext;
    // A name of 512 bytes or more gives an empty string instead of a cut one, which could point at
    // a different file.
    return s.size() >= 512 ? std::string() : s;
}

const char *graph_ext(void) { return gpage.term == GPAGE_EPS ? ".ps" : ".pdf"; }

// Writes the \includegraphics lines. Names have neither folder nor extension, so TeX has to find
// the graphs relative to where it runs, and graphicx picks the extension that suits the driver.
// The caller must hold the C numeric locale, since the scales are printed with %g.
void tex_graphs(FILE *fp, int ng)
{
    const char *b = gpage_tex_base.c_str();
    if (ng == 1) {
        fprintf(fp, "\\includegraphics[scale=%g]{%s_1}\n", 1.2, b);
    } else if (ng == 2) {
        fprintf(fp, "\\includegraphics[scale=%g]{%s_1}\n\n", 1.0, b);
        fprintf(fp, "\\vspace{%gin}\n\n", 1.0);
        fprintf(fp, "\\includegraphics{%s_2}\n\n", b);
    } else if (ng == 3) {
        for (int i = 1; i <= 3; i++) {
            fprintf(fp, "\\includegraphics[scale=%g]{%s_%d}\n\n", 0.9, b, i);
            fprintf(fp, "\\vspace{%gin}\n", 0.25);
        }
    } else {
        // Four or more graphs go into a table of two columns, with smaller scale and gaps from
        // seven on. With 5 graphs, 1 and 2 share a row, then 3 and 4, and 5 is centred across both
        // columns.
        double scale = ng > 6 ? 0.85 : 0.9, gap = ng > 6 ? 0.2 : 0.25;
        fputs("\\begin{tabular}{cc}\n", fp);
        for (int i = 1; i <= ng; i++) {
            if (i == ng && (ng % 2) == 1) {
                fprintf(fp, "\\multicolumn{2}{c}{\\includegraphics[scale=%g]{%s_%d}}", scale, b, i);
            } else {
                fprintf(fp, "\\includegraphics[scale=%g]{%s_%d}", scale, b, i);
            }
            // An odd graph is followed by the column separator and an even one by the row end. The
            // last graph gets neither, so no empty row is added.
            if (i % 2 == 1 && i < ng) {
                fputs(" &\n  ", fp);
            } else if (i % 2 == 0 && i < ng) {
                fprintf(fp, " \\\\ [%gin]\n", gap);
            }
        }
        fputs("\\end{tabular}\n", fp);
    }
}

int make_graphpage_tex(void)
{
    std::string fname = gpage_fname(".tex", 0);
    FILE *fp = g_fopen(fname.c_str(), "w");
    if (fp == nullptr) return 1;
    int ng = (int) gpage.files.size();
    bool letter = in_usa() != 0;
    fprintf(fp, "\\documentclass[%s]{article}\n", letter ? "letterpaper" : "a4paper");
    fprintf(fp, "\\usepackage[%s]{graphicx}\n", gpage.term == GPAGE_EPS ? "dvips" : "pdftex");
    {
        c_numeric cn;
        const char *u = letter ? "in" : "mm";
        if (letter) {
            fprintf(fp, "\\usepackage[body={%g%s,%g%s},top=%g%s,left=%g%s,nohead]{geometry}\n\n",
                    7.0, u, 10.0, u, 0.5, u, 0.75, u);
        } else {
            fprintf(fp, "\\usepackage[body={%g%s,%g%s},top=%g%s,left=%g%s,nohead]{geometry}\n\n",
                    190.0, u, 277.0, u, 10.0, u, 10.0, u);
        }
    }
    fputs("\\begin{document}\n\n\\thispagestyle{empty}\n\n\\vspace*{\\stretch{1}}\n\n"
          "\\begin{center}\n", fp);
    if (ng > GRAPH_PAGE_MAX) {
        fprintf(stderr, "ng (%d) out of range\n", ng);
        fclose(fp);
        return 1;
    }
    if (ng == 0) {
        fputs("\\begin{tabular}{cc}\n\\end{tabular}\n", fp);
    } else {
        c_numeric cn;
        tex_graphs(fp, ng);
    }
    fputs("\\end{center}\n\n\\vspace*{\\stretch{2}}\n\n\\end{document}\n", fp);
    // Output is buffered, so a full disk may show up only when the file is closed; that counts as
    // failure too.
    return fclose(fp) != 0;
}

// A graph's plot file: relative names lie in the session folder.
std::string graph_path(const std::string &name)
{
    if (g_path_is_absolute(name.c_str())) return name;
    gchar *p = g_build_filename(sikvo_dotdir(), get_session_dirname(), name.c_str(), nullptr);
    std::string out = p;
    g_free(p);
    return out;
}

void write_gp_term_line(FILE *fp, double factor)
{
    c_numeric cn;
    int fsize = 10;
    if (gp_fontscale != 1.0) {
        // The size is cut to a whole number and never goes below 4: scale 1.5 gives 15, while 0.3
        // gives 3 and is raised to 4.
        fsize = (int) (10 * gp_fontscale);
        if (fsize < 4) fsize = 4;
    }
    fprintf(fp, "set term %s font \"sans,%d\"%s", gpage.term == GPAGE_EPS ? "epscairo" : "pdfcairo",
            fsize, gpage.mono ? " mono dashed" : " ");
    // The base size is 5 by 3.5 and is written only when it changes: factor 0.75 gives 3.75 by
    // 2.625.
    if (factor != 1.0) {
        fprintf(fp, " size %g,%g noenhanced\n", 5 * factor, 3.5 * factor);
    } else {
        fputs(" noenhanced\n", fp);
    }
}

// The page's graphs may have been edited since they were read: gnuplot
// runs on the composed file only after the plot-file check has passed it.
int run_gnuplot_on(const std::string &plt)
{
    return gnuplot_make_image(plt.c_str());
}

// Makes the numbered graph files that the TeX page includes. One .plt file is written afresh for
// each graph and run through gnuplot before the next; the first failure stops the loop and is
// returned.
int make_gp_output(void)
{
    int ng = (int) gpage.files.size();
    double factor = ng <= 2 ? 1.0 : ng == 3 ? 0.8 : 0.75;
    std::string plt = gpage_fname(".plt", 0);
    int err = 0;
    for (int i = 1; i <= ng && !err; i++) {
        std::string src = graph_path(gpage.files[i - 1]);
        FILE *in = g_fopen(src.c_str(), "r");
        if (in == nullptr) {
            file_read_errbox(src.c_str());
            return 11;
        }
        FILE *out = g_fopen(plt.c_str(), "w");
        if (out == nullptr) {
            fclose(in);
            file_write_errbox(plt.c_str());
            return 11;
        }
        // Our lines come before the graph's own commands, and the terminal before the output file,
        // because gnuplot wants the terminal chosen before the output is opened.
        write_gp_term_line(out, factor);
        fputs("set encoding utf8\n", out);
        write_plot_output_line(gpage_fname(graph_ext(), i).c_str(), out);
        filter_gnuplot_file(gpage.mono, src.c_str(), in, out);
        fclose(in);
        // Closing must come before gnuplot runs, or it could read a file that is still partly in
        // the buffer.
        if (fclose(out) != 0) {
            file_write_errbox(plt.c_str());
            return 11;
        }
        err = run_gnuplot_on(plt);
    }
    g_remove(plt.c_str());
    return err;
}

int dvips_compile(const std::string &base)
{
    gchar *dvips = g_find_program_in_path("dvips");
    if (dvips == nullptr) {
        errbox_printf(_("%s: program not found"), "dvips");
        return 1;
    }
    std::string ps = base + ".ps", dvi = base + ".dvi";
    gchar *dir = g_path_get_dirname(base.c_str());
    const char *argv[] = {dvips, "-q", "-o", ps.c_str(), dvi.c_str(), nullptr};
    // Runs in the folder of the page files, where the graphs named without a folder in the DVI
    // file are found.
    int err = sikvo_run_argv(argv, dir, nullptr);
    g_free(dir);
    g_free(dvips);
    return err ? 1 : 0;
}

int latex_compile_graph_page(void)
{
    // An older page is removed first, so that after a failed compile it cannot be taken for the
    // new one.
    g_remove(gpage_fname(gpage.term == GPAGE_EPS ? ".ps" : ".pdf", 0).c_str());
    if (latex_compile(gpage_base.c_str()) != 0) return 1;
    return gpage.term == GPAGE_EPS ? dvips_compile(gpage_base) : 0;
}

// Removes the numbered graphs and TeX's side files but keeps the finished page. It works out the
// names from gpage.term and the number of files, so neither may change between building and
// cleaning up.
void gpage_cleanup(void)
{
    for (int i = 1; i <= (int) gpage.files.size(); i++) {
        g_remove(gpage_fname(graph_ext(), i).c_str());
    }
    for (const char *ext : {".tex", ".dvi", ".log", ".aux"}) {
        g_remove(gpage_fname(ext, 0).c_str());
    }
}

// The TeX program of the setting switched to make PDF (term 3) or DVI for
// dvips (term 2); the setting as it was, to be put back.
std::string gpage_switch_compiler(int term)
{
    std::string old = latex;
    std::string dir, base = old;
    size_t sep = old.find_last_of("/\\");
    if (sep != std::string::npos) {
        dir = old.substr(0, sep + 1);
        base = old.substr(sep + 1);
    }
    gchar *lower = g_ascii_strdown(base.c_str(), -1);
    // Only the program's own name is tested, in lower case, so a folder such as "/opt/pdf/" does
    // not count. "/usr/bin/latex" becomes "/usr/bin/pdflatex" for PDF, and "pdflatex.exe" becomes
    // "latex.exe" for EPS; a name that already fits is left alone.
    bool pdf = g_str_has_prefix(lower, "pdf");
    g_free(lower);
    std::string now = old;
    if (term == GPAGE_PDF && !pdf) {
        now = dir + "pdf" + base;
    } else if (term == GPAGE_EPS && pdf) {
        now = dir + base.substr(3);
    }
    g_strlcpy(latex, now.c_str(), MAXLEN);
    set_tex_use_pdf(latex);
    return old;
}

void restore_compiler(const std::string &old)
{
    g_strlcpy(latex, old.c_str(), MAXLEN);
    set_tex_use_pdf(latex);
}

// The TeX file and the graphs can be made in either order, but both must exist before LaTeX runs.
// The first error ends the sequence.
int build_page(void)
{
    int err = make_graphpage_tex();
    if (!err) err = make_gp_output();
    if (!err) err = latex_compile_graph_page();
    return err;
}

// Tested before a page is built for display or for writing, since graphs with relative names are
// read from this folder.
bool session_folder_ok(void)
{
    gchar *p = g_build_filename(sikvo_dotdir(), get_session_dirname(), nullptr);
    bool ok = g_file_test(p, G_FILE_TEST_IS_DIR);
    g_free(p);
    return ok;
}

int write_page_to(const char *outname)
{
    if (gpage.files.empty()) {
        errbox(_("The graph page is empty"));
        return 1;
    }
    if (!session_folder_ok()) return 1;
    gpage_filenames_init(nullptr);
    // Only a name ending in ".pdf" gives a PDF page; every other name gets PostScript, whatever
    // the TeX setting says.
    bool want_pdf = has_suffix(outname, ".pdf");
    gpage.term = want_pdf ? GPAGE_PDF : GPAGE_EPS;
    // The user's TeX program is swapped only when it makes the other kind of output, and is put
    // back below whether or not the build worked.
    bool switched = (want_pdf != (get_tex_use_pdf() != 0));
    std::string old = switched ? gpage_switch_compiler(gpage.term) : std::string();
    int err = build_page();
    if (!err) {
        char target[MAXLEN];
        // sikvo_maybe_switch_dir gets a writable copy, because outname is const and the path may
        // be changed in place.
        g_strlcpy(target, outname, sizeof target);
        sikvo_maybe_switch_dir(target);
        std::string made = gpage_fname(graph_ext(), 0);
        err = sikvo_copy_file(made.c_str(), target);
        if (!err) {
            fprintf(stderr, "graphpg: wrote %s\n", target);
            // The page was built in the user's working folder for the program; once copied, that
            // first one is removed. If copying fails it stays.
            g_remove(made.c_str());
        }
    }
    if (switched) restore_compiler(old);
    gpage_cleanup();
    return err;
}

} // namespace

// Does not look for duplicates or check that the file exists: "graphpg add" tests in_graph_page
// first, and a missing file shows up only when the page is made.
int graph_page_add_file(const char *fname)
{
    if (gpage.files.size() >= GRAPH_PAGE_MAX) {
        errbox(_("The graph page is full"));
        return 1;
    }
    gpage.files.emplace_back(fname);
    mark_session_changed();
    return 0;
}

int graph_page_delete_file(const char *fname)
{
    for (auto it = gpage.files.begin(); it != gpage.files.end(); ++it) {
        if (*it == fname) {
            // Erasing invalidates the iterator, so the loop must stop here. Only the first match
            // goes, and a name that is not on the page is no error.
            gpage.files.erase(it);
            mark_session_changed();
            break;
        }
    }
    return 0;
}

int in_graph_page(const char *fname)
{
    for (const auto &f : gpage.files) {
        if (f == fname) return 1;
    }
    return 0;
}

int graph_page_get_n_graphs(void) { return (int) gpage.files.size(); }

// Counts from 0, while the graph files on disk count from 1. The pointer belongs to the list and
// must not be kept once the page changes.
const char *graph_page_get_file(int i)
{
    return i >= 0 && i < (int) gpage.files.size() ? gpage.files[i].c_str() : nullptr;
}

// A nonzero closing empties the page without marking the session as changed, as does clearing a
// page that is already empty.
void clear_graph_page(int closing)
{
    if (!closing && !gpage.files.empty()) mark_session_changed();
    gpage.files.clear();
    gpage.mono = 0;
}

int display_graph_page(GtkWidget *parent)
{
    if (gpage.files.empty()) {
        errbox(_("The graph page is empty"));
        return 1;
    }
    const char *opts[] = {N_("color"), N_("monochrome")};
    int resp = radio_dialog(_("graph page options"), nullptr, opts, 2, 0, 0, parent);
    // A negative answer means the dialog was dismissed, which is not an error. Otherwise the
    // answer is the index in opts, so 1 is monochrome.
    if (resp < 0) return 0;
    gpage.mono = resp == 1;
    int err = session_folder_ok() ? 0 : 11;
    if (!err) {
        gpage_filenames_init(nullptr);
        gpage.term = get_tex_use_pdf() ? GPAGE_PDF : GPAGE_EPS;
        err = build_page();
        if (!err && !dialogs_test_mode()) win32_open_file(gpage_fname(graph_ext(), 0).c_str());
        gpage_cleanup();
    }
    if (err) gui_errmsg(err);
    return err;
}

// Writes the sources and does not run LaTeX or clean up: "p.tex" with two graphs and PDF output
// leaves p.tex, p_1.pdf and p_2.pdf.
int save_graph_page(const char *fname)
{
    gpage_filenames_init(fname);
    gpage.term = get_tex_use_pdf() ? GPAGE_PDF : GPAGE_EPS;
    int err = make_graphpage_tex();
    if (!err) err = make_gp_output();
    return err;
}

// Takes either a word (add, show, free, fontscale) or the output option, never both and never
// neither. The monochrome option is read only along with the output option.
int graph_page_exec(const char *param, const char *parm2, sikvo_opt opt)
{
    bool word = param != nullptr && *param != '\0';
    if (word && (opt & OPT_O)) return ERR_PARSE;
    if (!word) {
        const char *out = (opt & OPT_O) ? get_optval_string(GRAPHPG, OPT_O) : nullptr;
        if (out == nullptr || *out == '\0') return ERR_PARSE;
        gpage.mono = (opt & OPT_M) != 0;
        return write_page_to(out);
    }
    if (!strcmp(param, "add")) {
        const char *name = last_session_graph_name();
        // Having no graph to add, or one that is already on the page, counts as success and
        // changes nothing.
        if (name == nullptr || *name == '\0' || in_graph_page(name)) return 0;
        return graph_page_add_file(name);
    }
    if (!strcmp(param, "show")) return display_graph_page(nullptr);
    if (!strcmp(param, "free")) {
        if (!gpage.files.empty()) clear_graph_page(0);
        return 0;
    }
    if (!strcmp(param, "fontscale")) {
        if (parm2 == nullptr || *parm2 == '\0') {
            sikvo_errmsg_set("fontscale: parameter is missing");
            return ERR_PARSE;
        }
        while (*parm2 == ' ') parm2++;
        double x = dot_atof(parm2);
        // Both ends are excluded: 0.5 and 3.9 are accepted, 0 and 4 are refused and leave the old
        // scale in place.
        if (x > 0 && x < 4) {
            gp_fontscale = x;
            return 0;
        }
        sikvo_errmsg_sprintf("'%s': invalid fontscale", parm2);
        return ERR_BAD_DATA;
    }
    return ERR_PARSE;
}
