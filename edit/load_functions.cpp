// Loading function definitions into the editor's core.
#include <cstring>
#include <memory>
#include <glib/gi18n.h>

#include "load_functions.h"
#include "dialogs.h"
#include "sikvo_edit.h"
#include "sikvo/libsikvo.h"
#include "textbuf.h"

namespace {

// One command record serves every load. It is set up on the first call of load_functions and used
// again by later ones.
sikvo_cmd edcmd;
bool cmd_init_done = false;

// The longest line the loop takes, without its line end.
constexpr size_t max_line = MAXLINE - 2;

// A string longer than max_line has filled the buffer, so if it has no newline at its end it was
// cut and the line is too long.
bool ends_line(const char *s)
{
    size_t n = strlen(s);
    return n > 0 && s[n - 1] == '\n';
}

// Joins the continuation lines that follow line; 41 when a line is too long.
int join_continuations(char *line, char *line2, const char *text)
{
    int err = 0;
    while (err == 0 && top_n_tail(line, MAXLINE, &err)) {
        if (bufgets(line2, MAXLINE, text) == nullptr) {
            break;
        }
        if (strlen(line2) > max_line && !ends_line(line2)) {
            return ERR_LINE_TOO_LONG;
        }
        if (*line2 == '\0') {
            continue;
        }
        // At most MAXLINE - 1 characters may be joined, which leaves the last byte of line for the
        // terminator that strcat writes.
        if (strlen(line) + strlen(line2) > MAXLINE - 1) {
            return ERR_LINE_TOO_LONG;
        }
        strcat(line, line2);
        compress_spaces(line);
    }
    return err;
}

// While a function is being compiled, each line goes to its body. Outside one, only a line whose
// first nine characters are "function " is parsed, and other lines are passed over with 0.
int load_one_line(exec_state *state, char *line)
{
    state->flags = SCRIPT_EXEC;
    int err = 0;
    if (sikvo_compiling_function()) {
        err = sikvo_function_append_line(state);
    } else if (strncmp(line, "function ", 9) == 0) {
        err = parse_command_line(state, nullptr, nullptr);
        if (!err && state->cmd->ci == FUNC) {
            err = sikvo_cmd_exec(state, nullptr);
        }
    }
    return err;
}

int load_page_text(windata_t *page, exec_state *state, char *line, char *line2)
{
    // The text belongs to this function and is freed after the load. A null result is loaded as
    // empty text.
    gchar *text = textview_get_tuvik(page->text, 1);
    int err = real_load_functions(text != nullptr ? text : "", state, line, line2);
    g_free(text);
    return err;
}

} // namespace

int real_load_functions(const char *text, exec_state *state, char *line, char *line2)
{
    int err = 0;
    bufgets_init(text);
    while (bufgets(line, MAXLINE, text) != nullptr) {
        if (strlen(line) > max_line && !ends_line(line)) {
            err = ERR_LINE_TOO_LONG;
            break;
        }
        // Inside a comment block a line is only stripped at its end, so a continuation mark there
        // joins nothing.
        if (state->in_comment) {
            tailstrip(line);
        } else {
            err = join_continuations(line, line2, text);
            if (err) {
                gui_errmsg(err);
                break;
            }
        }
        err = load_one_line(state, line);
        if (err) {
            sikvo_errmsg_prepend(line, err);
            gui_errmsg(err);
            break;
        }
        if (state->cmd->ci == QUIT) {
            break;
        }
    }
    // The loop is left by break on errors too, so the reader opened by bufgets_init is closed on
    // every path.
    bufgets_finalize(text);
    return err;
}

int load_functions(windata_t *vwin, int all)
{
    std::unique_ptr<char[]> line(new char[MAXLINE]());
    std::unique_ptr<char[]> line2(new char[MAXLINE]());
    if (!cmd_init_done) {
        sikvo_cmd_init(&edcmd);
        cmd_init_done = true;
    }
    // Cleared because the loop tests ci after every line, including lines that parse nothing. A
    // QUIT kept from an earlier load would end this one at its first line.
    edcmd.ci = 0;
    sikvo_set_batch_mode(1);
    exec_state state;
    sikvo_exec_state_init(&state, 0, line.get(), &edcmd, nullptr, nullptr);
    int err = 0;
    if (!all) {
        err = load_page_text(vwin, &state, line.get(), line2.get());
    } else {
        // A window without tabs gives no notebook, so n is 0, nothing is loaded and the result is
        // 0.
        GtkNotebook *nb = editor_get_tabs(vwin);
        int n = nb != nullptr ? gtk_notebook_get_n_pages(nb) : 0;
        for (int i = 0; i < n; i++) {
            GtkWidget *w = gtk_notebook_get_nth_page(nb, i);
            windata_t *page = (windata_t *) g_object_get_data(G_OBJECT(w), "vwin");
            if (page != nullptr && page->role == TUVIK_SCRIPT_EDIT && textview_has_functions(page->text)) {
                // All pages share one state, and an error in one page does not keep the later ones
                // from loading.
                err = load_page_text(page, &state, line.get(), line2.get());
            }
        }
    }
    sikvo_exec_state_destroy(&state);
    return err;
}

void maybe_load_functions(windata_t *vwin)
{
    if (n_user_functions() == 0) {
        load_functions(vwin, 1);
    }
}

int textview_has_functions(GtkWidget *view)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter pos, start, end;
    gtk_text_buffer_get_start_iter(buf, &pos);
    while (gtk_text_iter_forward_search(&pos, "function ", GTK_TEXT_SEARCH_TEXT_ONLY, &start, &end,
                                        nullptr)) {
        // A match inside a line, as in "my function f", does not count. The search then goes on
        // from the end of that match, since starting at the same place would find it again.
        if (gtk_text_iter_starts_line(&start)) {
            return 1;
        }
        pos = end;
    }
    return 0;
}
