// The model table: estimated models gathered for one side-by-side table,
// the rules for admitting them, its window and the modeltab command.
#include <cstdio>
#include <cstring>
#include <vector>
#include <glib/gi18n.h>

#include "model_table.h"
#include "model_table_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "gui_utils.h"
#include "session.h"
#include "settings.h"
#include "textbuf.h"
#include "viewers.h"

// State shared by all the functions here. A position in models is a slot of the table, and a slot
// may be null when a model was placed beyond the end, so loops over it must test each pointer.
modeltab_state modeltab;

namespace {

// The limit is on models, not slots: model_table_precheck leaves null slots out of its count.
const int MAX_TABLE_MODELS = 12;
// The mode that sends messages to the core's error text and to prn instead of message boxes.
const int SCRIPT_MODE = 2;

bool excluded_estimator(int ci)
{
    for (int c : {ARIMA, BIPROBIT, DPANEL, GARCH, GMM, INTREG, MLE, NLS}) {
        if (ci == c) return true;
    }
    return false;
}

// A refusal: the core's message in scripts, a box otherwise, and always
// standard error.
int refuse(const char *msg, int mode)
{
    // The return value is 1 in both cases, so a caller can refuse and return in one statement.
    if (mode == SCRIPT_MODE) sikvo_errmsg_set(msg);
    else errbox(msg);
    fprintf(stderr, "%s\n", msg);
    return 1;
}

int reference_depvar(void)
{
    for (MODEL *m : modeltab.models) {
        // list[0] is the length of the list and list[1] the dependent variable. The first model
        // with a usable list decides for the whole table; -1 means that none has one.
        if (m != nullptr && m->list != nullptr && m->list[0] > 0) return m->list[1];
    }
    return -1;
}

void load_prefs(void)
{
    modeltab_prefs &p = modeltab.prefs;
    get_model_table_prefs(&p.colheads, &p.use_tstats, &p.do_pvals, &p.do_asts, &p.figs, &p.fmt);
}

void store_prefs(void)
{
    const modeltab_prefs &p = modeltab.prefs;
    set_model_table_prefs(p.colheads, p.use_tstats, p.do_pvals, p.do_asts, p.figs, p.fmt);
}

// The display settings from a bundle of option keys; 0 or an error.
int prefs_from_bundle(const sikvo_bundle *b)
{
    int err = 0;
    sikvo_array *keys = sikvo_bundle_get_keys(b, &err);
    // Changes are collected in a copy, so a bad key or value halfway through leaves the current
    // settings as they were.
    modeltab_prefs s = modeltab.prefs;
    bool digits = false, decplaces = false;
    int n = keys != nullptr ? sikvo_array_get_length(keys) : 0;
    struct key_range {
        const char *key;
        int lo, hi;
    };
    // The allowed keys with their lowest and highest values. A key outside this table is an error,
    // not ignored.
    const key_range ranges[] = {{"colheads", 1, 4}, {"tstats", 0, 1}, {"pvalues", 0, 1},
                                {"asterisks", 0, 1}, {"digits", 2, 6}, {"decplaces", 2, 6}};
    for (int i = 0; i < n && !err; i++) {
        const char *key = (const char *) sikvo_array_get_data(keys, i);
        const key_range *r = nullptr;
        for (const key_range &k : ranges) {
            if (!strcmp(k.key, key)) r = &k;
        }
        if (r == nullptr) {
            sikvo_errmsg_sprintf("modeltab: invalid option-key '%s'", key);
            err = ERR_INVALID_ARG;
            break;
        }
        int v = sikvo_bundle_get_int(b, key, &err);
        if (err) break;
        if (v < r->lo || v > r->hi) {
            err = ERR_INVALID_ARG;
        } else if (!strcmp(key, "colheads")) {
            // Users count the heading styles from 1 to 4, while the setting is stored as 0 to 3.
            s.colheads = v - 1;
        } else if (!strcmp(key, "tstats")) {
            s.use_tstats = v;
        } else if (!strcmp(key, "pvalues")) {
            s.do_pvals = v;
        } else if (!strcmp(key, "asterisks")) {
            s.do_asts = v;
        } else {
            s.figs = v;
            // Both keys write the same figure count and differ in the format letter: digits = 4
            // gives figs 4 with 'g', decplaces = 4 gives figs 4 with 'f'.
            s.fmt = !strcmp(key, "digits") ? 'g' : 'f';
            (!strcmp(key, "digits") ? digits : decplaces) = true;
        }
    }
    // The two keys overwrite each other's result, so a bundle with both is refused rather than
    // left to depend on key order.
    if (!err && digits && decplaces) err = ERR_INVALID_ARG;
    if (keys != nullptr) sikvo_array_destroy(keys);
    if (!err) {
        modeltab.prefs = s;
        store_prefs();
    }
    return err;
}

int modeltab_add_last(PRN *prn)
{
    int type = 0;
    MODEL *pmod = (MODEL *) get_last_model(&type);
    if (pmod == nullptr || type != OBJ_MODEL) {
        sikvo_errmsg_set(_("No model is available"));
        return 1;
    }
    // The check runs here because real_add_to_model_table makes none of its own. It also comes
    // before the copy, so a refused model costs nothing.
    int err = model_table_precheck(pmod, SCRIPT_MODE);
    if (err) {
        fputs("cli_modeltab_add: precheck error\n", stderr);
        return err;
    }
    // If a model with this ID can be looked up, that object joins the table, and no second one
    // with the same ID is made.
    MODEL *saved = pmod->ID > 0 ? (MODEL *) get_model_by_ID(pmod->ID) : nullptr;
    if (saved != nullptr) return real_add_to_model_table(saved, SCRIPT_MODE, 0, prn);
    // Otherwise the table gets its own copy of the last model. The table takes a reference to it
    // on success; on failure it is freed here.
    MODEL *copy = sikvo_model_copy(pmod);
    if (copy == nullptr) return ERR_NO_MEMORY;
    err = real_add_to_model_table(copy, SCRIPT_MODE, 0, prn);
    if (err) sikvo_model_free(copy);
    return err;
}

bool any_model(void)
{
    for (MODEL *m : modeltab.models) {
        if (m != nullptr) return true;
    }
    return false;
}

int print_model_table_direct(const char *fname, sikvo_opt opt, PRN *prn)
{
    if (!any_model()) {
        sikvo_errmsg_set(_("The model table is empty"));
        return 2;
    }
    // The list of parameter names has to be built from the current models before a print function
    // runs; a failure ends the call before the output file is opened.
    if (make_full_param_list() != 0) return 2;
    // The name is copied because sikvo_maybe_switch_dir works on a writable buffer. g_strlcpy
    // keeps at most 511 bytes of it.
    char path[512];
    g_strlcpy(path, fname, sizeof path);
    sikvo_maybe_switch_dir(path);
    int err = 0;
    PRN *out = sikvo_print_new_with_filename(path, &err);
    if (err) return err;
    // The suffix picks the format: .tex, .rtf, and plain text for anything else. OPT_C matters for
    // TeX alone.
    if (has_suffix(path, ".tex")) {
        sikvo_print_set_format(out, FORMAT_TEX);
        if (opt & OPT_C) sikvo_print_toggle_doc_flag(out);
        err = tex_print_model_table(out);
    } else if (has_suffix(path, ".rtf")) {
        sikvo_print_set_format(out, FORMAT_RTF);
        err = rtf_print_model_table(out);
    } else {
        err = plain_print_model_table(out);
    }
    sikvo_print_destroy(out);
    if (!err) pprintf(prn, "wrote %s\n", path);
    return err;
}

} // namespace

int in_model_table(const MODEL *pmod)
{
    if (pmod == nullptr) return 0;
    for (MODEL *m : modeltab.models) {
        if (m == nullptr) continue;
        // Two objects also count as the same model when they share a positive ID. A model without
        // one is matched by address only.
        if (m == pmod || (pmod->ID > 0 && m->ID == pmod->ID)) return 1;
    }
    return 0;
}

int model_table_precheck(MODEL *pmod, int mode)
{
    if (pmod == nullptr) return 1;
    if (excluded_estimator(pmod->ci)) {
        return refuse(_("Sorry, this model can't be put in the model table"), mode);
    }
    if (!modeltab.models.empty()) {
        int dv = reference_depvar();
        int mine = pmod->list != nullptr && pmod->list[0] > 0 ? pmod->list[1] : -1;
        if (dv != mine) {
            return refuse(_("Can't add model to table -- this model has a different dependent variable"),
                          mode);
        }
    }
    // No box is shown for a model that is already in the table, whatever the mode; the message
    // goes to the core's error text and standard error.
    int in = in_model_table(pmod);
    if (in) {
        const char *msg = _("Model is already included in the table");
        sikvo_errmsg_set(msg);
        fprintf(stderr, "%s\n", msg);
        return in;
    }
    int n = 0;
    for (MODEL *m : modeltab.models) n += m != nullptr;
    // The check runs before the model is added, so with 11 models a twelfth is accepted, and with
    // 12 the next is refused.
    if (n >= MAX_TABLE_MODELS) return refuse(_("Model table is full"), mode);
    return 0;
}

int add_to_model_table(MODEL *pmod, int mode, int pos, PRN *prn)
{
    int err = model_table_precheck(pmod, mode);
    if (err) {
        fputs("add_to_model_table: precheck failed\n", stderr);
        return err;
    }
    return real_add_to_model_table(pmod, mode, pos, prn);
}

// Places the model without any check, so callers run model_table_precheck first. The table holds
// one reference for each filled slot.
int real_add_to_model_table(MODEL *pmod, int mode, int pos, PRN *prn)
{
    if (pos <= 0) {
        modeltab.models.push_back(pmod);
    } else {
        // Positions count from 1, and the table grows with null slots up to pos. With two models
        // and pos 5 it gets five slots: 3 and 4 stay empty and the model goes into the fifth.
        if ((int) modeltab.models.size() < pos) modeltab.models.resize((size_t) pos, nullptr);
        // A model that already sits in the slot loses the table's reference before its pointer is
        // overwritten.
        if (modeltab.models[(size_t) pos - 1] != nullptr) {
            sikvo_object_unref(modeltab.models[(size_t) pos - 1], OBJ_MODEL);
        }
        modeltab.models[(size_t) pos - 1] = pmod;
    }
    sikvo_object_ref(pmod, OBJ_MODEL);
    if (mode == 0) {
        infobox(_("Model added to table"));
    } else if (mode == SCRIPT_MODE && prn != nullptr) {
        pprintf(prn, "%s\n", _("Model added to table"));
    }
    mark_session_changed();
    return 0;
}

void remove_from_model_table(const MODEL *pmod)
{
    auto &v = modeltab.models;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] != pmod) continue;
        // Removing the only slot goes through clear_model_table, so the parameter names are
        // emptied too and the reference is dropped there.
        if (v.size() == 1) {
            clear_model_table(0, nullptr);
            return;
        }
        sikvo_object_unref(v[i], OBJ_MODEL);
        // Erasing closes the gap, so later models move down one slot and positions read earlier
        // are out of date.
        v.erase(v.begin() + (long) i);
        return;
    }
}

// quiet only keeps the session from being marked as changed. The message to prn depends on prn
// alone.
void clear_model_table(int quiet, PRN *prn)
{
    if (!quiet && !modeltab.models.empty()) mark_session_changed();
    for (MODEL *m : modeltab.models) {
        if (m != nullptr) sikvo_object_unref(m, OBJ_MODEL);
    }
    modeltab.models.clear();
    modeltab.pnames.clear();
    if (prn != nullptr) pprintf(prn, "%s\n", _("Model table cleared"));
}

GList *table_model_list(void)
{
    // The list is new and belongs to the caller, who frees the list but not the models, as no
    // references are added. Empty slots are left out, and an empty table gives a null list.
    GList *list = nullptr;
    for (MODEL *m : modeltab.models) {
        if (m != nullptr) list = g_list_append(list, m);
    }
    return list;
}

int model_table_n_models(void)
{
    // Counts slots, empty ones included, so it is the right bound for model_table_model_by_index,
    // which can return null for an index within it.
    return (int) modeltab.models.size();
}

MODEL *model_table_model_by_index(int i)
{
    return i >= 0 && i < (int) modeltab.models.size() ? modeltab.models[(size_t) i] : nullptr;
}

int model_table_position(const MODEL *pmod)
{
    for (size_t i = 0; i < modeltab.models.size(); i++) {
        if (modeltab.models[i] == pmod) return (int) i + 1;
    }
    return 0;
}

int model_table_landscape(void)
{
    // Landscape starts at seven slots, and empty ones count.
    return modeltab.models.size() > 6;
}

int display_model_table(int gui)
{
    if (!any_model()) {
        const char *msg = _("The model table is empty");
        if (gui) errbox(msg);
        else sikvo_errmsg_set(msg);
        fprintf(stderr, "%s\n", msg);
        return 1;
    }
    if (make_full_param_list() != 0) return 1;
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) {
        clear_model_table(0, nullptr);
        return 1;
    }
    // The stored settings are read again just before printing, so the text follows what was last
    // saved.
    load_prefs();
    plain_print_model_table(prn);
    int shown = 0;
    for (MODEL *m : modeltab.models) shown += m != nullptr;
    // The window is made wider from the sixth model on; empty slots don't count here.
    view_buffer(prn, shown > 5 ? 90 : 78, 450, _("sikvo: model table"), MODELTAB_VIEW, nullptr);
    return 0;
}

int special_print_model_table(PRN *prn)
{
    load_prefs();
    // The format must have been set on prn beforehand. Plain text isn't handled and gives 1.
    if (tex_format(prn)) return tex_print_model_table(prn);
    if (rtf_format(prn)) return rtf_print_model_table(prn);
    return 1;
}

int modeltab_exec(const char *param, sikvo_opt opt, PRN *prn)
{
    bool have_action = param != nullptr && *param != '\0';
    // An action and an output file can't be combined. A call with neither of them and without
    // OPT_B does nothing and succeeds.
    if (have_action && (opt & OPT_O)) return ERR_BAD_OPTS;
    if (!have_action && !(opt & (OPT_B | OPT_O))) return 0;
    // The settings come first, so they already apply to a file or an action given in the same
    // command.
    if (opt & OPT_B) {
        const char *v = get_optval_string(MODELTAB, OPT_B);
        if (v != nullptr && !strcmp(v, "defaults")) {
            modeltab.prefs = modeltab_prefs();
            store_prefs();
        } else {
            sikvo_bundle *b = v != nullptr ? get_bundle_by_name(v) : nullptr;
            if (b == nullptr) {
                gui_errmsg(ERR_BAD_DATA);
                return ERR_BAD_DATA;
            }
            int err = prefs_from_bundle(b);
            if (err) {
                gui_errmsg(err);
                return err;
            }
        }
    }
    if (opt & OPT_O) {
        const char *fname = get_optval_string(MODELTAB, OPT_O);
        if (fname == nullptr || *fname == '\0') return ERR_PARSE;
        return print_model_table_direct(fname, opt, prn);
    }
    // Reached with no action when only the settings were changed.
    if (!have_action) return 0;
    int err = 0;
    if (!strcmp(param, "add")) {
        err = modeltab_add_last(prn);
    } else if (!strcmp(param, "show")) {
        err = display_model_table(0);
    } else if (!strcmp(param, "free")) {
        // Freeing a table that holds no model is not an error; it just prints nothing.
        if (any_model()) clear_model_table(0, prn);
    } else {
        err = ERR_PARSE;
    }
    if (err) gui_errmsg(err);
    return err;
}

void format_model_table(windata_t *vwin)
{
    load_prefs();
    // The dialog edits a copy. When it is cancelled or nothing differs, neither the settings nor
    // the window's text are touched.
    modeltab_prefs s = modeltab.prefs;
    if (model_table_dialog(&s.colheads, &s.use_tstats, &s.do_pvals, &s.do_asts, &s.figs, &s.fmt,
                           vwin->toplevel) < 0 ||
        s == modeltab.prefs) {
        return;
    }
    modeltab.prefs = s;
    store_prefs();
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) return;
    plain_print_model_table(prn);
    // The text goes into the existing window, so the buffer must be read before it is destroyed on
    // the next line.
    textview_set_text(vwin->text, sikvo_print_get_buffer(prn));
    sikvo_print_destroy(prn);
}
