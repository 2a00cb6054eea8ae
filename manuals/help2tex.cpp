// Writes a manual as a LaTeX document from the installed help texts: the
// user's guide from the GUI help, the command reference from the command
// and function references, the keyboard reference from its own text in
// the same form. Each chapter starts at a named destination
// "chap:<name>" (hyperref), which the program opens the manual at; each
// topic has a destination that links lead to: "topic:", "cmd:" or "fn:"
// and its name.
//
//   help2tex guide letter|a4 guiref.txt out.tex
//   help2tex keys letter|a4 keys.txt out.tex
//   help2tex ref letter|a4 cmdref.txt funcref.txt out.tex
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sikvo/helptext.h"

namespace {

// Turns help texts into one LaTeX file. main reads each input into topics, collects their names as
// link targets, and then chapters groups the topics by key and passes each body through a writer,
// which translates markup tokens into LaTeX. The name sets are complete before any chapter is
// written, so a link can lead forward or into the other reference. Destinations and the links to
// them both go through dest_name, which keeps the two spellings equal.
struct topic {
    std::string name, key, heading, body;
};

std::string read_all(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // A failed open leaves the stream in a failed state, so this one test after the copy catches
    // it; an empty file passes and gives an empty string.
    if (!in) {
        std::cerr << "help2tex: cannot read " << path << "\n";
        exit(1);
    }
    return ss.str();
}

// The topics of a help text in order; "##" lines are not topics.
std::vector<topic> read_topics(const std::string &text)
{
    std::vector<topic> out;
    for (size_t p = text.find("\n# "); p != std::string::npos;) {
        size_t eol = text.find('\n', p + 1);
        std::string line = text.substr(p + 3, eol - p - 3);
        // The search starts at the heading's own newline, so a heading followed at once by another
        // gets an empty body. Any line starting with "#" ends the body, "##" included, and text
        // between a "##" line and the next topic is dropped.
        size_t next = text.find("\n#", eol);
        topic t;
        std::istringstream words(line);
        words >> t.name >> t.key;
        size_t q1 = line.find('"'), q2 = line.rfind('"');
        // The line 'add Tests "Add variables"' gives name add, key Tests and heading Add
        // variables. Without a pair of quotes the name serves as the heading.
        t.heading = q1 != std::string::npos && q2 > q1 ? line.substr(q1 + 1, q2 - q1 - 1) : t.name;
        // The count keeps the newline before the next "#": with eol 10 and next 30, the 20
        // characters at 11 to 30 are taken.
        t.body = text.substr(eol + 1, next == std::string::npos ? std::string::npos : next - eol);
        out.push_back(t);
        // Searching from next itself lets the line that ended this body be taken as the next topic
        // if it starts with "# ".
        p = next == std::string::npos ? next : text.find("\n# ", next);
    }
    return out;
}

// Makes plain text safe to set in LaTeX. One pass over the input means the backslashes and braces
// of a replacement are not escaped again.
std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\textbackslash{}"; break;
        case '{': case '}': case '$': case '&': case '#': case '_': case '%':
            out += '\\';
            out += c;
            break;
        // The empty group gives the accent command nothing to sit on; without it the next letter
        // would take the accent.
        case '^': out += "\\^{}"; break;
        case '~': out += "\\~{}"; break;
        case '<': out += "\\textless{}"; break;
        case '>': out += "\\textgreater{}"; break;
        case '"': out += "{\\ttfamily\\char34}"; break;
        // The empty group keeps "--" from being joined into a dash, which matters for option
        // names.
        case '-': out += "-{}"; break;
        default: out += c;
        }
    }
    return out;
}

// A name fit for a destination.
std::string dest_name(const std::string &s)
{
    std::string out;
    // The unsigned char loop variable keeps bytes above 127 within the range isalnum and tolower
    // accept. "State Space" becomes "state-space".
    for (unsigned char c : s) out += isalnum(c) ? (char) tolower(c) : '-';
    return out;
}

std::string option_text(const std::string &s)
{
    std::string t = s;
    if (t.size() >= 5 && t.compare(0, 2, "--") == 0) t.erase(2, 3);
    return t;
}

// Where links lead: the destination prefix of topic links (ref) and of
// cross-references (xrf), with the names each can reach.
struct link_targets {
    std::string ref_prefix, xrf_prefix;
    std::set<std::string> refs, xrfs;
};

// Translates one topic body at a time, token by token, appending to out_. The object can be reused
// for many bodies, as render clears the output first.
class writer {
public:
    explicit writer(const link_targets &links) : links_(links) {}

    std::string render(const std::string &markup)
    {
        out_.clear();
        help_markup_token t;
        // The first call fills t before the condition reads it, and each call returns the place to
        // go on from, until HM_END.
        for (const char *p = help_markup_next(markup.c_str(), &t); t.kind != HM_END;
             p = help_markup_next(p, &t)) {
            token(t);
        }
        return out_;
    }

private:
    // Borrowed, so the link_targets must outlive the writer.
    const link_targets &links_;
    std::string out_;
    // Set between the code or mono on and off tokens, where LaTeX commands would be printed
    // literally; text and items are then written unescaped.
    bool verbatim_ = false;

    void token(const help_markup_token &t)
    {
        std::string s(t.s, t.len);
        switch (t.kind) {
        case HM_TEXT: out_ += verbatim_ ? s : escape(s); break;
        case HM_LT: out_ += verbatim_ ? "<" : "\\textless{}"; break;
        case HM_CODE_ON:
        case HM_MONO_ON:
            out_ += "\\begin{Verbatim}[fontsize=\\small]\n";
            verbatim_ = true;
            break;
        case HM_CODE_OFF:
        case HM_MONO_OFF:
            // fancyvrb wants the end of the environment on a line of its own, so a newline is
            // added when the code did not finish with one.
            if (!out_.empty() && out_.back() != '\n') out_ += '\n';
            out_ += "\\end{Verbatim}\n";
            verbatim_ = false;
            break;
        case HM_INDENT_ON: out_ += "\\begin{quote}\n"; break;
        case HM_INDENT_OFF: out_ += "\\end{quote}\n"; break;
        case HM_SUBHEAD: out_ += "\\subsubsection*{" + escape(s) + "}\n"; break;
        case HM_ITEM: out_ += verbatim_ ? s : item(t.item, s); break;
        case HM_END: break;
        }
    }

    // Maps an inline item to LaTeX by its kind. An unknown kind, or a link whose target is not in
    // the name sets, falls through to plain escaped text, so no link points at a missing
    // destination.
    std::string item(const std::string &kind, const std::string &s)
    {
        if (kind == "itl" || kind == "var") return "\\emph{" + escape(s) + "}";
        if (kind == "bld" || kind == "hd1") return "\\textbf{" + escape(s) + "}";
        if (kind == "lit" || kind == "url" || kind == "inp" || kind == "adb") {
            return "\\texttt{" + escape(s) + "}";
        }
        if (kind == "opt") return "\\texttt{" + escape(option_text(s)) + "}";
        if (kind == "sup") return "\\textsuperscript{" + escape(s) + "}";
        if (kind == "sub") return "\\textsubscript{" + escape(s) + "}";
        if (kind == "mth") return "\\emph{" + escape(s) + "}";
        if (kind == "ref" && links_.refs.count(s)) return link(links_.ref_prefix, s);
        if (kind == "xrf" && links_.xrfs.count(s)) return link(links_.xrf_prefix, s);
        // Keeps what stands before the last semicolon: "Smith (1990);smith90" prints as "Smith
        // (1990)". With no semicolon rfind gives npos and the whole string stays. The "pdf" case
        // does the same with "#".
        if (kind == "bib") return escape(s.substr(0, s.rfind(';')));
        if (kind == "pdf") return escape(s.substr(0, s.rfind('#')));
        if (kind == "fig") return "";
        return escape(s);
    }

    static std::string link(const std::string &prefix, const std::string &name)
    {
        // The target uses the reduced name and the visible text the original one: prefix "fn:" and
        // name "BFGSmax" give a link to "fn:bfgsmax" shown as "BFGSmax".
        return "\\hyperlink{" + prefix + dest_name(name) + "}{" + escape(name) + "}";
    }
};

// The title is inserted without escaping, so it must already be valid LaTeX. A paper other than
// "a4" gives letter size.
void preamble(std::ostream &o, const std::string &paper, const char *title)
{
    o << "\\documentclass[11pt," << (paper == "a4" ? "a4paper" : "letterpaper")
      << "]{report}\n"
         "\\usepackage[utf8]{inputenc}\n"
         "\\usepackage[margin=2.5cm]{geometry}\n"
         "\\usepackage{fancyvrb}\n"
         "\\usepackage[pdftex,bookmarks=true,colorlinks=true,linkcolor=blue]{hyperref}\n"
         "\\setlength{\\parindent}{0pt}\\setlength{\\parskip}{0.6ex}\n"
         "\\title{"
      << title << "}\\author{sikvo}\\date{}\n\\begin{document}\n\\maketitle\n\\tableofcontents\n";
}

// Chapters in order of first appearance of their key.
std::vector<std::string> chapter_keys(const std::vector<topic> &ts)
{
    std::vector<std::string> keys;
    for (const topic &t : ts) {
        if (std::find(keys.begin(), keys.end(), t.key) == keys.end()) keys.push_back(t.key);
    }
    return keys;
}

// Chapter titles for the keys of the function reference; a key not listed here is shown as it
// stands.
const std::map<std::string, std::string> function_sections = {
    {"access", "Accessors"},         {"straccess", "Built-in strings"},
    {"data-utils", "Data utilities"}, {"math", "Mathematical"},
    {"transforms", "Transformations"}, {"matrix", "Matrix manipulation"},
    {"linalg", "Linear algebra"},    {"complex", "Complex numbers"},
    {"numerical", "Numerical methods"}, {"probdist", "Probability"},
    {"panel", "Panel data"},         {"calendar", "Calendar"},
    {"timeseries", "Time-series"},   {"stats", "Statistical"},
    {"nonparam", "Non-parametric"},  {"midas", "MIDAS"},
    {"sspace", "State space"},       {"programming", "Programming"},
    {"strings", "Strings"},          {"mpi", "MPI"},
};

// The chapters of one help text; prefix names the part ("" in the guide)
// and dest_prefix starts the destination of each topic.
void chapters(std::ostream &o, const std::vector<topic> &ts, const std::string &prefix,
              bool functions, const std::string &dest_prefix, writer &w)
{
    // The inner loop scans all topics for each key, so topics of one chapter need not be adjacent
    // in the input and keep their order there.
    for (const std::string &key : chapter_keys(ts)) {
        auto f = function_sections.find(key);
        std::string title = functions && f != function_sections.end() ? f->second : key;
        // The destination is built from the key, not the title, so rewording a title leaves it
        // unchanged. Prefix "Functions" with key "linalg" gives the title "Functions: Linear
        // algebra" and the destination "chap:functions-linalg".
        o << "\\chapter{" << escape(prefix.empty() ? title : prefix + ": " + title) << "}\n"
          << "\\hypertarget{chap:" << dest_name(prefix.empty() ? key : prefix + "-" + key)
          << "}{}\n";
        for (const topic &t : ts) {
            if (t.key != key) continue;
            // Sections carry the quoted heading in the guide, the keyboard reference and the
            // function part; the command part uses the bare command name.
            o << "\\section{" << escape(functions || prefix.empty() ? t.heading : t.name) << "}\n"
              << "\\hypertarget{" << dest_prefix << dest_name(t.name) << "}{}\n"
              << w.render(t.body) << "\n";
        }
    }
}

// The names are kept as written, so a link's text must match one exactly, case included; dest_name
// is applied later.
std::set<std::string> names_of(const std::vector<topic> &ts)
{
    std::set<std::string> s;
    for (const topic &t : ts) s.insert(t.name);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    std::string kind = argc > 1 ? argv[1] : "";
    bool one_text = kind == "guide" || kind == "keys";
    // argc counts the program name: 5 for guide and keys, 6 for ref with its second input. Wrong
    // usage exits with 2, a file failure with 1.
    if ((!one_text || argc != 5) && (kind != "ref" || argc != 6)) {
        std::cerr << "usage: help2tex guide|keys letter|a4 text.txt out.tex\n"
                     "       help2tex ref letter|a4 cmdref.txt funcref.txt out.tex\n";
        return 2;
    }
    std::string paper = argv[2];
    std::ofstream o(argv[argc - 1]);
    if (one_text) {
        std::vector<topic> gui = read_topics(read_all(argv[3]));
        // With no cross-reference names, "xrf" items in these texts come out as plain text.
        link_targets links{"topic:", "", names_of(gui), {}};
        writer w(links);
        preamble(o, paper, kind == "guide" ? "sikvo: User's Guide" : "sikvo: Keyboard Reference");
        chapters(o, gui, "", false, "topic:", w);
    } else {
        std::vector<topic> cmds = read_topics(read_all(argv[3]));
        std::vector<topic> funcs = read_topics(read_all(argv[4]));
        // The two parts mirror each other: "ref" stays within its own part and "xrf" crosses over,
        // so a "ref" to a name leads to "cmd:" among the commands and to "fn:" among the
        // functions.
        link_targets in_cmds{"cmd:", "fn:", names_of(cmds), names_of(funcs)};
        link_targets in_funcs{"fn:", "cmd:", names_of(funcs), names_of(cmds)};
        writer wc(in_cmds), wf(in_funcs);
        preamble(o, paper, "sikvo: Command Reference");
        chapters(o, cmds, "Commands", false, "cmd:", wc);
        chapters(o, funcs, "Functions", true, "fn:", wf);
    }
    o << "\\end{document}\n";
    // The stream remembers an earlier failure, so a failed open or a write error seen by now gives
    // exit status 1.
    return o ? 0 : 1;
}
