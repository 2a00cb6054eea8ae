// Models in session files: everything a reopened model needs to print
// itself, serve its accessors and be tested again.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sikvo/xmlutil.h"
#include "sikvo/commands.h"
#include "sikvo/strutils.h"
#include "models_internal.h"

namespace {

// Pairs an attribute name with a pointer to a member, so writing and reading walk the same table
// and a new row serves both.
struct int_field {
    const char *name;
    int MODEL::*member;
};

struct double_field {
    const char *name;
    double MODEL::*member;
};

// Attributes are looked up by name, so the order of rows is free. Renaming one makes files saved
// under the old name load with the field's default and no error.
const int_field int_fields[] = {
    {"ID", &MODEL::ID}, {"t1", &MODEL::t1}, {"t2", &MODEL::t2}, {"full_n", &MODEL::full_n},
    {"nobs", &MODEL::nobs}, {"ncoeff", &MODEL::ncoeff}, {"dfn", &MODEL::dfn},
    {"dfd", &MODEL::dfd}, {"ifc", &MODEL::ifc}, {"nwt", &MODEL::nwt}, {"aux", &MODEL::aux},
    {"errcode", &MODEL::errcode}, {"robust", &MODEL::robust}, {"hac_lag", &MODEL::hac_lag},
    {"ldepvar", &MODEL::ldepvar}, {"ordered", &MODEL::ordered}, {"iters", &MODEL::iters},
    {"correct", &MODEL::correct},
};

// These follow the same scheme as the integers, except that an absent attribute is read as NaN.
const double_field double_fields[] = {
    {"ess", &MODEL::ess}, {"tss", &MODEL::tss}, {"sigma", &MODEL::sigma},
    {"rsq", &MODEL::rsq}, {"adjrsq", &MODEL::adjrsq}, {"fstt", &MODEL::fstt},
    {"chisq", &MODEL::chisq}, {"lnL", &MODEL::lnL}, {"ybar", &MODEL::ybar},
    {"sdy", &MODEL::sdy}, {"dw", &MODEL::dw}, {"rho", &MODEL::rho},
    {"rho_gls", &MODEL::rho_gls}, {"ladsum", &MODEL::ladsum}, {"tau", &MODEL::tau},
    {"lnL0", &MODEL::lnL0},
};

// The position is the index into pmod->criteria, so the order must match that array.
const char *criteria_names[3] = {"aic", "bic", "hqc"};

// Seventeen significant digits bring a double back exactly, and g_ascii_formatd writes a decimal
// point whatever the locale. The leading space in the format separates the attribute from the one
// before it.
void put_double_attr(PRN *prn, const char *name, double x)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    pprintf(prn, " %s=\"%s\"", name, g_ascii_formatd(buf, sizeof buf, "%.17g", x));
}

// A null string writes no element, while an empty one writes an empty element, so the reader can
// tell the two apart.
void put_text_element(PRN *prn, const char *tag, const char *s)
{
    if (s == nullptr) return;
    pprintf(prn, "<%s>", tag);
    sikvo_xml_put_string(s, prn);
    pprintf(prn, "</%s>\n", tag);
}

// The sizes have to be attributes of the root: the reader needs ncoeff and full_n before it meets
// the arrays they measure. The start tag stays open until the last line, so only attributes may be
// written in between.
void put_root_attrs(const MODEL *pmod, int saveflags, PRN *prn)
{
    pprintf(prn, "<sikvo-model ci=\"%s\" opt=\"%u\" saveflags=\"%d\"",
            sikvo_command_word(pmod->ci), pmod->opt, saveflags);
    for (const auto &f : int_fields) pprintf(prn, " %s=\"%d\"", f.name, pmod->*f.member);
    for (const auto &f : double_fields) put_double_attr(prn, f.name, pmod->*f.member);
    for (int i = 0; i < 3; i++) put_double_attr(prn, criteria_names[i], pmod->criteria[i]);
    pputs(prn, ">\n");
}

// Length of one triangle, diagonal included, of a symmetric k by k matrix: k = 3 gives 6 values.
// Writer and reader both size xpx and vcv by it.
int packed_size(int k)
{
    return k * (k + 1) / 2;
}

// The count attribute is informative only: read_tests counts the elements itself. The parameter
// travels as the element's text, and an empty text comes back as a null param.
void put_tests(const MODEL *pmod, PRN *prn)
{
    pprintf(prn, "<tests count=\"%d\">\n", pmod->ntests);
    for (int i = 0; i < pmod->ntests; i++) {
        const ModelTest &t = pmod->tests[i];
        pprintf(prn, "<test type=\"%d\" teststat=\"%d\" order=\"%d\" dfn=\"%d\" dfd=\"%d\"",
                t.type, t.teststat, t.order, t.dfn, t.dfd);
        put_double_attr(prn, "value", t.value);
        put_double_attr(prn, "pvalue", t.pvalue);
        pputs(prn, ">");
        sikvo_xml_put_string(t.param, prn);
        pputs(prn, "</test>\n");
    }
    pputs(prn, "</tests>\n");
}

void put_params(const MODEL *pmod, PRN *prn)
{
    pprintf(prn, "<params count=\"%d\">\n", pmod->nparams);
    for (int i = 0; i < pmod->nparams; i++) {
        // A null name is written as an empty element so that later names keep their positions and
        // the number of elements stays equal to nparams.
        put_text_element(prn, "param", pmod->params[i] ? pmod->params[i] : "");
    }
    pputs(prn, "</params>\n");
}

// ---- reading ----

// An absent attribute leaves the default; one that is there must parse.
bool int_attr(xmlNodePtr node, const char *name, int *v)
{
    // The test for presence comes first, so *v is written only when the attribute exists, and an
    // unreadable value is not mistaken for an absent one.
    return !xmlHasProp(node, (const xmlChar *) name) || sikvo_xml_get_prop_as_int(node, name, v);
}

// Sets NaN before looking, so the field's earlier value never survives, unlike in int_attr.
bool double_attr(xmlNodePtr node, const char *name, double *x)
{
    *x = NAN;
    return !xmlHasProp(node, (const xmlChar *) name) || sikvo_xml_get_prop_as_double(node, name, x);
}

// Fills the scalar fields and nothing else; the sizes it reads are not usable until check_sizes
// has passed them. The saveflags attribute is not read here.
int read_root_attrs(MODEL *pmod, xmlNodePtr node)
{
    char *ci = sikvo_xml_get_prop_string(node, "ci");
    pmod->ci = ci ? sikvo_command_number(ci) : 0;
    free(ci);
    // A missing ci attribute gives 0 and is refused together with names that are not commands.
    if (pmod->ci <= 0) {
        sikvo_errmsg_set("model file: unknown estimator");
        return ERR_BAD_DATA;
    }
    // Failures are counted instead of returned one by one, so all attributes are tried and one
    // message covers them.
    int opt = 0, bad = 0;
    bad += !int_attr(node, "opt", &opt);
    pmod->opt = (sikvo_opt) opt;
    for (const auto &f : int_fields) bad += !int_attr(node, f.name, &(pmod->*f.member));
    for (const auto &f : double_fields) bad += !double_attr(node, f.name, &(pmod->*f.member));
    for (int i = 0; i < 3; i++) bad += !double_attr(node, criteria_names[i], &pmod->criteria[i]);
    if (bad) {
        sikvo_errmsg_set("model file: a number of the model cannot be read");
        return ERR_BAD_DATA;
    }
    return 0;
}

// Sizes read from outside must agree with each other and with the data
// before any array is used.
int check_sizes(const MODEL *pmod, const dataset_record *dset)
{
    const int maxk = 100000;
    // With t1 = 2 and t2 = 9, nobs may be at most 8 and full_n must be 0 or at least 10. A full_n
    // of 0 stands for no full-length arrays and skips the last comparison.
    bool ok = pmod->ncoeff >= 0 && pmod->ncoeff <= maxk && pmod->full_n >= 0 &&
              pmod->t1 >= 0 && pmod->t1 <= pmod->t2 && pmod->nobs >= 0 &&
              pmod->nobs <= pmod->t2 - pmod->t1 + 1 &&
              (pmod->full_n == 0 || pmod->t2 < pmod->full_n);
    // Without a dataset the sizes are checked only against each other. With one, t2 must be an
    // observation it holds.
    if (ok && dset != nullptr) {
        ok = pmod->t2 < dset->n;
    }
    if (!ok) {
        sikvo_errmsg_set("model file: sample or size out of range");
        return ERR_BAD_DATA;
    }
    return 0;
}

// The first integer is the count of those after it, so four integers must begin with 3. On failure
// the list stays attached to pmod, which the caller discards.
int read_list(MODEL *pmod, xmlNodePtr node, xmlDocPtr doc, const dataset_record *dset)
{
    int n = 0, err = 0;
    free(pmod->list);   // a file may give the list twice
    pmod->list = sikvo_xml_get_ints(node, doc, 100000, &n, &err);
    // The test of n comes first because list[0] may be read only when at least one integer
    // arrived.
    if (!err && (n < 1 || pmod->list[0] != n - 1)) {
        sikvo_errmsg_set("model file: bad series list");
        err = ERR_BAD_DATA;
    }
    for (int i = 1; !err && i < n; i++) {
        int v = pmod->list[i];
        // The separator is not a series number and must be let through before the range test.
        if (v == LISTSEP) continue;
        // With no dataset the upper bound is unknown, and only negative numbers are refused.
        if (v < 0 || (dset != nullptr && v >= dset->v)) {
            sikvo_errmsg_sprintf("model file: series %d is not in the data", v);
            err = ERR_BAD_DATA;
        }
    }
    return err;
}

// Replaces the array at *targ, so that pointer must be null or come from the heap. The old array
// is freed first, which lets a repeated element overwrite the earlier one without a leak. The
// count must equal want exactly, since later code indexes by ncoeff or full_n without looking at a
// length.
int read_array(double **targ, int want, xmlNodePtr node, xmlDocPtr doc)
{
    int n = 0, err = 0;
    free(*targ);
    *targ = sikvo_xml_get_doubles(node, doc, want, &n, &err);
    if (!err && n != want) {
        sikvo_errmsg_sprintf("model file: %s holds %d values, not %d",
                             (const char *) node->name, n, want);
        err = ERR_BAD_DATA;
    }
    return err;
}

// Copies the text because the string from libxml2 has to go back through xmlFree, while the
// model's strings are released with free. An element without content gives an empty string, not
// null. The caller owns the result.
char *node_text(xmlNodePtr node, xmlDocPtr doc)
{
    xmlChar *s = xmlNodeListGetString(doc, node->xmlChildrenNode, 1);
    char *out = sikvo_strdup(s ? (const char *) s : "");
    xmlFree(s);
    return out;
}

// The type test skips the text nodes that the newlines between elements produce.
bool is_named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

// Looks at direct children only. Callers size their arrays with it and then fill them using the
// same is_named test, so both passes see the same elements.
int count_elements(xmlNodePtr node, const char *name)
{
    int n = 0;
    for (xmlNodePtr c = node->xmlChildrenNode; c; c = c->next) n += is_named(c, name);
    return n;
}

// Counts first, then fills. nparams is set only once the array exists, so it never announces names
// without storage; check_required later compares it with ncoeff.
int read_params(MODEL *pmod, xmlNodePtr node, xmlDocPtr doc)
{
    int n = count_elements(node, "param");
    pmod->params = strings_array_new(n);
    if (n > 0 && pmod->params == nullptr) return ERR_NO_MEMORY;
    pmod->nparams = n;
    int i = 0;
    for (xmlNodePtr c = node->xmlChildrenNode; c; c = c->next) {
        if (is_named(c, "param")) pmod->params[i++] = node_text(c, doc);
    }
    return 0;
}

// Only the type is required. The other integers stay at the zero set by memset and the two doubles
// at NaN, so a record with few attributes still loads.
int read_test(ModelTest *t, xmlNodePtr c, xmlDocPtr doc)
{
    memset(t, 0, sizeof *t);
    if (!sikvo_xml_get_prop_as_int(c, "type", &t->type)) return ERR_BAD_DATA;
    sikvo_xml_get_prop_as_int(c, "teststat", &t->teststat);
    sikvo_xml_get_prop_as_int(c, "order", &t->order);
    sikvo_xml_get_prop_as_int(c, "dfn", &t->dfn);
    sikvo_xml_get_prop_as_int(c, "dfd", &t->dfd);
    t->value = t->pvalue = NAN;
    sikvo_xml_get_prop_as_double(c, "value", &t->value);
    sikvo_xml_get_prop_as_double(c, "pvalue", &t->pvalue);
    char *s = node_text(c, doc);
    // The text passes to the record when it has content. An empty one is freed here and param
    // stays null.
    if (s != nullptr && *s != '\0') t->param = s;
    else free(s);
    return 0;
}

// Relies on ntests being 0 on entry, since it serves as the index as well as the count. An element
// without records leaves tests null.
int read_tests(MODEL *pmod, xmlNodePtr node, xmlDocPtr doc)
{
    int n = count_elements(node, "test");
    if (n == 0) return 0;
    pmod->tests = (ModelTest *) calloc((size_t) n, sizeof(ModelTest));
    if (pmod->tests == nullptr) return ERR_NO_MEMORY;
    for (xmlNodePtr c = node->xmlChildrenNode; c; c = c->next) {
        if (!is_named(c, "test")) continue;
        if (read_test(&pmod->tests[pmod->ntests], c, doc)) {
            sikvo_errmsg_set("model file: bad test record");
            return ERR_BAD_DATA;
        }
        // Raised only after a record was read, so when one fails the count covers just the
        // complete ones.
        pmod->ntests++;
    }
    return 0;
}

// The text data items: the block of a nonlinear model, the names of an
// interval model's bound series, the ARIMA orders and lag masks, a
// dynamic panel's instrument blocks.
const char *const text_items[] = {"nlinfo", "lovar", "hivar", "ainfo", "pmask", "qmask", "panel_info", "dpd_blocks"};

// The matrix data items (numbers an estimator keeps, such as a tobit's
// limits) as <item key= rows= cols=> around their values.
void put_matrix_items(const MODEL *pmod, PRN *prn)
{
    // The shape is written as attributes and the numbers as a "values" child, which
    // read_matrix_item needs to allocate the matrix before it reads them.
    for (const auto &[key, m] : models::matrix_data_items(pmod)) {
        pprintf(prn, "<item key=\"%s\" rows=\"%d\" cols=\"%d\">\n", key, m->rows, m->cols);
        sikvo_xml_put_doubles(prn, "values", m->val, m->rows * m->cols);
        pputs(prn, "</item>\n");
    }
}

// Reads one item in steps that each run only while err is 0, then releases whatever is still held
// at a single exit.
int read_matrix_item(MODEL *pmod, xmlNodePtr node, xmlDocPtr doc)
{
    int rows = 0, cols = 0;
    char *key = sikvo_xml_get_prop_string(node, "key");
    // Dividing bounds the number of cells without forming a product that could overflow: with cols
    // = 300 at most 333 rows pass, which is 99900 cells. The tests for values below 1 come earlier
    // in the chain, so the division never meets a zero.
    int err = (key == nullptr || !sikvo_xml_get_prop_as_int(node, "rows", &rows) ||
               !sikvo_xml_get_prop_as_int(node, "cols", &cols) || rows < 1 || cols < 1 ||
               rows > 100000 / cols) ? ERR_BAD_DATA : 0;
    sikvo_matrix *m = err ? nullptr : sikvo_matrix_alloc(rows, cols);
    xmlNodePtr c = node->xmlChildrenNode;
    while (c != nullptr && !is_named(c, "values")) c = c->next;
    // A null m at this point means the allocation failed, because with err set the whole test is
    // skipped. A null c means the item has no "values" child.
    if (!err && (m == nullptr || c == nullptr)) err = m == nullptr ? ERR_NO_MEMORY : ERR_BAD_DATA;
    double *vals = nullptr;
    if (!err) err = read_array(&vals, rows * cols, c, doc);
    if (!err) {
        memcpy(m->val, vals, sizeof(double) * (size_t) (rows * cols));
        err = sikvo_model_set_matrix_data(pmod, key, m);
        // The matrix was handed over with the call, whatever it returned, so the pointer is
        // cleared to keep the free below from touching it.
        m = nullptr;
    }
    // Replaces the more specific message read_array may have set. Other errors keep theirs.
    if (err == ERR_BAD_DATA) sikvo_errmsg_set("model file: bad data item");
    sikvo_matrix_free(m);
    free(vals);
    free(key);
    return err;
}

// The observations a model left out for missing values, stored as their
// numbers.
void put_missmask(const MODEL *pmod, PRN *prn)
{
    // A mask of 0 1 0 0 1 is stored as the numbers 1 and 4. With nothing left out no element is
    // written, and the reader then builds no mask.
    std::vector<int> obs;
    for (int t = 0; pmod->missmask != nullptr && t < pmod->full_n; t++) {
        if (pmod->missmask[t]) obs.push_back(t);
    }
    if (!obs.empty()) sikvo_xml_put_ints(prn, "missobs", obs.data(), (int) obs.size());
}

// Rebuilds the mask, one byte per observation, from the stored numbers. It needs full_n, which the
// root attributes supplied; when that is 0 no mask is made and the numbers are ignored.
int read_missmask(MODEL *pmod, xmlNodePtr node, xmlDocPtr doc)
{
    int n = 0, err = 0;
    int *obs = sikvo_xml_get_ints(node, doc, pmod->full_n, &n, &err);
    free(pmod->missmask);
    pmod->missmask = err || pmod->full_n <= 0 ? nullptr : (char *) calloc((size_t) pmod->full_n, 1);
    for (int i = 0; pmod->missmask != nullptr && i < n && !err; i++) {
        // Each number is used as an index into the mask and so is checked first. The message
        // counts from 1, so a stored 4 is reported as observation 5.
        if (obs[i] < 0 || obs[i] >= pmod->full_n) {
            sikvo_errmsg_sprintf("model file: observation %d is outside the data", obs[i] + 1);
            err = ERR_BAD_DATA;
        } else {
            pmod->missmask[obs[i]] = 1;
        }
    }
    free(obs);
    return err;
}

// Handles one child of the root; the elements may come in any order because the lengths were
// settled beforehand.
int read_child(MODEL *pmod, xmlNodePtr c, xmlDocPtr doc, const dataset_record *dset)
{
    const int k = pmod->ncoeff, n = pmod->full_n;
    // The comma expression frees the old string, stores the new one and yields 0, so a repeated
    // element replaces the first.
    if (is_named(c, "name")) return free(pmod->name), pmod->name = node_text(c, doc), 0;
    if (is_named(c, "depvar")) return free(pmod->depvar), pmod->depvar = node_text(c, doc), 0;
    if (is_named(c, "dropped")) return free(pmod->dropped), pmod->dropped = node_text(c, doc), 0;
    for (const char *key : text_items) {
        if (is_named(c, key)) return sikvo_model_set_string_data(pmod, key, node_text(c, doc));
    }
    if (is_named(c, "list")) return read_list(pmod, c, doc, dset);
    if (is_named(c, "item")) return read_matrix_item(pmod, c, doc);
    if (is_named(c, "coeff")) return read_array(&pmod->coeff, k, c, doc);
    if (is_named(c, "sderr")) return read_array(&pmod->sderr, k, c, doc);
    if (is_named(c, "uhat")) return read_array(&pmod->uhat, n, c, doc);
    if (is_named(c, "missobs")) return read_missmask(pmod, c, doc);
    if (is_named(c, "yhat")) return read_array(&pmod->yhat, n, c, doc);
    if (is_named(c, "xpx")) return read_array(&pmod->xpx, packed_size(k), c, doc);
    if (is_named(c, "vcv")) return read_array(&pmod->vcv, packed_size(k), c, doc);
    bool params = is_named(c, "params"), tests = is_named(c, "tests");
    // read_params and read_tests allocate without freeing what is there, so a second element is
    // refused here instead of replacing the first as the arrays do.
    if ((params && pmod->params != nullptr) || (tests && pmod->tests != nullptr)) {
        sikvo_errmsg_sprintf("model file: repeated %s", (const char *) c->name);
        return ERR_BAD_DATA;
    }
    if (params) return read_params(pmod, c, doc);
    // An element of unknown name is passed over with 0, so extra elements do not stop a model from
    // loading.
    return tests ? read_tests(pmod, c, doc) : 0;
}

// Runs after the last child, since only then is it known what the file left out. A model with no
// coefficients may lack both arrays, and residuals, fitted values and covariances are optional.
int check_required(const MODEL *pmod)
{
    if (pmod->list == nullptr || (pmod->ncoeff > 0 && (pmod->coeff == nullptr || pmod->sderr == nullptr))) {
        sikvo_errmsg_set("model file: the model's list or coefficients are missing");
        return ERR_BAD_DATA;
    }
    // No names at all is allowed: sikvo_model_get_param_name then takes them from the regressors.
    if (pmod->nparams != 0 && pmod->nparams != pmod->ncoeff) {
        sikvo_errmsg_set("model file: parameter names do not match the coefficients");
        return ERR_BAD_DATA;
    }
    return 0;
}

} // namespace

int sikvo_model_serialize(const MODEL *pmod, int saveflags, PRN *prn)
{
    if (pmod == nullptr || prn == nullptr) return ERR_INVALID_ARG;
    // Numbers must be written with a decimal point whatever the user's locale. Every path after
    // this push has to reach the pop at the end, so no early return may be added between them.
    sikvo_push_c_numeric_locale();
    put_root_attrs(pmod, saveflags, prn);
    put_text_element(prn, "name", pmod->name);
    put_text_element(prn, "depvar", pmod->depvar);
    put_text_element(prn, "dropped", pmod->dropped);
    for (const char *key : text_items) put_text_element(prn, key, (const char *) sikvo_model_get_data(pmod, key));
    // list[0] counts the entries after itself, so one more integer is written to include it;
    // read_list checks that relation.
    if (pmod->list != nullptr) sikvo_xml_put_ints(prn, "list", pmod->list, pmod->list[0] + 1);
    const int k = pmod->ncoeff, n = pmod->full_n;
    if (pmod->coeff) sikvo_xml_put_doubles(prn, "coeff", pmod->coeff, k);
    if (pmod->sderr) sikvo_xml_put_doubles(prn, "sderr", pmod->sderr, k);
    if (pmod->uhat) sikvo_xml_put_doubles(prn, "uhat", pmod->uhat, n);
    if (pmod->yhat) sikvo_xml_put_doubles(prn, "yhat", pmod->yhat, n);
    put_missmask(pmod, prn);
    if (pmod->xpx) sikvo_xml_put_doubles(prn, "xpx", pmod->xpx, packed_size(k));
    if (pmod->vcv) sikvo_xml_put_doubles(prn, "vcv", pmod->vcv, packed_size(k));
    if (pmod->params) put_params(pmod, prn);
    if (pmod->ntests > 0) put_tests(pmod, prn);
    put_matrix_items(pmod, prn);
    pputs(prn, "</sikvo-model>\n");
    sikvo_pop_c_numeric_locale();
    return 0;
}

// Returns a complete model or null with the code in *err, never a partly filled one. The caller
// may pass a null err.
MODEL *sikvo_model_from_XML(xmlNodePtr node, xmlDocPtr doc, const dataset_record *dset, int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    *perr = 0;
    if (node == nullptr || !is_named(node, "sikvo-model")) {
        sikvo_errmsg_set("model file: no model element");
        *perr = ERR_BAD_DATA;
        return nullptr;
    }
    MODEL *pmod = sikvo_model_new();
    if (pmod == nullptr) {
        *perr = ERR_NO_MEMORY;
        return nullptr;
    }
    *perr = read_root_attrs(pmod, node);
    // The order is fixed: attributes, then their check, then the children that use ncoeff and
    // full_n as lengths, then the check for what is missing. The first error stops the chain.
    if (!*perr) *perr = check_sizes(pmod, dset);
    for (xmlNodePtr c = node->xmlChildrenNode; c && !*perr; c = c->next) {
        *perr = read_child(pmod, c, doc, dset);
    }
    if (!*perr) *perr = check_required(pmod);
    if (*perr) {
        // Whatever was read so far is already attached to pmod, so releasing the model is the only
        // cleanup needed.
        sikvo_model_free(pmod);
        return nullptr;
    }
    pmod->refcount = 0;
    return pmod;
}
