// The edit dialog: the one small dialog in which the user types a name, a
// formula, a command line or a block of commands (GMM, MLE, NLS, SYSTEM,
// RESTRICT) for an OK handler of the caller to read.
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <glib/gi18n.h>

#include "dlgutils.h"
#include "base_utils.h"
#include "dialogs.h"
#include "focus.h"
#include "gui_utils.h"
#include "objectsave.h"
#include "model_table.h"
#include "session.h"
#include "library.h"
#include "graph_page.h"
#include "helpfiles.h"
#include "ssheet.h"
#include "database.h"
#include "selector.h"
#include "settings.h"
#include "sikvo.h"
#include "textbuf.h"
#include "winstack.h"

// Builds one dialog in several shapes chosen by a command code: a single entry, a block of text
// with a keyword menu, or a printed equation system, each with the option widgets that suit the
// code. blocking_edit_dialog makes the record, fills the dialog and shows it; OK runs the caller's
// handler, which reads text, options and data through the edit_dialog functions and is left to
// close the dialog. The record belongs to the dialog and is freed in destroy_edit_dialog, so it
// must not be read afterwards. The open dialogs, the click targets and the last accepted block are
// kept at file level, and that block outlives its dialog.
struct edit_dialog_info_ {
    int ci;
    edit_dialog_ok_func okfunc;
    gpointer data;
    int blocking;
    int *canceled;
    sikvo_opt opt;
    GtkWidget *dialog;
    GtkWidget *vbox;
    GtkWidget *bbox;
    GtkWidget *edit;
    GtkWidget *popup;
};

// Mirrors the newest entry of open_dialogs, or null when there is none. While it is set, a new
// dialog is refused unless it is a MINIBUF one.
GtkWidget *open_edit_dialog = nullptr;

namespace {

// The block last accepted by a block editor, offered again to the next
// block editor of the same code.
struct remembered_block {
    // Text and code are set and cleared together. Code 0 stands for nothing held, so a block can't
    // be remembered under that code.
    std::string text;
    int code = 0;
    bool held() const { return code != 0; }
    void forget()
    {
        text.clear();
        code = 0;
    }
} edit_save;

// Open edit dialogs, oldest first: a command entry may open over another.
std::vector<GtkWidget *> open_dialogs;

// The entries that take a click target, chosen by varclick 1, 2 and 3 in that order. Each is null
// when no open dialog has claimed it.
GtkWidget *active_edit_id = nullptr;
GtkWidget *active_edit_name = nullptr;
GtkWidget *active_edit_text = nullptr;

// Values and labels run in parallel and must be kept in the same order. The first entry has no
// option bit, and the null after the last label ends the loop in combo_opt_changed.
const int gmm_vals[] = {0, OPT_T, OPT_I};
const char *gmm_strs[] = {N_("One-step estimation"), N_("Two-step estimation"),
                          N_("Iterated estimation"), nullptr};
const int mle_vals[] = {0, OPT_H, OPT_R, OPT_N};
const char *mle_strs[] = {N_("Outer product of gradient"), N_("Hessian"), N_("Robust (QML)"),
                          N_("Robust (HAC)"), nullptr};
// optp is pointed at the current dialog's options each time the controls are built, because the
// record it pointed to before was freed with its dialog.
opt_combo_spec gmm_opts = {nullptr, gmm_vals, gmm_strs};
opt_combo_spec mle_opts = {nullptr, mle_vals, mle_strs};

// Keywords of the block editors' right-click menu, by action number.
struct popup_item {
    const char *label;
    const char *keyword;
};
// A row's position is its action number, stored on the menu item and tested in popup_offers, so
// moving a row means changing the cases there as well.
const popup_item popup_items[] = {
    {N_("Add equation"), "equation "},
    {N_("Add derivative"), "deriv "},
    {N_("Add identity"), "identity "},
    {N_("Add list of endogenous variables"), "endog "},
    {N_("Add list of instruments"), "instr "},
};

const char *GMM_TEMPLATE =
    "# initializations go here\n\n\ngmm\n  orthog\n  weights\n  params\nend gmm\n";
const char *SYSTEM_TEMPLATE = "system\n\nend system\n";

bool is_block_code(int ci)
{
    return ci == GMM || ci == MLE || ci == NLS || ci == RESTRICT || ci == SYSTEM;
}

// Returns 0 for dialogs without a Help button. For RESTRICT, data must be the viewer window the
// restriction applies to, and its role picks the help topic; without data the general topic is
// used.
int help_code_for(int ci, gpointer data)
{
    if (ci == 0 || ci == 39 || ci == NAME_FIRST_VAR || ci == MINIBUF) {
        return 0;
    }
    if (ci == RESTRICT && data != nullptr) {
        int role = ((windata_t *) data)->role;
        if (role == MODEL_WINDOW) return RESTRICT_MODEL;
        if (role == SYSTEM) return RESTRICT_SYSTEM;
        if (role == VECM) return RESTRICT_VECM;
        return RESTRICT;
    }
    return ci;
}

// The caller frees the result with g_free.
gchar *text_view_get_all(GtkWidget *view)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buf, &start, &end);
    return gtk_text_buffer_get_text(buf, &start, &end, FALSE);
}

void text_view_set_all(GtkWidget *view, const char *text)
{
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
}

// The model being revised, when the dialog was opened with one.
const MODEL *revised_model(const edit_dialog_info *info, const char *deflt)
{
    // data counts as a model only when default text came with it. A caller that passes data alone
    // gets null here, and the option widgets start from their defaults.
    return info->data != nullptr && deflt != nullptr ? (const MODEL *) info->data : nullptr;
}

// Runs as the dialog is destroyed, however it was closed, and is the one place where the record is
// freed.
void destroy_edit_dialog(GtkWidget *w, edit_dialog_info *info)
{
    // a command entry may close while another edit dialog stays open:
    // only what belongs to this one is cleared
    open_dialogs.erase(std::remove(open_dialogs.begin(), open_dialogs.end(), w),
                       open_dialogs.end());
    // The newest of the remaining dialogs takes over, so closing a command entry leaves the dialog
    // beneath it registered as open.
    open_edit_dialog = open_dialogs.empty() ? nullptr : open_dialogs.back();
    for (GtkWidget **t : {&active_edit_id, &active_edit_name, &active_edit_text}) {
        if (*t == info->edit) {
            *t = nullptr;
        }
    }
    // Destroying the menu runs popup_destroyed, which writes to info, so this must come before
    // info is freed.
    if (info->popup != nullptr) {
        gtk_widget_destroy(info->popup);
    }
    g_free(info);
}

void edit_dialog_ok(GtkWidget *button, edit_dialog_info *info)
{
    if (info->okfunc != nullptr) {
        // The handler may close the dialog and so free info; nothing here touches info after the
        // call.
        info->okfunc(button, info);
    } else {
        gtk_widget_destroy(info->dialog);
    }
}

void clear_dlg_previous(GtkButton *, edit_dialog_info *info)
{
    // Forgetting the block as well as emptying the view keeps it from coming back in the next
    // dialog of the same code.
    edit_save.forget();
    text_view_set_all(info->edit, "");
}

// ---- the right-click keyword menu ----

void popup_destroyed(GtkWidget *, edit_dialog_info *info) { info->popup = nullptr; }

// Puts the keyword on the cursor's line if that is empty, else on a new line below it. With the
// cursor anywhere in "y = a + b", choosing "Add derivative" keeps that line whole and starts the
// next with "deriv ".
void edit_popup_click(GtkWidget *item, edit_dialog_info *info)
{
    int action = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "action"));
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(info->edit));
    GtkTextIter pos;
    gtk_text_buffer_get_iter_at_mark(buf, &pos, gtk_text_buffer_get_insert(buf));
    GtkTextIter start = pos, end = pos;
    gtk_text_iter_set_line_offset(&start, 0);
    // gtk_text_iter_forward_to_line_end goes on to the end of the next line when it already stands
    // at a line end, hence the test.
    if (!gtk_text_iter_ends_line(&end)) {
        gtk_text_iter_forward_to_line_end(&end);
    }
    const char *keyword = popup_items[action].keyword;
    if (gtk_text_iter_equal(&start, &end)) {
        gtk_text_buffer_insert(buf, &pos, keyword, -1);
    } else {
        std::string s = std::string("\n") + keyword;
        // With the cursor at the insertion point, the inserted text pushes it along, and the user
        // can go on typing right after the keyword.
        gtk_text_buffer_place_cursor(buf, &end);
        gtk_text_buffer_insert(buf, &end, s.c_str(), -1);
    }
    gtk_widget_destroy(info->popup);
}

// Decides which menu rows suit the command. The lists of endogenous variables and of instruments
// are offered until their keyword appears somewhere in the text; the other rows can be used
// repeatedly.
bool popup_offers(int ci, int action, const char *text)
{
    switch (action) {
    case 0:
    case 2:
        return ci == SYSTEM;
    case 1:
        return ci == MLE || ci == NLS;
    case 3:
        return ci == SYSTEM && strstr(text, "endog ") == nullptr;
    case 4:
        return ci == SYSTEM && strstr(text, "instr ") == nullptr;
    }
    return false;
}

// The rows depend on the text at this moment, which is why the handler builds a new menu for each
// right click and doesn't reuse the last one.
GtkWidget *build_edit_popup(edit_dialog_info *info)
{
    gchar *text = text_view_get_all(info->edit);
    GtkWidget *menu = gtk_menu_new();
    for (int i = 0; i < (int) G_N_ELEMENTS(popup_items); i++) {
        if (!popup_offers(info->ci, i, text)) {
            continue;
        }
        GtkWidget *item = gtk_menu_item_new_with_label(_(popup_items[i].label));
        g_object_set_data(G_OBJECT(item), "action", GINT_TO_POINTER(i));
        g_signal_connect(G_OBJECT(item), "activate", G_CALLBACK(edit_popup_click), info);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    g_free(text);
    g_signal_connect(G_OBJECT(menu), "destroy", G_CALLBACK(popup_destroyed), info);
    return menu;
}

gboolean edit_dialog_popup_handler(GtkWidget *, GdkEventButton *event, edit_dialog_info *info)
{
    // Other buttons are passed on, so that placing the cursor and selecting text work as usual.
    // TRUE for the right button keeps the text view's own menu from opening.
    if (event->button != 3) {
        return FALSE;
    }
    if (info->popup != nullptr) {
        gtk_widget_destroy(info->popup);
    }
    // popup_offers has no row for these two codes and the menu would be empty, so the click is
    // just swallowed.
    if (info->ci == GMM || info->ci == RESTRICT) {
        return TRUE;
    }
    info->popup = build_edit_popup(info);
    gtk_menu_popup_at_pointer(GTK_MENU(info->popup), (GdkEvent *) event);
    return TRUE;
}

// ---- the parts of the dialogs ----

GtkWidget *dlg_text_edit_new(int *hsize, gboolean editable)
{
    GtkWidget *view = gtk_text_view_new_with_buffer(gtk_text_buffer_new(nullptr));
    // The view holds its own reference to the buffer, so the one from its creation is dropped
    // here; the buffer then goes away with the view.
    g_object_unref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 4);
    // The font must be set before the width is measured below. With characters 8 pixels wide the
    // result is 8 * 62 + 48 = 544 pixels.
    if (fixed_font != nullptr) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_override_font(view, fixed_font);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    *hsize = get_char_width(view) * 62 + 48;
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), editable);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), editable);
    return view;
}

void pack_text_view(edit_dialog_info *info, gboolean editable)
{
    int hsize = 0;
    info->edit = dlg_text_edit_new(&hsize, editable);
    // The size request goes on the scrolled window, so long text scrolls and doesn't stretch the
    // dialog.
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(sw, hsize, 200);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), info->edit);
    gtk_box_pack_start(GTK_BOX(info->vbox), sw, TRUE, TRUE, 5);
}

void pack_block_note(edit_dialog_info *info, const char *note)
{
    const char *help = _("(Please refer to Help for guidance)");
    // The hint about the right click is added for just those codes that popup_offers has rows for.
    gchar *s = info->ci == MLE || info->ci == NLS || info->ci == SYSTEM
                   ? g_strdup_printf("%s\n%s\n%s", note, help, _("right-click for some shortcuts"))
                   : g_strdup_printf("%s\n%s", note, help);
    GtkWidget *label = gtk_label_new(s);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(GTK_BOX(info->vbox), label, FALSE, FALSE, 10);
    g_free(s);
}

// A block editor; returns whether it offers a Clear button.
bool make_block_editor(edit_dialog_info *info, const char *note, const char *deflt)
{
    pack_block_note(info, note != nullptr ? note : "");
    pack_text_view(info, TRUE);
    gtk_window_set_resizable(GTK_WINDOW(info->dialog), TRUE);
    g_signal_connect(G_OBJECT(info->edit), "button-press-event",
                     G_CALLBACK(edit_dialog_popup_handler), info);
    // The starting text is chosen in order: the caller's text, the remembered block of the same
    // code, a template, nothing. RESTRICT passes over the caller's text and goes on to the
    // remembered block.
    if (deflt != nullptr && info->ci != RESTRICT) {
        text_view_set_all(info->edit, deflt);
        return false;
    }
    if (edit_save.held() && edit_save.code == info->ci) {
        text_view_set_all(info->edit, edit_save.text.c_str());
        return true;
    }
    // Templates appear when no block is held at all. After an MLE block has been accepted, a GMM
    // dialog therefore starts empty, without the template and without a Clear button.
    if (!edit_save.held() && (info->ci == GMM || info->ci == SYSTEM)) {
        text_view_set_all(info->edit, info->ci == GMM ? GMM_TEMPLATE : SYSTEM_TEMPLATE);
        GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(info->edit));
        GtkTextIter pos;
        // Lines count from 0, so the cursor lands on the second one: the blank line under the GMM
        // comment, or the one between "system" and "end system".
        gtk_text_buffer_get_iter_at_line(buf, &pos, 1);
        gtk_text_buffer_place_cursor(buf, &pos);
        return true;
    }
    return false;
}

// A saved or revised system, printed as its block.
void make_system_view(edit_dialog_info *info, const char *title, gboolean editable)
{
    pack_text_view(info, editable);
    gtk_window_set_resizable(GTK_WINDOW(info->dialog), TRUE);
    PRN *prn = nullptr;
    // If no buffer can be had, the view is simply left empty. The text is copied into the view
    // before the printer is destroyed.
    if (bufopen(&prn) == 0) {
        print_equation_system_info((const equation_system *) info->data, dataset, 0, prn);
        text_view_set_all(info->edit, sikvo_print_get_buffer(prn));
        sikvo_print_destroy(prn);
    }
    (void) title;
}

void make_one_line(edit_dialog_info *info, const char *prompt, const char *deflt)
{
    GtkWidget *label = gtk_label_new(prompt != nullptr ? prompt : "");
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0);
    gtk_box_pack_start(GTK_BOX(info->vbox), label, TRUE, TRUE, 5);
    info->edit = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(info->vbox), info->edit, TRUE, TRUE, 5);
    // Without a handler there is nothing to submit, so Enter isn't tied to the OK button.
    if (info->okfunc != nullptr) {
        gtk_entry_set_activates_default(GTK_ENTRY(info->edit), TRUE);
    }
    if (deflt != nullptr && *deflt != '\0') {
        gtk_entry_set_text(GTK_ENTRY(info->edit), deflt);
        // The default is selected whole, so typing replaces it.
        gtk_editable_select_region(GTK_EDITABLE(info->edit), 0, -1);
    }
    // Connected after the default text is set; otherwise filling the entry would already try to
    // raise a dialog that isn't shown yet.
    g_signal_connect(G_OBJECT(info->edit), "changed", G_CALLBACK(raise_and_focus_dialog),
                     info->dialog);
}

// The check button works directly on info->opt, whose address it is given. The record lives as
// long as the dialog, so the address stays valid for the button.
void add_switch(edit_dialog_info *info, sikvo_opt bit, const char *label, bool active)
{
    GtkWidget *b = sikvo_option_check_button(label, &info->opt, bit);
    if (active) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), b, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(info->vbox), hbox, FALSE, FALSE, 0);
}

// Lets the user set the optimizer and its limits. Iterations, tolerance and memory are written to
// the library's settings and so reach beyond this dialog, while the choice of optimizer is kept in
// this dialog's options as OPT_L.
void mle_gmm_iters_dialog(GtkWidget *, edit_dialog_info *info)
{
    int maxit = 0;
    double tol = 0;
    BFGS_defaults(&maxit, &tol, info->ci);
    if (maxit < 1) {
        maxit = 1000;
    }
    int lmem = libset_get_int(LBFGS_MEM);
    // 2 stands for L-BFGS and 1 for BFGS. L-BFGS is preselected if this dialog or the library's
    // setting asks for it.
    int optim = (info->opt & OPT_L) || libset_get_bool(USE_LBFGS) ? 2 : 1;
    // On a cancel neither the settings nor the options change.
    if (iter_control_dialog(&optim, &maxit, &tol, &lmem, info->dialog) == -1) {
        return;
    }
    int err = libset_set_int(BFGS_MAXITER, maxit);
    // The first failure is kept and the later settings are skipped.
    err = err ? err : libset_set_double(BFGS_TOLER, tol);
    if (!err && optim == 2) {
        info->opt |= OPT_L;
        err = libset_set_int(LBFGS_MEM, lmem);
    } else {
        info->opt &= ~OPT_L;
    }
    if (err) {
        errbox(_("Error setting values"));
    }
}

void add_bfgs_controls(edit_dialog_info *info, GtkWidget *hbox)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget *b = gtk_button_new_from_stock("gtk-preferences");
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(mle_gmm_iters_dialog), info);
    gtk_box_pack_end(GTK_BOX(hbox), b, FALSE, FALSE, 5);
}

// The combo's starting entry for a revised model: the first of bits that
// the model has, else 0.
int combo_start(const MODEL *pmod, const int *vals, int n)
{
    // Starts at 1 because entry 0 has no bit to look for. For gmm_vals, a model with OPT_I gives
    // 2, and one with neither bit gives 0.
    for (int i = 1; pmod != nullptr && i < n; i++) {
        if (pmod->opt & (sikvo_opt) vals[i]) {
            return i;
        }
    }
    return 0;
}

void add_gmm_controls(edit_dialog_info *info, const MODEL *pmod)
{
    add_switch(info, OPT_V, _("Show details of iterations"), false);
    gmm_opts.optp = &info->opt;
    if (pmod != nullptr) {
        // OPT_L has no widget of its own here, so it is copied from the revised model; otherwise
        // estimating again would lose the choice of L-BFGS.
        info->opt |= pmod->opt & OPT_L;
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *combo = sikvo_opts_combo(&gmm_opts, combo_start(pmod, gmm_vals, 3));
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    add_bfgs_controls(info, hbox);
    gtk_box_pack_start(GTK_BOX(info->vbox), hbox, FALSE, FALSE, 5);
}

void add_mle_controls(edit_dialog_info *info, const MODEL *pmod)
{
    add_switch(info, OPT_V, _("Show details of iterations"), false);
    mle_opts.optp = &info->opt;
    if (pmod != nullptr) {
        info->opt |= pmod->opt & OPT_L;
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Standard errors")), FALSE, FALSE, 5);
    // HAC standard errors need observations ordered in time. A missing dataset counts as not being
    // a time series, and the mask is then applied.
    bool ts = dataset != nullptr &&
              (dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES);
    int masked[] = {1, 3};
    GtkWidget *combo = sikvo_opts_combo_masked(&mle_opts, combo_start(pmod, mle_vals, 3),
                                               ts ? nullptr : masked);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(info->vbox), hbox, FALSE, FALSE, 5);
    hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    add_bfgs_controls(info, hbox);
    gtk_box_pack_start(GTK_BOX(info->vbox), hbox, FALSE, FALSE, 5);
}

void add_restrict_switches(edit_dialog_info *info)
{
    // For RESTRICT, data is the viewer window, as in help_code_for. Bootstrap is offered for OLS
    // models and full estimates for a VECM; other windows get no switch.
    windata_t *vwin = (windata_t *) info->data;
    if (vwin == nullptr) {
        return;
    }
    if (vwin->role == MODEL_WINDOW && vwin->data != nullptr &&
        ((MODEL *) vwin->data)->ci == OLS) {
        add_switch(info, OPT_B, _("Use bootstrap"), false);
    } else if (vwin->role == VECM) {
        add_switch(info, OPT_F, _("Show full restricted estimates"), false);
    }
}

// ---- the estimator of an equation system ----

void set_sys_method(GtkComboBox *box, edit_dialog_info *info)
{
    // Reads the method from the label of the chosen combo entry, puts it into the options and sets
    // the two check buttons to match. The label must therefore end in the short name in brackets,
    // as add_system_estimator writes it.
    gchar *s = combo_box_get_active_text(box);
    char shortname[8] = {0};
    // The last bracket is searched for, since the full name may contain brackets too. From "Name
    // (x) (abc)" this yields "abc".
    const char *p = s != nullptr ? strrchr(s, '(') : nullptr;
    if (p != nullptr) {
        size_t n = strcspn(p + 1, ")");
        // The size given counts the closing zero: for "abc)" n is 3 and the limit 4, which copies
        // "abc". Names of more than 7 characters are cut to fit the array.
        g_strlcpy(shortname, p + 1, MIN(n + 1, sizeof shortname));
    }
    g_free(s);
    int method = system_method_from_string(shortname);
    GtkWidget *bt = (GtkWidget *) g_object_get_data(G_OBJECT(box), "bt");
    GtkWidget *bv = (GtkWidget *) g_object_get_data(G_OBJECT(box), "bv");
    // The two check button bits are kept and everything else is replaced, so the code of the
    // method chosen before doesn't linger.
    info->opt = (info->opt & (OPT_T | OPT_V)) | (sikvo_opt) method;
    // Three cases: for these methods iteration is the user's choice, and the details button
    // follows it; FIML is iterative by nature, so the switch is set and locked; for the rest it is
    // cleared and locked.
    if (method == SYS_METHOD_SUR || method == SYS_METHOD_3SLS || method == SYS_METHOD_WLS) {
        gtk_widget_set_sensitive(bt, TRUE);
        gtk_widget_set_sensitive(bv, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(bt)));
    } else if (method == SYS_METHOD_FIML) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bt), TRUE);
        gtk_widget_set_sensitive(bt, FALSE);
        gtk_widget_set_sensitive(bv, TRUE);
    } else {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bt), FALSE);
        gtk_widget_set_sensitive(bt, FALSE);
        gtk_widget_set_sensitive(bv, FALSE);
    }
}

void add_system_estimator(edit_dialog_info *info)
{
    const equation_system *sys = (const equation_system *) info->data;
    // the core keeps no method on a system yet: the first entry leads
    int current = SYS_METHOD_SUR;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Estimator")), FALSE, FALSE, 5);
    GtkWidget *combo = gtk_combo_box_text_new();
    int active = 0, n = 0;
    // Lists just the methods this system supports, so a combo position isn't a method code. active
    // counts the entries added before the current method: if one lower code is supported, it
    // becomes 1. If the current method isn't supported, active stays 0, the first entry.
    for (int m = 0; m <= SYS_METHOD_TSLS; m++) {
        if (system_supports_method(sys, m)) {
            gchar *s = g_strdup_printf("%s (%s)", _(system_method_full_string(m)),
                                       system_method_short_string(m));
            combo_box_append_text(combo, s);
            g_free(s);
            if (m == current) {
                active = n;
            }
            n++;
        }
    }
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(info->vbox), hbox, FALSE, FALSE, 5);

    GtkWidget *bt = sikvo_option_check_button(_("Iterated estimation"), &info->opt, OPT_T);
    GtkWidget *bv = sikvo_option_check_button(_("Show details of iterations"), &info->opt, OPT_V);
    // Details of iterations make sense only with iteration on, so this button follows the other
    // and starts out greyed.
    sensitize_conditional_on(bv, bt);
    gtk_widget_set_sensitive(bv, FALSE);
    for (GtkWidget *b : {bt, bv}) {
        GtkWidget *h = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_pack_start(GTK_BOX(h), b, TRUE, TRUE, 5);
        gtk_box_pack_start(GTK_BOX(info->vbox), h, FALSE, FALSE, 0);
    }
    // set_sys_method fetches both buttons from the combo, so they must be stored before its first
    // call.
    g_object_set_data(G_OBJECT(combo), "bt", bt);
    g_object_set_data(G_OBJECT(combo), "bv", bv);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    // Called by hand because the signal isn't connected yet; the options thus hold a method even
    // if the user never touches the combo.
    set_sys_method(GTK_COMBO_BOX(combo), info);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(set_sys_method), info);
}

void add_extra_widgets(edit_dialog_info *info, const char *deflt)
{
    // For these three codes data may be a model. RESTRICT passes a window and SYSTEM a system in
    // the same field, so they must not go through revised_model.
    const MODEL *pmod = info->ci == NLS || info->ci == GMM || info->ci == MLE
                            ? revised_model(info, deflt)
                            : nullptr;
    switch (info->ci) {
    case NLS:
        add_switch(info, OPT_V, _("Show details of iterations"), false);
        add_switch(info, OPT_R, _("Robust standard errors"),
                   pmod != nullptr && (pmod->opt & OPT_R));
        break;
    case GMM:
        add_gmm_controls(info, pmod);
        break;
    case MLE:
        add_mle_controls(info, pmod);
        break;
    case RESTRICT:
        add_restrict_switches(info);
        break;
    case SYSTEM:
    case 39:
        add_system_estimator(info);
        break;
    }
}

// Any other varclick, 0 included, registers no target.
void set_click_target(edit_dialog_info *info, int varclick)
{
    if (varclick == 1) {
        active_edit_id = info->edit;
    } else if (varclick == 2) {
        active_edit_name = info->edit;
    } else if (varclick == 3) {
        active_edit_text = info->edit;
    }
}

void add_buttons(edit_dialog_info *info, bool clear, int hcode)
{
    if (clear) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget *b = gtk_button_new_from_stock("gtk-clear");
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_container_add(GTK_CONTAINER(info->bbox), b);
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(clear_dlg_previous), info);
    }
    cancel_delete_button(info->bbox, info->dialog);
    // A blocking caller's flag is handed to the OK button. If the handler then refuses the input,
    // edit_dialog_reset puts the flag back to 1.
    GtkWidget *ok = info->canceled != nullptr
                        ? ok_validate_button(info->bbox, info->canceled, nullptr)
                        : ok_button(info->bbox);
    gtk_widget_grab_default(ok);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(edit_dialog_ok), info);
    if (hcode > 0) {
        context_help_button(info->bbox, hcode);
    }
}

// A title that already begins with "sikvo" is kept, and "Add" becomes "sikvo: Add". The caller
// frees the result.
gchar *dialog_title(const char *title)
{
    if (title != nullptr && strncmp(title, "sikvo", 5) == 0) {
        return g_strdup(title);
    }
    return g_strdup_printf("sikvo: %s", title != nullptr ? title : "");
}

} // namespace

// ---- the dialog ----

void blocking_edit_dialog(int ci, const char *title, const char *info_text, const char *deflt,
                          edit_dialog_ok_func okfunc, gpointer data, int varclick,
                          GtkWidget *parent, int *canceled)
{
    // One edit dialog at a time, except that a MINIBUF entry may open over another. The open
    // dialog is raised, and a caller with a flag sees its request as canceled.
    if (open_edit_dialog != nullptr && ci != MINIBUF) {
        gtk_window_present(GTK_WINDOW(open_edit_dialog));
        if (canceled != nullptr) {
            *canceled = 1;
        }
        return;
    }
    int hcode = help_code_for(ci, data);
    // The record starts zeroed, and the handlers rely on that: a null popup means no menu is open,
    // and a null canceled means the dialog doesn't block.
    edit_dialog_info *info = g_try_new0(edit_dialog_info, 1);
    if (info == nullptr) {
        return;
    }
    info->ci = ci;
    info->okfunc = okfunc;
    info->data = data;
    if (canceled != nullptr) {
        *canceled = 1;
        // The flag starts at 1, so closing the window or pressing Escape counts as a cancel.
        // Passing a flag is also what makes the dialog blocking.
        info->canceled = canceled;
        info->blocking = 1;
    }

    gchar *wtitle = dialog_title(title);
    info->dialog = sikvo_dialog_new(wtitle, parent, info->blocking ? DIALOG_BLOCKING : 0);
    g_free(wtitle);
    info->vbox = gtk_dialog_get_content_area(GTK_DIALOG(info->dialog));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    info->bbox = gtk_dialog_get_action_area(GTK_DIALOG(info->dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_box_set_homogeneous(GTK_BOX(info->bbox), TRUE);
    // From here on the dialog owns info, and destroying the dialog frees it.
    g_signal_connect(G_OBJECT(info->dialog), "destroy", G_CALLBACK(destroy_edit_dialog), info);
    g_signal_connect(G_OBJECT(info->dialog), "key-press-event", G_CALLBACK(esc_kills_window),
                     nullptr);
    open_dialogs.push_back(info->dialog);
    open_edit_dialog = info->dialog;

    bool clear = false;
    // The order of the tests matters: SYSTEM is a block code too, but with data it must show that
    // system's own text and not a remembered block or a template.
    if (ci == 39) {
        GtkWidget *label = gtk_label_new(title);
        gtk_box_pack_start(GTK_BOX(info->vbox), label, FALSE, FALSE, 10);
        make_system_view(info, title, FALSE);
    } else if (ci == SYSTEM && data != nullptr) {
        pack_block_note(info, info_text != nullptr ? info_text : "");
        make_system_view(info, title, TRUE);
        // make_system_view doesn't connect the keyword menu, because it also serves the read-only
        // view.
        g_signal_connect(G_OBJECT(info->edit), "button-press-event",
                         G_CALLBACK(edit_dialog_popup_handler), info);
        clear = true;
    } else if (is_block_code(ci)) {
        clear = make_block_editor(info, info_text, deflt);
    } else {
        make_one_line(info, info_text, deflt);
    }
    add_extra_widgets(info, deflt);

    set_click_target(info, varclick);
    // Dialogs that work with clicks in other windows, or that have a Help button, are not forced
    // to the top, where they could cover those windows.
    if (varclick == 0 && hcode == 0) {
        gtk_window_set_keep_above(GTK_WINDOW(info->dialog), TRUE);
    }
    gtk_widget_grab_focus(info->edit);
    add_buttons(info, clear, hcode);
    if (ci == GENR || ci == MINIBUF) {
        gtk_widget_set_size_request(info->dialog, 400, -1);
    }
    // a blocking dialog runs its own main loop from here until it is destroyed
    gtk_widget_show_all(info->dialog);
}

// Doesn't block: it returns once the dialog is shown, so data must stay valid until the dialog is
// closed.
void edit_dialog(int ci, const char *title, const char *info, const char *deflt,
                 edit_dialog_ok_func okfunc, gpointer data, int varclick, GtkWidget *parent)
{
    blocking_edit_dialog(ci, title, info, deflt, okfunc, data, varclick, parent, nullptr);
}

// ---- what OK handlers read ----

const gchar *edit_dialog_get_text(edit_dialog_info *info)
{
    // The text belongs to the entry, so a handler must copy what it needs before it closes the
    // dialog. The cast fits one-line dialogs; block editors are read with
    // edit_dialog_special_get_text.
    const gchar *s = gtk_entry_get_text(GTK_ENTRY(info->edit));
    if (s == nullptr || *s == '\0') {
        if (info->blocking) {
            // nothing typed is no answer: the dialog waits for one
            edit_dialog_reset(info);
        } else {
            // This frees info as well, so a handler that gets null must return without using it.
            gtk_widget_destroy(info->dialog);
        }
        return nullptr;
    }
    return s;
}

// Returns the block's text, which the caller frees with g_free. A null info just drops the
// remembered block. For empty text the block is dropped and the dialog closed, so info is gone
// when null comes back.
gchar *edit_dialog_special_get_text(edit_dialog_info *info)
{
    if (info == nullptr) {
        edit_save.forget();
        return nullptr;
    }
    gchar *s = text_view_get_all(info->edit);
    if (s == nullptr || *s == '\0') {
        g_free(s);
        edit_save.forget();
        gtk_widget_destroy(info->dialog);
        return nullptr;
    }
    // Remembered before the handler has run the block, so a block that turns out to be faulty is
    // offered again for correction.
    edit_save.text = s;
    edit_save.code = info->ci;
    return s;
}

int edit_dialog_get_action(const edit_dialog_info *info) { return info->ci; }

sikvo_opt edit_dialog_get_opt(const edit_dialog_info *info) { return info->opt; }

gpointer edit_dialog_get_data(edit_dialog_info *info) { return info->data; }

GtkWidget *edit_dialog_get_window(edit_dialog_info *info) { return info->dialog; }

// Frees info along with the dialog, so a handler must read text, options and data first.
void edit_dialog_close(edit_dialog_info *info) { gtk_widget_destroy(info->dialog); }

// Marks a blocking dialog as unanswered again after OK was pressed with input that can't be used.
// For other dialogs it does nothing.
void edit_dialog_reset(edit_dialog_info *info)
{
    if (info->blocking && info->canceled != nullptr) {
        *info->canceled = 1;
    }
}

// ---- click targets ----

GtkWidget *get_active_edit_id(void) { return active_edit_id; }

GtkWidget *get_active_edit_name(void) { return active_edit_name; }

GtkWidget *get_active_edit_text(void) { return active_edit_text; }

// An entry set here from outside isn't cleared by destroy_edit_dialog, which compares with its own
// entry; whoever sets it must set null again before the entry goes away.
void set_active_edit_name(GtkWidget *entry) { active_edit_name = entry; }

// Runs at each change of a one-line entry, so text put there from another window brings the dialog
// forward.
void raise_and_focus_dialog(GtkEditable *entry, GtkWidget *dialog)
{
    gtk_window_present(GTK_WINDOW(dialog));
    // Grabbing the focus normally selects an entry's whole text, and the next key would replace
    // it; so it is skipped while the user is typing there.
    if (!gtk_widget_has_focus(GTK_WIDGET(entry))) {
        gtk_widget_grab_focus(GTK_WIDGET(entry));
    }
}

// Sets the bit of the chosen entry and clears those of the others. Choosing "Iterated estimation"
// for GMM clears OPT_T and sets OPT_I; the first entry's value 0 changes nothing by itself.
void combo_opt_changed(GtkComboBox *box, opt_combo_spec *spec)
{
    gchar *s = combo_box_get_active_text(box);
    for (int i = 0; spec->strs[i] != nullptr; i++) {
        // The combo shows translated labels, so the comparison must translate too. If no text is
        // active, every bit of the list is cleared.
        if (s != nullptr && strcmp(s, _(spec->strs[i])) == 0) {
            *spec->optp |= (sikvo_opt) spec->vals[i];
        } else {
            *spec->optp &= ~(sikvo_opt) spec->vals[i];
        }
    }
    g_free(s);
}
