// DB.NOMICS search: the request behind a DB.NOMICS list window's find
// entry, the results as linked text, and the links followed.
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "dbnomics_search.h"
#include "base_utils.h"
#include "dbnomics_browse.h"
#include "dialogs.h"
#include "fncall_addons.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// The page of a dataset search.
constexpr int page_size = 100;

// Holds the text of the latest search, shared by all list windows and offered again by
// maybe_fill_dbn_finder. Asking for a next page leaves it alone, because the results window keeps
// its own search text.
std::string dbnomics_search_string;

struct array_free {
    void operator()(sikvo_array *a) const { sikvo_array_destroy(a); }
};
using array_holder = std::unique_ptr<sikvo_array, array_free>;

struct gstring_free {
    void operator()(GString *s) const { g_string_free(s, TRUE); }
};
using text_holder = std::unique_ptr<GString, gstring_free>;

// Accepts a null bundle, so a hit that is missing from the results array reads as having no texts
// and is skipped.
const char *text_of(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    return b != nullptr && sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_string(b, key, &err)
                                                        : nullptr;
}

const sikvo_bundle *hit(const sikvo_array *a, int i)
{
    return (const sikvo_bundle *) sikvo_array_get_data(a, i);
}

int n_hits(const sikvo_array *a)
{
    return a != nullptr ? sikvo_array_get_length(a) : 0;
}

// The DBNOMICS_SEARCH role given here is what later makes run_search treat a request from this
// window as a call for its next page. Returns nullptr when the print buffer cannot be opened.
windata_t *results_window(const GString *text)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) return nullptr;
    pputs(prn, text->str);
    return view_buffer(prn, 78, 350, _("sikvo: DB.NOMICS search"), DBNOMICS_SEARCH, nullptr);
}

// Stores a copy owned by the view: replacing the key or destroying the view frees it, so pointers
// from view_text do not outlive either.
void set_view_text(GtkWidget *view, const char *key, const char *s)
{
    g_object_set_data_full(G_OBJECT(view), key, g_strdup(s), g_free);
}

// The selected row's code of the providers list (newly allocated), or NULL.
char *selected_provider(windata_t *vwin)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    gchar *code = nullptr;
    // gtk_tree_model_get allocates the string, hence the g_free by callers; an empty code is freed
    // here and treated as no selection.
    if (gtk_tree_selection_get_selected(sel, &model, &it)) gtk_tree_model_get(model, &it, 0, &code, -1);
    if (code != nullptr && *code == '\0') {
        g_free(code);
        code = nullptr;
    }
    return code;
}

// What a search came to: the hits shown, the request's error, or nothing
// asked (a window without a selection, or with nothing to search).
struct outcome {
    int shown = 0;
    int err = 0;
    bool asked = true;
};

// Lets dbnomics_search stay silent when no request was made, rather than warn that nothing
// matched.
outcome not_asked(void)
{
    return {0, 0, false};
}

// Asks for the first page of hits across datasets, without an offset. Such a result window stores
// no paging data, so next_page finds nothing to continue.
outcome general_search(const std::string &text)
{
    int err = 0;
    array_holder a(dbnomics_search_call(text.c_str(), nullptr, nullptr, page_size, 0, &err));
    if (err) return {0, err};
    return {dbn_general_search_results(text.c_str(), a.get())};
}

// With a null vwin the results open a new window; otherwise they replace the text of the one
// given.
outcome dataset_search(const char *text, const std::string &prov, const std::string &dset,
                       int offset, windata_t *vwin)
{
    int err = 0;
    array_holder a(dbnomics_search_call(text, prov.c_str(), dset.c_str(), page_size, offset, &err));
    if (err) return {0, err};
    return {dbn_dataset_search_results(text, prov.c_str(), dset.c_str(), offset, a.get(), vwin)};
}

const char *view_text(GtkWidget *view, const char *key)
{
    return (const char *) g_object_get_data(G_OBJECT(view), key);
}

outcome next_page(windata_t *vwin)
{
    GtkWidget *view = vwin->text;
    const char *key = view ? view_text(view, "key") : nullptr;
    const char *prov = view ? view_text(view, "prov") : nullptr;
    const char *dset = view ? view_text(view, "dset") : nullptr;
    if (key == nullptr || prov == nullptr || dset == nullptr) return not_asked();
    // The stored offset is that of the page on show: 0 leads to 100, so the next page starts with
    // series 101.
    int offset = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "offset")) + page_size;
    // the window's texts are replaced as the page is shown
    std::string k = key, p = prov, d = dset;
    return dataset_search(k.c_str(), p, d, offset, vwin);
}

// The window's role decides what is searched: the next page, one provider, one dataset or
// everything. The text is ignored for a results window, which repeats its own stored search even
// if another one has been made since.
outcome run_search(const std::string &text, windata_t *vwin, int scope)
{
    switch (vwin->role) {
    case DBNOMICS_SEARCH: return next_page(vwin);
    case DBN_CATEGORIES: {
        const char *prov = text_of((const sikvo_bundle *) vwin->data, "provider");
        // The provider code is put in front of the text as an additional search word, so "gdp"
        // under provider ABC is sent as "ABC gdp".
        return prov ? general_search(std::string(prov) + " " + text) : not_asked();
    }
    case DBN_DATASETS: {
        const char *prov = nullptr;
        char *code = nullptr;
        if (get_dbn_provider_and_code(vwin, &prov, &code) != 0) return not_asked();
        // code is newly allocated and freed once copied, while prov belongs to the window's bundle
        // and must not be freed.
        std::string dset = code;
        g_free(code);
        return dataset_search(text.c_str(), prov, dset, 0, nullptr);
    }
    case DBN_SERIES: {
        std::string path = dbn_list_path(vwin) ? dbn_list_path(vwin) : "";
        size_t slash = path.find('/');
        if (slash == std::string::npos) return not_asked();
        // Splits at the first slash: "ABC/XY" gives provider ABC and dataset XY. A path without a
        // slash names no dataset, so nothing is asked.
        return dataset_search(text.c_str(), path.substr(0, slash), path.substr(slash + 1), 0,
                              nullptr);
    }
    default:
        break;
    }
    // Scope 1 narrows the search to the selected provider and needs a selection; other scopes
    // search everything.
    if (vwin->role == DBNbrowse && scope == 1) {
        char *prov = selected_provider(vwin);
        if (prov == nullptr) return not_asked();
        std::string q = std::string(prov) + " " + text;
        g_free(prov);
        return general_search(q);
    }
    return general_search(text);
}

} // namespace

const char *dbnomics_last_search(void)
{
    return dbnomics_search_string.c_str();
}

void maybe_fill_dbn_finder(GtkWidget *entry)
{
    if (!dbnomics_search_string.empty()) {
        gtk_entry_set_text(GTK_ENTRY(entry), dbnomics_search_string.c_str());
    }
}

// Takes over text and frees it with g_free on every return. A null text is accepted just for a
// results window, where it means the next page. Request errors are returned, not shown here.
int dbnomics_search(char *text, windata_t *vwin, int scope)
{
    std::unique_ptr<char, decltype(&g_free)> owned(text, g_free);
    // Stored before the window is checked, so the text is remembered even when no search can
    // follow.
    if (text != nullptr) dbnomics_search_string = text;
    if (vwin == nullptr || (text == nullptr && vwin->role != DBNOMICS_SEARCH)) return 0;
    outcome r = run_search(text ? text : "", vwin, scope);
    if (r.asked && r.err == 0 && r.shown == 0) warnbox(_("No matches were found"));
    return r.err;
}

// Lists each hit that has a provider, code and name as a link to "provider/code". Hits lacking one
// of these are skipped and the numbering runs over those shown, so the numbers have no gaps; if
// none is left, no window opens.
int dbn_general_search_results(const char *text, const sikvo_array *results)
{
    int n = n_hits(results);
    if (n == 0) return 0;
    text_holder s(g_string_new(nullptr));
    g_string_append_printf(s.get(), _("Results of DB.NOMICS search on '%s'\n"), text);
    g_string_append(s.get(), _("Provider/Dataset : description\n\n"));
    int shown = 0;
    for (int i = 0; i < n; i++) {
        const char *p = text_of(hit(results, i), "provider_code");
        const char *c = text_of(hit(results, i), "code");
        const char *nm = text_of(hit(results, i), "name");
        if (p && c && nm) {
            g_string_append_printf(s.get(), "%d <@dbn=\"%s/%s\"> : %s\n\n", ++shown, p, c, nm);
        }
    }
    if (shown > 0) results_window(s.get());
    return shown;
}

// Builds one page of matching series, then puts it in a new window or in vwin. The search terms
// are stored on the view, where next_page picks them up.
int dbn_dataset_search_results(const char *text, const char *provider, const char *dataset,
                               int offset, const sikvo_array *results, windata_t *vwin)
{
    int n = n_hits(results);
    if (n == 0) return 0;
    int err = 0;
    const sikvo_bundle *first = hit(results, 0);
    // The total is read from the first hit. Without it the total is taken to end with this page,
    // so no next link is offered.
    int ntot = sikvo_bundle_has_key(first, "ntot") ? sikvo_bundle_get_int(first, "ntot", &err)
                                                   : offset + n;
    // At offset 100 with 100 hits of 250, 200 < 250 gives a next link; at offset 200 with 50 hits,
    // 250 < 250 is false and the link is left out.
    bool more = offset + n < ntot;
    text_holder s(g_string_new(nullptr));
    g_string_append_printf(s.get(), _("DB.NOMICS search on '%s' in dataset %s/%s\n"), text,
                           provider, dataset);
    g_string_append_printf(s.get(), _("Matching series %d to %d of %d"), offset + 1, offset + n,
                           ntot);
    g_string_append(s.get(), more ? " [ <@dbn=\"_NEXT_\"> ]\n\n" : "\n\n");
    int shown = 0;
    for (int i = 0; i < n; i++) {
        const char *c = text_of(hit(results, i), "code");
        const char *nm = text_of(hit(results, i), "name");
        if (c && nm) {
            g_string_append_printf(s.get(), "%d <@dbn=\"%s;%s/%s/%s\"> : %s\n\n", ++shown, c,
                                   provider, dataset, c, nm);
        }
    }
    if (vwin == nullptr) {
        vwin = results_window(s.get());
        // A new window that already shows everything needs no paging data. A refilled window goes
        // on to store the new offset, or its next link would fetch the same page again.
        if (vwin == nullptr || !more) return shown;
    } else {
        textview_clear_text(vwin->text);
        textview_set_text_dbsearch(vwin, s->str);
    }
    g_object_set_data(G_OBJECT(vwin->text), "offset", GINT_TO_POINTER(offset));
    set_view_text(vwin->text, "key", text);
    set_view_text(vwin->text, "prov", provider);
    set_view_text(vwin->text, "dset", dataset);
    return shown;
}

// The next link passes a null text, which dbnomics_search accepts because the view's window is a
// results window. A dataset link carries "provider/dataset", the form the series list expects;
// other link kinds are ignored.
void follow_dbnomics_link(GtkWidget *view, int kind, const char *target)
{
    if (kind == LINK_DBN_NEXT) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(view), "vwin");
        if (vwin != nullptr) dbnomics_search(nullptr, vwin, 0);
    } else if (kind == LINK_DBN_SERIES) {
        dbnomics_get_series_call(target);
    } else if (kind == LINK_DBN_DATASET) {
        dbnomics_browser(DBN_SERIES, target, nullptr);
    }
}
