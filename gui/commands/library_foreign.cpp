// Scripts of outside programs run from editors: R, lp_solve models and
// X-13ARIMA-SEATS input files.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "dialogs.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

bool write_text(const std::string &path, const char *buf)
{
    g_mkdir_with_parents(sikvo_dotdir(), 0700);
    if (!g_file_set_contents(path.c_str(), buf, -1, nullptr)) {
        file_write_errbox(path.c_str());
        return false;
    }
    return true;
}

} // namespace

// Asks whether R is to give its output or hold a session, and whether it
// gets the data first.
void run_R_script(const char *buf, windata_t *vwin)
{
    const char *opts[] = {_("Non-interactive (just get output)"), _("Interactive R session")};
    GtkWidget *parent = vwin != nullptr ? vwin_toplevel(vwin) : nullptr;
    int preload = 1;
    int resp = data_status
                   ? radio_dialog_with_check("sikvo: R", _("R mode"), opts, 2, 0, 0, &preload,
                                             _("pre-load data"), parent)
                   : radio_dialog("sikvo: R", _("R mode"), opts, 2, 0, 0, parent);
    if (resp < 0) {
        return;
    }
    start_R(buf, data_status ? preload : 0, resp == 1);
}

// The model's name: "untitled" for an unsaved editor, else the file's
// name without folders and without ".lp".
std::string lpsolve_model_name(const char *fname)
{
    if (fname == nullptr || *fname == '\0' || strstr(fname, "script_tmp") != nullptr) {
        return "untitled";
    }
    gchar *base = g_path_get_basename(fname);
    std::string name = base;
    g_free(base);
    size_t p = name.find(".lp");
    return p == std::string::npos ? name : name.substr(0, p);
}

namespace {

// The "name value" rows of one section of the program's report, up to the
// blank line that ends it.
sikvo_matrix *lp_section(const std::vector<std::string> &lines, size_t from)
{
    std::vector<std::string> names;
    std::vector<double> values;
    for (size_t i = from; i < lines.size() && !lines[i].empty(); i++) {
        char name[256];
        double x = 0;
        if (sscanf(lines[i].c_str(), "%255s %lf", name, &x) != 2) break;
        names.push_back(name);
        values.push_back(x);
    }
    if (names.empty()) return nullptr;
    sikvo_matrix *m = sikvo_matrix_alloc((int) names.size(), 1);
    if (m == nullptr) return nullptr;
    char **rn = strings_array_new((int) names.size());
    for (size_t i = 0; i < names.size(); i++) {
        m->val[i] = values[i];
        if (rn != nullptr) rn[i] = sikvo_strdup(names[i].c_str());
    }
    if (rn != nullptr) sikvo_matrix_set_rownames(m, rn);
    return m;
}

} // namespace

sikvo_bundle *lpsolve_result_bundle(const char *out, const std::string &model_name)
{
    sikvo_bundle *b = sikvo_bundle_new();
    if (b == nullptr) return nullptr;
    sikvo_bundle_set_string(b, "model_name", model_name.c_str());
    std::vector<std::string> lines;
    gchar **split = g_strsplit(out != nullptr ? out : "", "\n", -1);
    for (gchar **l = split; *l != nullptr; l++) lines.push_back(g_strstrip(*l));
    g_strfreev(split);
    const struct { const char *head, *key; } sections[] = {
        {"Actual values of the variables:", "variables"},
        {"Actual values of the constraints:", "constraints"},
    };
    for (size_t i = 0; i < lines.size(); i++) {
        double x = 0;
        if (sscanf(lines[i].c_str(), "Value of objective function: %lf", &x) == 1) {
            sikvo_bundle_set_scalar(b, "objective", x);
        }
        for (const auto &s : sections) {
            if (lines[i] != s.head) continue;
            if (sikvo_matrix *m = lp_section(lines, i + 1)) {
                sikvo_bundle_donate_data(b, s.key, m, TYPE_MATRIX, 0);
            }
        }
    }
    return b;
}

// The model as the editor shows it, solved by the lp_solve program; its
// file is private to this run. The window keeps the solution as a bundle.
void call_lpsolve_function(const char *buf, const char *fname)
{
    g_mkdir_with_parents(sikvo_dotdir(), 0700);
    std::string path = std::string(sikvo_dotdir()) + lpsolve_model_name(fname) + "-XXXXXX.lp";
    int fd = g_mkstemp_full(&path[0], O_WRONLY, 0600);
    if (fd < 0) {
        file_write_errbox(path.c_str());
        return;
    }
    close(fd);
    if (!write_text(path, buf)) {
        g_remove(path.c_str());
        return;
    }
    const char *argv[] = {"lp_solve", "-S4", path.c_str(), nullptr};
    char *out = nullptr;
    int err = sikvo_run_argv(argv, nullptr, &out);
    g_remove(path.c_str());
    PRN *prn = nullptr;
    if (err) {
        gui_errmsg(err);
    } else if (out == nullptr || *out == '\0') {
        warnbox(_("No output was produced"));
    } else if (bufopen(&prn) == 0) {
        pputs(prn, out);
        sikvo_bundle *b = lpsolve_result_bundle(out, lpsolve_model_name(fname));
        if (view_buffer(prn, 84, 480, "lpsolve output", BUNDLE_VIEW, b) == nullptr && b != nullptr) {
            sikvo_bundle_destroy(b);
        }
    }
    free(out);
}

// The input file runs in a folder of its own, made afresh for each run
// under "x13" in the dot directory, so that runs never share files; the
// program gets its arguments as a vector, never through a shell or a
// command line split again. The program's main output file is shown.
void run_x12a_script(const char *buf)
{
    std::string root = std::string(sikvo_dotdir()) + "x13";
    g_mkdir_with_parents(root.c_str(), 0700);
    std::string tmpl = root + G_DIR_SEPARATOR_S + "run_XXXXXX";
    std::vector<char> dirbuf(tmpl.begin(), tmpl.end());
    dirbuf.push_back('\0');
    if (g_mkdtemp(dirbuf.data()) == nullptr) {
        file_write_errbox(tmpl.c_str());
        return;
    }
    std::string dir = dirbuf.data();
    std::string base = dir + G_DIR_SEPARATOR_S + "spec";
    if (!write_text(base + ".spc", buf)) {
        return;
    }
    std::string prog = *sikvo_x12_arima() != '\0' ? sikvo_x12_arima() : "x13as";
    const char *argv[] = {prog.c_str(), base.c_str(), nullptr};
    char *said = nullptr;
    int err = sikvo_run_argv(argv, dir.c_str(), &said);
    free(said);
    std::string out = base + ".out";
    if (err) {
        gui_errmsg(err);
    } else if (g_file_test(out.c_str(), G_FILE_TEST_EXISTS)) {
        view_file(out.c_str(), 0, 0, 78, 350, FILE_VIEW);
    } else {
        warnbox(_("No output was produced"));
    }
}
