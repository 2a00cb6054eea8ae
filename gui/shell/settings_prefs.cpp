// The preferences dialog and the console's reduced one: the rows of the
// settings table shown as widgets, tab by tab, and written back on Apply
// or OK.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "settings_priv.h"
#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "helpfiles.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "tabwin.h"
#include "textbuf.h"


namespace {

// The open dialogs, null when closed. The two are kept from being open together because both
// record their widgets in the same widget field of the table's rows; preferences_dialog_destroyed
// clears the pointers and that field.
GtkWidget *all_prefs = nullptr;
GtkWidget *console_prefs = nullptr;
// set when the language combo is put back by the program itself
bool lang_combo_reset = false;

// Key under which a combo carries its untranslated values, in the order of its entries, so a
// choice can be stored independently of the display language.
const char *VALUES_KEY = "values";

// Ties the tab number used in the table's rows to a page title, which is marked for translation
// here and translated when the page is made.
struct prefs_tab {
    int tab;
    const char *title;
};

// The order here is the order of the notebook's pages, and the number of entries sizes the
// page-to-tab array in preferences_dialog.
const prefs_tab prefs_tabs[] = {
    {1, N_("General")}, {2, N_("Plots")}, {3, N_("Programs")}, {4, N_("Editor")},
    {5, N_("Network")}, {6, N_("HCCME")}, {7, N_("MPI")},
};

const int HCCME_TAB = 6;

bool is_key(const rc_var *r, const char *key)
{
    return strcmp(r->key, key) == 0;
}

// The rows that the console's dialog leaves out, and the one it alone has.
bool row_is_shown(const rc_var *r, int tab, int console)
{
    if (r->tab != tab) {
        return false;
    }
    if (console) {
        for (const char *k : {"tabwidth", "smarttab", "script_line_numbers", "tabedit",
                              "tuvik_completion"}) {
            if (is_key(r, k)) {
                return false;
            }
        }
        return true;
    }
    return !is_key(r, "console_completion");
}

// The themes offered: those of the list that this desktop has; on this
// platform the toolkit's own themes and the GTK 3 themes installed.
std::vector<std::string> theme_choices(void)
{
#ifdef _WIN32
    std::vector<const char *> all = {"Windows-10", "Windows-10-Dark", "Adwaita"};
    if (have_win11_themes()) {
        all.push_back("Win11-round-compact");
        all.push_back("Win11-round-Dark-compact");
    }
    all.push_back("Windows 7");
    std::vector<std::string> out;
    for (const char *t : all) {
        // "Windows 7" is just the label shown; the theme is looked up as "win32".
        if (gtk_theme_installed(!strcmp(t, "Windows 7") ? "win32" : t)) {
            out.push_back(t);
        }
    }
    return out;
#else
    // These three are offered without a check; themes found in the folders below are added after
    // them.
    std::vector<std::string> out = {"Adwaita", "HighContrast", "HighContrastInverse"};
    std::vector<std::string> dirs = {std::string(g_get_home_dir()) + "/.themes",
                                     std::string(g_get_user_data_dir()) + "/themes"};
    for (const gchar *const *d = g_get_system_data_dirs(); *d != nullptr; d++) {
        dirs.push_back(std::string(*d) + "/themes");
    }
    for (const auto &d : dirs) {
        GDir *dir = g_dir_open(d.c_str(), 0, nullptr);
        // A folder that can't be opened gives a null dir, which ends the loop at once.
        while (const char *name = dir != nullptr ? g_dir_read_name(dir) : nullptr) {
            bool gtk3 = g_file_test((d + "/" + name + "/gtk-3.0").c_str(), G_FILE_TEST_IS_DIR);
            // A theme needs a gtk-3.0 subfolder to count, and one present in both a user and a
            // system folder is listed once.
            if (gtk3 && std::find(out.begin(), out.end(), name) == out.end()) {
                out.push_back(name);
            }
        }
        if (dir != nullptr) {
            g_dir_close(dir);
        }
    }
    return out;
#endif
}

// Gives the choices of a list row, untranslated; list_combo translates them for display. For rows
// flagged RC_INT the stored number is a position in the list, so reordering such a list changes
// what saved settings mean. An unknown key gives an empty list.
std::vector<std::string> list_values(const rc_var *r)
{
    static const struct { const char *key; std::vector<std::string> values; } fixed[] = {
        {"HC_xsect", {"HC0", "HC1", "HC2", "HC3", "HC3a"}},
        {"HC_tseri", {"HC0", "HC1", "HC2", "HC3", "HC3a", "HAC"}},
        {"HC_panel", {"Arellano", "PCSE", "SCC"}},
        {"HC_garch", {"QML", "BW"}},
        {"manpref", {N_("English (US letter paper)"), N_("English (A4 paper)"),
                     N_("Translation, if available")}},
        {"tuvik_completion", {N_("none"), N_("automatic, as you type"), N_("on demand, via Tab")}},
        {"console_completion",
         {N_("none"), N_("automatic, as you type"), N_("on demand, via Tab")}},
        {"icon_sizing", {N_("Automatic"), N_("small"), N_("medium")}},
        // the MPI programs of this platform
        {"mpi_pref", {"OpenMPI", "MPICH"}},
    };
    for (const auto &f : fixed) {
        if (is_key(r, f.key)) {
            return f.values;
        }
    }
    std::vector<std::string> out;
    if (is_key(r, "themepref")) {
        out = theme_choices();
    } else if (is_key(r, "sview_style")) {
        int n = 0;
        const gchar *const *ids = get_sourceview_style_ids(&n);
        out.assign(ids, ids + n);
    } else if (is_key(r, "graph_theme")) {
        int n = 0;
        char **ids = get_graph_theme_ids(&n);
        out.assign(ids, ids + n);
    } else if (is_key(r, "graph_scale")) {
        // next_graph_scale ends the series with NaN. The texts have one decimal, and active_index
        // parses them back to find the stored scale.
        for (double x = min_graph_scale(); !std::isnan(x); x = next_graph_scale(x, 1)) {
            char s[16];
            g_snprintf(s, sizeof s, "%.1f", x);
            out.push_back(s);
        }
    }
    return out;
}

// Finds the entry to preselect: the stored number itself for RC_INT rows, a comparison of parsed
// numbers for RC_FLOAT, of texts otherwise. It may append to values, so it has to run before the
// combo is filled. The result is -1 when nothing matches.
int active_index(const rc_var *r, std::vector<std::string> &values)
{
    if (r->flags & RC_INT) {
        return *(int *) r->var;
    }
    for (size_t i = 0; i < values.size(); i++) {
        bool same = (r->flags & RC_FLOAT) ? dot_atof(values[i].c_str()) == *(double *) r->var
                                          : values[i] == (const char *) r->var;
        if (same) {
            return (int) i;
        }
    }
    // a stored text that the list lacks is still shown, and kept
    if (!(r->flags & RC_FLOAT) && *(const char *) r->var != '\0') {
        values.push_back((const char *) r->var);
        return (int) values.size() - 1;
    }
    return -1;
}

// Tries the chosen language at once. If that fails, the error is shown and the combo goes back to
// its first entry; this emits "changed" again, and the flag, set beforehand, makes that nested
// call return without another test.
void try_switch_locale(GtkComboBox *combo, gpointer)
{
    if (lang_combo_reset) {
        lang_combo_reset = false;
        return;
    }
    gchar *lang = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    int err = lang != nullptr ? test_locale(lang) : 0;
    if (err) {
        lang_combo_reset = true;
        gui_errmsg(err);
        sikvo_error_clear();
        gtk_combo_box_set_active(combo, 0);
    }
    g_free(lang);
}

// Previews the chosen style on the sample text; the setting itself changes later, in
// read_back_row.
void try_switch_style(GtkComboBox *combo, GtkWidget *sample)
{
    gchar *id = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    if (id != nullptr) {
        set_style_for_textview(sample, id);
    }
    g_free(id);
}

GtkWidget *list_combo(rc_var *r)
{
    // This combo comes ready filled and carries no values array, which is why read_back_row takes
    // its visible text. The handler is connected after the initial choice is set, so opening the
    // dialog doesn't trigger a locale test.
    if (is_key(r, "langpref")) {
        int pos = 0;
        GtkWidget *combo = lang_selector_combo((const char *) r->var, &pos);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), pos);
        g_signal_connect(combo, "changed", G_CALLBACK(try_switch_locale), nullptr);
        return combo;
    }
    std::vector<std::string> values = list_values(r);
    int active = active_index(r, values);
    GtkWidget *combo = gtk_combo_box_text_new();
    // The extra slot stays null and ends the array, as g_strv_length and g_strfreev require.
    gchar **stored = g_new0(gchar *, values.size() + 1);
    for (size_t i = 0; i < values.size(); i++) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _(values[i].c_str()));
        stored[i] = g_strdup(values[i].c_str());
    }
    // The combo owns the array from here on and frees it when destroyed.
    g_object_set_data_full(G_OBJECT(combo), VALUES_KEY, stored, (GDestroyNotify) g_strfreev);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    if (r->tab == HCCME_TAB) {
        // all of the same width, fit for the longest name
        PangoLayout *pl = gtk_widget_create_pango_layout(combo, "XXArellanoXXXXX");
        int w = 0;
        pango_layout_get_pixel_size(pl, &w, nullptr);
        g_object_unref(pl);
        gtk_widget_set_size_request(combo, w, -1);
    }
    return combo;
}

// The untranslated value of a list's active entry (borrowed), or NULL.
const char *combo_value(GtkWidget *combo)
{
    // With no active entry the index is -1, which gives null. The returned text lives as long as
    // the combo.
    auto *values = (gchar **) g_object_get_data(G_OBJECT(combo), VALUES_KEY);
    int i = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
    if (values == nullptr || i < 0 || i >= (int) g_strv_length(values)) {
        return nullptr;
    }
    return values[i];
}

// The kind of chooser hangs on the untranslated description: a row whose text contains "directory"
// asks for a folder. Rewording a description in the table can therefore change what Browse does.
void browse_button_callback(GtkWidget *button, rc_var *r)
{
    int action = is_key(r, "mpi_hosts")                     ? SELECT_FILE
                 : strstr(r->description, "directory") != nullptr ? SET_PROG_PATH
                                                                  : SET_PATH;
    GtkWidget *parent = (GtkWidget *) g_object_get_data(G_OBJECT(button), "parent");
    file_selector_with_parent(action, FSEL_DATA_MISC, r->var, parent);
}

// The row above may have no widget, for instance when it is not part of the tab being shown.
void sensitize_row_above(GtkToggleButton *b, rc_var *above)
{
    if (above->widget != nullptr) {
        gtk_widget_set_sensitive(above->widget, gtk_toggle_button_get_active(b));
    }
}

// The three grids of a tab, filled as rows come.
struct tab_grids {
    // Each grid is created by the first row of its kind; pack_grid skips those still null.
    GtkWidget *entries = nullptr, *checks = nullptr, *lists = nullptr;
    GtkWidget *sample = nullptr;
    // Position of the next row in each grid. List and spin rows share one grid, and so one
    // counter.
    int n_entries = 0, n_checks = 0, n_lists = 0;
};

GtkWidget *new_grid(void)
{
    GtkWidget *g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), 10);
    gtk_grid_set_column_spacing(GTK_GRID(g), 10);
    return g;
}

GtkWidget *row_label(const rc_var *r)
{
    GtkWidget *l = gtk_label_new(_(r->description));
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

void add_check_row(tab_grids &g, rc_var *r)
{
    GtkWidget *b = gtk_check_button_new_with_label(_(r->description));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *(int *) r->var != 0);
    r->widget = b;
    // For a check row, a nonzero len means that the switch governs the row just above it in the
    // table. This depends on the table's order: that row has to be built first for its widget to
    // be found. The comparison with rc_vars keeps the first row from reaching before the table.
    if (r->len && r > rc_vars) {
        rc_var *above = r - 1;
        // Sets the starting state by hand, since the button was given its value before the handler
        // was connected.
        sensitize_row_above(GTK_TOGGLE_BUTTON(b), above);
        g_signal_connect(b, "toggled", G_CALLBACK(sensitize_row_above), above);
    }
    if (g.checks == nullptr) {
        g.checks = new_grid();
    }
    // With two per row, the third button (n_checks 2) lands in column 0 of row 1.
    int per_row = r->tab == HCCME_TAB ? 1 : 2;
    gtk_grid_attach(GTK_GRID(g.checks), b, g.n_checks % per_row, g.n_checks / per_row, 1, 1);
    g.n_checks++;
}

void add_list_row(tab_grids &g, rc_var *r, GtkWidget *dialog)
{
    GtkWidget *combo = list_combo(r);
    r->widget = combo;
    if (g.lists == nullptr) {
        g.lists = new_grid();
    }
    gtk_grid_attach(GTK_GRID(g.lists), row_label(r), 0, g.n_lists, 1, 1);
    gtk_grid_attach(GTK_GRID(g.lists), combo, 1, g.n_lists, 1, 1);
    // The sample is only created here; make_prefs_tab places it below the grids.
    if (is_key(r, "sview_style")) {
        g.sample = create_sample_source((const char *) r->var);
        if (g.sample != nullptr) {
            g_signal_connect(combo, "changed", G_CALLBACK(try_switch_style), g.sample);
        }
    }
    g.n_lists++;
}

void add_spin_row(tab_grids &g, rc_var *r)
{
    // The spin button clamps to its range, so a stored 12 shows as 8, and 8 is what gets read back
    // on Apply.
    GtkWidget *spin = gtk_spin_button_new_with_range(2, 8, 1);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 2);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), *(int *) r->var);
    r->widget = spin;
    if (g.lists == nullptr) {
        g.lists = new_grid();
    }
    gtk_grid_attach(GTK_GRID(g.lists), row_label(r), 0, g.n_lists, 1, 1);
    gtk_grid_attach(GTK_GRID(g.lists), spin, 1, g.n_lists, 1, 1);
    g.n_lists++;
}

void add_entry_row(tab_grids &g, rc_var *r, GtkWidget *dialog)
{
    GtkWidget *w;
    // A font row is a button whose label is the font's name; read_back_row takes the setting from
    // that label.
    if (r->flags & RC_FONT) {
        w = gtk_button_new_with_label(sikvo_png_font());
        g_signal_connect(w, "clicked", G_CALLBACK(gui_hooks.png_font_selector), dialog);
    } else {
        w = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(w), (const char *) r->var);
        gtk_entry_set_width_chars(GTK_ENTRY(w), 32);
        gtk_widget_set_hexpand(w, TRUE);
    }
    r->widget = w;
    if (g.entries == nullptr) {
        g.entries = new_grid();
    }
    gtk_grid_attach(GTK_GRID(g.entries), row_label(r), 0, g.n_entries, 1, 1);
    gtk_grid_attach(GTK_GRID(g.entries), w, 1, g.n_entries, 1, 1);
    if (r->flags & RC_BROWSE) {
        GtkWidget *b = gtk_button_new_with_label(_("Browse..."));
        // Gives browse_button_callback the window to use as the chooser's parent.
        g_object_set_data(G_OBJECT(b), "parent", dialog);
        g_signal_connect(b, "clicked", G_CALLBACK(browse_button_callback), r);
        gtk_grid_attach(GTK_GRID(g.entries), b, 2, g.n_entries, 1, 1);
        // make_prefs_tab greys out just the row's main widget, so the Browse button of a fixed row
        // is handled here.
        if (r->flags & RC_FIXED) {
            gtk_widget_set_sensitive(b, FALSE);
        }
    }
    g.n_entries++;
}

void pack_grid(GtkWidget *box, GtkWidget *grid)
{
    if (grid != nullptr) {
        gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
    }
}

// Selects the whole text so that typing replaces it. Nothing happens for a null key, or for a row
// that is not shown as a text entry.
void focus_row(const char *key)
{
    rc_var *r = key != nullptr ? get_rc_var(key) : nullptr;
    if (r != nullptr && r->widget != nullptr && GTK_IS_ENTRY(r->widget)) {
        gtk_widget_grab_focus(r->widget);
        gtk_editable_select_region(GTK_EDITABLE(r->widget), 0, -1);
    }
}

// A non-null widget field is taken elsewhere to mean a live widget, so the whole table is cleared
// when a dialog goes. Without this, a later Apply would read destroyed widgets.
void preferences_dialog_destroyed(GtkWidget *w, gpointer)
{
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        r->widget = nullptr;
    }
    if (w == all_prefs) {
        all_prefs = nullptr;
    } else if (w == console_prefs) {
        console_prefs = nullptr;
    }
}

void prefs_help_sensitivity(GtkNotebook *nb, GtkWidget *, guint page, GtkWidget *help)
{
    (void) nb;
    // Tabs can be left out of the notebook, so a page's index is not its tab number; the array
    // stored on the notebook translates one to the other.
    const int *shown = (const int *) g_object_get_data(G_OBJECT(nb), "tabs");
    gtk_widget_set_sensitive(help, shown != nullptr && shown[page] == HCCME_TAB);
}

// Writes to a local variable of the function that opened the dialog, whose return value then
// reports the cancellation.
void cancel_prefs(GtkButton *b, int *ret)
{
    *ret = 1;
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(b)));
}

// Settings must be applied before the dialog is destroyed: the destroy handler clears the rows'
// widgets, and nothing would be left to read back.
void apply_and_close(GtkButton *b, GtkWidget *parent)
{
    GtkWidget *dialog = gtk_widget_get_toplevel(GTK_WIDGET(b));
    apply_prefs_changes(nullptr, parent);
    gtk_widget_destroy(dialog);
}

void apply_clicked(GtkButton *, GtkWidget *parent)
{
    apply_prefs_changes(nullptr, parent);
}

// One row's widget read back; the change level is raised as the table's
// setters say.
void read_back_row(rc_var *r, int *changed)
{
    // The order of the tests matters, as a row can carry several flags: the language row and the
    // numeric lists have to be caught before the plain list case, which stores text.
    GtkWidget *w = r->widget;
    if (r->flags & RC_BOOL) {
        rcvar_set_int(r, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)), changed);
    } else if (r->flags & RC_SPIN) {
        rcvar_set_int(r, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)), changed);
    } else if (r->flags & RC_FONT) {
        // Copied straight into the setting, without raising the change level.
        g_strlcpy((char *) r->var, gtk_button_get_label(GTK_BUTTON(w)), (gsize) r->len);
    } else if ((r->flags & RC_LIST) && is_key(r, "langpref")) {
        gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w));
        // "auto" and no setting are the same choice
        if (s != nullptr && sikvo_lang_id_from_name(s) != sikvo_lang_id_from_name((char *) r->var)) {
            rcvar_set_string(r, s, changed);
        }
        g_free(s);
    } else if ((r->flags & RC_LIST) && (r->flags & RC_INT)) {
        int i = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
        // No active entry gives -1, which must not be stored as a choice.
        if (i >= 0) {
            rcvar_set_int(r, i, changed);
        }
    } else if ((r->flags & RC_LIST) && (r->flags & RC_FLOAT)) {
        const char *s = combo_value(w);
        // Without a chosen entry x takes the stored value, so the comparison below finds no
        // change.
        double x = s != nullptr ? dot_atof(s) : *(double *) r->var;
        if (x != *(double *) r->var) {
            *(double *) r->var = x;
            *changed = (r->flags & RC_RESTART) ? 2 : MAX(*changed, 1);
        }
    } else if (r->flags & RC_LIST) {
        rcvar_set_string(r, combo_value(w), changed);
    } else {
        // The entry's text belongs to GTK, so a copy is trimmed. A text of blanks alone is passed
        // on as null, the same as an empty one.
        gchar *s = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(w))));
        rcvar_set_string(r, *s != '\0' ? s : nullptr, changed);
        g_free(s);
    }
}

// Stores the dialog in the caller's global, which the destroy handler later compares to tell which
// of the two dialogs has closed.
GtkWidget *new_prefs_dialog(GtkWidget *parent, GtkWidget **pointer)
{
    GtkWidget *d = sikvo_dialog_new(_("sikvo: preferences"), parent,
                                    DIALOG_BLOCKING | DIALOG_RESIZABLE);
    *pointer = d;
    gtk_box_set_spacing(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d))), 2);
    g_signal_connect(d, "destroy", G_CALLBACK(preferences_dialog_destroyed), nullptr);
    return d;
}

GtkWidget *action_area(GtkWidget *dialog)
{
    return gtk_dialog_get_action_area(GTK_DIALOG(dialog));
}

} // namespace

void make_prefs_tab(GtkWidget *container, int tab, int console)
{
    // The container must already sit inside its dialog, because the toplevel found here becomes
    // the parent of the file and font choosers.
    GtkWidget *dialog = gtk_widget_get_toplevel(container);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    tab_grids g;
    // Rows are taken in table order, which add_check_row relies on. The kind of widget is settled
    // before RC_HIDDEN is looked at, so that flag holds back just the rows that would become text
    // entries or font buttons.
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        if (!row_is_shown(r, tab, console)) {
            continue;
        }
        if (r->flags & RC_BOOL) {
            add_check_row(g, r);
        } else if (r->flags & RC_LIST) {
            add_list_row(g, r, dialog);
        } else if (r->flags & RC_SPIN) {
            add_spin_row(g, r);
        } else if (r->flags & RC_HIDDEN) {
            continue;
        } else {
            add_entry_row(g, r, dialog);
        }
        // A fixed setting is still shown, but can't be edited.
        if ((r->flags & RC_FIXED) && r->widget != nullptr) {
            gtk_widget_set_sensitive(r->widget, FALSE);
        }
    }
    // This tab puts its lists above the check buttons; the others start with the entries.
    if (tab == HCCME_TAB) {
        pack_grid(box, g.lists);
        pack_grid(box, g.checks);
    } else {
        pack_grid(box, g.entries);
        pack_grid(box, g.checks);
        pack_grid(box, g.lists);
    }
    if (g.sample != nullptr) {
        gtk_box_pack_start(GTK_BOX(box), g.sample, FALSE, FALSE, 15);
    }
    if (GTK_IS_NOTEBOOK(container)) {
        GtkWidget *page = box;
        // The third tab scrolls vertically, with at least 360 pixels of content height, and
        // doesn't scroll sideways.
        if (tab == 3) {
            page = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page), GTK_POLICY_NEVER,
                                           GTK_POLICY_AUTOMATIC);
            gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(page), 360);
            gtk_container_add(GTK_CONTAINER(page), box);
        }
        const char *title = "";
        for (const auto &t : prefs_tabs) {
            if (t.tab == tab) {
                title = _(t.title);
            }
        }
        gtk_notebook_append_page(GTK_NOTEBOOK(container), page, gtk_label_new(title));
    } else {
        gtk_box_pack_start(GTK_BOX(container), box, TRUE, TRUE, 0);
    }
}

namespace {

// The settings the core and the estimators take from the preferences; the
// script editor has no estimators and leaves the robust-covariance
// defaults and the seasonal-adjustment programs alone.
void push_applied_settings(bool tramo_moved, bool x12a_moved)
{
    if (!gui_hooks.applies_estimation_prefs()) {
        libset_set_bool(256, *(int *) get_rc_var("shellok")->var);
        libset_set_bool(4096, *(int *) get_rc_var("robust_z")->var);
        return;
    }
    // The status of each program is set again only if its path differed from the one the core
    // held.
    if (tramo_moved) {
        set_tramo_status();
    }
    if (x12a_moved) {
        set_x12a_status();
    }
    push_robust_settings();
    gui_hooks.selector_register_hc_choice();
}

} // namespace

// Works in a fixed order: widgets into the table, corrections to the table, saving, then handing
// over to the core, the editor window and the network code. A step that alters a setting belongs
// before write_rc, or the file will miss it.
void apply_prefs_changes(GtkWidget *, GtkWidget *parent)
{
    int changed = 0;
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        // Rows without a widget, such as those of tabs not shown, keep their values.
        if (r->widget != nullptr) {
            read_back_row(r, &changed);
        }
    }
    // Level 2 means that at least one changed setting needs a restart, so one notice covers them
    // all.
    if (changed == 2) {
        infobox(_("This change will take effect when you restart sikvo"));
    }
    // The paths just read back are compared with those the core reports, and the results tell
    // push_applied_settings which programs to look at again.
    bool tramo_moved = strcmp((const char *) get_rc_var("tramo")->var, sikvo_tramo()) != 0;
    bool x12a_moved = strcmp((const char *) get_rc_var("x12a")->var, sikvo_x12_arima()) != 0;
    int *useproxy = (int *) get_rc_var("useproxy")->var;
    const char *proxy = (const char *) get_rc_var("dbproxy")->var;
    set_mpi_variant((const char *) get_rc_var("mpi_pref")->var);
    // A proxy switched on without an address is switched off here, before saving, so that the file
    // and sikvo_www_init below both get 0.
    if (*useproxy && *proxy == '\0') {
        *useproxy = 0;
    }
    set_default_png_scale(*(double *) get_rc_var("graph_scale")->var);
    if (set_plotstyle((const char *) get_rc_var("graph_theme")->var) != 0) {
        sikvo_error_clear(); // a theme not installed: the built-in palette
    }
    write_rc(OPT_NONE);
    push_applied_settings(tramo_moved, x12a_moved);
    windata_t *vwin = parent != nullptr ? window_get_active_vwin(parent) : nullptr;
    // Only a window with a source buffer has editor options to refresh; parent may be null, which
    // gives no window at all.
    if (vwin != nullptr && vwin->sbuf != nullptr) {
        update_script_editor_options(vwin);
    }
    sikvo_www_init(proxy, *useproxy);
    const char *server = (const char *) get_rc_var("pkgserver")->var;
    // An empty setting leaves the core's own package server in place.
    if (*server != '\0') libset_set_by_name("package_server", server);
}

// If the dialog is already open it is just brought forward; page and varname are then ignored and
// the result is 0.
int preferences_dialog(int page, const char *varname, GtkWidget *parent)
{
    if (all_prefs != nullptr) {
        gtk_window_present(GTK_WINDOW(all_prefs));
        return 0;
    }
    // This has to come before any new widget is made, since the destroy handler clears the widget
    // field of every row.
    if (console_prefs != nullptr) {
        gtk_widget_destroy(console_prefs);
    }
    int ret = 0;
    GtkWidget *d = new_prefs_dialog(parent, &all_prefs);
    GtkWidget *nb = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d))), nb, TRUE, TRUE, 0);
    // the numbers of the tabs shown, page by page
    int *shown = g_new0(int, G_N_ELEMENTS(prefs_tabs));
    int n = 0, open_at = -1;
    for (const auto &t : prefs_tabs) {
        if (gui_hooks.prefs_tab_shown(t.tab)) {
            make_prefs_tab(nb, t.tab, 0);
            // Turns the requested tab into a page index: with tabs 1, 4 and 5 shown, page 5 gives
            // open_at 2.
            open_at = t.tab == page ? n : open_at;
            shown[n++] = t.tab;
        }
    }
    // The notebook takes over the array and frees it.
    g_object_set_data_full(G_OBJECT(nb), "tabs", shown, g_free);
    // When the requested tab is not shown, the second page is opened instead: with tabs 1 and 4
    // shown, asking for 3 opens tab 4.
    if (open_at < 0 && page >= 2 && page <= 7 && n > 1) {
        open_at = 1;
    }
    GtkWidget *bbox = action_area(d);
    GtkWidget *apply = apply_button(bbox);
    g_signal_connect(apply, "clicked", G_CALLBACK(apply_clicked), parent);
    GtkWidget *cancel = cancel_button(bbox);
    g_signal_connect(cancel, "clicked", G_CALLBACK(cancel_prefs), &ret);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(ok, "clicked", G_CALLBACK(apply_and_close), parent);
    gtk_widget_grab_default(apply);
    GtkWidget *help = context_help_button(bbox, HCCME);
    // Set by hand because the handler below is connected after the pages were added, and so misses
    // the first page becoming current.
    gtk_widget_set_sensitive(help, page == HCCME_TAB);
    g_signal_connect(nb, "switch-page", G_CALLBACK(prefs_help_sensitivity), help);
    // GTK won't switch to a page whose child is not visible, so the notebook's contents are shown
    // before the page is chosen.
    gtk_widget_show_all(nb);
    if (page >= 2 && page <= 7 && open_at >= 0) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), open_at);
    }
    focus_row(varname);
    gtk_widget_show_all(d);
    return ret;
}

int console_prefs_dialog(GtkWidget *parent)
{
    if (console_prefs != nullptr) {
        gtk_window_present(GTK_WINDOW(console_prefs));
        return 0;
    }
    // Closes the full dialog first, for the same reason as in preferences_dialog: both use the
    // widget field of the table's rows.
    if (all_prefs != nullptr) {
        gtk_widget_destroy(all_prefs);
    }
    int ret = 0;
    // With swallow set, the dialog belongs to the main window if there is one, else to the parent
    // given.
    GtkWidget *owner = swallow && mdata != nullptr ? mdata->toplevel : parent;
    GtkWidget *d = new_prefs_dialog(owner, &console_prefs);
    // The keyboard focus goes back to parent when the dialog closes; the swapped connection passes
    // it as the argument.
    if (swallow && parent != nullptr) {
        g_signal_connect_swapped(d, "destroy", G_CALLBACK(gtk_widget_grab_focus), parent);
    }
    // The content area is a box, not a notebook, so the rows are packed straight into it without a
    // page title.
    make_prefs_tab(gtk_dialog_get_content_area(GTK_DIALOG(d)), 4, 1);
    GtkWidget *bbox = action_area(d);
    GtkWidget *cancel = cancel_button(bbox);
    g_signal_connect(cancel, "clicked", G_CALLBACK(cancel_prefs), &ret);
    GtkWidget *ok = ok_button(bbox);
    // There is no Apply button here, so changes are stored when OK closes the dialog.
    g_signal_connect(ok, "clicked", G_CALLBACK(apply_and_close), parent);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(d);
    return ret;
}
