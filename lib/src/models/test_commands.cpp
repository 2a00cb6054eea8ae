// Command handlers of the tests on the last model: add, omit, modtest,
// reset, chow, qlrtest, vif, bkw, leverage, coeffsum, and the
// restrict block.
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "model_commands.h"
#include "sikvo/commands.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"
#include "sikvo/objstack.h"
#include "sikvo/restrict.h"
#include "sikvo/system.h"
#include "sikvo/var.h"

namespace {

using models::last_model_for;

// Tests run from commands attach to the model.
sikvo_opt test_opts(const exec_state *s)
{
    // The command's own option word is left unchanged and only the returned copy carries OPT_S.
    // Leverage is not sent through here, because in its option table OPT_S is the user's --save
    // choice.
    return s->cmd->opt | OPT_S;
}

// The VAR estimated last, or NULL when the last model is something else.
VAR_model *last_var()
{
    int type = 0;
    void *obj = get_last_model(&type);
    // The pointer comes back untyped, so the type tag has to be compared before the cast; a last
    // model of another kind gives null.
    return type == OBJ_VAR ? static_cast<VAR_model *>(obj) : nullptr;
}

int var_omit(exec_state *s, dataset_record *dset, VAR_model *var)
{
    const sikvo_cmd *c = s->cmd;
    // --test-only runs just the Wald test on the existing VAR and returns, so the last model stays
    // as it was.
    if (c->opt & OPT_W) return sikvo_VAR_wald_omit_test(var, c->list, dset, c->opt, s->prn);
    int err = 0;
    VAR_model *nv = sikvo_VAR_omit_test(var, c->list, dset, c->opt & OPT_Q, s->prn, &err);
    // A non-null result is a new VAR that goes on to be kept; with a null one the error code
    // filled in above is returned instead.
    return nv != nullptr ? models::keep_estimated_object(s, nv, OBJ_VAR) : err;
}

int do_add_omit(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    // The VAR branch exists for OMIT alone. ADD skips the lookup and goes on to last_model_for.
    if (VAR_model *var = c->ci == OMIT ? last_var() : nullptr) return var_omit(s, dset, var);
    MODEL *orig = nullptr;
    int err = last_model_for(c->ci, c->opt, dset, &orig);
    if (err) return err;
    MODEL newm;
    sikvo_model_init(&newm, dset);
    // OMIT signals a test without a new model by OPT_W, ADD by OPT_L (--lm). The same letter means
    // different things per command, so each bit is read together with c->ci.
    const bool test_only = (c->ci == OMIT && (c->opt & OPT_W)) || (c->ci == ADD && (c->opt & OPT_L));
    err = (c->ci == ADD) ? add_test_full(orig, &newm, c->list, dset, test_opts(s), s->prn)
                         : omit_test_full(orig, test_only ? nullptr : &newm, c->list, dset,
                                          test_opts(s), s->prn);
    // newm was initialised before the test, so it can be cleared here even if the test failed
    // early or was never handed the model. Only a successful run that is not test-only reaches
    // finish_estimate.
    if (err || test_only) {
        clear_model(&newm);
        return err;
    }
    return models::finish_estimate(s, dset, newm);
}

// The order of modtest --autocorr and --arch: the option value, the
// command's order, or the parameter.
int test_order(const sikvo_cmd *c)
{
    // A positive order wins over the parameter: order 4 with parameter "2" gives 4, order 0 with
    // "2" gives 2. With neither, or with text that atoi cannot read, the result is 0.
    if (c->order > 0) return c->order;
    return c->param ? atoi(c->param) : 0;
}

// Offers normality, autocorrelation and ARCH tests, tried in that order, and the first option
// found decides. The VAR tests get OPT_NONE rather than the command's options.
int var_modtest(exec_state *s, dataset_record *dset, VAR_model *var)
{
    const sikvo_cmd *c = s->cmd;
    if (c->opt & OPT_N) return sikvo_VAR_normality_test(var, dset, s->prn);
    if (c->opt & OPT_A) return sikvo_VAR_autocorrelation_test(var, test_order(c), dset, OPT_NONE, s->prn);
    if (c->opt & OPT_H) return sikvo_VAR_arch_test(var, test_order(c), dset, OPT_NONE, s->prn);
    sikvo_errmsg_set("modtest: this test is not available for a VAR");
    return ERR_BAD_OPTS;
}

int do_modtest(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    // This check comes before last_model_for because a VAR is not a MODEL and has its own set of
    // tests.
    if (VAR_model *var = last_var()) return var_modtest(s, dset, var);
    MODEL *pmod = nullptr;
    int err = last_model_for(MODTEST, c->opt, dset, &pmod);
    if (err) return err;
    const sikvo_opt o = test_opts(s);
    // One call runs one test: the options are tried from here down and the first match returns.
    // With --normality and --arch together, only normality is tested.
    if (c->opt & OPT_N) return model_normality_test(pmod, dset, o, s->prn);
    // Must stand before the general autocorrelation line, which would otherwise take panel data
    // too. The panel test is given no order.
    if ((c->opt & OPT_A) && dataset_is_panel(dset)) return panel_autocorr_test(pmod, dset, o, s->prn);
    if (c->opt & OPT_A) return autocorr_test(pmod, test_order(c), dset, o, s->prn);
    if (c->opt & OPT_H) return arch_test(pmod, test_order(c), dset, o, s->prn);
    // Breusch-Pagan and White share whites_test, which tells them apart by option bits, so bits of
    // the other variant are masked out. Given --breusch-pagan with --white-nocross, OPT_X is
    // dropped here; the next line drops OPT_R but keeps OPT_X.
    if (c->opt & OPT_B) return whites_test(pmod, dset, o & ~OPT_X, s->prn);
    if (c->opt & (OPT_W | OPT_X)) return whites_test(pmod, dset, o & ~(OPT_B | OPT_R), s->prn);
    // The third argument selects the kind of nonlinearity: 2 for --logs, 1 for --squares on the
    // next line.
    if (c->opt & OPT_L) return nonlinearity_test(pmod, dset, 2, o, s->prn);
    if (c->opt & OPT_U) return nonlinearity_test(pmod, dset, 1, o, s->prn);
    if (c->opt & OPT_C) return comfac_test(pmod, dset, o, s->prn);
    if (c->opt & OPT_P) return groupwise_hetero_test(pmod, dset, o, s->prn);
    if (c->opt & OPT_D) return panel_xdepend_test(pmod, dset, o, s->prn);
    sikvo_errmsg_set("modtest: please choose a test");
    return ERR_BAD_OPTS;
}

int do_reset(exec_state *s, dataset_record *dset)
{
    MODEL *pmod = nullptr;
    int err = last_model_for(RESET, s->cmd->opt, dset, &pmod);
    return err ? err : reset_test(pmod, dset, test_opts(s), s->prn);
}

// The observation named by text: a label of the dataset or a number.
int obs_from_text(const char *text, const dataset_record *dset)
{
    char lbl[OBSLEN];
    // Labels are compared as exact text, and the result is a zero-based index into the dataset.
    // Null text never enters the loop and ends as -1, the same as no match.
    for (int t = 0; text != nullptr && t < dset->n; t++) {
        if (strcmp(model_obs_label(dset, t, lbl), text) == 0) return t;
    }
    return -1;
}

int do_chow(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    MODEL *pmod = nullptr;
    int err = last_model_for(CHOW, c->opt, dset, &pmod);
    if (err) return err;
    // The parameter is required in both forms: it names the break observation, or with --dummy the
    // dummy variable.
    if (c->param == nullptr || *c->param == '\0') {
        sikvo_errmsg_set("chow: a break observation (or --dummy and a dummy variable) is needed");
        return ERR_ARG_COUNT;
    }
    if (c->opt & OPT_D) {
        int v = -1;
        // The search starts at 1 because series 0 is the constant. Names must match exactly,
        // including case.
        for (int i = 1; i < dset->v; i++) {
            if (strcmp(dset->varname[i], c->param) == 0) v = i;
        }
        return chow_test_from_dummy(v, pmod, dset, test_opts(s), s->prn);
    }
    int t = obs_from_text(c->param, dset);
    if (t < 0) {
        sikvo_errmsg_sprintf("chow: %s is not an observation", c->param);
        return ERR_INVALID_ARG;
    }
    return chow_test(t, pmod, dset, test_opts(s), s->prn);
}

// Shared by five commands, told apart by c->ci; COEFFSUM is the default case and the only one to
// use the command's list. Options are passed as typed, except that CUSUM gets OPT_S added.
int do_model_report(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    MODEL *pmod = nullptr;
    int err = last_model_for(c->ci, c->opt, dset, &pmod);
    if (err) return err;
    switch (c->ci) {
    case VIF: return print_vifs(pmod, dset, s->prn);
    case BKW: return bkw_test(pmod, dset, c->opt, s->prn);
    case LEVERAGE: return leverage_test(pmod, dset, c->opt, s->prn);
    case CUSUM: return cusum_test(pmod, dset, c->opt | OPT_S, s->prn);
    default: return sikvo_sum_test(c->list, pmod, dset, c->opt, s->prn);
    }
}

// The restriction block being read: opened by "restrict", fed its lines,
// tested at "end restrict".
// The block holds a reference to its model, which a saved model's
// "free" might otherwise destroy while the block is open.
struct restriction_block {
    // A null set means that no block is open, which is what end_restrict tests. Of pmod, sys and
    // vecm, only the one the block was opened on is non-null.
    sikvo_restriction *set = nullptr;
    MODEL *pmod = nullptr;
    equation_system *sys = nullptr;   // restrictions across a system's equations
    VAR_model *vecm = nullptr;        // restrictions on a VECM's beta and alpha
    // Options of the opening "restrict" line, stored because the later lines and "end restrict"
    // arrive as commands with options of their own.
    sikvo_opt opt = OPT_NONE;
};
restriction_block open_block;

void close_block(exec_state *s)
{
    // The set was built on the held object, so it is destroyed first and the reference released
    // afterwards.
    destroy_restriction_set(open_block.set);
    if (open_block.pmod != nullptr) sikvo_object_unref(open_block.pmod, OBJ_MODEL);
    if (open_block.sys != nullptr) sikvo_object_unref(open_block.sys, OBJ_SYSTEM);
    if (open_block.vecm != nullptr) sikvo_object_unref(open_block.vecm, OBJ_VAR);
    // Resetting the pointers keeps a second call from releasing the same reference twice.
    // do_restrict relies on this, since it calls close_block before opening a block whether or not
    // one is open.
    open_block = restriction_block{};
    s->cmd->context = 0;
}

// The system a restriction block refers to: the named object or the last
// model, when it is a system.
equation_system *restricted_system(const char *name)
{
    int type = 0;
    void *obj = nullptr;
    if (name != nullptr) {
        std::string nm = name;
        // Strips one pair of enclosing quotes, so "sys1" in quotes is looked up as sys1. The size
        // check stops a lone quote character from counting as both ends.
        if (nm.size() >= 2 && nm.front() == '"' && nm.back() == '"') nm = nm.substr(1, nm.size() - 2);
        obj = sikvo_get_object_and_type(nm.c_str(), &type);
    } else {
        obj = get_last_model(&type);
    }
    // Null also covers an object of another type; do_restrict then looks for an ordinary model
    // instead.
    return type == OBJ_SYSTEM ? static_cast<equation_system *>(obj) : nullptr;
}

int end_restrict(exec_state *s, dataset_record *dset)
{
    if (open_block.set == nullptr) {
        sikvo_errmsg_set("end restrict: no restriction block is open");
        return ERR_PARSE;
    }
    const sikvo_opt o = open_block.opt;
    if (open_block.sys != nullptr) {
        // the system is estimated again under its restrictions
        equation_system *sys = open_block.sys;
        // close_block below releases the block's reference, yet the system is still needed for
        // estimation, so an extra one is held until the end. Finalizing comes before closing
        // because closing destroys the set.
        equation_system_ref(sys);
        int err = sikvo_restriction_finalize(open_block.set, dset, o, s->prn);
        close_block(s);
        // The system keeps the options it was estimated with; only --quiet is carried over from
        // the restrict line.
        if (!err) err = equation_system_estimate(sys, dset, sys->opt | (o & OPT_Q), s->prn);
        equation_system_unref(sys);
        return err;
    }
    const bool full = (o & OPT_F) != 0;
    if (open_block.vecm != nullptr) {
        // the restricted VECM, with --full, becomes the last model
        int err = 0;
        VAR_model *rv = full ? sikvo_restricted_vecm(open_block.set, dset, o, s->prn, &err) : nullptr;
        if (!full) err = sikvo_restriction_finalize(open_block.set, dset, o, s->prn);
        close_block(s);
        // Without --full rv is always null, so a plain test leaves here with its own result, 0 on
        // success.
        if (err || rv == nullptr) return err;
        return models::keep_estimated_object(s, rv, OBJ_VAR);
    }
    MODEL rmod;
    sikvo_model_init(&rmod, dset);
    // The restricted estimates are requested only with --full; otherwise the null pointer asks for
    // the test alone and rmod stays empty.
    int err = sikvo_restriction_finalize_full(open_block.set, dset, o, s->prn, full ? &rmod : nullptr,
                                              nullptr, nullptr);
    close_block(s);
    if (err || !full) {
        clear_model(&rmod);
        return err;
    }
    // The current command is "end restrict", so the options of the opening line are put back
    // before finish_estimate, which works from the same state.
    s->cmd->opt = o;
    return models::finish_estimate(s, dset, rmod);
}

// Handles three kinds of call: the opening line, each line inside the block, and the closing END.
// Between calls the block lives in open_block, and c->context = RESTRICT marks it as open.
int do_restrict(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *c = s->cmd;
    if (c->ci == END) return end_restrict(s, dset);
    if (c->flags & CMD_BLOCK_LINE) {
        int err = restriction_set_parse_line(open_block.set, c->param, dset);
        // One bad line abandons the whole block, so a later "end restrict" reports that none is
        // open.
        if (err) close_block(s);
        return err;
    }
    MODEL *pmod = nullptr;
    const bool named = c->param != nullptr && *c->param != '\0';
    equation_system *sys = restricted_system(named ? c->param : nullptr);
    // A VAR is considered only when no name is given. The last model has a single type, so vecm
    // and sys cannot both be set.
    VAR_model *vecm = named ? nullptr : last_var();
    if (vecm != nullptr) {
        close_block(s);
        open_block.set = var_restriction_set_start(nullptr, vecm);
        if (open_block.set == nullptr) return ERR_INVALID_ARG;
        sikvo_object_ref(vecm, OBJ_VAR);
        open_block.vecm = vecm;
        open_block.opt = c->opt;
        c->context = RESTRICT;
        return 0;
    }
    if (sys == nullptr) {
        // The lookup happens before close_block, so a failure here leaves any block already open
        // untouched.
        int err = named ? models::named_model_for(RESTRICT, c->opt, c->param, dset, &pmod)
                        : last_model_for(RESTRICT, c->opt, dset, &pmod);
        if (err) return err;
    }
    close_block(s);
    open_block.set = sys != nullptr ? cross_restriction_set_start(nullptr, sys)
                                    : eqn_restriction_set_start(nullptr, pmod, dset, c->opt);
    if (open_block.set == nullptr) return ERR_INVALID_ARG;
    // The reference is taken only once the set exists; after a failed start, close_block has
    // nothing to release.
    if (sys != nullptr) sikvo_object_ref(sys, OBJ_SYSTEM);
    else sikvo_object_ref(pmod, OBJ_MODEL);
    // pmod is still null when a system was found, so exactly one of these two fields is set.
    open_block.pmod = pmod;
    open_block.sys = sys;
    open_block.opt = c->opt;
    c->context = RESTRICT;
    return 0;
}

int do_qlrtest(exec_state *s, dataset_record *dset)
{
    MODEL *pmod = nullptr;
    int err = last_model_for(QLRTEST, s->cmd->opt, dset, &pmod);
    return err ? err : QLR_test(pmod, dset, test_opts(s), s->prn);
}

// end_restrict reads OPT_F to decide whether the restricted estimates replace the last model or
// the restrictions are merely tested.
const sikvo_option_word restrict_options[] = {
    {OPT_F, "full", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE},
};
const sikvo_option_word qlr_options[] = {
    {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE},
};

const sikvo_option_word add_options[] = {
    {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE}, {OPT_L, "lm", OPTV_NONE},
};
const sikvo_option_word omit_options[] = {
    {OPT_W, "test-only", OPTV_NONE}, {OPT_T, "trend", OPTV_NONE}, {OPT_E, "seasonals", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE},
};
const sikvo_option_word modtest_options[] = {
    {OPT_N, "normality", OPTV_NONE}, {OPT_U, "squares", OPTV_NONE}, {OPT_L, "logs", OPTV_NONE},
    {OPT_C, "comfac", OPTV_NONE}, {OPT_D, "xdepend", OPTV_NONE}, {OPT_W, "white", OPTV_NONE},
    {OPT_X, "white-nocross", OPTV_NONE}, {OPT_B, "breusch-pagan", OPTV_NONE},
    {OPT_R, "robust", OPTV_NONE}, {OPT_P, "panel", OPTV_NONE}, {OPT_A, "autocorr", OPTV_NONE},
    {OPT_H, "arch", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE},
};
const sikvo_option_word reset_options[] = {
    {OPT_U, "squares-only", OPTV_NONE}, {OPT_C, "cubes-only", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE},
};
// Here OPT_L is --limit-to and takes a value, while for add it is --lm and for modtest --logs.
// Bits have meaning only within one command's table.
const sikvo_option_word chow_options[] = {
    {OPT_D, "dummy", OPTV_NONE}, {OPT_L, "limit-to", OPTV_REQUIRED},
    {OPT_Q, "quiet", OPTV_NONE}, {OPT_I, "silent", OPTV_NONE},
};

const sikvo_option_word leverage_options[] = {
    {OPT_S, "save", OPTV_NONE},
};

const sikvo_option_word cusum_options[] = {
    {OPT_R, "squares", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
};

// The lambda runs while this constant is being initialised, so the handlers are registered without
// an explicit call. A new command needs its handler added here, and its table too if it takes
// options.
const bool registered = [] {
    sikvo_register_command(ADD, do_add_omit);
    sikvo_register_command(OMIT, do_add_omit);
    sikvo_register_command(MODTEST, do_modtest);
    sikvo_register_command(RESET, do_reset);
    sikvo_register_command(CHOW, do_chow);
    sikvo_register_command(VIF, do_model_report);
    sikvo_register_command(BKW, do_model_report);
    sikvo_register_command(LEVERAGE, do_model_report);
    sikvo_register_command(COEFFSUM, do_model_report);
    sikvo_register_command(CUSUM, do_model_report);
    sikvo_register_command(RESTRICT, do_restrict);
    sikvo_register_command(QLRTEST, do_qlrtest);
    sikvo_register_options(RESTRICT, restrict_options);
    sikvo_register_options(QLRTEST, qlr_options);
    sikvo_register_options(CUSUM, cusum_options);
    sikvo_register_options(LEVERAGE, leverage_options);
    sikvo_register_options(ADD, add_options);
    sikvo_register_options(OMIT, omit_options);
    sikvo_register_options(MODTEST, modtest_options);
    sikvo_register_options(RESET, reset_options);
    sikvo_register_options(CHOW, chow_options);
    return true;
}();

} // namespace
