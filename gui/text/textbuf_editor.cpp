// Script editors: their keys, the right-click menu with its region
// commands (run, comment, indent, fold), bracket pairs, and the smart Tab
// and Return keys that indent by the script's block structure.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "tabwin.h"
#include "textbuf.h"
#include "base_utils.h"
#include "completions.h"
#include "helpfiles.h"
#include "library.h"
#include "settings.h"
#include "toolbar.h"

namespace {

// The text ends in a line end, so a marker put in front of a region of whole lines stands on a
// line of its own. Unfolding finds the marker by its tag, not by this wording.
const char *FOLD_MARKER_TEXT = "hidden region\n";

// These roles get the smart keys and the region commands that change text. The view roles that
// is_script_role adds are offered no such commands.
bool is_native_script_role(int role)
{
    return role == TUVIK_SCRIPT_EDIT || role == PKG_CODE_EDIT || role == PKG_SAMPLE_EDIT;
}

// A range test: it relies on the foreign script roles lying next to each other in the role
// enumeration, so a role placed between these two counts as foreign.
bool is_foreign_script_role(int role)
{
    return role >= GNUPLOT_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT;
}

bool is_script_role(int role)
{
    return is_native_script_role(role) || role == SCRIPT_VIEW || role == PKG_CODE_VIEW ||
           role == PKG_SAMPLE_VIEW;
}

GtkTextBuffer *view_buffer(GtkWidget *view)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
}

// Takes ownership of s and frees it with g_free, so pass only a string the caller owns. Null gives
// an empty string.
std::string take_text(gchar *s)
{
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// Characters under an invisible tag are included, so the line helpers built on this also see
// folded text.
std::string text_between(const GtkTextIter *a, const GtkTextIter *b)
{
    return take_text(gtk_text_iter_get_text(a, b));
}

void get_cursor(GtkTextBuffer *tbuf, GtkTextIter *iter)
{
    gtk_text_buffer_get_iter_at_mark(tbuf, iter, gtk_text_buffer_get_insert(tbuf));
}

// The line holding iter, without its line end.
std::string line_of(const GtkTextIter *iter)
{
    GtkTextIter a = *iter, b = *iter;
    gtk_text_iter_set_line_offset(&a, 0);
    // At a line's end gtk_text_iter_forward_to_line_end moves on to the end of the next line.
    // Without this test an empty line would return the line below it as well.
    if (!gtk_text_iter_ends_line(&b)) {
        gtk_text_iter_forward_to_line_end(&b);
    }
    return text_between(&a, &b);
}

// An empty string counts as blank, and so does a lone carriage return left from a CR LF line end.
bool is_blank_text(const std::string &s)
{
    return s.find_first_not_of(" \t\r") == std::string::npos;
}

// The width of leading white space: a blank one column, a tab tabwidth.
int leading_width(const std::string &s)
{
    int w = 0;
    for (char c : s) {
        if (c == ' ') {
            w++;
        } else if (c == '\t') {
            // A tab adds the full tabwidth wherever it stands and does not run to the next tab
            // stop: with tabwidth 4, a blank followed by a tab is 5 columns, not 4.
            w += tabwidth;
        } else {
            break;
        }
    }
    return w;
}

// The first word after leading blanks, cut at 8 characters. A word ends at
// white space or "(", so "if(x)" gives "if".
std::string first_word(const std::string &s)
{
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return "";
    }
    size_t j = i;
    while (j < s.size() && !g_ascii_isspace(s[j]) && s[j] != '(') {
        j++;
    }
    // Eight bytes keep "function" whole and fit the nine-byte word buffers of the indentation
    // code. A longer word is compared by its first eight bytes.
    return s.substr(i, std::min<size_t>(j - i, 8));
}

// The word of a line for the block rules: the word after "<-" when the
// line assigns a command's result to a name, else the first word.
std::string start_word(const std::string &s)
{
    // For "m1 <- ols y 0 x" the first word is "m1", the text after the arrow starts with "ols",
    // and "ols" is returned. "x = 3" has no arrow and gives "x"; "m1 <-" has nothing after it and
    // gives "m1".
    std::string w = first_word(s);
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos || !g_ascii_isalpha(s[i])) {
        return w;
    }
    size_t j = i;
    while (j < s.size() && (g_ascii_isalnum(s[j]) || s[j] == '_')) {
        j++;
    }
    size_t k = s.find_first_not_of(" \t", j);
    if (k != std::string::npos && s.compare(k, 2, "<-") == 0) {
        std::string after = first_word(s.substr(k + 2));
        if (!after.empty()) {
            return after;
        }
    }
    return w;
}

// Blanks after the last character are ignored, so a backslash or comma followed by spaces still
// continues the line.
bool ends_continued(const std::string &s)
{
    size_t n = s.find_last_not_of(" \t\r");
    return n != std::string::npos && (s[n] == '\\' || s[n] == ',');
}

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = s.find_last_not_of(" \t\r");
    size_t m = strlen(tail);
    // n + 1 is the length without trailing blanks. It is compared with m first because n + 1 - m
    // is unsigned and would wrap round for a line shorter than the tail.
    return n != std::string::npos && n + 1 >= m && s.compare(n + 1 - m, m, tail) == 0;
}

// A negative width gives no blanks. Callers rely on this: the smart Tab and unindent_line can both
// compute a target below zero.
std::string blanks(int n)
{
    return std::string(n > 0 ? n : 0, ' ');
}

// Replaces the leading blanks and tabs of the line at iter's line with
// width blanks; the cursor is left where GTK's marks put it.
void set_line_indent(GtkTextBuffer *tbuf, int line, int width)
{
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_line(tbuf, &a, line);
    b = a;
    while (!gtk_text_iter_ends_line(&b) &&
           (gtk_text_iter_get_char(&b) == ' ' || gtk_text_iter_get_char(&b) == '\t')) {
        gtk_text_iter_forward_char(&b);
    }
    // The deletion changes the buffer and so invalidates iterators, but GTK resets the two passed
    // in to the place of the deletion. That is why a can be used for the insertion below.
    gtk_text_buffer_delete(tbuf, &a, &b);
    std::string pad = blanks(width);
    gtk_text_buffer_insert(tbuf, &a, pad.c_str(), -1);
}

// Every line of s (split on line ends only, whatever their length) passed
// through fn, joined again with the line ends s had.
template <class F> std::string map_lines(const std::string &s, F fn)
{
    std::string out;
    size_t pos = 0;
    // The test is <= so that the piece after a final line end is visited too: "a\n" calls fn with
    // "a" and then with "", and an empty s calls it once. Callers that only want to look at the
    // lines return an empty string from fn and drop the result.
    while (pos <= s.size()) {
        size_t nl = s.find('\n', pos);
        std::string line = s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        out += fn(line);
        if (nl == std::string::npos) {
            break;
        }
        out += '\n';
        pos = nl + 1;
    }
    return out;
}

// Deletion and insertion form one user action, so a single undo takes back both. Afterwards start
// lies behind the new text, while end was not refreshed after the insertion and must not be used
// again.
void replace_range(GtkTextBuffer *tbuf, GtkTextIter *start, GtkTextIter *end,
                   const std::string &text)
{
    gtk_text_buffer_begin_user_action(tbuf);
    gtk_text_buffer_delete(tbuf, start, end);
    gtk_text_buffer_insert(tbuf, start, text.c_str(), -1);
    gtk_text_buffer_end_user_action(tbuf);
}

} // namespace

// ---- smart indentation ----

gchar *textview_get_current_line(GtkWidget *view, int allow_blank)
{
    // The result is a new string that the caller frees with g_free. Null is returned only for a
    // blank line when allow_blank is 0, which the key handlers use as their test for blankness.
    GtkTextIter it;
    get_cursor(view_buffer(view), &it);
    std::string line = line_of(&it);
    if (!allow_blank && is_blank_text(line)) {
        return nullptr;
    }
    return g_strdup(line.c_str());
}

// Scans from the top of the buffer to the cursor, and the last block line seen decides. The
// cursor's own line counts only up to the cursor: in front of "end foreign" the answer is still 1,
// right behind it 0. The cost grows with the text above the cursor.
int in_foreign_land(GtkWidget *view)
{
    GtkTextBuffer *tbuf = view_buffer(view);
    GtkTextIter start, cursor;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    get_cursor(tbuf, &cursor);
    std::string text = text_between(&start, &cursor);
    int inforeign = 0;
    map_lines(text, [&](const std::string &line) {
        size_t i = line.find_first_not_of(" \t");
        if (i != std::string::npos) {
            if (line.compare(i, 8, "foreign ") == 0) {
                inforeign = 1;
            } else if (line.compare(i, 11, "end foreign") == 0) {
                inforeign = 0;
            }
        }
        return std::string();
    });
    return inforeign;
}

// Climbs from start to the nearest line that begins a statement, passing blank lines and
// continuation lines. word needs room for 9 bytes and is empty when nothing is found. The int
// results are written only when there is something to report, so the caller must initialize them;
// contd and comment_end may be null, leadspace may not.
void get_previous_line_start_word(char *word, GtkTextBuffer *tbuf, GtkTextIter start,
                                  int *leadspace, int *contd, int *comment_end)
{
    GtkTextIter prev = start;
    bool first = true, paren = false, contd_open = contd != nullptr;
    std::string w;
    *word = '\0';
    while (w.empty() && gtk_text_iter_backward_line(&prev)) {
        std::string line = line_of(&prev);
        // Only the line directly above start is tested for a closing bracket or a comment end,
        // even when that line is blank.
        if (first) {
            if (ends_with(line, ")")) {
                paren = true;
            } else if (comment_end != nullptr && ends_with(line, "*/")) {
                *comment_end = 1;
            }
            first = false;
        }
        if (line.empty()) {
            continue;
        }
        w = start_word(line);
        // Continuation is settled once, by the nearest line that has a word, because that is the
        // line the cursor's line would continue. Lines further up only supply the indentation. A
        // comment line does not count as continued, whatever it ends with.
        if (contd_open && !w.empty()) {
            *contd = w[0] != '#' && ends_continued(line);
            contd_open = false;
        }
        // If the line above is continued, this one is merely its tail, so its word is dropped and
        // the climb goes on. With "  ols y 0 \" followed by "      x1", the word becomes "ols" and
        // the indentation 2, not 6.
        GtkTextIter above = prev;
        if (gtk_text_iter_backward_line(&above) && ends_continued(line_of(&above))) {
            w.clear();
            continue;
        }
        if (!w.empty()) {
            *leadspace = leading_width(line);
            // For a function header whose bracket is still open, the width is set so that the 2
            // columns added for continuation land just behind the bracket. In "function void f
            // (int a," the bracket is at offset 16, so leadspace is 15 and the next line starts at
            // 17, under "int".
            size_t lp = line.find('(');
            if (w == "function" && lp != std::string::npos && lp > 0 &&
                line.find(')', lp) == std::string::npos) {
                *leadspace = (int) lp - 1;
            }
        }
    }
    // The line above ended in ")", so the header is complete and the alignment column found in the
    // loop no longer applies. The body is indented from column 0 instead.
    if (paren && w == "function") {
        *leadspace = 0;
    }
    g_strlcpy(word, w.c_str(), 9);
}

// Returns the columns to add to the previous statement's indentation; the result can be negative.
// With no word on the line yet, the step is what prevword opens for the line after it: levels 0
// and 1 from adjust_indent give one tabwidth. Otherwise thisword is judged with the levels
// prevword left behind, so the second call must follow the first on the same variables.
int incremental_leading_spaces(const char *prevword, const char *thisword)
{
    if (prevword == nullptr || *prevword == '\0') {
        return 0;
    }
    int this_level = 0, next_level = 0;
    adjust_indent(prevword, &this_level, &next_level);
    if (thisword == nullptr || *thisword == '\0') {
        return (next_level - this_level) * tabwidth;
    }
    int prev_level = this_level;
    adjust_indent(thisword, &this_level, &next_level);
    return (this_level - prev_level) * tabwidth;
}

// Re-indents the line when only white space stands before the cursor, and returns 1 when it has
// used the key. On 0 the buffer is unchanged, and may_complete may tell the caller that a word
// could be completed here.
int maybe_insert_smart_tab(GtkWidget *view, int *may_complete)
{
    GtkTextBuffer *tbuf = view_buffer(view);
    if (gtk_text_buffer_get_selection_bounds(tbuf, nullptr, nullptr)) {
        return 0;
    }
    GtkTextIter cursor, linestart;
    get_cursor(tbuf, &cursor);
    linestart = cursor;
    gtk_text_iter_set_line_offset(&linestart, 0);
    std::string before = text_between(&linestart, &cursor);
    if (!is_blank_text(before)) {
        // Both characters before the cursor must be non-blank: "  ols" qualifies, "a b" does not.
        // With fewer than two characters may_complete is left alone, so the caller must start it
        // at 0. Stepping is by UTF-8 characters, not bytes.
        if (may_complete != nullptr && g_utf8_strlen(before.c_str(), -1) >= 2) {
            const char *end = before.c_str() + before.size();
            const char *c2 = g_utf8_find_prev_char(before.c_str(), end);
            const char *c1 = g_utf8_find_prev_char(before.c_str(), c2);
            *may_complete = !g_unichar_isspace(g_utf8_get_char(c1)) &&
                            !g_unichar_isspace(g_utf8_get_char(c2));
        }
        return 0;
    }
    std::string thisword = first_word(line_of(&cursor));
    // Preset when the cursor's own line begins with the comment end; the call below can only raise
    // it to 1, never clear it.
    int comment_end = thisword == "*/";
    char prevword[9];
    int indent = 0, contd = 0;
    get_previous_line_start_word(prevword, tbuf, linestart, &indent, &contd, &comment_end);
    int target;
    if (contd) {
        target = indent + 2;
    } else if (comment_end) {
        target = indent - 3;
    } else {
        target = indent + incremental_leading_spaces(prevword, thisword.c_str());
    }
    // The line number is read now because changing the indentation invalidates the cursor
    // iterator. The padding consists of single blanks, so the target width is also the character
    // offset at which the cursor is put back.
    int line = gtk_text_iter_get_line(&cursor);
    gtk_text_buffer_begin_user_action(tbuf);
    set_line_indent(tbuf, line, target);
    gtk_text_buffer_end_user_action(tbuf);
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line_offset(tbuf, &it, line, target > 0 ? target : 0);
    gtk_text_buffer_place_cursor(tbuf, &it);
    return 1;
}

// Corrects the current line's indentation first and then, without alt, inserts the line end
// itself. It returns TRUE so that the text view does not add a second one.
gboolean script_smart_return(GtkWidget *view, int alt)
{
    GtkTextBuffer *tbuf = view_buffer(view);
    GtkTextIter cursor, linestart;
    get_cursor(tbuf, &cursor);
    int col = gtk_text_iter_get_line_offset(&cursor);
    int line = gtk_text_iter_get_line(&cursor);
    std::string text = line_of(&cursor);
    std::string thisword = first_word(text);
    int width = leading_width(text);
    linestart = cursor;
    gtk_text_iter_set_line_offset(&linestart, 0);
    char prevword[9];
    int indent = 0, contd = 0;
    get_previous_line_start_word(prevword, tbuf, linestart, &indent, &contd, nullptr);
    int want = contd ? indent + 2 : indent + incremental_leading_spaces(prevword, thisword.c_str());
    if (want < 0) {
        want = 0;
    }
    gtk_text_buffer_begin_user_action(tbuf);
    // A line that is already right is not touched. One that is too wide gets new padding, while
    // one that is too narrow only gets the missing blanks in front, keeping its own leading tabs.
    if (width > want) {
        set_line_indent(tbuf, line, want);
    } else if (width < want) {
        GtkTextIter a;
        gtk_text_buffer_get_iter_at_line(tbuf, &a, line);
        std::string pad = blanks(want - width);
        gtk_text_buffer_insert(tbuf, &a, pad.c_str(), -1);
    }
    if (!alt) {
        // The new line's step follows from the word of the line being left. At column 0 that
        // line's text moves down instead, so the previous statement's word is used. If want is 4,
        // tabwidth is 4 and the word opens one level, the new line starts with 8 blanks.
        int next = incremental_leading_spaces(col == 0 ? prevword : thisword.c_str(), "");
        std::string ins = "\n" + blanks(want + next);
        // The iterator is fetched again because the indentation change above may have invalidated
        // it.
        get_cursor(tbuf, &cursor);
        gtk_text_buffer_insert(tbuf, &cursor, ins.c_str(), -1);
        gtk_text_buffer_place_cursor(tbuf, &cursor);
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(view), gtk_text_buffer_get_insert(tbuf));
    }
    gtk_text_buffer_end_user_action(tbuf);
    return TRUE;
}

// text must be the content of start to end, since the reformatted version replaces exactly that
// range. region is non-zero for part of a script and 0 for the whole buffer. Null text or a failed
// printer leaves the buffer as it was.
void normalize_indent(GtkTextBuffer *tbuf, const gchar *text, GtkTextIter *start,
                      GtkTextIter *end, int region)
{
    if (text == nullptr) {
        return;
    }
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    if (prn == nullptr) {
        return;
    }
    normalize_tuvik(text, tabwidth, prn);
    std::string out = take_text(sikvo_print_steal_buffer(prn));
    sikvo_print_destroy(prn);
    size_t n = strlen(text);
    // When the range stops short of its line end, that line end is still in the buffer behind it.
    // If "a\nb" comes back as "a\nb\n", keeping the last line end would leave an extra empty line.
    // Testing n first avoids reading before an empty text.
    if (region && !gtk_text_iter_is_end(end) && (n == 0 || text[n - 1] != '\n') &&
        !out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    replace_range(tbuf, start, end, out);
}

// ---- region commands ----

namespace {

// Comment state over the counted lines (not blank): n when all n are
// comments, 0 when none is, -1 when some are.
int comment_state(const std::string &chunk)
{
    // "# a\n\n# b" gives 2, as the blank line is not counted; "# a\nb" gives -1. The menu offers
    // to uncomment for a positive value, to comment for 0, and neither for -1.
    int counted = 0, comments = 0;
    map_lines(chunk, [&](const std::string &line) {
        size_t i = line.find_first_not_of(" \t\r");
        if (i != std::string::npos) {
            counted++;
            comments += line[i] == '#';
        }
        return std::string();
    });
    if (comments == 0) {
        return 0;
    }
    return comments == counted ? counted : -1;
}

// The mark goes in column 0, in front of the line's own indentation, so that uncomment_line can
// restore it exactly: "  x" becomes "#   x" and then "  x" again.
std::string comment_line(const std::string &line)
{
    return "# " + line;
}

// Removes the first "#" and at most one blank after it. The menu offers this only when all
// non-blank lines are comments, so the first "#" is the comment mark and not part of a command.
// Blank lines pass unchanged.
std::string uncomment_line(const std::string &line)
{
    size_t i = line.find('#');
    if (i == std::string::npos) {
        return line;
    }
    std::string out = line;
    out.erase(i, (i + 1 < out.size() && out[i + 1] == ' ') ? 2 : 1);
    return out;
}

std::string indent_line(const std::string &line)
{
    int w = leading_width(line);
    // Pads to the next multiple of tabwidth, not by a fixed amount: with tabwidth 4, a width of 5
    // gets 3 blanks and a width of 4 gets 4.
    return blanks(tabwidth - w % tabwidth) + line;
}

std::string unindent_line(const std::string &line)
{
    int w = leading_width(line);
    // Goes back to the previous multiple of tabwidth: with tabwidth 4, a width of 6 becomes 4, and
    // 4 becomes 0. A width of 0 gives -4, which blanks turns into no padding. Leading tabs come
    // out as blanks.
    int target = (w % tabwidth != 0) ? tabwidth * (w / tabwidth) : w - tabwidth;
    size_t i = line.find_first_not_of(" \t");
    std::string body = i == std::string::npos ? "" : line.substr(i);
    return blanks(target) + body;
}

// Works from the chunk and iterators recorded when the menu was built. GTK iterators do not
// survive a buffer change, so nothing may edit the buffer between set_region and this call.
void rebuild_region(textbit *tb, std::string (*fn)(const std::string &))
{
    std::string out = map_lines(tb->chunk != nullptr ? tb->chunk : "", fn);
    replace_range(tb->buf, &tb->start, &tb->end, out);
}

bool region_has_leading_space(const std::string &chunk)
{
    bool found = false;
    map_lines(chunk, [&](const std::string &line) {
        found = found || (!line.empty() && (line[0] == ' ' || line[0] == '\t'));
        return std::string();
    });
    return found;
}

// Searches backward from iter for s at the start of a line.
bool find_line_start_backward(const GtkTextIter *from, const char *s, GtkTextIter *match)
{
    // Hidden text is searched too, as the visible-only flag is not given. A hit in mid-line is
    // skipped by searching on from its start; match is written only on success. Indented lines do
    // not count as line starts here.
    GtkTextIter it = *from, mstart, mend;
    while (gtk_text_iter_backward_search(&it, s, GTK_TEXT_SEARCH_TEXT_ONLY, &mstart, &mend,
                                         nullptr)) {
        if (gtk_text_iter_starts_line(&mstart)) {
            *match = mstart;
            return true;
        }
        it = mstart;
    }
    return false;
}

bool find_line_start_forward(const GtkTextIter *from, const char *s, GtkTextIter *match,
                             GtkTextIter *match_end)
{
    // A hit at from itself counts. After a hit in mid-line the search resumes behind it, so each
    // round moves forward and the loop ends.
    GtkTextIter it = *from, mstart, mend;
    while (gtk_text_iter_forward_search(&it, s, GTK_TEXT_SEARCH_TEXT_ONLY, &mstart, &mend,
                                        nullptr)) {
        if (gtk_text_iter_starts_line(&mstart)) {
            *match = mstart;
            *match_end = mend;
            return true;
        }
        it = mend;
    }
    return false;
}

// A cursor inside a function: the nearest "function " before it starts a
// line, with no "end function" starting a line in between.
bool cursor_in_function(GtkTextBuffer *tbuf)
{
    GtkTextIter cursor, fstart, e, eend;
    get_cursor(tbuf, &cursor);
    if (!find_line_start_backward(&cursor, "function ", &fstart)) {
        return false;
    }
    // A function without an end line counts as open to the end of the buffer. An "end function"
    // that starts exactly at the cursor still leaves the cursor inside; once the cursor is further
    // along that line, it is outside.
    return !find_line_start_forward(&fstart, "end function", &e, &eend) ||
           gtk_text_iter_compare(&e, &cursor) >= 0;
}

// The region of the menu: a selection widened to whole lines, or the
// cursor's line without its line end.
void set_region(textbit *tb)
{
    GtkTextIter s, e;
    if (gtk_text_buffer_get_selection_bounds(tb->buf, &s, &e)) {
        gtk_text_iter_set_line_offset(&s, 0);
        // A selection that ends at the start of a line does not take that line in, so its chunk
        // ends with the preceding line end. The second test keeps an end already at a line's end
        // from jumping to the next line.
        if (!gtk_text_iter_starts_line(&e) && !gtk_text_iter_ends_line(&e)) {
            gtk_text_iter_forward_to_line_end(&e);
        }
        tb->selected = 1;
    } else {
        get_cursor(tb->buf, &s);
        gtk_text_iter_set_line_offset(&s, 0);
        e = s;
        if (!gtk_text_iter_ends_line(&e)) {
            gtk_text_iter_forward_to_line_end(&e);
        }
        tb->selected = 0;
    }
    tb->start = s;
    tb->end = e;
    // The chunk is a new string owned by the textbit and is freed by destroy_textbit, or earlier
    // by exec_script_text.
    tb->chunk = gtk_text_buffer_get_text(tb->buf, &s, &e, FALSE);
}

// data is only borrowed by the signal, so it must live as long as the menu can still be activated.
void add_item(GtkWidget *menu, const char *label, GCallback cb, gpointer data)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    g_signal_connect(G_OBJECT(item), "activate", cb, data);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void add_region_items(GtkWidget *menu, windata_t *vwin, textbit *tb)
{
    bool native = is_native_script_role(vwin->role);
    bool sel = tb->selected;
    // A fully commented region has nothing to execute. In a view it cannot be uncommented either,
    // so no item is added and tb stays unreferenced; build_script_popup relies on this when it
    // frees tb.
    if (tb->commented > 0) {
        if (!native) {
            return;
        }
        add_item(menu, sel ? _("Uncomment region") : _("Uncomment line"),
                 G_CALLBACK(comment_or_uncomment_text), tb);
    } else {
        if (vwin->role != PKG_CODE_EDIT && gui_hooks.runs_script_fragments()) {
            add_item(menu, sel ? _("Execute region") : _("Execute line"),
                     G_CALLBACK(exec_script_text), tb);
        }
        if (!native) {
            return;
        }
        if (tb->commented == 0) {
            add_item(menu, sel ? _("Comment region") : _("Comment line"),
                     G_CALLBACK(comment_or_uncomment_text), tb);
        }
    }
    // Inside a function the whole function is re-indented, and this item takes the place of the
    // region items even when there is a selection. Unindenting is offered only without smart tabs,
    // as smart indentation works out the position itself.
    if (cursor_in_function(tb->buf)) {
        add_item(menu, _("Auto-indent function"), G_CALLBACK(indent_function), tb);
    } else if (sel) {
        add_item(menu, smarttab ? _("Auto-indent region") : _("Indent region"),
                 G_CALLBACK(indent_region), tb);
        add_item(menu, _("Hide region"), G_CALLBACK(hide_region), tb);
        if (!smarttab && region_has_leading_space(tb->chunk)) {
            add_item(menu, _("Unindent region"), G_CALLBACK(unindent_region), tb);
        }
    }
    add_item(menu, _("Auto-indent script (Ctrl+I)"), G_CALLBACK(auto_indent_script), vwin);
}

// Runs when the menu is destroyed, the point after which no item can use tb any more. Clearing the
// window's popup pointer keeps the next right click from destroying the same menu twice.
void popup_destroyed(GtkWidget *, gpointer data)
{
    textbit *tb = static_cast<textbit *>(data);
    if (tb != nullptr && tb->vwin != nullptr) {
        tb->vwin->popup = nullptr;
    }
    destroy_textbit(tb);
}

// The counterpart of popup_destroyed for menus without a textbit: there is nothing to free, but
// the window must still forget the menu.
void clear_popup_pointer(GtkWidget *, gpointer data)
{
    static_cast<windata_t *>(data)->popup = nullptr;
}

bool key_is_return(guint k)
{
    return k == GDK_KEY_Return || k == GDK_KEY_KP_Enter;
}

bool key_is_tab(guint k)
{
    return k == GDK_KEY_Tab || k == GDK_KEY_KP_Tab || k == GDK_KEY_ISO_Left_Tab;
}

// The key is used up even on a blank line, so Ctrl+Return never splits a line. The line end that
// textview_get_current_line leaves off is put back for the fragment.
gboolean run_current_line(GtkWidget *view, windata_t *vwin)
{
    gchar *line = textview_get_current_line(view, 0);
    if (line != nullptr) {
        std::string text = std::string(line) + "\n";
        g_free(line);
        gui_hooks.run_script_fragment(vwin, text.c_str());
    }
    return TRUE;
}

// Both letter cases are tested because Shift or Caps Lock changes the key value. Alt together with
// Ctrl+R picks the silent run. FALSE hands other combinations on to the text view.
gboolean script_ctrl_key(GtkWidget *view, guint k, guint state, windata_t *vwin)
{
    if (k == GDK_KEY_r || k == GDK_KEY_R) {
        if (state & GDK_MOD1_MASK) {
            gui_hooks.run_script_silent(nullptr, vwin);
        } else {
            gui_hooks.do_run_script(nullptr, vwin);
        }
        return TRUE;
    }
    if (k == GDK_KEY_v || k == GDK_KEY_V) {
        text_paste(view, vwin);
        return TRUE;
    }
    if (key_is_return(k)) {
        return run_current_line(view, vwin);
    }
    if (k == GDK_KEY_i || k == GDK_KEY_I) {
        auto_indent_script(view, vwin);
        return TRUE;
    }
    return FALSE;
}

// Indentation comes before completion: smart Tab takes the key when only white space precedes the
// cursor, and otherwise reports whether a word is there to complete. FALSE lets the text view
// handle Tab in its own way.
gboolean script_tab_key(GtkWidget *view, windata_t *vwin)
{
    if (smarttab) {
        int may_complete = 0;
        if (maybe_insert_smart_tab(view, &may_complete)) {
            return TRUE;
        }
        if (tuvik_completion == 2 && may_complete) {
            call_user_completion(view);
            return TRUE;
        }
        return FALSE;
    }
    if (maybe_try_completion(view, vwin->role)) {
        call_user_completion(view);
        return TRUE;
    }
    return FALSE;
}

} // namespace

// Accepts null. The window and the buffer are borrowed, so only the chunk and the struct itself
// are freed.
void destroy_textbit(textbit *tb)
{
    if (tb != nullptr) {
        g_free(tb->chunk);
        g_free(tb);
    }
}

// When ptb comes back non-null, the menu's items point to it and the caller must free it once the
// menu is destroyed, as script_popup_handler arranges. It is null for foreign scripts and for a
// fully commented region in a view.
GtkWidget *build_script_popup(windata_t *vwin, textbit **ptb)
{
    GtkWidget *menu = build_text_popup(vwin);
    if (menu == nullptr) {
        menu = gtk_menu_new();
    }
    *ptb = nullptr;
    if (!is_foreign_script_role(vwin->role)) {
        textbit *tb = g_new0(textbit, 1);
        tb->vwin = vwin;
        tb->buf = view_buffer(vwin->text);
        set_region(tb);
        tb->commented = comment_state(tb->chunk);
        add_region_items(menu, vwin, tb);
        // The same condition under which add_region_items leaves without adding an item, so no
        // callback holds tb and it can be freed here.
        if (tb->commented > 0 && !is_native_script_role(vwin->role)) {
            destroy_textbit(tb);
            tb = nullptr;
        }
        *ptb = tb;
    }
    add_item(menu, _("Preferences..."), G_CALLBACK(call_prefs_dialog), vwin);
    // the text popup leaves these out of a script editor's menu: they go last
    if (vwin->role == TUVIK_SCRIPT_EDIT) {
        if (window_is_undockable(vwin)) {
            add_undock_popup_item(menu, vwin);
        } else if (window_is_dockable(vwin)) {
            add_dock_popup_item(menu, vwin);
        }
    }
    return menu;
}

gboolean script_popup_handler(GtkWidget *view, GdkEventButton *event, windata_t *vwin)
{
    if (event->button != 3) {
        return FALSE;
    }
    // The old menu goes first: its destroy handler releases the old textbit and clears the
    // pointer, which must not happen after the new menu has been stored there.
    if (vwin->popup != nullptr) {
        gtk_widget_destroy(vwin->popup);
        vwin->popup = nullptr;
    }
    textbit *tb = nullptr;
    vwin->popup = build_script_popup(vwin, &tb);
    if (tb != nullptr) {
        g_signal_connect(G_OBJECT(vwin->popup), "destroy", G_CALLBACK(popup_destroyed), tb);
    } else {
        g_signal_connect(G_OBJECT(vwin->popup), "destroy", G_CALLBACK(clear_popup_pointer), vwin);
    }
    gtk_menu_popup_at_pointer(GTK_MENU(vwin->popup), (GdkEvent *) event);
    // TRUE ends the handling of the click, so the text view does not open its own context menu on
    // top.
    return TRUE;
}

void exec_script_text(GtkWidget *, textbit *tb)
{
    if (tb->chunk == nullptr) {
        return;
    }
    if (is_native_script_role(tb->vwin->role)) {
        gui_hooks.run_native_script(tb->vwin, tb->chunk, nullptr, 0);
    } else {
        gui_hooks.run_script_fragment(tb->vwin, tb->chunk);
    }
    // Freed and cleared after the run: a second activation returns at the test above, and
    // destroy_textbit later passes null to g_free, which is harmless.
    g_free(tb->chunk);
    tb->chunk = nullptr;
}

void comment_or_uncomment_text(GtkWidget *, textbit *tb)
{
    rebuild_region(tb, tb->commented > 0 ? uncomment_line : comment_line);
}

void indent_region(GtkWidget *, textbit *tb)
{
    if (smarttab) {
        normalize_indent(tb->buf, tb->chunk, &tb->start, &tb->end, 1);
    } else {
        rebuild_region(tb, indent_line);
    }
}

void unindent_region(GtkWidget *, textbit *tb)
{
    rebuild_region(tb, unindent_line);
}

// Covers the text from the "function " line above the cursor to the end of the line with the next
// "end function", or to the end of the buffer if there is none. The final line end stays outside
// the range, which is why normalize_indent is told that this is a region.
void indent_function(GtkWidget *, textbit *tb)
{
    GtkTextIter cursor, fstart, e, eend, fend;
    get_cursor(tb->buf, &cursor);
    if (!find_line_start_backward(&cursor, "function ", &fstart)) {
        return;
    }
    if (find_line_start_forward(&cursor, "end function", &e, &eend)) {
        fend = eend;
        if (!gtk_text_iter_ends_line(&fend)) {
            gtk_text_iter_forward_to_line_end(&fend);
        }
    } else {
        gtk_text_buffer_get_end_iter(tb->buf, &fend);
    }
    gchar *text = gtk_text_buffer_get_text(tb->buf, &fstart, &fend, FALSE);
    normalize_indent(tb->buf, text, &fstart, &fend, 1);
    g_free(text);
}

// The whole buffer is replaced, which invalidates iterators and moves the cursor, so the position
// is saved as a line number and an at-end flag. The column is not kept: the cursor returns to the
// end of its line if it was there, else to the start. The scroll position is restored last.
void auto_indent_script(GtkWidget *, windata_t *vwin)
{
    GtkTextBuffer *tbuf = view_buffer(vwin->text);
    GtkTextIter cursor, start, end;
    get_cursor(tbuf, &cursor);
    int line = gtk_text_iter_get_line(&cursor);
    bool at_end = gtk_text_iter_ends_line(&cursor);
    GtkAdjustment *adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(vwin->text));
    double pos = adj != nullptr ? gtk_adjustment_get_value(adj) : 0;
    gtk_text_buffer_get_bounds(tbuf, &start, &end);
    gchar *text = gtk_text_buffer_get_text(tbuf, &start, &end, FALSE);
    normalize_indent(tbuf, text, &start, &end, 0);
    g_free(text);
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line(tbuf, &it, line);
    if (at_end && !gtk_text_iter_ends_line(&it)) {
        gtk_text_iter_forward_to_line_end(&it);
    }
    gtk_text_buffer_place_cursor(tbuf, &it);
    if (adj != nullptr) {
        gtk_adjustment_set_value(adj, pos);
    }
}

void indent_tuvik(GtkWidget *w, windata_t *vwin)
{
    auto_indent_script(w, vwin);
}

void call_prefs_dialog(GtkWidget *, windata_t *vwin)
{
    preferences_dialog(4, nullptr, vwin_toplevel(vwin));
}

// ---- folding ----

void hide_region(GtkWidget *, textbit *tb)
{
    GtkTextBuffer *tbuf = tb->buf;
    // Each fold gets its own unnamed tag, so the tag's boundaries enclose just this marker and its
    // data can carry this fold's marks. The tag also keeps the user from typing into the marker.
    GtkTextTag *marker = gtk_text_buffer_create_tag(tbuf, nullptr, "foreground", "gray",
                                                    "editable", FALSE, nullptr);
    gtk_text_buffer_apply_tag_by_name(tbuf, "hidden", &tb->start, &tb->end);
    // Right gravity matters here: the marker is inserted at mark1, and the mark moves behind it.
    // The two marks therefore still enclose only the hidden text, and unfolding does not take the
    // marker for part of it.
    GtkTextMark *m1 = gtk_text_buffer_create_mark(tbuf, nullptr, &tb->start, FALSE);
    GtkTextMark *m2 = gtk_text_buffer_create_mark(tbuf, nullptr, &tb->end, FALSE);
    g_object_set_data(G_OBJECT(marker), "mark1", m1);
    g_object_set_data(G_OBJECT(marker), "mark2", m2);
    g_object_set_data(G_OBJECT(marker), "show", GINT_TO_POINTER(1));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(tbuf, &at, m1);
    gtk_text_buffer_insert_with_tags(tbuf, &at, FOLD_MARKER_TEXT, -1, marker, nullptr);
    // The buffer keeps a count of its folds; unfold_hidden_region lowers it again and stops at 0.
    int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden"));
    g_object_set_data(G_OBJECT(tbuf), "n_hidden", GINT_TO_POINTER(n + 1));
    gtk_text_buffer_place_cursor(tbuf, &at);
}

void unfold_hidden_region(GtkTextBuffer *tbuf, GtkTextTag *marker, const GtkTextIter *where)
{
    GtkTextMark *m1 = static_cast<GtkTextMark *>(g_object_get_data(G_OBJECT(marker), "mark1"));
    GtkTextMark *m2 = static_cast<GtkTextMark *>(g_object_get_data(G_OBJECT(marker), "mark2"));
    g_return_if_fail(m1 != nullptr && m2 != nullptr);
    GtkTextIter a = *where, b = *where;
    int got = 0;
    // The start is tested first, because from the marker's first character a backward search would
    // look for a boundary before it.
    if (gtk_text_iter_starts_tag(&a, marker) || gtk_text_iter_backward_to_tag_toggle(&a, marker)) {
        got++;
    }
    if (gtk_text_iter_forward_to_tag_toggle(&b, marker)) {
        got++;
    }
    // Without both boundaries the function returns before anything has been changed, so the fold
    // stays intact.
    g_return_if_fail(got == 2);
    gtk_text_buffer_begin_user_action(tbuf);
    gtk_text_buffer_remove_tag(tbuf, marker, &a, &b);
    gtk_text_buffer_delete(tbuf, &a, &b);
    // The marks were read from the tag at the top, as the tag may be gone after this. Their
    // positions are fetched only below, since deleting the marker invalidated earlier iterators
    // while marks follow the text.
    gtk_text_tag_table_remove(gtk_text_buffer_get_tag_table(tbuf), marker);
    GtkTextIter h1, h2;
    gtk_text_buffer_get_iter_at_mark(tbuf, &h1, m1);
    gtk_text_buffer_get_iter_at_mark(tbuf, &h2, m2);
    gtk_text_buffer_remove_tag_by_name(tbuf, "hidden", &h1, &h2);
    gtk_text_buffer_delete_mark(tbuf, m1);
    gtk_text_buffer_delete_mark(tbuf, m2);
    gtk_text_buffer_end_user_action(tbuf);
    int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden"));
    g_object_set_data(G_OBJECT(tbuf), "n_hidden", GINT_TO_POINTER(n > 0 ? n - 1 : 0));
}

// ---- keys ----

int maybe_insert_auto_bracket(GtkWidget *view, guint keyval)
{
    const char *pair = keyval == GDK_KEY_parenleft     ? "()"
                       : keyval == GDK_KEY_bracketleft ? "[]"
                       : keyval == GDK_KEY_braceleft   ? "{}"
                                                       : nullptr;
    GtkTextBuffer *tbuf = view_buffer(view);
    if (pair == nullptr || gtk_text_buffer_get_selection_bounds(tbuf, nullptr, nullptr)) {
        return 0;
    }
    GtkTextIter cursor, lineend;
    get_cursor(tbuf, &cursor);
    lineend = cursor;
    if (!gtk_text_iter_ends_line(&lineend)) {
        gtk_text_iter_forward_to_line_end(&lineend);
    }
    // A pair is inserted only when nothing but blanks follows on the line: "f" with the cursor
    // behind it becomes "f()", while in front of "x" the key is left to the text view as a single
    // bracket.
    if (!is_blank_text(text_between(&cursor, &lineend))) {
        return 0;
    }
    gtk_text_buffer_begin_user_action(tbuf);
    gtk_text_buffer_insert(tbuf, &cursor, pair, 2);
    // The insertion leaves the iterator behind the pair; one step back puts the cursor between the
    // brackets.
    gtk_text_iter_backward_char(&cursor);
    gtk_text_buffer_place_cursor(tbuf, &cursor);
    gtk_text_buffer_end_user_action(tbuf);
    return 1;
}

int script_bracket_handler(GtkWidget *view, guint keyval)
{
    return maybe_insert_auto_bracket(view, keyval);
}

// TRUE means the key is used up, FALSE leaves it to the text view. Control combinations and F1
// come first because they also work in the view roles; everything after the role test changes text
// and is kept to the editors.
gboolean script_key_handler(GtkWidget *view, GdkEventKey *event, windata_t *vwin)
{
    guint k = event->keyval;
    guint state = event->state;
    if (state & GDK_CONTROL_MASK) {
        return script_ctrl_key(view, k, state, vwin);
    }
    if (k == GDK_KEY_F1) {
        vwin->flags |= VW_HELP_MODE;
        interactive_script_help(view, nullptr, vwin);
        return TRUE;
    }
    if (!is_native_script_role(vwin->role)) {
        return FALSE;
    }
    if (key_is_return(k)) {
        gchar *line = textview_get_current_line(view, 0);
        bool blank = line == nullptr;
        g_free(line);
        // On a blank line, inside a foreign block or without smart tabs, Return keeps its normal
        // effect. The block rules know the script's own commands and would misplace lines in
        // another language.
        if (smarttab && !blank && !in_foreign_land(view)) {
            return script_smart_return(view, (state & GDK_MOD1_MASK) != 0);
        }
        return FALSE;
    }
    // Shift+Tab is left out and, like Tab inside a foreign block, falls through to the text view.
    if (key_is_tab(k) && !(state & GDK_SHIFT_MASK) && !in_foreign_land(view)) {
        return script_tab_key(view, vwin);
    }
    if (script_auto_bracket &&
        (k == GDK_KEY_parenleft || k == GDK_KEY_bracketleft || k == GDK_KEY_braceleft)) {
        return maybe_insert_auto_bracket(view, k);
    }
    return FALSE;
}

gboolean foreign_script_key_handler(GtkWidget *, GdkEventKey *event, windata_t *vwin)
{
    if ((event->state & GDK_CONTROL_MASK) && gdk_keyval_to_lower(event->keyval) == GDK_KEY_r) {
        gui_hooks.do_run_script(nullptr, vwin);
        return TRUE;
    }
    return FALSE;
}

// The role is read once, when the handlers are connected, and roles outside these groups get none.
// The window is passed as plain signal data, so it must outlive the view's signals. Connected this
// way, the handlers run before the widget's own key handling, so returning TRUE can suppress it.
void sourceview_attach_handlers(windata_t *vwin, GtkWidget *view)
{
    int role = vwin->role;
    GObject *obj = G_OBJECT(view);
    if (is_foreign_script_role(role)) {
        g_signal_connect(obj, "key-press-event", G_CALLBACK(foreign_script_key_handler), vwin);
        g_signal_connect(obj, "button-press-event", G_CALLBACK(script_popup_handler), vwin);
    } else if (is_script_role(role)) {
        g_signal_connect(obj, "key-press-event", G_CALLBACK(script_key_handler), vwin);
        g_signal_connect(obj, "button-press-event", G_CALLBACK(script_popup_handler), vwin);
        g_signal_connect(obj, "button-release-event", G_CALLBACK(interactive_script_help), vwin);
    } else if (role == CMDLOG_VIEW) {
        g_signal_connect(obj, "button-release-event", G_CALLBACK(interactive_script_help), vwin);
    }
}
