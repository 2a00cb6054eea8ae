// Word completion in the script editors and the console: code skeletons,
// command words, built-in functions, series names and the words already in
// the text, each from a provider of the view's completion object.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <gtksourceview/gtksource.h>

#include "completions.h"
#include "gui_hooks.h"
#include "settings.h"
#include "sikvo.h"

namespace {

// Offers word completions through GtkSourceView providers attached to a text view.
// set_view_completion installs them on first use with a mode other than 0 and keeps a prov_info on
// the view; later calls only change the activation. For a request the library calls
// sikvo_provider_populate, which finds the word before the cursor and adds matching items;
// accepting one leads to sikvo_activate_proposal, which rewrites the word or leaves that to the
// library. Command words and the text's own words come from the library's word provider. A new
// SikvoProvider takes its kind from sikvo_prov_id, which must be set before g_object_new.
enum prov_kind { PROV_WORDS, PROV_COMMANDS, PROV_FUNCS, PROV_SNIPPETS, PROV_SERIES, N_PROV };

const char *prov_names[N_PROV] = {"words", "commands", "functions", "snippets", "series"};

struct snippet {
    const char *label;
    const char *text;
    // Puts the cursor where typing goes on: 5 in the loop text is just after the blank, 5 in the
    // mpi text just after the tab.
    int cursor; // characters into the text
};

const snippet snippets[] = {
    {"loop..endloop", "loop \n\t\nendloop\n", 5},
    {"if..endif", "if \n\t\nendif\n", 3},
    {"function...", "function type name ()\n\t\nend function\n\n", 9},
    {"outfile...", "outfile \n\t\nend outfile\n", 8},
    {"plot...", "plot \n\t\nend plot\n", 5},
    {"mpi...", "mpi\n\t\nend mpi\n", 5},
};

// The core's function names, leaving out the private ones; made once.
const std::vector<std::string> &func_names(void)
{
    static std::vector<std::string> names;
    static bool made = false;
    if (!made) {
        for (int i = 0; i < gen_func_count(); i++) {
            const char *s = gen_func_name(i);
            if (s != nullptr && *s != '_') {
                names.emplace_back(s);
            }
        }
        made = true;
    }
    return names;
}

bool is_word_char(gunichar c) { return g_unichar_isalnum(c) || c == '_'; }

} // namespace

// ---- SikvoProvider: snippets, functions and series ----

struct SikvoProvider {
    // Must stay first: the casts between GObject, the provider interface and this struct rely on
    // their sharing one address.
    GObject parent;
    GList *proposals;
    int priority;
    const char *name;
    int activation;
    int kind;
};

struct SikvoProviderClass {
    GObjectClass parent_class;
};

static void sikvo_provider_iface_init(GtkSourceCompletionProviderIface *iface);

G_DEFINE_TYPE_WITH_CODE(SikvoProvider, sikvo_provider, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_COMPLETION_PROVIDER,
                                              sikvo_provider_iface_init))

namespace {

// Hands the kind to sikvo_provider_init, which has no parameter for it; add_sikvo_provider sets it
// just before creating the object.
int sikvo_prov_id = PROV_SNIPPETS;

SikvoProvider *as_provider(GtkSourceCompletionProvider *p) { return (SikvoProvider *) p; }

// Where the word that ends at pos starts, or false when there is none.
bool backward_word_start(const GtkTextIter *pos, GtkTextIter *start)
{
    // In the middle of a word there is nothing to complete: with the cursor between "lo" and "op"
    // the answer is false.
    if (!gtk_text_iter_ends_line(pos) && is_word_char(gtk_text_iter_get_char(pos))) {
        return false;
    }
    *start = *pos;
    while (!gtk_text_iter_starts_line(start)) {
        GtkTextIter prev = *start;
        gtk_text_iter_backward_char(&prev);
        if (!is_word_char(gtk_text_iter_get_char(&prev))) {
            break;
        }
        *start = prev;
    }
    // A word must start with a letter: "x1" counts, "12" and "_a" do not. On false, start may have
    // moved all the same, so callers must not use it.
    return !gtk_text_iter_equal(start, pos) && g_unichar_isalpha(gtk_text_iter_get_char(start));
}

GtkSourceCompletionItem *new_item(const char *label, const char *text)
{
    GtkSourceCompletionItem *item = gtk_source_completion_item_new();
    gtk_source_completion_item_set_label(item, label);
    gtk_source_completion_item_set_text(item, text);
    return item;
}

void take_items_with_prefix(GList **list, const std::string &word,
                            const std::vector<std::string> &names)
{
    for (const std::string &n : names) {
        if (n.compare(0, word.size(), word) == 0) {
            *list = g_list_prepend(*list, new_item(n.c_str(), n.c_str()));
        }
    }
}

std::vector<std::string> series_names(void)
{
    std::vector<std::string> names;
    // Read afresh at each request, unlike the function names, so that series added or removed in
    // between are seen; without a dataset the list is empty.
    for (int i = 0; dataset != nullptr && i < dataset->v; i++) {
        names.emplace_back(dataset->varname[i]);
    }
    return names;
}

void sikvo_provider_populate(GtkSourceCompletionProvider *p, GtkSourceCompletionContext *ctx)
{
    SikvoProvider *prov = as_provider(p);
    GtkTextIter pos, start;
    GList *found = nullptr;
    gchar *w = nullptr;
    if (gtk_source_completion_context_get_iter(ctx, &pos) && backward_word_start(&pos, &start)) {
        w = gtk_text_iter_get_text(&start, &pos);
    }
    if (w != nullptr && g_utf8_strlen(w, -1) >= 2) {
        std::string word = w;
        if (prov->kind == PROV_SNIPPETS) {
            for (GList *l = prov->proposals; l != nullptr; l = l->next) {
                gchar *label = gtk_source_completion_proposal_get_label(
                    GTK_SOURCE_COMPLETION_PROPOSAL(l->data));
                if (g_str_has_prefix(label, w)) {
                    // The extra reference is the one given back at the end. New items arrive with
                    // a reference of their own, while the snippet items must live on in proposals.
                    found = g_list_prepend(found, g_object_ref(l->data));
                }
                g_free(label);
            }
        } else {
            take_items_with_prefix(&found, word,
                                   prov->kind == PROV_FUNCS ? func_names() : series_names());
        }
        found = g_list_reverse(found);
    }
    g_free(w);
    // Reached even with nothing found: TRUE tells the library that this provider has finished, and
    // the library waits for that.
    gtk_source_completion_context_add_proposals(ctx, p, found, TRUE);
    g_list_free_full(found, g_object_unref);
}

// Replaces the word ending at pos by text, with the cursor cursor
// characters into it.
void replace_word(GtkTextIter *pos, const char *text, int cursor)
{
    GtkTextBuffer *buf = gtk_text_iter_get_buffer(pos);
    GtkTextIter start;
    if (!backward_word_start(pos, &start)) {
        start = *pos;
    }
    // The group makes the deletion and the insertion a single undo step.
    gtk_text_buffer_begin_user_action(buf);
    gtk_text_buffer_delete(buf, &start, pos);
    // Kept as a number because the insertion moves start to the end of the new text: with the word
    // at 40 and cursor 5, the cursor lands at 45.
    int offset = gtk_text_iter_get_offset(&start);
    gtk_text_buffer_insert(buf, &start, text, -1);
    GtkTextIter c;
    gtk_text_buffer_get_iter_at_offset(buf, &c, offset + cursor);
    gtk_text_buffer_place_cursor(buf, &c);
    gtk_text_buffer_end_user_action(buf);
}

gboolean sikvo_activate_proposal(GtkSourceCompletionProvider *p,
                                 GtkSourceCompletionProposal *proposal, GtkTextIter *pos)
{
    SikvoProvider *prov = as_provider(p);
    if (prov->kind == PROV_SNIPPETS) {
        gchar *label = gtk_source_completion_proposal_get_label(proposal);
        for (const snippet &s : snippets) {
            if (strcmp(label, s.label) == 0) {
                replace_word(pos, s.text, s.cursor);
            }
        }
        g_free(label);
        return TRUE;
    }
    if (prov->kind == PROV_FUNCS) {
        gchar *name = gtk_source_completion_proposal_get_text(proposal);
        std::string call = std::string(name) + "()";
        // Places the cursor between the parentheses: for "log" it goes 3 + 1 = 4 characters into
        // "log()". Characters are counted, not bytes, because buffer offsets count them too.
        replace_word(pos, call.c_str(), (int) g_utf8_strlen(name, -1) + 1);
        g_free(name);
        return TRUE;
    }
    // FALSE leaves a series name to the library's default, which puts the item's text in place of
    // the word.
    return FALSE;
}

gchar *sikvo_provider_get_name(GtkSourceCompletionProvider *p)
{
    return g_strdup(as_provider(p)->name);
}

gint sikvo_provider_get_priority(GtkSourceCompletionProvider *p)
{
    return as_provider(p)->priority;
}

GtkSourceCompletionActivation sikvo_provider_get_activation(GtkSourceCompletionProvider *p)
{
    return (GtkSourceCompletionActivation) as_provider(p)->activation;
}

gboolean sikvo_provider_match(GtkSourceCompletionProvider *, GtkSourceCompletionContext *)
{
    return TRUE;
}

} // namespace

static void sikvo_provider_iface_init(GtkSourceCompletionProviderIface *iface)
{
    iface->get_name = sikvo_provider_get_name;
    iface->get_priority = sikvo_provider_get_priority;
    iface->get_activation = sikvo_provider_get_activation;
    iface->match = sikvo_provider_match;
    iface->populate = sikvo_provider_populate;
    iface->activate_proposal = sikvo_activate_proposal;
}

static void sikvo_provider_finalize(GObject *obj)
{
    g_list_free_full(((SikvoProvider *) obj)->proposals, g_object_unref);
    G_OBJECT_CLASS(sikvo_provider_parent_class)->finalize(obj);
}

static void sikvo_provider_class_init(SikvoProviderClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = sikvo_provider_finalize;
}

static void sikvo_provider_init(SikvoProvider *prov)
{
    // Runs inside g_object_new, so the priority is not known yet; add_sikvo_provider fills it in
    // afterwards.
    prov->kind = sikvo_prov_id;
    prov->name = prov_names[prov->kind];
    if (prov->kind == PROV_SNIPPETS) {
        for (const snippet &s : snippets) {
            prov->proposals = g_list_append(prov->proposals, new_item(s.label, s.text));
        }
    }
}

namespace {

// What a view's completion holds: its providers by kind (owned by the
// completion object) and the hidden buffer of command words.
struct prov_info {
    GtkSourceCompletionProvider *prov[N_PROV] = {};
    GtkTextBuffer *cmdbuf = nullptr;
    ~prov_info()
    {
        if (cmdbuf != nullptr) {
            g_object_unref(cmdbuf);
        }
    }
};

void add_provider(GtkWidget *view, GtkSourceCompletionProvider *p)
{
    GtkSourceCompletion *comp = gtk_source_view_get_completion(GTK_SOURCE_VIEW(view));
    gtk_source_completion_add_provider(comp, p, nullptr);
    // The completion object took its own reference when the provider was added, so ours is given
    // up; the pointer in prov_info stays valid as long as the provider remains there.
    g_object_unref(p);
}

void add_sikvo_provider(GtkWidget *view, int kind, int priority, prov_info *pi)
{
    sikvo_prov_id = kind;
    SikvoProvider *prov = (SikvoProvider *) g_object_new(sikvo_provider_get_type(), nullptr);
    prov->priority = priority;
    pi->prov[kind] = GTK_SOURCE_COMPLETION_PROVIDER(prov);
    add_provider(view, GTK_SOURCE_COMPLETION_PROVIDER(prov));
}

void destroy_completion_providers(GtkWidget *view, gpointer)
{
    // Setting the key to null runs the deleter given at install time, so the record goes when the
    // view is destroyed, and a repeated destroy signal finds nothing left.
    g_object_set_data(G_OBJECT(view), "prov_info", nullptr);
}

// A GtkSource word provider: "commands" indexes the core's command words,
// "words" the view's own text.
void add_words_provider(GtkSourceCompletion *comp, int kind, int priority, GtkWidget *view,
                        prov_info *pi)
{
    GtkSourceCompletionWords *words = gtk_source_completion_words_new(prov_names[kind], nullptr);
    g_object_set(words, "priority", priority, nullptr);
    if (kind == PROV_COMMANDS) {
        pi->cmdbuf = gtk_text_buffer_new(nullptr);
        std::string all;
        for (int i = 1; i <= 149; i++) {
            const char *w = sikvo_command_word(i);
            if (w != nullptr && *w != '\0') {
                all += w;
                all += ' ';
            }
        }
        gtk_text_buffer_set_text(pi->cmdbuf, all.c_str(), -1);
        gtk_source_completion_words_register(words, pi->cmdbuf);
    } else {
        gtk_source_completion_words_register(
            words, gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
    }
    pi->prov[kind] = GTK_SOURCE_COMPLETION_PROVIDER(words);
    gtk_source_completion_add_provider(comp, GTK_SOURCE_COMPLETION_PROVIDER(words), nullptr);
    g_object_unref(words);
}

void install_providers(GtkWidget *view, int role)
{
    GtkSourceCompletion *comp = gtk_source_view_get_completion(GTK_SOURCE_VIEW(view));
    g_object_set(comp, "accelerators", 10, "remember-info-visibility", TRUE, nullptr);
    prov_info *pi = new prov_info;
    g_object_set_data_full(G_OBJECT(view), "prov_info", pi,
                           [](gpointer p) { delete (prov_info *) p; });
    bool console = role == CONSOLE;
    // without series the providers above them move one step down
    int up = gui_hooks.completes_series() ? 1 : 0;
    // Priorities in an editor with series are snippets 5, commands 4, functions 3, series 2 and
    // words 1; without series they are 4, 3, 2 and 1. The console has no snippets and ranks series
    // above functions: commands 4, series 3, functions 2, words 1.
    if (!console) {
        add_sikvo_provider(view, PROV_SNIPPETS, 4 + up, pi);
    }
    add_words_provider(comp, PROV_COMMANDS, 3 + up, view, pi);
    add_sikvo_provider(view, PROV_FUNCS, console ? 2 : 2 + up, pi);
    if (up) {
        add_sikvo_provider(view, PROV_SERIES, console ? 3 : 2, pi);
    }
    add_words_provider(comp, PROV_WORDS, 1, view, pi);
    g_signal_connect(G_OBJECT(view), "destroy", G_CALLBACK(destroy_completion_providers),
                     nullptr);
}

void set_activation(prov_info *pi, int mode)
{
    int act = mode == 2   ? GTK_SOURCE_COMPLETION_ACTIVATION_USER_REQUESTED
              : mode == 1 ? GTK_SOURCE_COMPLETION_ACTIVATION_INTERACTIVE
                          : GTK_SOURCE_COMPLETION_ACTIVATION_NONE;
    for (int k = 0; k < N_PROV; k++) {
        if (pi->prov[k] == nullptr) {
            continue;
        }
        // These two are the library's own objects, not SikvoProvider, so the cast below would
        // write into a foreign struct; they take the mode as a property.
        if (k == PROV_WORDS || k == PROV_COMMANDS) {
            g_object_set(pi->prov[k], "activation", act, nullptr);
        } else {
            as_provider(pi->prov[k])->activation = act;
        }
    }
}

} // namespace

void set_view_completion(GtkWidget *view, int role)
{
    int mode = role == CONSOLE ? console_completion : tuvik_completion;
    prov_info *pi = (prov_info *) g_object_get_data(G_OBJECT(view), "prov_info");
    // With completion off nothing is installed, but providers already there are kept and made
    // inactive below.
    if (pi == nullptr && mode == 0) {
        return;
    }
    if (pi == nullptr) {
        install_providers(view, role);
        pi = (prov_info *) g_object_get_data(G_OBJECT(view), "prov_info");
    }
    set_activation(pi, mode);
}

void set_sv_completion(windata_t *vwin) { set_view_completion(vwin->text, vwin->role); }

void call_user_completion(GtkWidget *view) { g_signal_emit_by_name(view, "show-completion"); }

int maybe_try_completion(GtkWidget *view, int role)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    if (gtk_text_buffer_get_has_selection(buf)) {
        return 0;
    }
    GtkTextIter pos;
    gtk_text_buffer_get_iter_at_mark(buf, &pos, gtk_text_buffer_get_insert(buf));
    GtkTextIter start = pos;
    gtk_text_iter_set_line_offset(&start, 0);
    gchar *line = gtk_text_buffer_get_text(buf, &start, &pos, FALSE);
    const char *s = line;
    // The console prompt is not part of the typed text: after "? a" only one character counts and
    // the result is 0.
    if (role == CONSOLE && g_str_has_prefix(s, "? ")) {
        s += 2;
    }
    size_t n = strlen(s);
    // Two non-blank bytes must stand directly before the cursor: "ab" passes, "a b" fails. The
    // offset test counts characters, so a lone two-byte letter at the start of an editor line does
    // not pass as two.
    int ok = n >= 2 && gtk_text_iter_get_line_offset(&pos) >= 2 && !g_ascii_isspace(s[n - 1]) &&
             !g_ascii_isspace(s[n - 2]);
    g_free(line);
    return ok;
}

// The word ending at pos, newly allocated, or NULL.
gchar *get_word_at_iter(GtkTextIter *pos)
{
    GtkTextIter start;
    // A word of one letter is returned too, since the minimum of two characters belongs to
    // populate; the caller releases the text with g_free.
    return backward_word_start(pos, &start) ? gtk_text_iter_get_text(&start, pos) : nullptr;
}
