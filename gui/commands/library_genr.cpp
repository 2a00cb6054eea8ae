// Generation statements typed or composed in dialogs: read, run through
// the core's evaluator, recorded.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "fncall.h"
#include "selector.h"
#include "settings.h"
#include "ssheet.h"
#include "session.h"
#include "sikvo.h"

namespace {

// With a decimal comma, a comma outside any parentheses, brackets,
// braces or quotes that is followed by a digit is a decimal point.
void commas_to_points(char *s)
{
    // The counters run over the whole string, so only a comma at the outermost level counts: "x =
    // 1,5 + max(2,3)" becomes "x = 1.5 + max(2,3)". One character replaces another in place, so
    // the length stays the same.
    int paren = 0, bracket = 0, brace = 0;
    bool quoted = false;
    for (char *p = s; *p; p++) {
        switch (*p) {
        case '(': paren++; break;
        case ')': paren--; break;
        case '[': bracket++; break;
        case ']': bracket--; break;
        case '{': brace++; break;
        case '}': brace--; break;
        case '"': quoted = !quoted; break;
        case ',':
            if (!paren && !bracket && !brace && !quoted && g_ascii_isdigit(p[1])) {
                *p = '.';
            }
            break;
        default: break;
        }
    }
}

// With automatic icons on, a scalar opens the scalars editor and a matrix the session view.
// Otherwise the evaluator's printed text pops up, or nothing when it printed none.
void show_genr_result(int type, const char *printed)
{
    if (autoicon_on()) {
        if (type == TYPE_SCALAR) {
            edit_scalars();
        } else {
            view_session(nullptr, nullptr);
        }
    } else if (printed != nullptr && *printed != '\0') {
        infobox(printed);
    }
}

// The dialog's text, or NULL when there is none.
gchar *dialog_statement(edit_dialog_info *info) { return get_genr_string(nullptr, info); }

} // namespace

// Takes the text before the first blank as the candidate word. A statement with no blank gives 0,
// even "genr" alone, as nothing follows the word.
int is_full_genr_command(const char *s)
{
    const char *blank = strchr(s, ' ');
    if (blank == nullptr) {
        return 0;
    }
    size_t n = (size_t) (blank - s);
    // Words of 2 to 8 characters go on to the lookup; for "x = 3" the word is "x", so n is 1 and
    // the answer is 0.
    if (n < 2 || n > 8) {
        return 0;
    }
    std::string word(s, n);
    return word == "genr" || word_is_genr_alias(word.c_str());
}

// Reads the dialog when info is given, else the entry. The result is a fresh copy that the caller
// releases with g_free; blank text gives NULL.
gchar *get_genr_string(GtkWidget *entry, edit_dialog_info *info)
{
    const gchar *text = nullptr;
    if (info != nullptr) {
        text = edit_dialog_get_text(info);
    } else if (entry != nullptr) {
        text = gtk_entry_get_text(GTK_ENTRY(entry));
    }
    if (text == nullptr) {
        return nullptr;
    }
    while (g_ascii_isspace(*text)) {
        text++;
    }
    if (*text == '\0') {
        return nullptr;
    }
    gchar *s = g_strdup(text);
    // The conversion edits the copy, so the text in the widget keeps its commas.
    if (get_local_decpoint() == ',' && strchr(s, ',') != nullptr) {
        commas_to_points(s);
    }
    return s;
}

// A leading type word is cut off and passed on as a number: if "scalar" is a known type, "scalar x
// = 3" reaches the evaluator as "x = 3".
int gui_run_genr(const char *line, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    // The width 31 in the format needs VNAMELEN to be at least 32, to leave room for the final
    // null.
    char word[VNAMELEN] = "";
    sscanf(line, "%31s", word);
    int gtype = sikvo_get_gen_type(word);
    if (gtype != 0) {
        // The line must start with its first word: sscanf skips leading blanks, but this step does
        // not count them.
        line += strlen(word);
        while (*line == ' ') {
            line++;
        }
    } else {
        gtype = 38;
    }
    return generate(line, dset, gtype, opt, prn);
}

// Evaluates whatever libline holds, so callers compose it first. The dialog closes only after
// success; on an error it stays open with the user's text.
int finish_genr(MODEL *pmod, edit_dialog_info *info, int full_range)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    if (pmod != nullptr) {
        set_genr_model(pmod, 1);
    }
    int t1 = dataset->t1, t2 = dataset->t2;
    if (full_range) {
        dataset->t1 = 0;
        dataset->t2 = dataset->n - 1;
    }
    int err = gui_run_genr(libline, dataset, OPT_NONE, prn);
    // The user's sample comes back before the error test, so a failed statement cannot leave the
    // range widened.
    if (full_range) {
        dataset->t1 = t1;
        dataset->t2 = t2;
    }
    // Also ahead of the error return, so that later statements do not see this model.
    unset_genr_model();
    if (err) {
        // The message uses the print's buffer, so the print is destroyed afterwards.
        errmsg_plus(err, sikvo_print_get_buffer(prn));
        sikvo_print_destroy(prn);
        return err;
    }
    int type = genr_get_last_output_type();
    if (info != nullptr) {
        edit_dialog_close(info);
    }
    if (pmod != nullptr) {
        add_model_command_to_stack(libline, pmod->ID, 0);
    } else {
        add_command_to_stack(libline, 0);
    }
    if (type == TYPE_SERIES || type == TYPE_LIST) {
        populate_varlist();
        mark_dataset_as_modified();
    } else if (type == TYPE_SCALAR || type == TYPE_MATRIX) {
        show_genr_result(type, sikvo_print_get_buffer(prn));
    }
    maybe_warn();
    sikvo_print_destroy(prn);
    return 0;
}

// Evaluates over all observations, from 0 to n - 1, whatever the current sample is.
int do_range_dummy_genr(const char *line)
{
    int err = lib_command_strcpy(line);
    return err ? err : finish_genr(nullptr, nullptr, 1);
}

void do_genr(GtkWidget *, edit_dialog_info *info)
{
    gchar *s = dialog_statement(info);
    if (s == nullptr) {
        return;
    }
    bool empty_series = false;
    int n;
    if (is_full_genr_command(s) || strchr(s, '=') != nullptr) {
        n = lib_command_strcpy(s);
    } else if (genr_special_word(s)) {
        n = lib_command_sprintf("genr %s", s);
    } else if (sikvo_is_series(s, dataset)) {
        // a bare name would otherwise wipe the series' values
        errbox_printf(_("A series named %s already exists"), s);
        g_free(s);
        return;
    } else {
        // A new bare name such as "z" becomes "series z = NA"; after success the worksheet opens
        // on the new series to take its values.
        n = lib_command_sprintf("series %s = NA", s);
        empty_series = true;
    }
    g_free(s);
    if (n >= 0 && finish_genr(nullptr, info, 0) == 0 && empty_series) {
        mdata_select_last_var();
        show_worksheet(1);
    }
}

// Text without a type word is taken as a series: "z = x + y" is sent as "series z = x + y".
void do_selector_genr(GtkWidget *, edit_dialog_info *info)
{
    gchar *s = dialog_statement(info);
    if (s == nullptr) {
        return;
    }
    int n;
    if (is_full_genr_command(s)) {
        n = lib_command_strcpy(s);
    } else if (strchr(s, '=') == nullptr && genr_special_word(s)) {
        n = lib_command_sprintf("genr %s", s);
    } else {
        n = lib_command_sprintf("series %s", s);
    }
    g_free(s);
    // Fetched before finish_genr, which closes the dialog when it succeeds.
    gpointer sr = edit_dialog_get_data(info);
    // The selector hears only of added series. Overwriting an existing one leaves the count
    // unchanged, and nothing is registered.
    int v0 = dataset->v;
    if (n >= 0 && finish_genr(nullptr, info, 0) == 0 && dataset->v > v0) {
        selector_register_genr(dataset->v - v0, sr);
    }
}

void do_fncall_genr(GtkWidget *, edit_dialog_info *info)
{
    gchar *s = dialog_statement(info);
    if (s == nullptr) {
        return;
    }
    // The prefix test keeps "series y = f(x)" from getting the word twice.
    int n = g_str_has_prefix(s, "series ") ? lib_command_strcpy(s)
                                           : lib_command_sprintf("series %s", s);
    g_free(s);
    gpointer call = edit_dialog_get_data(info);
    int v0 = dataset->v;
    if (n >= 0 && finish_genr(nullptr, info, 0) == 0 && dataset->v > v0) {
        fncall_register_genr(dataset->v - v0, call);
    }
}

// The statement goes to the evaluator as typed, with the window's model set for it, and is logged
// under that model's ID.
void do_model_genr(GtkWidget *, edit_dialog_info *info)
{
    auto *vwin = (windata_t *) edit_dialog_get_data(info);
    gchar *s = dialog_statement(info);
    if (s == nullptr) {
        return;
    }
    int n = lib_command_strcpy(s);
    g_free(s);
    if (n >= 0) {
        finish_genr(vwin != nullptr ? (MODEL *) vwin->data : nullptr, info, 0);
    }
}
