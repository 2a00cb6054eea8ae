// Help texts in text views: the mark-up rendered as tagged text with
// live links (the format itself is read by the core's help_markup_next).
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "sikvo/helptext.h"
#include "textbuf.h"
#include "settings.h"
#include "base_utils.h"
#include "helpfiles.h"

namespace {

bool in_func_ref(int role)
{
    return role == FUNC_HELP || role == FUNC_HELP_EN;
}

// Where the text being rendered stands.
struct render_state {
    GtkTextBuffer *tbuf;
    GtkTextIter *iter;
    int role;
    // The next three flags are switched by on and off tokens and hold for the text between them.
    bool code = false;
    bool mono = false;
    bool indent = false;
    bool links = false;
};

const char *block_tag(const render_state &st)
{
    return st.indent ? "indented" : nullptr;
}

// A null tag means no tags at all, not even "indented". A len of -1 means up to the end of the
// string.
void insert_with(render_state &st, const char *s, gssize len, const char *tag)
{
    if (tag == nullptr) {
        gtk_text_buffer_insert(st.tbuf, st.iter, s, (gint) len);
    } else {
        // Outside an indented block block_tag gives null, which ends the argument list there; the
        // last nullptr is then not reached.
        gtk_text_buffer_insert_with_tags_by_name(st.tbuf, st.iter, s, (gint) len, tag,
                                                 block_tag(st), nullptr);
    }
}

void insert_plain(render_state &st, const char *s, size_t len)
{
    insert_with(st, s, (gssize) len, st.code ? "code" : st.mono ? "mono" : "text");
}

// ---- link tags ----

enum class link_font { plain, sans, fixed };

struct link_spec {
    std::string name;   // the tag's name: the link's target
    int page;
    bool xref;
    link_font font;
};

// The name is both the table key and the target that follow_if_link reads, so links to one target
// share a tag, and the first of them settles its font and margin.
GtkTextTag *link_tag(render_state &st, const link_spec &l)
{
    // Cut before the lookup, so that lookup and creation use the same name and a long target
    // doesn't get created twice.
    std::string name = l.name.substr(0, 127);
    GtkTextTagTable *tab = gtk_text_buffer_get_tag_table(st.tbuf);
    GtkTextTag *tag = gtk_text_tag_table_lookup(tab, name.c_str());
    if (tag != nullptr) {
        return tag;
    }
    tag = gtk_text_buffer_create_tag(st.tbuf, name.c_str(), "foreground", blue_for_text(),
                                     nullptr);
    if (l.font == link_font::sans) {
        g_object_set(tag, "family", "sans", nullptr);
    } else if (l.font == link_font::fixed) {
        if (fixed_font != nullptr) {
            g_object_set(tag, "font-desc", fixed_font, nullptr);
        } else {
            g_object_set(tag, "family", "monospace", nullptr);
        }
        g_object_set_data(G_OBJECT(tag), "mono", GINT_TO_POINTER(1));
    } else if (st.indent) {
        // insert_link puts on this one tag and not "indented", so a plain link has to carry the
        // margin itself.
        g_object_set(tag, "left-margin", 30, nullptr);
    }
    // Page 0 is stored as null, the same as no page; such a link is found through "xref".
    g_object_set_data(G_OBJECT(tag), "page", GINT_TO_POINTER(l.page));
    if (l.xref) {
        g_object_set_data(G_OBJECT(tag), "xref", GINT_TO_POINTER(1));
    }
    return tag;
}

void insert_link(render_state &st, const std::string &shown, const link_spec &l)
{
    GtkTextTag *tag = link_tag(st, l);
    gtk_text_buffer_insert_with_tags(st.tbuf, st.iter, shown.c_str(), -1, tag, nullptr);
    st.links = true;
}

// The command topic of a word: its command index, else the GUI help code
// of a GUI topic of that name (0 when there is neither).
int command_topic(const std::string &word, bool *gui)
{
    int n = sikvo_help_index(word.c_str());
    *gui = false;
    if (n == 0) {
        n = extra_command_number(word.c_str());
        *gui = n > 0;
    }
    return n > 0 ? n : 0;
}

void topic_link(render_state &st, const std::string &payload, bool xref)
{
    // A plain item stays in the reference being rendered and a cross one goes to the other, so
    // this is true for a plain item in the function reference or a cross one outside it.
    // follow_topic makes the same choice at the click.
    bool to_func = in_func_ref(st.role) != xref;
    bool gui = false;
    int n;
    if (to_func) {
        // A cross link to a function is rendered under a role that isn't a function one, so
        // FUNC_HELP is passed in place of st.role.
        n = function_help_index_from_word(payload.c_str(), xref ? FUNC_HELP : st.role);
    } else {
        n = command_topic(payload, &gui);
    }
    std::string shown = payload;
    // For a GUI topic the underscores are shown as blanks; the lookup above needed the word as it
    // stood.
    if (gui) {
        for (char &c : shown) {
            if (c == '_') c = ' ';
        }
    }
    char name[32];
    // The prefix keeps links with the same number apart: function 12 and command 12 on one page
    // get "tag:p12" and "xtag:p12", not one shared tag.
    snprintf(name, sizeof name, xref ? "xtag:p%d" : "tag:p%d", n);
    insert_link(st, shown, {name, n, xref, link_font::plain});
}

// Labels of the action links.
const struct {
    // N_ just marks the labels for translation; the translated text is fetched when action_label
    // runs.
    const char *action, *label;
} action_labels[] = {
    {"LocalSpk", N_("On _local machine...")}, {"RemoteSpk", N_("On _server...")},
    {"Pkgbook", N_("_Function package guide")}, {"Addons", N_("Check for _addons")},
    {"Registry", N_("Package registry")},       {"GeoplotDoc", N_("Creating maps")},
    {"sikvoMPI", N_("sikvo + MPI")},            {"sikvoSVM", N_("sikvo + SVM")},
    {"SetSeed", N_("_Seed for random numbers")}, {"sikvoDBN", N_("dbnomics for sikvo")},
    {"sikvoLpsolve", N_("sikvo + lpsolve")},
};

// Drops the underscores and dots that a menu label carries: "On _server..." becomes "On server".
// An action missing from the table shows its own name.
std::string action_label(const std::string &action)
{
    std::string label = action;
    for (const auto &a : action_labels) {
        if (action == a.action) label = _(a.label);
    }
    std::string out;
    for (char c : label) {
        if (c != '_' && c != '.') out += c;
    }
    return out;
}

// "before;after" at the last sep: (before, after), or (s, s) without one.
std::pair<std::string, std::string> split_last(const std::string &s, const char *seps)
{
    size_t k = s.find_last_of(seps);
    if (k == std::string::npos) return {s, s};
    return {s.substr(0, k), s.substr(k + 1)};
}

// The text shown and the target can differ: the first goes to insert_link as such, the second as
// the tag's name. A kind not matched here inserts nothing.
void special_link(render_state &st, const std::string &kind, const std::string &payload)
{
    if (kind == "gfr") {
        // Page 0 with xref on makes follow_topic ask for page 0 of the other reference.
        insert_link(st, payload, {"tag:gfr", 0, true, link_font::sans});
    } else if (kind == "url" || kind == "inp") {
        insert_link(st, payload, {payload, kind == "url" ? LINK_URL : LINK_SCRIPT, false,
                                  link_font::fixed});
    } else if (kind == "adb") {
        insert_link(st, split_last(payload, "/\\").second,
                    {payload, LINK_ADDON_PDF, false, link_font::fixed});
    } else if (kind == "mnu") {
        insert_link(st, action_label(payload), {payload, LINK_ACTION, false, link_font::sans});
    } else if (kind == "bib") {
        // The split is at the last semicolon, so the text shown may hold others but the key may
        // not.
        auto [shown, key] = split_last(payload, ";");
        insert_link(st, shown, {key, LINK_BIBITEM, false, link_font::sans});
    } else if (kind == "pdf") {
        // "Guide#chap:x" shows "Guide" and goes to "chap:x"; without a # the target is
        // "tag:guide", which open_chapter takes for no chapter.
        size_t k = payload.rfind('#');
        std::string shown = k == std::string::npos ? payload : payload.substr(0, k);
        std::string target = k == std::string::npos ? "tag:guide" : payload.substr(k + 1);
        insert_link(st, shown, {target, LINK_CHAPTER, false, link_font::sans});
    }
}

// ---- styled items ----

const char *minus_sign(void)
{
    static const char *minus = nullptr;
    if (minus == nullptr) {
        PangoFontDescription *sans = pango_font_description_from_string("sans");
        minus = font_has_symbol(sans, 0x2212) ? "\u2212"
                : font_has_symbol(sans, 0x2013) ? "\u2013"
                                                 : "-";
        pango_font_description_free(sans);
    }
    return minus;
}

// Goes by UTF-8 characters, so next - p is a length in bytes: "x-1" gives an italic x, the minus
// sign and a plain 1. The input has to be valid UTF-8 for the stepping to work.
void insert_math(render_state &st, const std::string &s)
{
    for (const char *p = s.c_str(); *p; p = g_utf8_next_char(p)) {
        const char *next = g_utf8_next_char(p);
        if (*p == '-') {
            insert_with(st, minus_sign(), -1, nullptr);
        } else if (g_unichar_isalpha(g_utf8_get_char(p))) {
            insert_with(st, p, next - p, "italic");
        } else {
            gtk_text_buffer_insert(st.tbuf, st.iter, p, (gint) (next - p));
        }
    }
}

// A figure that can't be loaded is left out without a message. The buffer holds its own reference
// to the picture, hence the unref.
void insert_figure(render_state &st, const std::string &name)
{
    gchar *path = g_strdup_printf("%shelpfigs%c%s.png", sikvo_home(), G_DIR_SEPARATOR,
                                  name.c_str());
    GdkPixbuf *pix = gdk_pixbuf_new_from_file(path, nullptr);
    g_free(path);
    if (pix != nullptr) {
        gtk_text_buffer_insert_pixbuf(st.tbuf, st.iter, pix);
        g_object_unref(pix);
    }
}

std::string option_payload(const std::string &s)
{
    std::string t = s;
    if (t.size() >= 5) {
        t.replace(2, 3, "\xEF\xBB\xBF");
    }
    return t;
}

// Kinds that need no more than a tag; insert_item tries these before the ones with logic of their
// own.
const struct {
    const char *kind, *tag;
} style_items[] = {
    {"itl", "italic"}, {"bld", "bold"}, {"hd1", "bold"}, {"var", "replaceable"},
    {"lit", "literal"}, {"sup", "superscript"},
};

void insert_item(render_state &st, const help_markup_token &t)
{
    std::string kind = t.item, payload(t.s, t.len);
    for (const auto &s : style_items) {
        if (kind == s.kind) {
            insert_with(st, payload.c_str(), -1, s.tag);
            return;
        }
    }
    if (kind == "sub") {
        insert_with(st, payload.c_str(), -1,
                    integer_string(payload.c_str()) ? "subscript-numeral" : "subscript");
    } else if (kind == "opt") {
        insert_with(st, option_payload(payload).c_str(), -1, "optflag");
    } else if (kind == "mth") {
        insert_math(st, payload);
    } else if (kind == "fig") {
        insert_figure(st, payload);
    } else if (kind == "ref" || kind == "xrf") {
        topic_link(st, payload, kind == "xrf");
    } else {
        special_link(st, kind, payload);
    }
}

// On and off tokens insert nothing; they change how the tokens after them look.
void render_token(render_state &st, const help_markup_token &t)
{
    switch (t.kind) {
    case HM_TEXT: insert_plain(st, t.s, t.len); break;
    case HM_LT: gtk_text_buffer_insert(st.tbuf, st.iter, "<", 1); break;
    case HM_CODE_ON: st.code = true; break;
    case HM_CODE_OFF: st.code = false; break;
    case HM_MONO_ON: st.mono = true; break;
    case HM_MONO_OFF: st.mono = false; break;
    case HM_INDENT_ON: st.indent = true; break;
    case HM_INDENT_OFF: st.indent = false; break;
    case HM_SUBHEAD:
        gtk_text_buffer_insert_with_tags_by_name(st.tbuf, st.iter, t.s, (gint) t.len, "subhead",
                                                 nullptr);
        break;
    case HM_ITEM: insert_item(st, t); break;
    case HM_END: break;
    }
}

// DB.NOMICS results: text, and '<@dbn="label;code">' or '<@dbn="code">'.
void render_dbn_item(render_state &st, const std::string &payload)
{
    // The split is at the first semicolon, unlike split_last: "a;b/c" shows "a" and links to
    // "b/c".
    size_t k = payload.find(';');
    if (k != std::string::npos) {
        std::string target = payload.substr(k + 1);
        insert_link(st, payload.substr(0, k), {target, LINK_DBN_SERIES, false, link_font::plain});
    } else if (payload == "_NEXT_") {
        // The tag's name stays "_NEXT_" whatever language the text is shown in.
        insert_link(st, _("Next results"), {payload, LINK_DBN_NEXT, false, link_font::plain});
    } else {
        insert_link(st, payload, {payload, LINK_DBN_DATASET, false, link_font::plain});
    }
}

// Shares the "sigs_connected" flag with maybe_connect_help_signals, so a view served by both gets
// one set of handlers.
void make_links_live(windata_t *vwin)
{
    if (g_object_get_data(G_OBJECT(vwin->text), "sigs_connected") == nullptr) {
        connect_link_signals(vwin->text);
        g_object_set_data(G_OBJECT(vwin->text), "sigs_connected", GINT_TO_POINTER(1));
    }
}

void cursor_to_start(GtkTextBuffer *tbuf)
{
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    gtk_text_buffer_place_cursor(tbuf, &start);
}

} // namespace

// Returns 1 when at least one link went in, else 0. GTK moves iter past each insertion, so the
// tokens land in order and the caller's iter ends behind the text.
int insert_text_with_markup(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *s, int role)
{
    render_state st{tbuf, iter, role};
    help_markup_token t;
    for (const char *p = help_markup_next(s, &t); t.kind != HM_END; p = help_markup_next(p, &t)) {
        render_token(st, t);
    }
    return st.links;
}

void sikvo_viewer_set_formatted_buffer(windata_t *vwin, const char *buf)
{
    GtkTextBuffer *tbuf = sikvo_text_buf_new(vwin->role);
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(tbuf, &iter);
    // FUNC_HELP is passed whatever role the viewer has, so plain topic items are looked up as
    // functions and cross ones as commands.
    int links = insert_text_with_markup(tbuf, &iter, buf, FUNC_HELP);
    gtk_text_view_set_buffer(GTK_TEXT_VIEW(vwin->text), tbuf);
    g_object_unref(tbuf);
    cursor_to_start(tbuf);
    if (links) {
        make_links_live(vwin);
    }
}

int sikvo_viewer_insert_formatted_buffer(windata_t *vwin, const char *buf)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    // Clearing makes iterators invalid, so the start is fetched after it. The buffer keeps its tag
    // table, where link_tag finds the tags of earlier texts again.
    gtk_text_buffer_set_text(tbuf, "", -1);
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(tbuf, &iter);
    int links = insert_text_with_markup(tbuf, &iter, buf, FUNC_HELP);
    if (links) {
        make_links_live(vwin);
    }
    return links;
}

void textview_set_text_dbsearch(windata_t *vwin, const char *buf)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(tbuf, &iter);
    render_state st{tbuf, &iter, vwin->role};
    for (const char *p = buf; *p;) {
        const char *item = strstr(p, "<@dbn=\"");
        const char *end = item ? strstr(item + 7, "\">") : nullptr;
        // Without another complete item the rest goes in as plain text, an unclosed item included.
        if (end == nullptr) {
            insert_plain(st, p, strlen(p));
            break;
        }
        insert_plain(st, p, (size_t) (item - p));
        // The 7 is the length of the opening mark, and the 2 below that of the closing quote and
        // bracket.
        render_dbn_item(st, std::string(item + 7, end));
        p = end + 2;
    }
    make_links_live(vwin);
}
