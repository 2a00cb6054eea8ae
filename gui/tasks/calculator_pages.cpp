// Building blocks of the calculator's test pages: labelled entries, check
// boxes and the series choosers that fill a page from the dataset.
#include <string>
#include <glib/gi18n.h>

#include "calculator_priv.h"
#include "sikvo.h"
#include "sikvo/dataset.h"

namespace {

// The mode has to be checked as well as the type, because the two sets of type constants overlap:
// TEST_PROPORTION and NP_CORRELATION are both 2. Mode 2 is CALC_TEST_STATS.
bool is_proportion_page(const test_page *page)
{
    return page->mode == 2 && (page->type == TEST_PROPORTION || page->type == TEST_TWO_PROPORTIONS);
}

void attach_label_row(GtkWidget *table, int row, const char *label)
{
    GtkWidget *w = gtk_label_new(label);
    gtk_widget_set_halign(w, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(table), w, 0, row, 1, 1);
}

// The string is allocated with new in add_test_combo and attached without a destroy notifier, so
// GObject would not free it by itself.
void free_pbuf(GtkWidget *w, gpointer)
{
    auto *buf = (std::string *) g_object_get_data(G_OBJECT(w), "pbuf");
    delete buf;
}

void run_h_test(GtkWidget *w, test_page *page) { h_test(w, page); }

// Fills a chooser with the eligible series, in an order that depends on its position, and selects
// the first row. For position 0 the order is 1, 2, 3 and so on. With no dataset the list stays
// empty.
void add_vars_to_combo(GtkWidget *combo, int pos, const test_page *page)
{
    if (dataset == nullptr) return;
    if (pos == 0) {
        if (dataset->v < 2) return;
        for (int i = 1; i < dataset->v; i++) {
            if (var_is_ok(i, page)) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), dataset->varname[i]);
        }
    } else {
        // A second chooser starts from series 2 so that its default differs from that of the
        // first. With four series numbered 0 to 3, all eligible, the rows are 2, 3, 1.
        if (dataset->v >= 3) {
            for (int i = 2; i < dataset->v; i++) {
                if (var_is_ok(i, page)) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), dataset->varname[i]);
            }
        }
        // The loop stops at the first eligible series. If the dataset holds just series 0 and 1,
        // this is what puts series 1 in the list.
        for (int i = 1; i < dataset->v; i++) {
            if (var_is_ok(i, page)) {
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), dataset->varname[i]);
                break;
            }
        }
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
}

// Ticking the box enables the chooser and at once fills the page from the series it shows;
// unticking disables the chooser and leaves the page's figures as they are.
void chooser_toggled(GtkToggleButton *b, GtkWidget *combo)
{
    bool on = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(combo, on);
    if (on) populate_stats(combo);
}

// Returning TRUE ends the handling of the Enter key here, so the entry does not also act on it;
// other keys pass through.
gboolean catch_combo_key(GtkWidget *, GdkEventKey *key, GtkWidget *combo)
{
    if (key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter) {
        populate_stats(combo);
        return TRUE;
    }
    return FALSE;
}

// While the user types in the entry, "changed" is emitted with no active row (-1). Such partial
// names are ignored here and taken up by catch_combo_key on Enter.
void select_child_callback(GtkComboBox *combo, gpointer)
{
    if (gtk_combo_box_get_active(combo) >= 0) populate_stats(GTK_WIDGET(combo));
}

} // namespace

// Hidden series are refused on every page. The proportion pages also demand a 0/1 series, judged
// over the current sample t1 to t2, so the answer can change with the sample.
int var_is_ok(int v, const test_page *page)
{
    if (series_is_hidden(dataset, v)) return 0;
    if (is_proportion_page(page)) return sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[v]) > 0;
    return 1;
}

// Counts from series 1, with the same two conditions that var_is_ok applies on a proportion page.
// Without a dataset the loop does not start and the result is 0.
int n_ok_dummies(void)
{
    int n = 0;
    for (int i = 1; dataset != nullptr && i < dataset->v; i++) {
        if (!series_is_hidden(dataset, i) && sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[i]) > 0) n++;
    }
    return n;
}

// The entry is kept in the given slot for later reading, and pressing Enter in it runs the test
// for this page.
void test_entry(GtkWidget *table, int *rows, const char *label, test_page *page, int slot)
{
    attach_label_row(table, *rows, label);
    GtkWidget *entry = gtk_entry_new();
    gtk_grid_attach(GTK_GRID(table), entry, 1, *rows, 1, 1);
    page->w[slot] = entry;
    g_signal_connect(G_OBJECT(entry), "activate", G_CALLBACK(run_h_test), page);
    *rows += 1;
}

void add_test_check(GtkWidget *table, int *rows, const char *label, test_page *page, int active)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), active);
    gtk_grid_attach(GTK_GRID(table), b, 0, *rows, 2, 1);
    // The slot is fixed, so a page can have one such box; a second call would replace the pointer
    // to the first.
    page->w[9] = b;
    *rows += 1;
}

void add_test_label(GtkWidget *table, int *rows, const char *text)
{
    GtkWidget *w = gtk_label_new(text);
    gtk_widget_set_halign(w, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(table), w, 0, *rows, 2, 1);
    *rows += 1;
}

// Adds a check box with a series chooser beside it, which starts disabled until the box is ticked.
// populate_stats receives only the combo, so the page, the position and a string buffer travel
// with it as object data.
void add_test_combo(GtkWidget *table, int *rows, test_page *page, int pos)
{
    GtkWidget *check = gtk_check_button_new_with_label(_("Use variable from dataset"));
    gtk_grid_attach(GTK_GRID(table), check, 0, *rows, 1, 1);
    GtkWidget *combo = gtk_combo_box_text_new_with_entry();
    gtk_grid_attach(GTK_GRID(table), combo, 1, *rows, 1, 1);
    gtk_widget_set_sensitive(combo, FALSE);
    g_object_set_data(G_OBJECT(combo), "test", page);
    g_object_set_data(G_OBJECT(combo), "pos", GINT_TO_POINTER(pos));
    g_object_set_data(G_OBJECT(combo), "pbuf", new std::string);
    g_signal_connect(G_OBJECT(combo), "destroy", G_CALLBACK(free_pbuf), nullptr);
    page->w[pos == 0 ? 7 : 8] = combo;
    // The list is filled and its first row selected before "changed" is connected; otherwise
    // building the page would already trigger populate_stats.
    add_vars_to_combo(combo, pos, page);
    g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(chooser_toggled), combo);
    // Key presses go to the entry inside the combo, so the handler is connected to that child and
    // gets the combo as its data.
    g_signal_connect(G_OBJECT(gtk_bin_get_child(GTK_BIN(combo))), "key-press-event",
                     G_CALLBACK(catch_combo_key), combo);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(select_child_callback), nullptr);
    *rows += 1;
}

// The index picks the widget slot, the order of the list and the number in the label: index 1 with
// numbering gives "Variable 2".
void add_test_var_selector(GtkWidget *table, int *rows, test_page *page, int index, int numbered)
{
    gchar *label = numbered ? g_strdup_printf(_("Variable %d"), index + 1) : g_strdup(_("Variable"));
    attach_label_row(table, *rows, label);
    g_free(label);
    GtkWidget *combo = gtk_combo_box_text_new_with_entry();
    gtk_grid_attach(GTK_GRID(table), combo, 1, *rows, 1, 1);
    add_vars_to_combo(combo, index, page);
    // The slot holds the inner entry, not the combo, because chosen_series reads it with
    // gtk_entry_get_text.
    page->w[index] = gtk_bin_get_child(GTK_BIN(combo));
    *rows += 1;
}
