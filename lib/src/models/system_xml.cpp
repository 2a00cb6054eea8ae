// Equation systems in session files: the equations, the options and
// the estimates, so that a reopened system prints, is tested, forecast
// and estimated again. Everything read is checked against the record's
// own sizes before use.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/strutils.h"
#include "sikvo/system.h"
#include "sikvo/xmlutil.h"
#include "system_internal.h"

namespace {

// Writes an estimated equation system as an XML element and rebuilds a system from one. Tables
// pairing a name with a member pointer drive both directions, so a table entry is written and read
// under the same name. Scalars are attributes of the root; equations, identities, lists and
// matrices are child elements. Reading fills a fresh system from the root and then child by child,
// and compares sizes only after the last child, since the parts may come in varying order. The
// first error stops the reading and the partly filled system is destroyed.
struct int_field {
    const char *name;
    int equation_system::*member;
};

const int_field int_fields[] = {
    {"ID", &equation_system::ID},           {"method", &equation_system::method},
    {"t1", &equation_system::t1},           {"t2", &equation_system::t2},
    {"T", &equation_system::T},             {"order", &equation_system::order},
    {"iters", &equation_system::iters},     {"full_n", &equation_system::full_n},
    {"pd", &equation_system::pd},           {"ylist_given", &equation_system::ylist_given},
    {"ilist_given", &equation_system::ilist_given},
};

struct double_field {
    const char *name;
    double equation_system::*member;
};

const double_field double_fields[] = {
    {"ll", &equation_system::ll}, {"ldet", &equation_system::ldet}, {"X2", &equation_system::X2},
};

struct matrix_field {
    const char *name;
    sikvo_matrix *equation_system::*member;
};

const matrix_field matrix_fields[] = {
    {"b", &equation_system::b},         {"vcv", &equation_system::vcv},     {"S", &equation_system::S},
    {"E", &equation_system::E},         {"yhat", &equation_system::yhat},   {"Xtest", &equation_system::Xtest},
    {"R", &equation_system::R},         {"q", &equation_system::q},         {"Gamma", &equation_system::Gamma},
    {"Bx", &equation_system::Bx},       {"A", &equation_system::A},
};

struct list_field {
    const char *name;
    int *equation_system::*member;
};

const list_field list_fields[] = {
    {"ylist", &equation_system::ylist}, {"ilist", &equation_system::ilist},
    {"xlist", &equation_system::xlist}, {"alist", &equation_system::alist},
};

constexpr int max_list = 100001;

void put_root(const equation_system *sys, int saveflags, PRN *prn)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    pprintf(prn, "<sikvo-equation-system saveflags=\"%d\" opt=\"%u\"", saveflags, (unsigned) sys->opt);
    for (const auto &f : int_fields) pprintf(prn, " %s=\"%d\"", f.name, sys->*f.member);
    for (const auto &f : double_fields) {
        // Seventeen significant digits are enough for a double to be read back exactly, and
        // g_ascii_formatd writes a decimal point in any locale.
        pprintf(prn, " %s=\"%s\"", f.name, g_ascii_formatd(buf, sizeof buf, "%.17g", sys->*f.member));
    }
    pputs(prn, ">\n");
}

// The two arrays run in parallel, one sign per variable, and read_identity refuses them if their
// lengths differ.
void put_identity(const sys_identity *id, PRN *prn)
{
    pprintf(prn, "<identity lhs=\"%d\">\n", id->lhs);
    sikvo_xml_put_ints(prn, "vars", id->var, id->n);
    sikvo_xml_put_ints(prn, "signs", id->sign, id->n);
    pputs(prn, "</identity>\n");
}

// ---- reading ----

bool is_named(xmlNodePtr node, const char *name)
{
    // The line breaks between elements show up as text nodes among the children, so the node type
    // is tested before the name.
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

int bad(const char *what)
{
    sikvo_errmsg_sprintf("Equation system file: %s", what);
    return ERR_BAD_DATA;
}

int read_root(equation_system *sys, xmlNodePtr node)
{
    // Every attribute in the tables is required. A new table entry therefore makes files written
    // without it unreadable.
    for (const auto &f : int_fields) {
        if (!sikvo_xml_get_prop_as_int(node, f.name, &(sys->*f.member))) return bad(f.name);
    }
    for (const auto &f : double_fields) {
        if (!sikvo_xml_get_prop_as_double(node, f.name, &(sys->*f.member))) return bad(f.name);
    }
    int opt = 0;
    // The result is ignored on purpose of the default: without the attribute opt stays 0. Only
    // OPT_T and OPT_V are kept from what was saved.
    sikvo_xml_get_prop_as_int(node, "opt", &opt);
    sys->opt = (sikvo_opt) opt & (OPT_T | OPT_V);
    // The method is later used to look up names and choose an estimator, so a code outside the
    // table is stopped here.
    if (sys->method < 0 || sys->method >= SYS_METHOD_MAX) return bad("unknown method");
    return 0;
}

int *read_list(xmlNodePtr node, xmlDocPtr doc, int *err)
{
    int n = 0;
    int *l = sikvo_xml_get_ints(node, doc, max_list, &n, err);
    // The first number must equal the count of those after it: "3 5 0 7" is read as n = 4 with
    // l[0] = 3. Testing n first keeps l[0] from being read in an empty array. A lone "0" is a
    // valid empty list.
    if (!*err && (n < 1 || l[0] != n - 1)) *err = bad("bad list");
    for (int i = 1; !*err && i < n; i++) {
        if (l[i] < 0) *err = bad("bad series number");
    }
    if (*err) {
        free(l);
        return nullptr;
    }
    return l;
}

int read_identity(equation_system *sys, xmlNodePtr node, xmlDocPtr doc)
{
    auto *id = (sys_identity *) calloc(1, sizeof(sys_identity));
    if (id == nullptr) return ERR_NO_MEMORY;
    // The left-hand side must be a series number above 0, whereas the terms on the right may also
    // use series 0.
    int err = sikvo_xml_get_prop_as_int(node, "lhs", &id->lhs) && id->lhs > 0 ? 0 : bad("identity");
    int nv = 0, ns = 0;
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr && !err; c = c->next) {
        if (is_named(c, "vars")) id->var = sikvo_xml_get_ints(c, doc, max_list, &nv, &err);
        if (is_named(c, "signs")) id->sign = sikvo_xml_get_ints(c, doc, max_list, &ns, &err);
    }
    // nv and ns stay 0 if their element is absent, so missing, empty and unequal arrays all end
    // here, before the loop below indexes both by nv.
    if (!err && (id->var == nullptr || id->sign == nullptr || nv < 1 || nv != ns)) err = bad("identity terms");
    for (int j = 0; !err && j < nv; j++) {
        if (id->var[j] < 0 || (id->sign[j] != 1 && id->sign[j] != -1)) err = bad("identity terms");
    }
    id->n = nv;
    // The result goes to a local pointer first. If realloc fails, sys->idents and its count are
    // still valid and can be freed with the system, while the new identity is freed here.
    sys_identity **a = err ? nullptr : (sys_identity **) realloc(sys->idents, sizeof(*a) * (size_t) (sys->nidents + 1));
    if (!err && a == nullptr) err = ERR_NO_MEMORY;
    if (err) {
        free(id->var);
        free(id->sign);
        free(id);
        return err;
    }
    // From here on the system owns id and frees it with the rest.
    a[sys->nidents++] = id;
    sys->idents = a;
    return 0;
}

int read_equation(equation_system *sys, xmlNodePtr node, xmlDocPtr doc)
{
    int err = 0;
    int *l = read_list(node, doc, &err);
    // The count includes the dependent variable, so an equation with one regressor has l[0] = 2.
    if (!err && l[0] < 2) err = bad("equation without regressors");
    int **a = err ? nullptr : (int **) realloc(sys->lists, sizeof(int *) * (size_t) (sys->neqns + 1));
    if (!err && a == nullptr) err = ERR_NO_MEMORY;
    if (err) {
        free(l);
        return err;
    }
    // Equations are appended in file order, which must be the order they were saved in, because
    // the stacked coefficients and the columns of the residuals follow it.
    a[sys->neqns++] = l;
    sys->lists = a;
    return 0;
}

int read_child(equation_system *sys, xmlNodePtr c, xmlDocPtr doc)
{
    int err = 0;
    if (is_named(c, "name")) {
        xmlChar *s = xmlNodeListGetString(doc, c->xmlChildrenNode, 1);
        err = system_set_name(sys, s ? (const char *) s : "");
        xmlFree(s);
        return err;
    }
    if (is_named(c, "equation")) return read_equation(sys, c, doc);
    if (is_named(c, "identity")) return read_identity(sys, c, doc);
    for (const auto &f : list_fields) {
        if (!is_named(c, f.name)) continue;
        // Accepting a second element of the same name would overwrite the pointer and lose the
        // first array. The matrices below follow the same rule.
        if (sys->*f.member != nullptr) return bad("repeated list");
        sys->*f.member = read_list(c, doc, &err);
        return err;
    }
    for (const auto &f : matrix_fields) {
        if (!is_named(c, f.name)) continue;
        if (sys->*f.member != nullptr) return bad("repeated matrix");
        sys->*f.member = sikvo_xml_get_matrix(c, doc, &err);
        return err ? bad(sikvo_errmsg_get()) : 0;
    }
    // Text nodes and elements with other names are passed over without an error.
    return 0;
}

bool matrix_is(const sikvo_matrix *m, int r, int c)
{
    return m != nullptr && m->rows == r && m->cols == c;
}

// The observations left out for missing values are the residuals' NaN
// rows: whole rows, the same in the fitted values, T of them used.
bool rows_left_out_agree(const equation_system *sys)
{
    int used = 0;
    for (int i = 0; i < sys->E->rows; i++) {
        int finite = 0;
        for (int j = 0; j < sys->E->cols; j++) {
            const bool e = std::isfinite(sikvo_matrix_get(sys->E, i, j));
            if (e != (bool) std::isfinite(sikvo_matrix_get(sys->yhat, i, j))) return false;
            finite += e;
        }
        // A row counts as used only if every equation has a finite residual. With three equations,
        // 0 or 3 finite entries are accepted, while 1 or 2 are refused.
        if (finite != 0 && finite != sys->E->cols) return false;
        used += finite != 0;
    }
    return used == sys->T;
}

// The pieces read must fit each other: sample, equations, estimates and
// the structural form.
int check_parts(const equation_system *sys)
{
    const int G = sys->neqns, T = sys->T, rows = sys->t2 - sys->t1 + 1;
    // T counts the observations used and rows the whole range. For t1 = 10 and t2 = 19 there are
    // 10 rows, and T = 9 means one was left out. T may not exceed rows, which together with T >= 1
    // also rules out t2 < t1.
    if (G < 1 || T < 1 || sys->t1 < 0 || T > rows || sys->t2 >= sys->full_n) {
        return bad("sample or size out of range");
    }
    if ((sys->ylist_given && sys->ylist == nullptr) || (sys->ilist_given && sys->ilist == nullptr)) {
        return bad("a declared list is missing");
    }
    int K = 0;
    // Adds up the regressors of each equation: lists with counts 3 and 4 give K = 2 + 3 = 5, so b
    // must be 5 x 1 and vcv 5 x 5.
    for (int i = 0; i < G; i++) K += sys->lists[i][0] - 1;
    // E and yhat have a row for each observation in the range, but Xtest only has the T rows used.
    if (!matrix_is(sys->b, K, 1) || !matrix_is(sys->vcv, K, K) || !matrix_is(sys->S, G, G) ||
        !matrix_is(sys->E, rows, G) || !matrix_is(sys->yhat, rows, G) ||
        (sys->Xtest != nullptr && sys->Xtest->rows != T)) {
        return bad("an estimate has the wrong size");
    }
    if (!rows_left_out_agree(sys)) return bad("the residuals do not match the observations used");
    // R and q come as a pair: R has a column per coefficient and q one value per row of R.
    if ((sys->R == nullptr) != (sys->q == nullptr) ||
        (sys->R != nullptr && (sys->R->cols != K || !matrix_is(sys->q, sys->R->rows, 1)))) {
        return bad("restrictions of the wrong size");
    }
    // Without Gamma there is no structural form, and the checks below do not apply.
    if (sys->Gamma == nullptr) return 0;
    const int m = G + sys->nidents;
    const int nx = sys->xlist ? sys->xlist[0] : -1, na = sys->alist ? sys->alist[0] : -1;
    // The structural form has m endogenous variables, one per equation and identity. Bx needs a
    // row per entry of xlist, and A a row per pair in alist; a matrix without rows may be absent.
    // With two equations, one identity and four numbers in alist, Gamma is 3 x 3 and A is 2 x 3.
    if (!matrix_is(sys->Gamma, m, m) || nx < 0 || na < 0 || na % 2 != 0 ||
        !((nx == 0 && sys->Bx == nullptr) || matrix_is(sys->Bx, nx, m)) ||
        !((na == 0 && sys->A == nullptr) || matrix_is(sys->A, na / 2, m))) {
        return bad("the structural form has the wrong size");
    }
    // Each pair holds the position of an endogenous variable, counted from zero, and its lag,
    // which is at least 1. For alist "4 0 1 2 1" the pairs are (0, 1) and (2, 1), both valid when
    // m = 3.
    for (int r = 0; r < na / 2; r++) {
        if (sys->alist[2 * r + 1] < 0 || sys->alist[2 * r + 1] >= m || sys->alist[2 * r + 2] < 1) {
            return bad("bad lag of an endogenous variable");
        }
    }
    const int *endo = sys->ylist;
    if (sys->ylist_given && endo[0] != m) return bad("endogenous list of the wrong size");
    return 0;
}

} // namespace

int equation_system_serialize(const equation_system *sys, int saveflags, PRN *prn)
{
    if (sys == nullptr || prn == nullptr || sys->b == nullptr) {
        sikvo_errmsg_set("Only an estimated system can be saved");
        return ERR_INVALID_ARG;
    }
    // Keeps a decimal point in whatever is formatted before the matching pop, so the file reads
    // back under another locale.
    sikvo_push_c_numeric_locale();
    put_root(sys, saveflags, prn);
    if (sys->name != nullptr) {
        pputs(prn, "<name>");
        sikvo_xml_put_string(sys->name, prn);
        pputs(prn, "</name>\n");
    }
    // One more than the count is written, because the count itself is part of the list and
    // read_list checks it.
    for (int i = 0; i < sys->neqns; i++) sikvo_xml_put_ints(prn, "equation", sys->lists[i], sys->lists[i][0] + 1);
    for (int i = 0; i < sys->nidents; i++) put_identity(sys->idents[i], prn);
    for (const auto &f : list_fields) {
        const int *list = sys->*f.member;
        if (list != nullptr) sikvo_xml_put_ints(prn, f.name, list, list[0] + 1);
    }
    for (const auto &f : matrix_fields) sikvo_xml_put_matrix(prn, f.name, sys->*f.member);
    pputs(prn, "</sikvo-equation-system>\n");
    sikvo_pop_c_numeric_locale();
    return 0;
}

equation_system *equation_system_from_XML(void *vnode, void *vdoc, int *err)
{
    auto node = static_cast<xmlNodePtr>(vnode);
    auto doc = static_cast<xmlDocPtr>(vdoc);
    int myerr = 0;
    // Callers may pass a null err, and the steps below then report into a local variable.
    int *perr = err ? err : &myerr;
    if (node == nullptr || !is_named(node, "sikvo-equation-system")) {
        *perr = bad("no system element");
        return nullptr;
    }
    equation_system *sys = equation_system_start(nullptr, nullptr, OPT_NONE, perr);
    if (sys == nullptr) return nullptr;
    *perr = read_root(sys, node);
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr && !*perr; c = c->next) {
        *perr = read_child(sys, c, doc);
    }
    // Runs only if every part was read, as it relies on the lists having valid counts.
    if (!*perr) *perr = check_parts(sys);
    if (*perr) {
        equation_system_destroy(sys);
        return nullptr;
    }
    // The caller owns the returned system.
    return sys;
}
