// The nls, mle and gmm blocks of scripts: the first line opens the block,
// the lines up to "end nls" (and so on) go to nl_parse_line, and the end
// line, with the options, estimates.
#include <cstring>
#include <string>

#include "model_commands.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"
#include "sikvo/exec.h"
#include "sikvo/strutils.h"

namespace {

// The save name of the opening line ("m <- nls ..."), used at the end.
std::string block_savename;

// Reads the options of an end line, "nls --robust" and the like.
int end_options(int ci, const std::string &text, sikvo_opt *opt)
{
    *opt = OPT_NONE;
    int n = 0;
    const sikvo_option_word *words = sikvo_command_options(ci, &n);
    // Skips the command word itself, so that "nls --robust" starts at "--robust".
    size_t i = text.find_first_not_of(' ', (size_t) sikvo_namechar_spn(text.c_str()));
    while (i != std::string::npos && i < text.size()) {
        const size_t j = text.find(' ', i);
        const std::string w = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? j : text.find_first_not_of(' ', j);
        const size_t eq = w.find('=');
        // For "--robust=x" the '=' is at 8, so the name is the 6 characters from position 2. A
        // word without the two dashes gets an empty name and is looked up as that.
        const std::string name = w.compare(0, 2, "--") == 0 ? w.substr(2, eq == std::string::npos ? eq : eq - 2) : "";
        int k = 0;
        while (k < n && name != words[k].word) k++;
        // Also refuses a value for an option that takes none, such as "--verbose=1".
        if (k == n || (eq != std::string::npos && words[k].value == OPTV_NONE)) {
            sikvo_errmsg_sprintf("end %s: unknown option '%s'", sikvo_command_word(ci), w.c_str());
            return ERR_BAD_OPTS;
        }
        *opt |= words[k].bit;
        if (words[k].value != OPTV_NONE) {
            set_optval_string(ci, words[k].bit, eq == std::string::npos ? "" : w.substr(eq + 1).c_str());
        }
    }
    return 0;
}

// Closes the block before estimating, so the context is reset on the error path too. The save name
// comes from the opening line, since the command record now describes the end line.
int end_block(exec_state *s, dataset_record *dset, int ci)
{
    sikvo_cmd *c = s->cmd;
    c->context = 0;
    sikvo_opt opt = OPT_NONE;
    int err = end_options(ci, c->param ? c->param : "", &opt);
    if (err) {
        MODEL dropped = nl_model(dset, OPT_NONE, nullptr);   // drops the block
        clear_model(&dropped);
        return err;
    }
    c->opt = opt;
    g_strlcpy(c->savename, block_savename.c_str(), VNAMELEN);
    MODEL m = nl_model(dset, opt, s->prn);
    return models::finish_estimate(s, dset, m);
}

// Handles three kinds of line: the end line, a line inside a block, and the opening line. Inside a
// block the command number comes from c->context, which the opening line set; the opening line
// uses its own.
int do_nl_block(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *c = s->cmd;
    if (c->ci == END) {
        const std::string word(c->param ? c->param : "", (size_t) sikvo_namechar_spn(c->param ? c->param : ""));
        return end_block(s, dset, sikvo_command_number(word.c_str()));
    }
    const bool inside = (c->flags & CMD_BLOCK_LINE) != 0;
    const int ci = inside ? c->context : c->ci;
    // The command word is put back in front of an opening line because nl_parse_line recognises
    // the start of a block by it. Lines inside are passed on as they stand.
    const std::string line = inside ? std::string(c->param ? c->param : "")
                                    : std::string(sikvo_command_word(ci)) + " " + (c->param ? c->param : "");
    int err = nl_parse_line(ci, line.c_str(), dset, s->prn);
    // A bad line closes the block here, just as nl_parse_line drops what it had read. Context and
    // save name are set only after the opening line has been accepted.
    if (err) {
        c->context = 0;
    } else if (!inside) {
        block_savename = c->savename;
        c->context = ci;
    }
    return err;
}

const sikvo_option_word nls_options[] = {
    {OPT_R, "robust", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
};
// Unlike in nls, robust may carry a value here: both "--robust" and "--robust=..." are accepted.
const sikvo_option_word mle_options[] = {
    {OPT_H, "hessian", OPTV_NONE}, {OPT_R, "robust", OPTV_OPTIONAL},
    {OPT_V, "verbose", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
};
// If both two-step and iterate are given, iterate decides, because run_steps() tests OPT_I for the
// number of rounds.
const sikvo_option_word gmm_options[] = {
    {OPT_T, "two-step", OPTV_NONE}, {OPT_I, "iterate", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
};

// The variable exists for its initialiser, which registers the commands during static
// initialisation. One handler serves all three words and tells them apart by the command number.
const bool registered = [] {
    sikvo_register_command(NLS, do_nl_block);
    sikvo_register_command(MLE, do_nl_block);
    sikvo_register_command(GMM, do_nl_block);
    sikvo_register_options(NLS, nls_options);
    sikvo_register_options(MLE, mle_options);
    sikvo_register_options(GMM, gmm_options);
    return true;
}();

} // namespace
