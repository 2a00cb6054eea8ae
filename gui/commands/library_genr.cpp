// Generation statements typed or composed in dialogs: read, run through
// the core's evaluator, recorded.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "sikvo.h"

namespace {

// With a decimal comma, a comma outside any parentheses, brackets,
// braces or quotes that is followed by a digit is a decimal point.
void commas_to_points(char *s)
{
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

} // namespace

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
    if (get_local_decpoint() == ',' && strchr(s, ',') != nullptr) {
        commas_to_points(s);
    }
    return s;
}

int gui_run_genr(const char *line, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    char word[VNAMELEN] = "";
    sscanf(line, "%31s", word);
    int gtype = sikvo_get_gen_type(word);
    if (gtype != 0) {
        line += strlen(word);
        while (*line == ' ') {
            line++;
        }
    } else {
        gtype = 38;
    }
    return generate(line, dset, gtype, opt, prn);
}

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
    if (full_range) {
        dataset->t1 = t1;
        dataset->t2 = t2;
    }
    unset_genr_model();
    if (err) {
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
    }
    maybe_warn();
    sikvo_print_destroy(prn);
    return 0;
}

int do_range_dummy_genr(const char *line)
{
    int err = lib_command_strcpy(line);
    return err ? err : finish_genr(nullptr, nullptr, 1);
}
