// The expression lexer and parser: text to a tree that the evaluator runs
// as many times as it is asked, so loops parse each line once.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "genr_internal.h"
#include "sikvo/strutils.h"

namespace genr {

namespace {

// Turns the text of an expression into a tree of nodes in two steps. The lexer cuts the whole text
// into tokens closed by a T_END, then the parser walks them with one index that only moves
// forward. Its methods call each other from the loosest binding to the tightest: expr, binary,
// unary, power, postfix, primary. T_END is never stepped over, so the current token always exists.
// Both classes hold a reference to the source text, which must outlive them, and errors leave
// through fail with a position counted from 1.
enum tok_kind { T_END, T_NUM, T_STR, T_NAME, T_DOLLAR, T_OP };

// pos and end mark the span in the source, while text may differ from it: a string's text has no
// quotes and its escapes are resolved. num is set for T_NUM only.
struct token {
    tok_kind kind = T_END;
    std::string text;
    double num = 0.0;
    int pos = 0;   /* 0-based offset */
    int end = 0;
};

const char *ops3[] = {nullptr};
// These are tried before the single characters; otherwise "<=" would be read as "<" and "=".
const char *ops2[] = {"**", ".*", "./", ".^", "==", "!=", "<>", "<=", ">=", "&&", "||", nullptr};
const char *ops1 = "+-*/%^'~|<>!?:,;()[]{}.=&";

class lexer {
public:
    explicit lexer(const std::string &s) : src(s) {}

    std::vector<token> run()
    {
        std::vector<token> out;
        size_t i = 0;
        while (true) {
            while (i < src.size() && isspace((unsigned char) src[i])) i++;
            token t;
            t.pos = (int) i;
            if (i >= src.size()) {
                t.end = t.pos;
                out.push_back(t);
                return out;
            }
            char c = src[i];
            // Decides what a point before a digit means: in "2+.5" it starts the number .5, but
            // after an operand, as in "x.5", it is an operator.
            bool prev_operand = !out.empty() && ends_operand(out.back());
            if (isdigit((unsigned char) c) ||
                (c == '.' && i + 1 < src.size() && isdigit((unsigned char) src[i + 1]) && !prev_operand)) {
                i = number(i, t);
            } else if (isalpha((unsigned char) c) || c == '_') {
                size_t j = i;
                while (j < src.size() && (isalnum((unsigned char) src[j]) || src[j] == '_')) j++;
                t.kind = T_NAME;
                t.text = src.substr(i, j - i);
                i = j;
            } else if (c == '$') {
                size_t j = i + 1;
                while (j < src.size() && (isalnum((unsigned char) src[j]) || src[j] == '_')) j++;
                if (j == i + 1) syntax(i, "'$' must be followed by a name");
                t.kind = T_DOLLAR;
                t.text = src.substr(i + 1, j - i - 1);
                i = j;
            } else if (c == '"') {
                i = string(i, t);
            } else {
                i = op(i, t);
            }
            t.end = (int) i;
            out.push_back(t);
        }
    }

    [[noreturn]] void syntax(size_t pos, const std::string &what)
    {
        fail(ERR_PARSE, "Syntax error at position " + std::to_string(pos + 1) + ": " + what);
    }

private:
    const std::string &src;

    // Closing brackets and the transpose mark end an operand just as names and values do.
    static bool ends_operand(const token &t)
    {
        if (t.kind == T_NUM || t.kind == T_STR || t.kind == T_NAME || t.kind == T_DOLLAR) return true;
        return t.kind == T_OP && (t.text == ")" || t.text == "]" || t.text == "}" || t.text == "'");
    }

    size_t number(size_t i, token &t)
    {
        const char *start = src.c_str() + i;
        char *end = nullptr;
        // strtod takes its decimal sign from the locale, so without the C locale "1.5" would stop
        // at the point where a comma is the norm.
        sikvo_push_c_numeric_locale();
        t.num = strtod(start, &end);
        sikvo_pop_c_numeric_locale();
        /* "1..5" is a range of a list, not a number followed by ".5" */
        size_t len = (size_t) (end - start);
        // For "1..5" strtod takes "1.", so len is 2; the next character is a point too, so len
        // drops to 1 and the value is read again from "1".
        if (len > 0 && start[len - 1] == '.' && start[len] == '.') len--;
        t.kind = T_NUM;
        t.text = src.substr(i, len);
        if (len != (size_t) (end - start)) t.num = atof(t.text.c_str());
        return i + len;
    }

    size_t string(size_t i, token &t)
    {
        std::string s;
        size_t j = i + 1;
        for (; j < src.size() && src[j] != '"'; j++) {
            // The character after a backslash is taken here, so an escaped quote doesn't end the
            // string. Apart from n and t, it stands for itself.
            if (src[j] == '\\' && j + 1 < src.size()) {
                char e = src[++j];
                s += (e == 'n') ? '\n' : (e == 't') ? '\t' : e;
            } else {
                s += src[j];
            }
        }
        if (j >= src.size()) syntax(i, "unmatched '\"'");
        t.kind = T_STR;
        t.text = s;
        return j + 1;
    }

    size_t op(size_t i, token &t)
    {
        (void) ops3;
        t.kind = T_OP;
        for (int k = 0; ops2[k]; k++) {
            if (src.compare(i, 2, ops2[k]) == 0) {
                t.text = ops2[k];
                return i + 2;
            }
        }
        if (strchr(ops1, src[i]) == nullptr) {
            syntax(i, std::string("unexpected character '") + src[i] + "'");
        }
        t.text = std::string(1, src[i]);
        return i + 1;
    }
};

struct binop {
    const char *text;
    int prec;
    int op;
};

// A higher prec binds tighter. "~" and "|" lie below "+", so "a + b ~ c" joins the sum to c.
// Powers are absent because power() handles them.
const binop binops[] = {
    {"||", 1, OP_OR}, {"&&", 2, OP_AND},
    {"==", 3, OP_EQ}, {"!=", 3, OP_NE}, {"<>", 3, OP_NE}, {"<", 3, OP_LT},
    {">", 3, OP_GT}, {"<=", 3, OP_LE}, {">=", 3, OP_GE},
    {"~", 4, OP_CAT}, {"|", 4, OP_VCAT},
    {"+", 5, OP_ADD}, {"-", 5, OP_SUB},
    {"*", 6, OP_MUL}, {"/", 6, OP_DIV}, {"%", 6, OP_MOD}, {".*", 6, OP_DOTMUL},
    {"./", 6, OP_DOTDIV},
};

class parser {
public:
    // Members are initialised in the order they are declared, so lex must stay ahead of toks. The
    // whole text is cut up here, and a bad character is therefore reported before any parsing.
    parser(const std::string &s) : src(s), lex(s), toks(lex.run()) {}

    node_ptr top()
    {
        node_ptr n = expr();
        // Tokens left over are an error, so "a b" fails at b instead of returning a alone.
        if (cur().kind != T_END) unexpected();
        return n;
    }

private:
    const std::string &src;
    lexer lex;
    std::vector<token> toks;
    size_t k = 0;

    const token &cur() const { return toks[k]; }
    bool is_op(const char *s) const { return cur().kind == T_OP && cur().text == s; }

    [[noreturn]] void unexpected()
    {
        if (cur().kind == T_END) lex.syntax(cur().pos, "the expression ends too early");
        // Quotes the source span rather than the token's text, so a string is shown as it was
        // typed.
        lex.syntax(cur().pos, "unexpected '" + src.substr(cur().pos, cur().end - cur().pos) + "'");
    }

    void expect(const char *s)
    {
        if (!is_op(s)) {
            if (cur().kind == T_END) lex.syntax(cur().pos, std::string("expected '") + s + "'");
            unexpected();
        }
        k++;
    }

    node_ptr make(node_kind kind, int pos)
    {
        node_ptr n = std::make_unique<node>();
        n->kind = kind;
        n->pos = pos + 1;
        return n;
    }

    node_ptr expr()
    {
        node_ptr c = binary(1);
        if (!is_op("?")) return c;
        int pos = cur().pos;
        k++;
        // Both arms call expr again, so "a ? b : c ? d : e" groups as a ? b : (c ? d : e).
        node_ptr a = expr();
        expect(":");
        node_ptr b = expr();
        node_ptr t = make(N_TERNARY, pos);
        t->kids.push_back(std::move(c));
        t->kids.push_back(std::move(a));
        t->kids.push_back(std::move(b));
        return t;
    }

    const binop *find_binop() const
    {
        if (cur().kind != T_OP) return nullptr;
        for (const auto &b : binops) {
            if (cur().text == b.text) return &b;
        }
        return nullptr;
    }

    node_ptr binary(int min_prec)
    {
        node_ptr lhs = unary();
        for (;;) {
            const binop *b = find_binop();
            if (b == nullptr || b->prec < min_prec) return lhs;
            int pos = cur().pos;
            k++;
            // Asking for a higher level on the right makes equal operators group to the left: "a -
            // b - c" is (a - b) - c. In "a + b * c" the "+" has level 5, so binary(6) takes b * c
            // whole before the sum is built.
            node_ptr rhs = binary(b->prec + 1);
            node_ptr n = make(N_BINARY, pos);
            n->op = b->op;
            n->kids.push_back(std::move(lhs));
            n->kids.push_back(std::move(rhs));
            lhs = std::move(n);
        }
    }

    node_ptr unary()
    {
        if (is_op("-") || is_op("+") || is_op("!")) {
            int pos = cur().pos;
            int op = is_op("-") ? OP_NEG : is_op("+") ? OP_PLUS : OP_NOT;
            k++;
            node_ptr n = make(N_UNARY, pos);
            n->op = op;
            // The operand goes through power(), so the sign applies last: -2^2 is -(2^2), or -4.
            n->kids.push_back(unary());
            return n;
        }
        return power();
    }

    node_ptr power()
    {
        node_ptr base = postfix(primary());
        if (is_op("^") || is_op("**") || is_op(".^")) {
            int pos = cur().pos;
            int op = is_op(".^") ? OP_DOTPOW : OP_POW;
            k++;
            node_ptr n = make(N_BINARY, pos);
            n->op = op;
            n->kids.push_back(std::move(base));
            // Reading the exponent with unary allows "2^-1" and groups to the right: 2^3^2 is
            // 2^(3^2), or 512.
            n->kids.push_back(unary());
            return n;
        }
        return base;
    }

    node_ptr postfix(node_ptr n)
    {
        // The loop lets suffixes pile up from left to right, so "x'[1,2]" indexes the transpose.
        for (;;) {
            if (is_op("'")) {
                node_ptr t = make(N_TRANSPOSE, cur().pos);
                k++;
                t->kids.push_back(std::move(n));
                n = std::move(t);
            } else if (is_op("[")) {
                n = index(std::move(n));
            } else if (is_op(".") && toks[k + 1].kind == T_NAME) {
                node_ptr d = make(N_DOT, cur().pos);
                d->text = toks[k + 1].text;
                k += 2;
                d->kids.push_back(std::move(n));
                n = std::move(d);
            } else {
                return n;
            }
        }
    }

    /* One dimension of an index: empty, an expression, or a range a:b. */
    node_ptr index_dim()
    {
        int start = cur().pos;
        // The separator is left in place for index() to read, so "m[,2]" gets an empty first
        // dimension.
        if (is_op(",") || is_op("]")) return make(N_EMPTY, start);
        // binary stops at "?", so a conditional used as a dimension must stand in parentheses.
        node_ptr a = binary(1);
        if (!is_op(":")) {
            // The text runs up to the start of the next token, so it can end in spaces. A string
            // keeps its own content.
            if (a->kind != N_STR) a->text = src.substr(start, cur().pos - start);
            return a;
        }
        k++;
        node_ptr r = make(N_RANGE, start);
        r->kids.push_back(std::move(a));
        // An open end such as "m[2:]" becomes an N_EMPTY node, so a range always has two kids.
        r->kids.push_back((is_op(",") || is_op("]")) ? make(N_EMPTY, cur().pos) : binary(1));
        r->text = src.substr(start, cur().pos - start);
        return r;
    }

    node_ptr index(node_ptr target)
    {
        node_ptr n = make(N_INDEX, cur().pos);
        k++;
        // The kids are the target and then one or two dimensions: "m[1]" has two and "m[1,2]"
        // three.
        n->kids.push_back(std::move(target));
        n->kids.push_back(index_dim());
        if (is_op(",")) {
            k++;
            n->kids.push_back(index_dim());
        }
        expect("]");
        return n;
    }

    std::vector<node_ptr> args(node &call)
    {
        std::vector<node_ptr> out;
        expect("(");
        if (is_op(")")) {
            k++;
            return out;
        }
        for (;;) {
            int start = cur().pos;
            if (is_op("&") && toks[k + 1].kind == T_NAME) {
                // a variable passed by reference to a user function
                node_ptr r = make(N_REF, start);
                r->text = toks[k + 1].text;
                k += 2;
                out.push_back(std::move(r));
                if (is_op(")")) break;
                expect(",");
                continue;
            }
            node_ptr a = expr();
            // functions that read their arguments as written get the source
            // of those that have no text of their own; a name, an accessor
            // or a call keeps the text it is looked up by
            if (a->text.empty()) a->text = src.substr(start, cur().pos - start);
            out.push_back(std::move(a));
            if (is_op(")")) break;
            expect(",");
        }
        call.text += "";
        k++;
        return out;
    }

    /* obsnum(1990:2) takes an observation label as written. */
    node_ptr raw_label_call(node_ptr call)
    {
        expect("(");
        int start = cur().pos;
        int depth = 1;
        while (cur().kind != T_END) {
            if (is_op("(")) depth++;
            // Only the parenthesis that matches the opening one ends the label, so pairs inside it
            // are kept.
            if (is_op(")") && --depth == 0) break;
            k++;
        }
        // No ")" can be found at the end, so this call serves for its error message.
        if (cur().kind == T_END) expect(")");
        node_ptr s = make(N_STR, start);
        s->text = src.substr(start, cur().pos - start);
        // Quotes around the label are removed, so it reads the same with or without them.
        if (s->text.size() >= 2 && s->text.front() == '"' && s->text.back() == '"') {
            s->text = s->text.substr(1, s->text.size() - 2);
        }
        k++;
        call->kids.push_back(std::move(s));
        return call;
    }

    node_ptr name_or_call(const token &t)
    {
        // t refers into toks, which doesn't change after construction, so it stays valid when k
        // moves on.
        k++;
        if (!is_op("(")) {
            node_ptr n = make(t.text == "null" ? N_NULL : N_NAME, t.pos);
            n->text = t.text;
            return n;
        }
        node_ptr call = make(t.text == "_" ? N_BUNDLE : N_CALL, t.pos);
        call->text = t.text;
        call->fn = function_index(t.text);
        if (t.text == "obsnum") return raw_label_call(std::move(call));
        if (t.text == "_") return bundle_literal(std::move(call));
        for (auto &a : args(*call)) call->kids.push_back(std::move(a));
        return call;
    }

    node_ptr bundle_literal(node_ptr b)
    {
        expect("(");
        while (!is_op(")")) {
            if (cur().kind != T_NAME) unexpected();
            node_ptr key = make(N_STR, cur().pos);
            key->text = cur().text;
            k++;
            expect("=");
            // Keys and values alternate in kids: "_(a=1, b=2)" gives "a", 1, "b", 2.
            b->kids.push_back(std::move(key));
            b->kids.push_back(expr());
            if (!is_op(")")) expect(",");
        }
        k++;
        return b;
    }

    node_ptr matrix_literal()
    {
        node_ptr m = make(N_MATRIX, cur().pos);
        k++;
        int inrow = 0;
        while (!is_op("}")) {
            if (is_op(";")) {
                // The elements go into kids in one flat run and rowlens says where rows end:
                // "{1,2;3,4}" gives four kids and lengths 2, 2. Lengths are not compared here.
                m->rowlens.push_back(inrow);
                inrow = 0;
                k++;
                continue;
            }
            m->kids.push_back(expr());
            inrow++;
            if (is_op(",")) {
                k++;
            } else if (!is_op(";") && !is_op("}")) {
                unexpected();
            }
        }
        k++;
        // The last row has no ";" to close it and is counted here; "{}" has no rows and leaves
        // rowlens empty.
        if (inrow > 0 || !m->rowlens.empty()) m->rowlens.push_back(inrow);
        return m;
    }

    node_ptr primary()
    {
        const token &t = cur();
        switch (t.kind) {
        case T_NUM: {
            node_ptr n = make(N_NUM, t.pos);
            n->num = t.num;
            k++;
            return n;
        }
        case T_STR: {
            node_ptr n = make(N_STR, t.pos);
            n->text = t.text;
            k++;
            return n;
        }
        case T_NAME:
            return name_or_call(t);
        case T_DOLLAR: {
            node_ptr n = make(N_DOLLAR, t.pos);
            n->text = t.text;
            k++;
            return n;
        }
        case T_OP:
            if (t.text == "(") {
                k++;
                // Parentheses leave no node of their own; the shape of the tree carries the
                // grouping.
                node_ptr n = expr();
                expect(")");
                return n;
            }
            if (t.text == "{") return matrix_literal();
            unexpected();
        default:
            unexpected();
        }
    }
};

} // namespace

node_ptr parse_expression(const std::string &src)
{
    // Blank text gets its own error code here, ahead of the parser, which would report a syntax
    // error.
    if (src.find_first_not_of(" \t\r\n") == std::string::npos) {
        fail(ERR_EMPTY_FORMULA, "Empty formula");
    }
    parser p(src);
    // The nodes hold copies of their text, so the tree can outlive both the parser and src.
    return p.top();
}

} // namespace genr
