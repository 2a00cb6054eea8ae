// Nonlinear blocks: reading their lines, evaluating their expressions,
// and turning an estimate into a model record.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "nls_internal.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"
#include "sikvo/genr.h"
#include "sikvo/strutils.h"

namespace nlmod {

namespace {

// The block being read; nl_model takes it and leaves none.
nl_spec current;

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Splits "word rest" at the first blank.
std::string split_word(std::string line, std::string *rest)
{
    // The word ends at the first character that cannot stand in a name, blank or not: "y=a" gives
    // "y" and "=a", and ", b" gives an empty word. The line is taken by value, so add_params can
    // pass the same string as both source and rest.
    const size_t n = (size_t) sikvo_namechar_spn(line.c_str());
    *rest = trimmed(line.substr(n));
    return line.substr(0, n);
}

// Records the message and hands back the code, so that a reader can do both in its return
// statement.
int parse_fail(int err, const std::string &msg)
{
    sikvo_errmsg_set(msg.c_str());
    return err;
}

const char *block_word(int ci)
{
    return sikvo_command_word(ci);
}

// "name = expression": both parts, or an error.
int split_assignment(const std::string &text, const char *what, std::string &name, std::string &expr)
{
    // Only the first '=' separates the parts, so a comparison may stand in the expression: "y = a
    // + (x==2)" gives "y" and "a + (x==2)".
    const size_t eq = text.find('=');
    if (eq != std::string::npos) {
        name = trimmed(text.substr(0, eq));
        expr = trimmed(text.substr(eq + 1));
    }
    // The name must consist of name characters from end to end; "a b = x" fails because the span
    // stops at the blank, at 1 of 3 characters. An empty name or expression is refused too.
    if (eq == std::string::npos || name.empty() || expr.empty() ||
        (size_t) sikvo_namechar_spn(name.c_str()) != name.size()) {
        return parse_fail(ERR_PARSE, std::string(what) + ": expected \"name = expression\"");
    }
    return 0;
}

// Position of the name in params, or -1. The same position is used in derivs, so the two vectors
// must grow together.
int param_index(const nl_spec &s, const std::string &name)
{
    for (size_t i = 0; i < s.params.size(); i++) {
        if (s.params[i] == name) return (int) i;
    }
    return -1;
}

// A parameter has to be a scalar beforehand because nl_eval::start() takes its current value as
// the starting value.
int check_param(const nl_spec &s, const std::string &name)
{
    if (!sikvo_is_scalar(name.c_str())) {
        return parse_fail(ERR_UNKNOWN_SERIES, std::string(block_word(s.ci)) + ": '" + name +
                                                  "' is not a scalar (each parameter must be "
                                                  "defined before the block)");
    }
    return 0;
}

// Builds a new spec and makes it the current one only when the whole line is accepted, so nothing
// of an earlier block carries over. For nls the left side must be an existing series; for mle and
// gmm its name is not looked up.
int start_block(int ci, const std::string &rest, const dataset_record *dset)
{
    nl_spec s;
    s.ci = ci;
    int err = split_assignment(rest, block_word(ci), s.lhs, s.rhs);
    if (!err && ci == NLS && current_series_index(dset, s.lhs.c_str()) < 0) {
        err = parse_fail(ERR_UNKNOWN_SERIES, "nls: '" + s.lhs + "' is not a series");
    }
    if (!err) current = s;
    return err;
}

// A deriv line may introduce its parameter or supply the derivative for one already named by
// params, whose slot in derivs is still empty. A slot that is filled means a second derivative for
// the same name, which is an error.
int add_deriv(const std::string &rest)
{
    std::string name, expr;
    int err = split_assignment(rest, "deriv", name, expr);
    if (!err) err = check_param(current, name);
    if (err) return err;
    int i = param_index(current, name);
    if (i >= 0 && !current.derivs[(size_t) i].empty()) {
        return parse_fail(ERR_PARSE, "deriv: '" + name + "' has a derivative already");
    }
    if (i < 0) {
        current.params.push_back(name);
        current.derivs.push_back("");
        i = (int) current.params.size() - 1;
    }
    current.derivs[(size_t) i] = expr;
    return 0;
}

// Takes names separated by blanks and gives each new one an empty derivative. Names before a bad
// one have been added by then, which does no harm because nl_parse_line drops the whole block on
// an error.
int add_params(const std::string &rest)
{
    std::string text = rest;
    int n = 0;
    for (std::string w; !(text = trimmed(text)).empty(); n++) {
        w = split_word(text, &text);
        // An empty word means that the text goes on with something that is no name, such as the
        // comma in "a, b".
        if (w.empty()) return parse_fail(ERR_PARSE, "params: expected the names of scalars");
        int err = check_param(current, w);
        if (err) return err;
        // A name already known is a repeat only if it has no derivative. One that came in through
        // a deriv line may be listed here as well, and is then left as it is.
        if (param_index(current, w) >= 0 && current.derivs[(size_t) param_index(current, w)].empty()) {
            return parse_fail(ERR_PARSE, "params: '" + w + "' is given twice");
        }
        if (param_index(current, w) < 0) {
            current.params.push_back(w);
            current.derivs.push_back("");
        }
    }
    return n > 0 ? 0 : parse_fail(ERR_ARG_COUNT, "params: expected the names of scalars");
}

int add_orthog(const std::string &rest, const dataset_record *dset)
{
    const size_t semi = rest.find(';');
    // Without a semicolon semi is npos, so e is the whole text and z stays empty, which the next
    // test refuses.
    const std::string e = trimmed(rest.substr(0, semi));
    const std::string z = semi == std::string::npos ? "" : trimmed(rest.substr(semi + 1));
    if (e != current.lhs || z.empty()) {
        return parse_fail(ERR_PARSE, "orthog: expected \"" + current.lhs + " ; instruments\"");
    }
    int err = 0;
    // The list is built here only to report bad instruments at their own line. The text is what is
    // stored, and needed_series() and read_instruments() each build the list from it again.
    int *list = generate_list(z.c_str(), const_cast<dataset_record *>(dset), GMM, &err);
    if (!err && (list == nullptr || list[0] == 0)) err = parse_fail(ERR_PARSE, "orthog: no instruments");
    free(list);
    if (!err) current.orthog.emplace_back(e, z);
    return err;
}

// Sends a line to its reader by its first word. Words that do not belong to the kind of block,
// such as deriv in gmm or orthog in nls, fall through to the error at the end. A second weights
// line replaces the first.
int add_line(int ci, const std::string &word, const std::string &rest, const dataset_record *dset)
{
    if (word == "deriv" && ci != GMM) return add_deriv(rest);
    if (word == "params") return add_params(rest);
    if (word == "orthog" && ci == GMM) return add_orthog(rest, dset);
    if (word == "weights" && ci == GMM && !rest.empty()) {
        current.weights = rest;
        return 0;
    }
    return parse_fail(ERR_PARSE, std::string(block_word(ci)) + ": unexpected line \"" + word +
                                     (rest.empty() ? "" : " " + rest) + "\"");
}

// Checks what can be known only when the block is complete. The evaluator relies on it: jacobian()
// looks at derivs[0], so there must be a parameter, and takes that entry as the sign for all the
// others.
int check_block(const nl_spec &s)
{
    const std::string who = s.ci ? block_word(s.ci) : "nls";
    if (s.ci == 0) return parse_fail(ERR_PARSE, "no nonlinear block has been given");
    if (s.params.empty()) {
        return parse_fail(ERR_ARG_COUNT, who + ": no parameters were given (use \"params\" or \"deriv\")");
    }
    size_t nd = 0;
    // Derivatives are all or nothing. With params a, b and a derivative for a alone, nd is 1 and
    // the loop stops at b; with none at all nd is 0 and the loop is skipped.
    for (const std::string &d : s.derivs) nd += !d.empty();
    for (size_t i = 0; nd > 0 && i < s.params.size(); i++) {
        if (s.derivs[i].empty()) {
            return parse_fail(ERR_PARSE, who + ": no derivative was given for '" + s.params[i] + "'");
        }
    }
    if (s.ci == GMM && s.orthog.empty()) {
        return parse_fail(ERR_PARSE, "gmm: no orthogonality conditions were given");
    }
    return 0;
}

} // namespace

// The user's setting when it is positive, otherwise 500. GMM also takes it as the limit on its
// re-weighting rounds.
int max_iterations()
{
    const int n = libset_get_int(BFGS_MAXITER);
    return n > 0 ? n : 500;
}

// The comparison is false for a NaN as well, so that too gives the default.
double tolerance()
{
    const double t = libset_get_double(BFGS_TOLER);
    return t > 0 ? t : 1e-7;
}

// ---- evaluation ----

nl_eval::nl_eval(const nl_spec &s, dataset_record *d, const char *w) : spec(s), dset(d), who(w) {}

nl_eval::~nl_eval()
{
    if (!kept && b0.size() == (Eigen::Index) spec.params.size()) set_params(b0);
}

// Expressions see the parameters only through the scalars of the same names, so a trial point has
// to be written there before anything is evaluated.
int nl_eval::set_params(const Eigen::VectorXd &b)
{
    for (size_t i = 0; i < spec.params.size(); i++) {
        int err = sikvo_scalar_set_value(spec.params[i].c_str(), b((Eigen::Index) i));
        if (err) return err;
    }
    return 0;
}

// Called once the estimates are final. Setting kept stops the destructor from putting the starting
// values back over them.
void nl_eval::keep(const Eigen::VectorXd &b)
{
    set_params(b);
    kept = true;
}

// Evaluates the expression over the sample and packs it into one value per entry of rows, so
// element i of out belongs to observation rows[i]. With rows 1, 2, 4, out(2) comes from x[4].
int nl_eval::series(const std::string &expr, Eigen::VectorXd &out)
{
    int err = 0;
    double *x = generate_series(expr.c_str(), dset, nullptr, &err);
    if (!err) {
        out.resize(nrows());
        for (int i = 0; i < nrows(); i++) {
            const double v = x[rows[(size_t) i]];
            // One value that is not finite makes the whole evaluation fail, though the loop still
            // fills out to its end.
            if (!std::isfinite(v)) err = ERR_MISSING;
            out(i) = v;
        }
    }
    free(x);
    return err;
}

int nl_eval::function(const Eigen::VectorXd &b, Eigen::VectorXd &out)
{
    int err = set_params(b);
    return err ? err : series(spec.rhs, out);
}

// Derivatives of the function by parameter, one column each, from the deriv expressions or else by
// central differences. After differences the scalars hold the last shifted point, not b, so they
// must be set again before another expression is evaluated; function() does that itself.
int nl_eval::jacobian(const Eigen::VectorXd &b, Eigen::MatrixXd &J)
{
    const Eigen::Index k = b.size();
    J.resize(nrows(), k);
    Eigen::VectorXd col;
    int err = set_params(b);
    for (Eigen::Index j = 0; !err && j < k && !spec.derivs[0].empty(); j++) {
        err = series(spec.derivs[(size_t) j], col);
        if (!err) J.col(j) = col;
    }
    if (!spec.derivs[0].empty()) return err;
    for (Eigen::Index j = 0; !err && j < k; j++) {
        // The step grows with the parameter and never reaches zero: for b(j) = 3 it is 4e-6, for
        // b(j) = 0 it is 1e-6.
        const double h = 1e-6 * (1.0 + std::fabs(b(j)));
        Eigen::VectorXd bp = b, bm = b, fp, fm;
        bp(j) += h;
        bm(j) -= h;
        err = function(bp, fp);
        if (!err) err = function(bm, fm);
        if (!err) J.col(j) = (fp - fm) / (2 * h);
    }
    return err;
}

namespace {

// The series of dset that the text names, as whole words.
void add_named_series(const std::string &text, const dataset_record *dset, std::vector<int> &out)
{
    size_t i = 0;
    while (i < text.size()) {
        // The cast matters because isalpha is undefined for negative char values, which bytes
        // beyond ASCII can be.
        if (!(isalpha((unsigned char) text[i]) || text[i] == '_')) {
            i++;
            continue;
        }
        size_t j = i;
        while (j < text.size() && (isalnum((unsigned char) text[j]) || text[j] == '_')) j++;
        const int v = current_series_index(dset, text.substr(i, j - i).c_str());
        // Function and parameter names are looked up like any other word and drop out when they
        // match no series. Index 0 is left out as well, and a series named twice is entered once.
        if (v > 0 && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
        i = j;
    }
}

// The series a block needs at each observation: the dependent variable
// of nls, those its expressions name and the GMM instruments (the left
// side of mle and gmm is a series the block itself makes).
std::vector<int> needed_series(const nl_spec &spec, dataset_record *dset)
{
    std::vector<int> v;
    // The blank keeps the dependent variable and the first word of the expression from running
    // together into one name.
    add_named_series((spec.ci == NLS ? spec.lhs + " " : std::string()) + spec.rhs, dset, v);
    for (const std::string &d : spec.derivs) add_named_series(d, dset, v);
    for (const auto &o : spec.orthog) {
        int err = 0;
        int *list = generate_list(o.second.c_str(), dset, GMM, &err);
        for (int i = 1; !err && list != nullptr && i <= list[0]; i++) {
            if (list[i] > 0 && std::find(v.begin(), v.end(), list[i]) == v.end()) v.push_back(list[i]);
        }
        free(list);
    }
    return v;
}

} // namespace

// Reads the starting values and fixes the sample for the whole estimation. Observations are
// trimmed from both ends while the function or a needed series is not finite. Inside that range,
// those with missing data go to incomplete, and the rest form rows. With a sample of 0 to 9, a
// function undefined at 0 and a series missing at 5, t1 is 1, incomplete is {5} and rows has 8
// entries.
int nl_eval::start()
{
    const Eigen::Index k = (Eigen::Index) spec.params.size();
    b0.resize(k);
    for (Eigen::Index i = 0; i < k; i++) {
        int err = 0;
        b0(i) = sikvo_scalar_get_value(spec.params[(size_t) i].c_str(), &err);
        if (err) return err;
        if (!std::isfinite(b0(i))) {
            sikvo_errmsg_sprintf("%s: the starting value of %s is missing", who, spec.params[(size_t) i].c_str());
            return ERR_MISSING;
        }
    }
    set_params(b0);
    int err = 0;
    double *x = generate_series(spec.rhs.c_str(), dset, nullptr, &err);
    if (err) {
        free(x);
        return err;
    }
    const std::vector<int> needed = needed_series(spec, dset);
    auto hole = [&](int t) {
        for (int v : needed) {
            if (!std::isfinite(dset->Z[v][t])) return true;
        }
        return false;
    };
    int a = dset->t1, z = dset->t2;
    while (a <= z && (!std::isfinite(x[a]) || hole(a))) a++;
    while (z >= a && (!std::isfinite(x[z]) || hole(z))) z--;
    rows.clear();
    incomplete.clear();
    for (int t = a; t <= z; t++) {
        if (hole(t)) {
            incomplete.push_back(t);
            continue;
        }
        rows.push_back(t);
        // The data are complete here, so the starting values themselves give no usable function
        // value. This is an error rather than one more dropped observation, since the sample must
        // not depend on the parameters.
        if (!std::isfinite(x[t])) {
            char obs[OBSLEN];
            sikvo_errmsg_sprintf("%s: the function is not finite at observation %s with the starting values",
                                 who, ntolabel(obs, t, dset));
            free(x);
            return ERR_MISSING;
        }
    }
    free(x);
    t1 = a;
    t2 = z;
    // More rows than parameters are required, which keeps the degrees of freedom nobs - k at 1 or
    // more. An empty range, with a beyond z, ends here too.
    if (nrows() <= (int) k) {
        sikvo_errmsg_sprintf("%s: the criterion is not finite at the starting values, or there are too few "
                             "observations", who);
        return ERR_TOO_FEW_OBS;
    }
    return 0;
}

int nl_eval::check_stop()
{
    show_activity();
    if (!get_user_stop()) return 0;
    // The request is cleared once it is seen, so that it does not stop the next estimation as
    // well.
    set_user_stop(0);
    sikvo_errmsg_set("Stopped by the user");
    return ERR_CANCEL;
}

// ---- the model record ----

int fill_common(const nl_eval &ev, const Eigen::VectorXd &b, const Eigen::MatrixXd &V, sikvo_opt opt,
                MODEL *m)
{
    const nl_spec &s = ev.spec;
    const int k = (int) b.size();
    m->ci = s.ci;
    m->opt = opt;
    m->full_n = ev.dset->n;
    models::reg_data rd;
    rd.t1 = ev.t1;
    rd.t2 = ev.t2;
    rd.incomplete = ev.incomplete;
    models::set_model_sample(m, rd, ev.dset);
    m->nobs = ev.nrows();
    m->ncoeff = k;
    // GMM overwrites this afterwards with its number of overidentifying conditions.
    m->dfn = k - 1;
    m->dfd = m->nobs - k;
    m->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    m->params = strings_array_new(k);
    if (m->coeff == nullptr || m->params == nullptr) return ERR_NO_MEMORY;
    m->nparams = k;
    for (int i = 0; i < k; i++) {
        m->coeff[i] = b(i);
        m->params[i] = models::dupstr(s.params[(size_t) i]);
    }
    models::set_vcv(m, V);
    m->depvar = models::dupstr(s.lhs);
    std::string text;
    // The opening line comes first, and the forecast code relies on that: it takes the function
    // from the first line of "nlinfo".
    for (const std::string &l : s.lines) text += l + "\n";
    char *copy = models::dupstr(text);
    return copy != nullptr ? sikvo_model_set_string_data(m, "nlinfo", copy) : ERR_NO_MEMORY;
}

} // namespace nlmod

int nl_parse_line(int ci, const char *line, const dataset_record *dset, PRN *)
{
    using namespace nlmod;
    if (line == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    const std::string text = trimmed(line);
    std::string rest;
    const std::string word = split_word(text, &rest);
    int err = 0;
    if (word == block_word(ci)) {
        err = start_block(ci, rest, dset);
    } else if (current.ci != ci) {
        err = parse_fail(ERR_PARSE, std::string(block_word(ci)) + ": the block must begin with \"" +
                                        block_word(ci) + " name = expression\"");
    } else {
        err = add_line(ci, word, rest, dset);
    }
    // Later lines of a dropped block fail in turn, because current.ci no longer matches until a
    // new opening line is read.
    if (err) {
        current = nl_spec{};   // a block with a bad line cannot be estimated
    } else {
        current.lines.push_back(text);
    }
    return err;
}

MODEL nl_model(dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    using namespace nlmod;
    // The block is taken out before anything is checked, so it is used up whether or not the
    // estimation succeeds.
    nl_spec s = current;
    current = nl_spec{};
    MODEL m;
    sikvo_model_init(&m, dset);
    int err = dset == nullptr ? ERR_NO_DATA : check_block(s);
    if (!err) {
        // The evaluator lives only in this scope, so its destructor has dealt with the scalars
        // before the model is returned.
        nl_eval ev(s, dset, block_word(s.ci));
        err = ev.start();
        if (!err) {
            err = s.ci == NLS ? nls_estimate(ev, opt, &m)
                : s.ci == MLE ? mle_estimate(ev, opt, &m)
                              : gmm_estimate(ev, opt, &m);
        }
    }
    // An estimator may have filled part of the record when it failed. The caller gets a freshly
    // initialised one that carries only the error code.
    if (err) {
        clear_model(&m);
        sikvo_model_init(&m, dset);
        m.errcode = err;
    } else if ((opt & OPT_V) && prn != nullptr) {
        pprintf(prn, "%s: convergence achieved after %d iterations\n", block_word(s.ci), m.iters);
    }
    return m;
}
