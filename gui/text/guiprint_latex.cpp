// TeX print objects made complete documents, saved, or compiled by the TeX
// program of the settings and opened as PDF.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <glib/gstdio.h>
#include <gio/gio.h>

#include "guiprint.h"
#include "dialogs.h"
#include "gui_hooks.h"
#include "settings.h"
#include "sikvowin32.h"
#include "viewers.h"

namespace {

// A TeX run that takes longer than this is stopped.
const guint LATEX_TIMEOUT_S = 120;

std::string dot_path(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}

struct tex_run {
    GMainLoop *loop;
    gboolean ok;
    bool timed_out;
};

void tex_run_done(GObject *proc, GAsyncResult *res, gpointer data)
{
    auto *run = (tex_run *) data;
    run->ok = g_subprocess_wait_check_finish(G_SUBPROCESS(proc), res, nullptr);
    g_main_loop_quit(run->loop);
}

gboolean tex_run_too_long(gpointer data)
{
    auto *proc = (GSubprocess *) data;
    g_subprocess_force_exit(proc);
    return G_SOURCE_REMOVE;
}

// One run of the TeX program in folder dir, its output into outdir; the
// windows keep being drawn meanwhile. true when it succeeded.
bool run_tex_once(const std::string &prog, const std::string &dir, const std::string &outdir,
                  const std::string &texname)
{
    std::string outarg = "-output-directory=" + outdir;
    const gchar *argv[] = {prog.c_str(), "-interaction=batchmode", "-halt-on-error",
                           "-no-shell-escape", outarg.c_str(), texname.c_str(), nullptr};
    GSubprocessLauncher *l = g_subprocess_launcher_new(
        (GSubprocessFlags) (G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_cwd(l, dir.c_str());
    g_subprocess_launcher_set_stdin_file_path(l, "/dev/null");
    GError *gerr = nullptr;
    GSubprocess *proc = g_subprocess_launcher_spawnv(l, argv, &gerr);
    g_object_unref(l);
    if (proc == nullptr) {
        errbox(gerr->message);
        g_error_free(gerr);
        return false;
    }
    tex_run run{g_main_loop_new(nullptr, FALSE), FALSE, false};
    guint timer = g_timeout_add_seconds(LATEX_TIMEOUT_S, tex_run_too_long, proc);
    g_subprocess_wait_check_async(proc, nullptr, tex_run_done, &run);
    g_main_loop_run(run.loop);
    g_source_remove(timer);
    g_main_loop_unref(run.loop);
    g_object_unref(proc);
    return run.ok;
}

bool log_asks_rerun(const std::string &log)
{
    FILE *fp = g_fopen(log.c_str(), "r");
    if (fp == nullptr) {
        return false;
    }
    char line[512];
    bool rerun = false;
    while (!rerun && fgets(line, sizeof line, fp) != nullptr) {
        rerun = strstr(line, "Rerun LaTeX") != nullptr;
    }
    fclose(fp);
    return rerun;
}

void remove_folder(const std::string &dir)
{
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d != nullptr) {
        while (const gchar *name = g_dir_read_name(d)) {
            g_remove((dir + G_DIR_SEPARATOR_S + name).c_str());
        }
        g_dir_close(d);
    }
    g_rmdir(dir.c_str());
}

// The document: the preamble for the source's format, its text, the end.
std::string tex_document(PRN *src)
{
    PRN *doc = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    sikvo_tex_preamble(doc, prn_format(src));
    pputs(doc, sikvo_print_get_buffer(src));
    pputs(doc, "\n\\end{document}\n");
    std::string out = sikvo_print_get_buffer(doc);
    sikvo_print_destroy(doc);
    return out;
}

std::string output_suffix(void)
{
    return get_tex_use_pdf() ? ".pdf" : ".dvi";
}

} // namespace

// Looked up at each call, as the setting may have changed; a Windows-style
// name also matches without its ".exe".
std::string latex_program_path(void)
{
    std::string name = *latex ? latex : "pdflatex";
    gchar *p = g_find_program_in_path(name.c_str());
    if (p == nullptr && g_str_has_suffix(name.c_str(), ".exe")) {
        name.resize(name.size() - 4);
        p = g_find_program_in_path(name.c_str());
    }
    std::string out = p != nullptr ? p : "";
    g_free(p);
    return out;
}

int latex_compile(const char *base)
{
    std::string prog = latex_program_path();
    if (prog.empty()) {
        errbox_printf(_("%s: program not found"), *latex ? latex : "pdflatex");
        return 1;
    }
    gchar *dirc = g_path_get_dirname(base), *namec = g_path_get_basename(base);
    std::string dir = dirc, name = namec;
    g_free(dirc);
    g_free(namec);
    // the run writes into a folder of its own, so that a failed run leaves
    // no half-made document beside the source
    std::string tmpl = dir + G_DIR_SEPARATOR_S + ".texrun-XXXXXX";
    std::vector<char> tbuf(tmpl.begin(), tmpl.end());
    tbuf.push_back('\0');
    if (g_mkdtemp(tbuf.data()) == nullptr) {
        gui_errmsg(ERR_FILE_OPEN);
        return 2;
    }
    std::string outdir = tbuf.data();
    std::string texname = name + ".tex", log = outdir + G_DIR_SEPARATOR_S + name + ".log";
    bool ok = run_tex_once(prog, dir, outdir, texname);
    if (ok && log_asks_rerun(log)) {
        ok = run_tex_once(prog, dir, outdir, texname);
    }
    std::string made = outdir + G_DIR_SEPARATOR_S + name + output_suffix();
    if (ok && g_rename(made.c_str(), (std::string(base) + output_suffix()).c_str()) != 0) {
        file_write_errbox((std::string(base) + output_suffix()).c_str());
        ok = false;
    }
    if (!ok) {
        g_rename(log.c_str(), (std::string(base) + ".log").c_str());
    }
    remove_folder(outdir);
    return ok ? 0 : 2;
}

int view_or_save_latex(PRN *prn, const char *fname, int saveonly)
{
    std::string target = fname != nullptr ? fname : dot_path("window.tex");
    std::string text = tex_document(prn);
    GError *gerr = nullptr;
    // written whole to a temporary name and renamed over the old file, so
    // nothing is left half-written and a failure keeps what was there
    if (!g_file_set_contents(target.c_str(), text.c_str(), (gssize) text.size(), &gerr)) {
        g_error_free(gerr);
        file_write_errbox(target.c_str());
        return ERR_FILE_OPEN;
    }
    if (saveonly) {
        return 0;
    }
    int dot = sikvo_dotpos(target.c_str());
    std::string base = target.substr(0, dot);
    if (base.find(G_DIR_SEPARATOR) == std::string::npos) {
        errbox(_("Failed to process TeX file"));
        return 1;
    }
    int err = latex_compile(base.c_str());
    if (err == 0) {
        win32_open_file((base + output_suffix()).c_str());
    } else if (err == 2) {
        std::string log = base + ".log";
        if (g_file_test(log.c_str(), G_FILE_TEST_EXISTS)) {
            view_file(log.c_str(), 0, 1, 78, 350, TEXT_FILE_VIEW);
        } else {
            errbox(_("Failed to process TeX file"));
        }
    }
    return err;
}

int view_latex(PRN *prn)
{
    return view_or_save_latex(prn, nullptr, 0);
}

int save_latex(PRN *prn, const char *fname)
{
    if (prn == nullptr) {
        return gui_hooks.save_graph_page(fname);
    }
    return view_or_save_latex(prn, fname, 1);
}
