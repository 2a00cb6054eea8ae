// Nonlinear models typed as a block in the block editor (NLS, MLE, GMM):
// generation lines before the model lines run at once, the
// model lines go to the core one by one, and the estimate opens in
// a model window with the block recorded line by line.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "menustate.h"
#include "sikvo.h"

namespace {

const char *genr_words[] = {"genr ", "series ", "scalar ", "matrix ", "list "};

bool starts_with(const std::string &s, const char *head)
{
    return s.compare(0, strlen(head), head) == 0;
}

bool skipped_line(const char *line)
{
    return line[0] == '#' || string_is_blank(line);
}

// A generation line of the block's preamble, run and recorded as typed.
int run_block_generation(const std::string &line)
{
    exec_state s;
    sikvo_exec_state_init(&s, 0, libline, &libcmd, model, nullptr);
    if (lib_command_strcpy(line.c_str()) < 0) {
        return 1;
    }
    int err = gui_exec_line(&s, dataset, mdata != nullptr ? mdata->toplevel : nullptr);
    if (err) {
        gui_errmsg(err);
    } else {
        record_command_verbatim();
    }
    return err;
}

// What a block reads into: the model lines the core accepted.
struct nl_block {
    int ci;
    std::string word;     // the command word
    std::string endline;  // "end nls --robust" and the like
    std::vector<std::string> kept;
    bool started = false; // past the first model line
    bool finished = false;
};

std::string end_line(int ci, sikvo_opt *opt)
{
    if (ci == MLE && (*opt & OPT_N)) {
        set_optval_string(MLE, OPT_R, "hac");
        *opt = (*opt & ~OPT_N) | OPT_R;
    } else if (ci == MLE && (*opt & OPT_R)) {
        // a plain QML choice must not inherit an earlier "hac"
        set_optval_string(MLE, OPT_R, "");
    }
    return std::string("end ") + sikvo_command_word(ci) + (*opt ? print_flags(*opt, ci) : "");
}

// One complete (continued) line of the block; non-zero on error.
int take_block_line(nl_block &b, std::string line)
{
    if (!b.started) {
        for (const char *w : genr_words) {
            if (starts_with(line, w)) {
                return run_block_generation(line);
            }
        }
        if (starts_with(line, "param ") && line.find('=') != std::string::npos) {
            return run_block_generation("genr " + line.substr(6));
        }
        if (line.compare(0, 3, b.word, 0, 3) != 0) {
            line = b.word + " " + line;
        }
        b.started = true;
    } else if (line.compare(0, 7, b.endline, 0, 7) == 0) {
        b.finished = true;
        return 0;
    }
    int err = nl_parse_line(b.ci, line.c_str(), dataset, nullptr);
    if (err) {
        gui_errmsg(err);
    } else {
        b.kept.push_back(line);
    }
    return err;
}

int read_block(nl_block &b, const char *text)
{
    std::vector<char> line(MAXLINE);
    std::string accum;
    int err = 0;
    bufgets_init(text);
    while (!err && !b.finished && bufgets(line.data(), MAXLINE, text) != nullptr) {
        if (skipped_line(line.data())) {
            accum.clear();
            continue;
        }
        int contd = top_n_tail(line.data(), MAXLINE, &err);
        if (!err && accum.size() + strlen(line.data()) > MAXLINE - 1) {
            err = ERR_LINE_TOO_LONG;
        }
        if (err) {
            gui_errmsg(err);
            break;
        }
        accum += line.data();
        if (!contd) {
            err = take_block_line(b, accum);
            accum.clear();
        }
    }
    bufgets_finalize(text);
    return err;
}

void estimate_block(nl_block &b, sikvo_opt opt, edit_dialog_info *info)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    MODEL *pmod = estimate_and_print([&] { return nl_model(dataset, opt, prn); }, prn);
    if (pmod == nullptr) {
        return;
    }
    for (const std::string &l : b.kept) {
        add_command_to_stack(l.c_str(), 0);
    }
    edit_dialog_close(info);
    pmod->ID = model_count_plus();
    attach_subsample_to_model(pmod, dataset);
    set_as_last_model(pmod, OBJ_MODEL);
    view_model(prn, pmod, nullptr);
}

void real_do_nonlinear_model(edit_dialog_info *info, int ci)
{
    gchar *text = edit_dialog_special_get_text(info);
    if (text == nullptr) {
        return;
    }
    sikvo_opt opt = edit_dialog_get_opt(info);
    nl_block b;
    b.ci = ci;
    b.word = sikvo_command_word(ci);
    b.endline = end_line(ci, &opt);
    int v0 = dataset != nullptr ? dataset->v : 0;
    int err = read_block(b, text);
    g_free(text);
    if (!err) {
        b.kept.push_back(b.endline);
        // the reading must succeed before anything is estimated
        estimate_block(b, opt, info);
    }
    if (dataset != nullptr && dataset->v > v0) {
        refresh_data();
    }
}

} // namespace

void do_nls_model(GtkWidget *, edit_dialog_info *info) { real_do_nonlinear_model(info, NLS); }

void do_mle_model(GtkWidget *, edit_dialog_info *info) { real_do_nonlinear_model(info, MLE); }

void do_gmm_model(GtkWidget *, edit_dialog_info *info) { real_do_nonlinear_model(info, GMM); }
