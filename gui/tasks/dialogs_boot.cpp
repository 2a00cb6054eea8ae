// Option dialogs around estimated models: the bootstrap analysis, the BDS
// test (which runs from its own OK) and the cluster choice of robust
// standard errors.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// ---- bootstrap ----

struct boot_info {
    GtkWidget *dialog;   // borrowed
    GtkWidget *entry;    // borrowed: the replications
    // The caller's count, written by boot_ok once the entry has been read as valid, so a cancel
    // leaves it unchanged.
    int *B;
    int *k;
    // Stays -1 on a cancel; boot_ok makes it 0.
    int result = -1;
};

// One radio button's effect on the options: the bits it sets and those of its rivals that it
// clears. Within a table, set and clear together cover the same bits in each row, so changing the
// choice can't leave two of them on.
struct boot_radio {
    const char *label;
    sikvo_opt set, clear;
};

// The rows need static storage, because each button keeps a pointer to its row. The first row of
// each table is the default and sets no bit.
const boot_radio interval_radios[] = {
    {N_("Confidence interval"), 0, OPT_P | OPT_T},
    {N_("Studentized confidence interval"), OPT_T, OPT_P},
    {N_("P-value"), OPT_P, OPT_T},
};

// Going from pairs to the wild bootstrap, for example, clears OPT_X and OPT_N and sets OPT_W; bits
// outside this table, such as OPT_T, survive.
const boot_radio method_radios[] = {
    {N_("Resample residuals"), 0, OPT_X | OPT_W | OPT_N},
    {N_("Resample data \"pairs\""), OPT_X, OPT_W | OPT_N},
    {N_("Wild bootstrap"), OPT_W, OPT_X | OPT_N},
    {N_("Simulate normal errors"), OPT_N, OPT_X | OPT_W},
};

void boot_radio_clicked(GtkToggleButton *b, sikvo_opt *optp)
{
    // A change of choice toggles two buttons, the one left and the one chosen; only the latter may
    // write.
    if (gtk_toggle_button_get_active(b)) {
        auto *r = (const boot_radio *) g_object_get_data(G_OBJECT(b), "row");
        *optp = (*optp & ~r->clear) | r->set;
    }
}

void add_boot_radios(GtkWidget *vbox, const boot_radio *rows, int n, sikvo_opt *optp)
{
    GSList *group = nullptr;
    for (int i = 0; i < n; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(rows[i].label));
        // Fetched again for each button, since adding a button changes the head of the group's
        // list.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "row", (gpointer) &rows[i]);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == 0);
        // Connected after the default is set, so building the rows writes nothing and *optp keeps
        // the caller's bits until the user changes the choice.
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(boot_radio_clicked), optp);
        pack_in_hbox(b, vbox, 0);
    }
    vbox_add_hsep(vbox);
}

// Stores the row number, counted from 0 in the order of the model's regressor list, not a series
// ID.
void set_boot_coeff(GtkComboBox *c, int *k)
{
    *k = gtk_combo_box_get_active(c);
}

// The regressors' names as a combo, or NULL after an error box.
GtkWidget *coeff_combo(const MODEL *pmod, int *k)
{
    int *xlist = pmod != nullptr ? sikvo_model_get_x_list(pmod) : nullptr;
    if (xlist == nullptr) {
        // The message may come back NULL or empty, hence the general text. The error is then
        // cleared, as it has been reported here.
        const char *msg = errmsg_get_with_default(ERR_BAD_DATA);
        errbox(msg != nullptr && *msg ? msg : _("Unspecified error"));
        sikvo_error_clear();
        return nullptr;
    }
    GtkWidget *combo = gtk_combo_box_text_new();
    // Element 0 of the list is its length, so the series IDs run from 1 to xlist[0].
    for (int i = 1; i <= xlist[0]; i++) {
        combo_box_append_text(combo, dataset->varname[xlist[i]]);
    }
    // The list belongs to this function; the names have been added to the combo and it isn't
    // needed further.
    free(xlist);
    *k = (pmod->ifc && pmod->ncoeff > 1) ? 1 : 0;
    // With ifc set and more than one coefficient the choice starts at row 1, otherwise at row 0.
    // *k is filled in first because the handler, connected next, sees only later changes.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), *k);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(set_boot_coeff), k);
    return combo;
}

// A whole number of at least 1, with nothing after it.
bool read_replications(const char *s, int *B)
{
    if (s == nullptr || *s == '\0') {
        return false;
    }
    // strtol reports an overflow through errno and leaves it alone on success, so an old value has
    // to be cleared first.
    errno = 0;
    char *end = nullptr;
    long n = strtol(s, &end, 10);
    // A stop before the end of the text refuses "1e4", "50 " and "abc", while leading blanks or a
    // plus sign pass. The INT_MAX test matters where long is wider than int. *B is not written on
    // failure.
    if (errno || *end != '\0' || n < 1 || n > INT_MAX) {
        return false;
    }
    *B = (int) n;
    return true;
}

// A bad entry gives a warning and leaves the dialog open for another try; the caller's count and
// the result change only once the text is accepted.
void boot_ok(GtkWidget *, boot_info *bi)
{
    const char *s = gtk_entry_get_text(GTK_ENTRY(bi->entry));
    int B = 0;
    if (!read_replications(s, &B)) {
        warnbox(_("Invalid entry"));
        return;
    }
    *bi->B = B;
    bi->result = 0;
    gtk_widget_destroy(bi->dialog);
}

// Returns the combo's text entry, not the combo, because boot_ok reads typed numbers as well as
// the listed ones.
GtkWidget *replications_row(GtkWidget *vbox, int B)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Number of replications:")), FALSE, FALSE, 5);
    GtkWidget *combo = combo_box_text_new_with_entry();
    for (const char *s : {"100", "1000", "10000", "100000"}) {
        combo_box_append_text(combo, s);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(combo));
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 7);
    // Row 1 already shows 1000, so only another positive count needs writing: 500 replaces it,
    // while 0 or a negative count leaves 1000 as the default.
    if (B != 1000 && B > 0) {
        gchar *t = g_strdup_printf("%d", B);
        gtk_entry_set_text(GTK_ENTRY(entry), t);
        g_free(t);
    }
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return entry;
}

// ---- BDS ----

struct bds_info {
    // Lives on the stack of bdstest_dialog, whose blocking dialog keeps it valid for the handlers.
    GtkWidget *dialog;      // borrowed
    GtkWidget *order_spin;  // borrowed
    GtkWidget *corr_spin;   // borrowed
    GtkWidget *sd_spin;     // borrowed
    GtkWidget *sd_radio;    // borrowed
    GtkWidget *boot_radio;  // borrowed
    // ID of the series to test, also used to look up its name for the recorded command.
    int v;
    windata_t *vwin;        // borrowed: the model window, or NULL
};

// Listens to the standard deviation button alone, which toggles in both directions, so one of the
// two spinners is usable at a time.
void bds_criterion(GtkToggleButton *b, bds_info *bi)
{
    bool sd = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(bi->sd_spin, sd);
    gtk_widget_set_sensitive(bi->corr_spin, !sd);
}

GtkWidget *bds_spin(double lo, double hi, double start)
{
    GtkWidget *s = gtk_spin_button_new_with_range(lo, hi, 0.01);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), 2);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), start);
    return s;
}

// A BDS result of a model's residuals becomes one of the model's tests.
void attach_bds_test(windata_t *vwin)
{
    // Works on the last result, so it relies on bds_ok having just run the test. If that result is
    // not a matrix, or there is no model, nothing is attached and no message is shown.
    int type = 0, err = 0;
    auto *m = (sikvo_matrix *) get_last_result_data(&type, &err);
    auto *pmod = vwin != nullptr ? (MODEL *) vwin->data : nullptr;
    if (err || type != TYPE_MATRIX || m == nullptr || pmod == nullptr || m->cols < 2) {
        return;
    }
    ModelTest *test = model_test_new(TEST_BDS);
    if (test == nullptr) {
        return;
    }
    model_test_set_teststat(test, 10);
    // statistic and p-value of the smallest dimension
    model_test_set_value(test, sikvo_matrix_get(m, 0, 0));
    model_test_set_pvalue(test, sikvo_matrix_get(m, 0, 1));
    // the model takes the test (or drops a repeat of one it has)
    maybe_add_test_to_model(pmod, test);
    // Refreshes the window after the model's tests may have changed.
    update_model_tests(vwin);
}

void bds_ok(GtkWidget *, bds_info *bi)
{
    int order = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(bi->order_spin));
    bool sd = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(bi->sd_radio));
    bool boot = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(bi->boot_radio));
    // Only the spinner of the chosen criterion counts; the other keeps its value but is ignored.
    double x = gtk_spin_button_get_value(GTK_SPIN_BUTTON(sd ? bi->sd_spin : bi->corr_spin));
    sikvo_opt opt = sd ? OPT_S : OPT_C;
    // The criterion's number travels as the value of its option, so it has to be stored before the
    // test is run.
    set_optval_double(BDS, opt, x);
    // OPT_B is passed in both cases, and its value, 1 or 0, tells bootstrap from asymptotic
    // p-values.
    set_optval_int(BDS, OPT_B, boot ? 1 : 0);
    // A list starts with its length, so this one holds a single series.
    int list[] = {1, bi->v};
    PRN *prn = nullptr;
    if (bufopen(&prn) == 0) {
        int err = bds_test_driver(order, list, dataset, opt | OPT_B, prn);
        if (err) {
            gui_errmsg(err);
            // On failure the buffer is destroyed here; on success it goes to view_buffer and must
            // not be destroyed as well.
            sikvo_print_destroy(prn);
        } else {
            view_buffer(prn, 78, 400, "bds", PRINT, nullptr);
            // Only a successful run is recorded. For a model's residuals a script comment goes in
            // first, to say where the series came from.
            if (bi->vwin != nullptr && lib_command_strcpy("# series residual = $uhat") == 0) {
                record_command_verbatim();
            }
            char num[G_ASCII_DTOSTR_BUF_SIZE];
            // Writes a decimal point in any locale, so the recorded command doesn't change with
            // the user's language. A typical line is "bds 3 y --sdcrit=1.5 --boot=1".
            g_ascii_formatd(num, sizeof num, "%g", x);
            if (lib_command_sprintf("bds %d %s --%s=%s --boot=%d", order, dataset->varname[bi->v],
                                    sd ? "sdcrit" : "corr1", num, boot ? 1 : 0) >= 0) {
                record_command_verbatim();
            }
            if (bi->vwin != nullptr) {
                attach_bds_test(bi->vwin);
            }
        }
    }
    // Reached after a failure too, so the dialog closes whatever the test returned.
    gtk_widget_destroy(bi->dialog);
}

void add_bds_criteria(GtkWidget *vbox, bds_info *bi)
{
    vbox_add_hsep(vbox);
    pack_in_hbox(gtk_label_new(_("Criterion for closeness:")), vbox, 0);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    GtkWidget *r1 = gtk_radio_button_new_with_label(nullptr, _("First-order correlation"));
    bi->sd_radio = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1),
                                                               _("Multiple of std. dev."));
    bi->corr_spin = bds_spin(0.1, 0.9, 0.7);
    bi->sd_spin = bds_spin(0.1, 4, 1.5);
    // The correlation button is active by default, so its rival's spinner starts off.
    gtk_widget_set_sensitive(bi->sd_spin, FALSE);
    gtk_grid_attach(GTK_GRID(grid), r1, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), bi->corr_spin, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), bi->sd_radio, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), bi->sd_spin, 1, 1, 1, 1);
    // Connected after both spinners are created, as the handler touches the two of them.
    g_signal_connect(G_OBJECT(bi->sd_radio), "toggled", G_CALLBACK(bds_criterion), bi);
    pack_in_hbox(grid, vbox, 0);
}

void add_bds_pvalues(GtkWidget *vbox, bds_info *bi)
{
    vbox_add_hsep(vbox);
    GtkWidget *asy = gtk_radio_button_new_with_label(nullptr, _("Asymptotic p-values"));
    bi->boot_radio = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(asy),
                                                                 _("Bootstrap p-values"));
    // Shorter data sets start with the bootstrap: 599 observations select it, 600 leave the
    // asymptotic p-values.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bi->boot_radio), dataset->n < 600);
    pack_in_hbox(asy, vbox, 0);
    pack_in_hbox(bi->boot_radio, vbox, 0);
}

// ---- cluster ----

struct hc_info {
    GtkWidget *dialog;   // borrowed
    GtkWidget *entry;    // borrowed
    GtkWidget *cluster;  // borrowed: the "Cluster by" radio
    // The caller's buffer, which must have room for VNAMELEN bytes, because hc_ok copies up to
    // that size.
    char *cname;
    // -1 on a cancel, 0 for the first button, 1 for clustering with the name in cname.
    int result = -1;
};

void hc_ok(GtkWidget *, hc_info *hi)
{
    // Without clustering the entry isn't checked and cname keeps its old text.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hi->cluster))) {
        hi->result = 0;
        gtk_widget_destroy(hi->dialog);
        return;
    }
    gchar *s = entry_box_get_trimmed_text(hi->entry);
    if (s == nullptr || *s == '\0') {
        warnbox(_("Please specify a cluster variable"));
    } else if (current_series_index(dataset, s) < 1) {
        errbox_printf(_("'%s' is not a known series"), s);
    } else {
        g_strlcpy(hi->cname, s, VNAMELEN);
        hi->result = 1;
        gtk_widget_destroy(hi->dialog);
    }
    g_free(s);
}

} // namespace

int bootstrap_dialog(windata_t *vwin, int *pp, int *pB, sikvo_opt *popt)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    auto *pmod = vwin != nullptr ? (MODEL *) vwin->data : nullptr;
    GtkWidget *combo = nullptr;
    // Built before the dialog, so a failure can return without a window to take down. A NULL pp
    // means there is no coefficient to choose, which also drops the interval types, the graph
    // option and the help button.
    if (pp != nullptr && (combo = coeff_combo(pmod, pp)) == nullptr) {
        return -1;
    }
    boot_info bi;
    bi.B = pB;
    bi.k = pp;
    GtkWidget *parent = vwin != nullptr ? vwin_toplevel(vwin) : nullptr;
    bi.dialog = sikvo_dialog_new(_("sikvo: bootstrap analysis"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(bi.dialog));
    if (combo != nullptr) {
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gchar *s = g_strdup_printf("%s:", _("Coefficient"));
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(s), FALSE, FALSE, 5);
        g_free(s);
        gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
        vbox_add_hsep(vbox);
        add_boot_radios(vbox, interval_radios, 3, popt);
    }
    add_boot_radios(vbox, method_radios, 4, popt);
    // *pB is read here as the start value, so the caller must have set it.
    bi.entry = replications_row(vbox, *pB);
    if (pp != nullptr) {
        pack_in_hbox(sikvo_option_check_button(_("Show graph of sampling distribution"), popt,
                                               OPT_G), vbox, 0);
    }
    pack_in_hbox(sikvo_option_check_button(_("Save bootstrap data to file"), popt, OPT_A), vbox, 0);
    GtkWidget *bbox = add_ok_and_cancel(bi.dialog, G_CALLBACK(boot_ok), &bi);
    if (pp != nullptr) {
        context_help_button(bbox, BOOTSTRAP);
    } else {
        gtk_window_set_keep_above(GTK_WINDOW(bi.dialog), TRUE);
    }
    gtk_widget_show_all(bi.dialog);
    return bi.result;
}

void bdstest_dialog(int v, windata_t *vwin)
{
    if (maybe_raise_dialog()) {
        return;
    }
    // Zeroed first, then filled in by the two add functions below; bds_ok needs all the widgets
    // they store.
    bds_info bi{};
    bi.v = v;
    bi.vwin = vwin;
    bi.dialog = sikvo_dialog_new(_("sikvo: BDS test"), vwin != nullptr ? vwin_toplevel(vwin) : nullptr,
                                 DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(bi.dialog));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Maximum dimension:")), FALSE, FALSE, 5);
    // The spinner starts at its minimum, 2, the smallest dimension the test uses.
    bi.order_spin = gtk_spin_button_new_with_range(2, 10, 1);
    gtk_box_pack_start(GTK_BOX(hbox), bi.order_spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    add_bds_criteria(vbox, &bi);
    add_bds_pvalues(vbox, &bi);
    GtkWidget *bbox = add_ok_and_cancel(bi.dialog, G_CALLBACK(bds_ok), &bi);
    context_help_button(bbox, BDS);
    // Nothing is returned, because bds_ok runs the test and shows its output before the dialog
    // closes.
    gtk_widget_show_all(bi.dialog);
}

int hc_config_dialog(char *cname, sikvo_opt flags, int robust, GtkWidget *parent)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    hc_info hi;
    hi.cname = cname;
    hi.dialog = sikvo_dialog_new(nullptr, parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(hi.dialog));
    GtkWidget *first = gtk_radio_button_new_with_label(
        nullptr, robust ? _("Select from Regular HCCME options") : "QML");
    hi.cluster = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first),
                                                             _("Cluster by"));
    hi.entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(hi.entry), 32);
    gtk_entry_set_width_chars(GTK_ENTRY(hi.entry), 34);
    // cname is input as well as output and must be a valid string, empty if there is no earlier
    // choice.
    gtk_entry_set_text(GTK_ENTRY(hi.entry), cname);
    gtk_entry_set_activates_default(GTK_ENTRY(hi.entry), TRUE);
    // Clustering is preselected only if the flag is set and there is a name to show; a name
    // without the flag still appears, in an insensitive entry.
    bool clustered = (flags & 4) && *cname != '\0';
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clustered ? hi.cluster : first), TRUE);
    gtk_widget_set_sensitive(hi.entry, clustered);
    sensitize_conditional_on(hi.entry, hi.cluster);
    pack_in_hbox(first, vbox, 0);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), hi.cluster, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), hi.entry, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    GtkWidget *bbox = add_ok_and_cancel(hi.dialog, G_CALLBACK(hc_ok), &hi);
    context_help_button(bbox, CLUSTER);
    gtk_widget_show_all(hi.dialog);
    return hi.result;
}
