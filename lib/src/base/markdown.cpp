// Package help written in Markdown, turned into the help mark-up that the
// program's text windows render. CommonMark parses the text; this module
// only decides how each kind of node is shown.
#include <cstring>
#include <memory>
#include <string>

#include <glib.h>

#include <cmark.h>

#include "sikvo/base.h"
#include "sikvo/codes.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

namespace {

// Walks a cmark tree recursively and builds the help mark-up as strings, which md_to_sikvo sends
// to a print object in one piece. Two pairs of mutually recursive functions do the work: blocks
// and block for paragraphs, lists and quotes, inlines and inline_node for the text inside them.
// The depth travels down as a parameter and sets the indent of list contents. Text from the
// document passes through plain, or through payload when it sits inside an item. The deleter frees
// the root and with it the whole tree, so literals and URLs must be copied while the document
// lives.
struct node_deleter {
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};
using document = std::unique_ptr<cmark_node, node_deleter>;

// The help mark-up has no escapes: a "<" that would open a marker is
// followed by a zero-width space, and a payload's closing `">` is split
// the same way, so text is always shown as written.
const char *const ZWSP = "\xE2\x80\x8B";

// A null pointer gives an empty string. "a<b" gains the zero-width space after the "<", while "a <
// b" stays unchanged because a space cannot open a marker. Looking at p[1] stays in bounds, since
// the terminating null is at worst the next byte.
std::string plain(const char *s)
{
    std::string out;
    for (const char *p = s; p != nullptr && *p != '\0'; p++) {
        out += *p;
        if (*p == '<' && (p[1] == '@' || g_ascii_isalpha(p[1]) || p[1] == '/')) out += ZWSP;
    }
    return out;
}

std::string payload(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        out += s[i];
        if (s[i] == '"' && i + 1 < s.size() && s[i + 1] == '>') out += ZWSP;
    }
    return out;
}

std::string inline_item(const char *kind, const std::string &text)
{
    return std::string("<@") + kind + "=\"" + payload(text) + "\">";
}

// The text of a node's inline children, without styling: what a styled
// item or a heading shows.
std::string flat_text(cmark_node *node)
{
    std::string out;
    for (cmark_node *c = cmark_node_first_child(node); c != nullptr; c = cmark_node_next(c)) {
        switch (cmark_node_get_type(c)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            out += cmark_node_get_literal(c);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += ' ';
            break;
        default:
            // Nested containers contribute their own text through the recursion, so "a *b* c"
            // gives "a b c".
            out += flat_text(c);
        }
    }
    return out;
}

std::string inlines(cmark_node *node);

std::string link(cmark_node *node)
{
    const char *url = cmark_node_get_url(node);
    std::string text = flat_text(node);
    std::string target = url != nullptr ? url : "";
    if (target.empty()) return plain(text.c_str());
    std::string shown = inline_item("url", target);
    if (text.empty() || text == target) return shown;
    return inlines(node) + " (" + shown + ")";
}

std::string inline_node(cmark_node *c)
{
    switch (cmark_node_get_type(c)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
        return plain(cmark_node_get_literal(c));
    case CMARK_NODE_CODE:
        return inline_item("lit", cmark_node_get_literal(c));
    case CMARK_NODE_EMPH:
        return inline_item("itl", flat_text(c));
    case CMARK_NODE_STRONG:
        return inline_item("bld", flat_text(c));
    case CMARK_NODE_SOFTBREAK:
        return " ";
    case CMARK_NODE_LINEBREAK:
        return "\n";
    case CMARK_NODE_LINK:
        return link(c);
    case CMARK_NODE_IMAGE:
        return plain(("[" + flat_text(c) + "]").c_str());
    default:
        return inlines(c);
    }
}

std::string inlines(cmark_node *node)
{
    std::string out;
    for (cmark_node *c = cmark_node_first_child(node); c != nullptr; c = cmark_node_next(c)) {
        out += inline_node(c);
    }
    return out;
}

std::string blocks(cmark_node *node, int depth);

std::string code_block(cmark_node *node)
{
    std::string code = cmark_node_get_literal(node);
    // The closing tag has to start on a line of its own, so code without a final newline gets one.
    if (code.empty() || code.back() != '\n') code += '\n';
    return "<code>\n" + plain(code.c_str()) + "</code>\n\n";
}

// Each item's body is rendered one level deeper and then joined to its mark. At depth 0, an item
// "a" holding a nested item "b" has the body "  a\n  • b\n"; dropping the last newline and the
// first two spaces gives "• a\n  • b\n". Ordered lists count up from the list's own start, so a
// start of 3 gives "3. ", "4. ".
std::string list(cmark_node *node, int depth)
{
    bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    int number = cmark_node_get_list_start(node);
    std::string indent(2 * depth, ' ');
    std::string out;
    for (cmark_node *item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
        std::string mark = ordered ? std::to_string(number++) + ". " : "\xE2\x80\xA2 ";
        std::string body = blocks(item, depth + 1);
        while (!body.empty() && body.back() == '\n') body.pop_back();
        // The mark takes the place of the first line's indent, while later lines keep theirs and
        // line up under the text. An empty item leaves npos here, which substr would reject by
        // throwing.
        size_t start = body.find_first_not_of(' ');
        out += indent + mark + (start == std::string::npos ? "" : body.substr(start)) + "\n";
    }
    // A nested list adds no blank line, because the outermost one adds it after its last item.
    return out + (depth == 0 ? "\n" : "");
}

std::string block(cmark_node *node, int depth)
{
    std::string indent(2 * depth, ' ');
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH: {
        // in a tight list the item's text is one line
        bool tight = cmark_node_parent(node) != nullptr &&
                     cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_ITEM &&
                     cmark_node_get_list_tight(cmark_node_parent(cmark_node_parent(node)));
        return indent + inlines(node) + (tight ? "\n" : "\n\n");
    }
    case CMARK_NODE_HEADING:
        if (cmark_node_get_heading_level(node) <= 2) {
            return "<subhead>" + plain(flat_text(node).c_str()) + "</subhead>\n\n";
        }
        return inline_item("bld", flat_text(node)) + "\n\n";
    case CMARK_NODE_CODE_BLOCK:
        return code_block(node);
    case CMARK_NODE_HTML_BLOCK:
        return plain(cmark_node_get_literal(node)) + "\n";
    case CMARK_NODE_LIST:
        return list(node, depth);
    case CMARK_NODE_BLOCK_QUOTE:
        // The depth is passed on unchanged, since the indent tags do the shifting.
        return "<indent>\n" + blocks(node, depth) + "</indent>\n";
    case CMARK_NODE_THEMATIC_BREAK:
        return std::string(40, '-') + "\n\n";
    default:
        return blocks(node, depth);
    }
}

std::string blocks(cmark_node *node, int depth)
{
    std::string out;
    for (cmark_node *c = cmark_node_first_child(node); c != nullptr; c = cmark_node_next(c)) {
        out += block(c, depth);
    }
    return out;
}

} // namespace

int md_to_sikvo(const char *text, PRN *prn)
{
    if (text == nullptr || prn == nullptr) {
        return ERR_INVALID_ARG;
    }
    // CMARK_OPT_VALIDATE_UTF8: text in another encoding shows replacement
    // characters instead of bytes the viewer would refuse
    document doc(cmark_parse_document(text, strlen(text), CMARK_OPT_VALIDATE_UTF8));
    if (doc == nullptr) {
        sikvo_errmsg_set("markdown conversion: out of memory");
        return ERR_NO_MEMORY;
    }
    // The result owns its text, so nothing in it points into the tree. Blocks end in blank lines
    // of their own, and the loop below cuts a run of newlines at the end down to one.
    std::string out = blocks(doc.get(), 0);
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    pputs(prn, out.c_str());
    return 0;
}
