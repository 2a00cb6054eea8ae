// VARs and VECMs in session files: the record, its matrices, its
// equations and, for a VECM, the cointegration results, so that a
// reopened model prints, gives its impulse responses and can be saved
// again. Everything read is checked against the record's own sizes
// and the data before use.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/xmlutil.h"
#include "sikvo/strutils.h"
#include "sikvo/commands.h"
#include "sikvo/var.h"

namespace {

// put_root and read_root walk the same tables of attribute name and member pointer, so one new
// entry both writes a field and demands it on reading.
struct int_field {
    const char *name;
    int VAR_model::*member;
};

struct double_field {
    const char *name;
    double VAR_model::*member;
};

// ci is left out because put_root writes it as a command word and read_root turns that word back
// into a number. Reading fails if the getter fails for any entry here, so a file saved before an
// entry was added would be refused.
const int_field int_fields[] = {
    {"ID", &VAR_model::ID}, {"neqns", &VAR_model::neqns}, {"order", &VAR_model::order},
    {"t1", &VAR_model::t1}, {"t2", &VAR_model::t2}, {"T", &VAR_model::T},
    {"full_n", &VAR_model::full_n}, {"ncoeff", &VAR_model::ncoeff},
    {"detflags", &VAR_model::detflags}, {"nseas", &VAR_model::nseas},
    {"robust", &VAR_model::robust},
};

const double_field double_fields[] = {
    {"ldet", &VAR_model::ldet}, {"ll", &VAR_model::ll}, {"AIC", &VAR_model::AIC},
    {"BIC", &VAR_model::BIC}, {"HQC", &VAR_model::HQC},
};

struct matrix_field {
    const char *name;
    sikvo_matrix *VAR_model::*member;
};

// The reader matches these by element name, so their order sets only the order of writing. The
// ordering matrix "ord" is not in the table because it is installed through sikvo_VAR_set_ordering
// once the other parts have been checked.
const matrix_field matrix_fields[] = {
    {"A", &VAR_model::A}, {"B", &VAR_model::B}, {"E", &VAR_model::E}, {"S", &VAR_model::S},
};

struct list_field {
    const char *name;
    int *VAR_model::*member;
};

// Each list carries its count in element 0, and a null pointer means that the list was not given.
const list_field list_fields[] = {
    {"ylist", &VAR_model::ylist}, {"xlist", &VAR_model::xlist}, {"rlist", &VAR_model::rlist},
    {"lags", &VAR_model::lags},
};

struct jmatrix_field {
    const char *name;
    sikvo_matrix *johansen_info::*member;
};

const jmatrix_field jmatrix_fields[] = {
    {"lambda", &johansen_info::lambda}, {"trace", &johansen_info::trace},
    {"lmax", &johansen_info::lmax},     {"Beta", &johansen_info::Beta},
    {"Alpha", &johansen_info::Alpha},   {"Bvar", &johansen_info::Bvar},
};

// Leaves the sikvo-VAR element open; sikvo_VAR_serialize writes the children and the closing tag.
void put_root(const VAR_model *var, int saveflags, PRN *prn)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    pprintf(prn, "<sikvo-VAR ci=\"%s\" saveflags=\"%d\"", sikvo_command_word(var->ci), saveflags);
    for (const auto &f : int_fields) pprintf(prn, " %s=\"%d\"", f.name, var->*f.member);
    for (const auto &f : double_fields) {
        // Seventeen significant digits bring a double back unchanged when it is read, and
        // g_ascii_formatd keeps the decimal point whatever the locale.
        pprintf(prn, " %s=\"%s\"", f.name, g_ascii_formatd(buf, sizeof buf, "%.17g", var->*f.member));
    }
    pputs(prn, ">\n");
}

void put_johansen(const johansen_info *ji, PRN *prn)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    pprintf(prn, "<johansen jcase=\"%d\" rank=\"%d\" m1=\"%d\" T=\"%s\">\n", ji->jcase, ji->rank, ji->m1,
            g_ascii_formatd(buf, sizeof buf, "%.17g", ji->T));
    for (const auto &f : jmatrix_fields) sikvo_xml_put_matrix(prn, f.name, ji->*f.member);
    pputs(prn, "</johansen>\n");
}

// ---- reading ----

bool is_named(xmlNodePtr node, const char *name)
{
    // The type test passes over the text nodes that line breaks between elements produce.
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

// Sets the message and gives back the code, so that a caller can refuse a record in one return
// statement.
int bad(const char *what)
{
    sikvo_errmsg_sprintf("VAR file: %s", what);
    return ERR_BAD_DATA;
}

// Stores the values straight into the record without judging their ranges; check_shape must run
// before any of them is used as a size.
int read_root(VAR_model *var, xmlNodePtr node)
{
    char *ci = sikvo_xml_get_prop_string(node, "ci");
    // Without the attribute ci becomes 0, which the test below refuses along with other commands.
    var->ci = ci ? sikvo_command_number(ci) : 0;
    free(ci);
    if (var->ci != VAR && var->ci != VECM) return bad("not a VAR");
    for (const auto &f : int_fields) {
        if (!sikvo_xml_get_prop_as_int(node, f.name, &(var->*f.member))) return bad(f.name);
    }
    for (const auto &f : double_fields) {
        if (!sikvo_xml_get_prop_as_double(node, f.name, &(var->*f.member))) return bad(f.name);
    }
    return 0;
}

// The record's sizes must agree with each other and with the data.
int check_shape(const VAR_model *var, const dataset_record *dset)
{
    // The caps bound the allocation in read_equations and keep neqns * order at 100,000,000 or
    // less, which fits a 32-bit int in check_parts.
    const int maxn = 1000, maxk = 100000;
    // The sample ends must agree with the length: t1 = 4 and T = 96 require t2 = 99 and a full_n
    // of at least 100. T above ncoeff leaves each equation at least one degree of freedom. Without
    // a dataset, full_n is held only against t2.
    bool ok = var->neqns >= 1 && var->neqns <= maxn && var->order >= 1 && var->order <= maxk &&
              var->ncoeff >= 1 && var->ncoeff <= maxk && var->t1 >= 0 && var->T >= 1 &&
              var->t2 == var->t1 + var->T - 1 && var->t2 < var->full_n && var->T > var->ncoeff &&
              var->detflags >= 0 && var->detflags <= 7 && var->nseas >= 0 && var->nseas < 400 &&
              (dset == nullptr || var->full_n == dset->n);
    return ok ? 0 : bad("sample or size out of range");
}

int read_list(int **targ, xmlNodePtr node, xmlDocPtr doc)
{
    int n = 0, err = 0;
    // A repeated element replaces the earlier list instead of leaking it.
    free(*targ);
    *targ = sikvo_xml_get_ints(node, doc, 100001, &n, &err);
    // The stored numbers include the count, so "3 5 6 7" is read as n = 4 with a first element of
    // 3. Testing n first keeps element 0 from being read when nothing came back.
    if (!err && (n < 1 || (*targ)[0] != n - 1)) err = bad("bad list");
    return err;
}

// The new matrix is read into a local pointer and replaces the old one only on success, so a
// failed read leaves the target as it was.
int read_matrix(sikvo_matrix **targ, xmlNodePtr node, xmlDocPtr doc)
{
    int err = 0;
    sikvo_matrix *m = sikvo_xml_get_matrix(node, doc, &err);
    if (err) return err == ERR_NO_MEMORY ? err : bad(sikvo_errmsg_get());
    sikvo_matrix_free(*targ);
    *targ = m;
    return 0;
}

int read_johansen(VAR_model *var, xmlNodePtr node, xmlDocPtr doc)
{
    if (var->ci != VECM) return bad("cointegration results in a VAR");
    // A second element would overwrite the pointer and lose the first allocation.
    if (var->jinfo != nullptr) return bad("repeated cointegration results");
    // The zeroed record hangs on var at once, so after a later failure it goes when
    // sikvo_VAR_from_XML frees var. Matrices not found in the file stay null, which vecm_ncoeff
    // detects for the ones it checks.
    var->jinfo = (johansen_info *) calloc(1, sizeof(johansen_info));
    if (var->jinfo == nullptr) return ERR_NO_MEMORY;
    johansen_info *ji = var->jinfo;
    if (!sikvo_xml_get_prop_as_int(node, "jcase", &ji->jcase) ||
        !sikvo_xml_get_prop_as_int(node, "rank", &ji->rank) ||
        !sikvo_xml_get_prop_as_int(node, "m1", &ji->m1) ||
        !sikvo_xml_get_prop_as_double(node, "T", &ji->T)) {
        return bad("incomplete cointegration results");
    }
    int err = 0;
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr && !err; c = c->next) {
        for (const auto &f : jmatrix_fields) {
            if (is_named(c, f.name)) err = read_matrix(&(ji->*f.member), c, doc);
        }
    }
    return err;
}

// Needs neqns already passed by check_shape, since it sizes the array and bounds the loop.
int read_equations(VAR_model *var, xmlNodePtr node, xmlDocPtr doc, const dataset_record *dset)
{
    if (var->models != nullptr) return bad("repeated equations");
    var->models = (MODEL **) calloc((size_t) var->neqns, sizeof(MODEL *));
    if (var->models == nullptr) return ERR_NO_MEMORY;
    int i = 0, err = 0;
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr && !err; c = c->next) {
        if (!is_named(c, "sikvo-model")) continue;
        // Tested before the store, so a surplus equation is refused rather than written past the
        // end of the array.
        if (i == var->neqns) return bad("too many equations");
        var->models[i] = sikvo_model_from_XML(c, doc, dset, &err);
        i++;
    }
    // An error from the last equation read takes precedence over the count, which must come to
    // exactly neqns.
    return err ? err : i == var->neqns ? 0 : bad("equations missing");
}

// Hands each child to the reader for its name. An element with an unknown name is passed over
// without error.
int read_child(VAR_model *var, xmlNodePtr c, xmlDocPtr doc, const dataset_record *dset,
               sikvo_matrix **ord)
{
    if (is_named(c, "name")) {
        xmlChar *s = xmlNodeListGetString(doc, c->xmlChildrenNode, 1);
        free(var->name);
        // The text is copied into malloc memory because the record's name is released with free,
        // while libxml2's string needs xmlFree. An empty element gives a null string, stored here
        // as "".
        var->name = strdup(s ? (const char *) s : "");
        xmlFree(s);
        return var->name ? 0 : ERR_NO_MEMORY;
    }
    for (const auto &f : list_fields) {
        if (is_named(c, f.name)) return read_list(&(var->*f.member), c, doc);
    }
    for (const auto &f : matrix_fields) {
        if (is_named(c, f.name)) return read_matrix(&(var->*f.member), c, doc);
    }
    if (is_named(c, "ord")) return read_matrix(ord, c, doc);
    if (is_named(c, "equations")) return read_equations(var, c, doc, dset);
    if (is_named(c, "johansen")) return read_johansen(var, c, doc);
    return 0;
}

// A null matrix counts as a wrong size, so callers need no separate test for one that was not
// read.
bool matrix_is(const sikvo_matrix *m, int r, int c)
{
    return m != nullptr && m->rows == r && m->cols == c;
}

// Series 0 and negative numbers are refused, and the upper bound is tested only when a dataset is
// given. allow_empty concerns a null list; a list whose count is 0 passes either way.
bool series_ok(const int *list, const dataset_record *dset, bool allow_empty)
{
    if (list == nullptr) return allow_empty;
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] < 1 || (dset != nullptr && list[i] >= dset->v)) return false;
    }
    return true;
}

int n_listed(const int *list)
{
    return list ? list[0] : 0;
}

// A VECM's cointegration results must fit its equations: case, rank,
// relations and adjustments. Returns the coefficients per equation.
int vecm_ncoeff(const VAR_model *var, int *err)
{
    // Returns early without jinfo because the rest reads it. The other failures still compute a
    // count, which check_parts discards once err is set.
    const johansen_info *ji = var->jinfo;
    const int n = var->neqns;
    if (ji == nullptr) {
        *err = bad("a VECM without its cointegration results");
        return 0;
    }
    const int jc = ji->jcase;
    // Rows of Beta: the levels, the restricted series and one more for a restricted constant or
    // trend. Three equations with a restricted constant and no rlist give m1 = 4.
    const int m1 = n + n_listed(var->rlist) + (jc == J_REST_CONST || jc == J_REST_TREND);
    if (jc < J_NO_CONST || jc > J_UNREST_TREND || ji->rank < 1 || ji->rank > n) {
        *err = bad("bad cointegration case or rank");
    } else if (ji->m1 != m1 || ji->T != var->T || var->lags != nullptr) {
        *err = bad("the cointegration results do not match the VECM");
    } else if (!matrix_is(ji->lambda, n, 1) || !matrix_is(ji->trace, n, 1) || !matrix_is(ji->lmax, n, 1) ||
               !matrix_is(ji->Beta, m1, ji->rank) || !matrix_is(ji->Alpha, n, ji->rank)) {
        *err = bad("a cointegration matrix has the wrong size");
    }
    // Three equations of order 2 with an unrestricted constant, rank 1 and nothing else give 3 * 1
    // + 1 + 1 = 5. An unrestricted trend counts twice, since that case has the constant too.
    return n * (var->order - 1) + (jc >= J_UNREST_CONST) + (jc == J_UNREST_TREND) + var->nseas +
           n_listed(var->xlist) + ji->rank;
}

// The coefficients per equation that a VAR's lists and terms give.
int var_ncoeff(const VAR_model *var, int *err)
{
    if (var->jinfo != nullptr || var->rlist != nullptr) {
        *err = bad("cointegration results in a VAR");
        return 0;
    }
    // With a list of lags only those listed have coefficients, while order stays the upper limit:
    // two equations of order 4 with lags 1 and 4 have 2 * 2 = 4 lag coefficients, not 8.
    int nlags = var->order;
    if (var->lags != nullptr) {
        nlags = var->lags[0];
        for (int i = 1; i <= nlags; i++) {
            if (var->lags[i] < 1 || var->lags[i] > var->order) *err = bad("bad lags");
        }
    }
    // Flag bits 1 and 2 add one term each; seasonal terms are counted through nseas, not through a
    // flag.
    return var->neqns * nlags + n_listed(var->xlist) + ((var->detflags & 1) != 0) +
           ((var->detflags & 2) != 0) + var->nseas;
}

// The pieces read must fit the record: lists, lags, matrices, equations.
int check_parts(const VAR_model *var, const dataset_record *dset)
{
    // The side of the companion matrix, which spans the full order even if some lags are left out:
    // three equations of order 2 need A to be 6 by 6.
    const int n = var->neqns, np = n * var->order;
    if (var->ylist == nullptr || var->ylist[0] != n || !series_ok(var->ylist, dset, false) ||
        !series_ok(var->xlist, dset, true) || !series_ok(var->rlist, dset, true)) {
        return bad("bad series lists");
    }
    int err = 0;
    // Comes after the list tests and before the matrix tests, because k is also the number of rows
    // that B must have.
    const int k = var->ci == VECM ? vecm_ncoeff(var, &err) : var_ncoeff(var, &err);
    if (err) return err;
    if (k != var->ncoeff) return bad("the coefficients do not match the lists");
    if (!matrix_is(var->A, np, np) || !matrix_is(var->B, k, n) || !matrix_is(var->E, var->T, n) ||
        !matrix_is(var->S, n, n)) {
        return bad("a matrix has the wrong size");
    }
    if (var->models == nullptr) return bad("equations missing");
    // Relies on read_equations having accepted exactly neqns equations, so there are n pointers to
    // follow.
    for (int i = 0; i < n; i++) {
        const MODEL *eq = var->models[i];
        if (eq->ncoeff != k || eq->t1 != var->t1 || eq->t2 != var->t2 || eq->full_n != var->full_n) {
            return bad("an equation does not match the VAR");
        }
    }
    return 0;
}

} // namespace

int sikvo_VAR_serialize(const VAR_model *var, int saveflags, PRN *prn)
{
    if (var == nullptr || prn == nullptr) return ERR_INVALID_ARG;
    // Must be matched by the pop at the end, so nothing between the two may return early.
    sikvo_push_c_numeric_locale();
    put_root(var, saveflags, prn);
    if (var->name != nullptr) {
        pputs(prn, "<name>");
        sikvo_xml_put_string(var->name, prn);
        pputs(prn, "</name>\n");
    }
    for (const auto &f : list_fields) {
        const int *list = var->*f.member;
        // One more than the count, because the count itself is written first and read_list checks
        // it.
        if (list != nullptr) sikvo_xml_put_ints(prn, f.name, list, list[0] + 1);
    }
    for (const auto &f : matrix_fields) sikvo_xml_put_matrix(prn, f.name, var->*f.member);
    sikvo_xml_put_matrix(prn, "ord", var->ord);
    if (var->ci == VECM && var->jinfo != nullptr) put_johansen(var->jinfo, prn);
    pputs(prn, "<equations>\n");
    int err = 0;
    // A failed equation stops the loop, but the closing tags are still written and the locale
    // restored; the caller learns of the failure only from the return value.
    for (int i = 0; i < var->neqns && !err; i++) err = sikvo_model_serialize(var->models[i], 0, prn);
    pputs(prn, "</equations>\n</sikvo-VAR>\n");
    sikvo_pop_c_numeric_locale();
    return err;
}

VAR_model *sikvo_VAR_from_XML(xmlNodePtr node, xmlDocPtr doc, const dataset_record *dset, int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    if (node == nullptr || !is_named(node, "sikvo-VAR")) {
        *perr = bad("no VAR element");
        return nullptr;
    }
    // Zeroed memory lets sikvo_VAR_free be called on a record that was only partly filled.
    VAR_model *var = (VAR_model *) calloc(1, sizeof(VAR_model));
    if (var == nullptr) {
        *perr = ERR_NO_MEMORY;
        return nullptr;
    }
    sikvo_matrix *ord = nullptr;
    *perr = read_root(var, node);
    // The sizes are checked before the children are read, because read_equations allocates by
    // neqns.
    if (!*perr) *perr = check_shape(var, dset);
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr && !*perr; c = c->next) {
        *perr = read_child(var, c, doc, dset, &ord);
    }
    if (!*perr) *perr = check_parts(var, dset);
    // The ordering goes in last, on a record whose sizes are known to agree. On success the VAR
    // keeps the matrix and the local pointer is cleared, so the free below releases it only when
    // it was not taken over.
    if (!*perr && ord != nullptr) {
        *perr = sikvo_VAR_set_ordering(var, ord);
        if (!*perr) ord = nullptr;
    }
    sikvo_matrix_free(ord);
    if (*perr) {
        sikvo_VAR_free(var);
        return nullptr;
    }
    return var;
}
