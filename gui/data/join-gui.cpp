// The data join dialog: the series to bring in from a native data file or
// a CSV file, the keys that match its rows to the dataset's observations,
// a filter and an aggregation; OK runs and records the join command.
#include <algorithm>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "join-gui.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "focus.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Rows in a page of a series list. A list of up to 50 names is shown whole and its paging buttons
// stay insensitive.
const int JOIN_PAGE = 50;

// Indexes into joiner::arrows, with N_ARROWS as its size. The two IKEY arrows copy from the
// dataset's list, the rest from the file's list.
enum { ARROW_IMPORT, ARROW_IKEY1, ARROW_IKEY2, ARROW_OKEY1, ARROW_OKEY2, ARROW_FILTER, N_ARROWS };

// State of one open dialog, shared by its signal handlers through a plain pointer. It is a local
// of gui_join_data, so it must outlive the dialog. dataset_names is borrowed from the dataset,
// while file_names is freed by gui_join_data. Both arrays are used from place 1 on, and n_dataset
// and n_file leave place 0 out.
struct joiner {
    GtkWidget *dialog = nullptr;
    GtkWidget *vbox = nullptr;
    GtkWidget *action_area = nullptr;
    GtkWidget *table = nullptr;
    GtkWidget *import_entry = nullptr;
    GtkWidget *name_entry = nullptr;
    GtkWidget *dataset_list = nullptr;
    GtkWidget *file_list = nullptr;
    GtkWidget *arrows[N_ARROWS] = {};
    GtkWidget *inner_keys[2] = {};
    GtkWidget *outer_keys[2] = {};
    GtkWidget *filter_entry = nullptr;
    GtkWidget *aggr_combo = nullptr;
    GtkWidget *verbose_check = nullptr;
    char **dataset_names = nullptr;
    char **file_names = nullptr;
    int n_dataset = 0;
    int n_file = 0;
    const char *fname = nullptr;
    sikvo_opt opt = 0;
};

// ---- the series lists ----

GtkWidget *list_view(GtkWidget *scroller)
{
    return gtk_bin_get_child(GTK_BIN(scroller));
}

// Replaces the rows with names[vmin] to names[vmax], both ends included. With vmax below vmin, as
// for a file without series (1 to 0), no name is added. The "$obsmajor" row is an extra that the
// range doesn't count.
void fill_list(GtkWidget *scroller, char **names, int vmin, int vmax, bool obsmajor)
{
    GtkTreeView *view = GTK_TREE_VIEW(list_view(scroller));
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(view));
    gtk_list_store_clear(store);
    GtkTreeIter it;
    if (obsmajor) {
        gtk_list_store_insert_with_values(store, &it, -1, 0, "$obsmajor", -1);
    }
    for (int i = vmin; i <= vmax; i++) {
        gtk_list_store_insert_with_values(store, &it, -1, 0, names[i], -1);
    }
    // The range is kept on the scroller, where the pager reads it back to find the next page and
    // to set its buttons.
    g_object_set_data(G_OBJECT(scroller), "vmin", GINT_TO_POINTER(vmin));
    g_object_set_data(G_OBJECT(scroller), "vmax", GINT_TO_POINTER(vmax));
}

// Returns the scrolled window, not the tree view. The view must stay its direct child, since
// list_view finds it that way.
GtkWidget *series_list_box(void)
{
    GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference, so dropping this one lets the store go away with the view.
    g_object_unref(store);
    GtkCellRenderer *r = gtk_cell_renderer_text_new();
    gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                gtk_tree_view_column_new_with_attributes(nullptr, r, "text", 0, nullptr));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_reorderable(GTK_TREE_VIEW(view), FALSE);
    // gtk_tree_selection_get_selected, used by selected_name, doesn't work in multiple selection
    // mode.
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                                GTK_SELECTION_SINGLE);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_widget_set_size_request(sw, (int) (140 * gui_scale), -1);
    gtk_widget_set_vexpand(sw, TRUE);
    return sw;
}

// The selected row's text, or NULL; g_free it.
gchar *selected_name(GtkWidget *scroller)
{
    GtkTreeView *view = GTK_TREE_VIEW(list_view(scroller));
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    gchar *s = nullptr;
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &it)) {
        // gtk_tree_model_get hands out a fresh copy of a string column, which is why the caller
        // has to free it.
        gtk_tree_model_get(model, &it, 0, &s, -1);
    }
    return s;
}

// Leaves the entry as it was when no row is selected, or when the name starts with '$' and the
// entry carries the "no-dollar" mark. So "$obsmajor" can be copied to an outer key but not to the
// import entry.
void copy_name(GtkWidget *scroller, GtkWidget *entry)
{
    gchar *s = selected_name(scroller);
    if (s != nullptr && !(s[0] == '$' && g_object_get_data(G_OBJECT(entry), "no-dollar"))) {
        gtk_entry_set_text(GTK_ENTRY(entry), s);
    }
    g_free(s);
}

// One handler serves all the arrows: the target entry hangs on the button itself, and the source
// list follows from which button it is.
void arrow_clicked(GtkWidget *b, joiner *jr)
{
    GtkWidget *entry = (GtkWidget *) g_object_get_data(G_OBJECT(b), "entry");
    bool from_dataset = b == jr->arrows[ARROW_IKEY1] || b == jr->arrows[ARROW_IKEY2];
    copy_name(from_dataset ? jr->dataset_list : jr->file_list, entry);
}

// A double click copies the row clicked on.
void dblclick_series_row(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *, joiner *jr)
{
    // copy_name works from the selection and not from a path, so the row must be selected first.
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path);
    // A dataset series goes to the first inner key and a file series to the import entry. The
    // other entries are filled by arrow or by typing.
    if (GTK_WIDGET(view) == list_view(jr->dataset_list)) {
        copy_name(jr->dataset_list, jr->inner_keys[0]);
    } else {
        copy_name(jr->file_list, jr->import_entry);
    }
}

// ---- paging ----

struct pager {
    // Paging state of one list. The names array is borrowed and read at places 1 to n, so it must
    // stay valid as long as the buttons can be clicked.
    joiner *jr;
    GtkWidget *list;
    char **names;
    int n;
    bool file;
    GtkWidget *prev, *next;
};

// Works from the range that fill_list stored, so it must run after each refill. With 120 names,
// page 1-50 enables only next, 51-100 both, and 101-120 only previous.
void set_pager_state(pager *p)
{
    int vmin = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(p->list), "vmin"));
    int vmax = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(p->list), "vmax"));
    bool paged = p->n > JOIN_PAGE;
    gtk_widget_set_sensitive(p->prev, paged && vmin > 1);
    gtk_widget_set_sensitive(p->next, paged && vmax < p->n);
}

void next_prev_clicked(GtkWidget *b, pager *p)
{
    int vmin = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(p->list), "vmin"));
    // Next from 51 gives 101, and with 120 names the page then ends at 120 instead of 150.
    // Previous from 101 gives 51, and never goes below 1.
    vmin = b == p->next ? vmin + JOIN_PAGE : std::max(1, vmin - JOIN_PAGE);
    int vmax = std::min(p->n, vmin + JOIN_PAGE - 1);
    // No "$obsmajor" row is lost here: the buttons work only for more than JOIN_PAGE names, and
    // build_joiner leaves that row out of such a list.
    fill_list(p->list, p->names, vmin, vmax, false);
    set_pager_state(p);
}

void free_pager(gpointer p) { delete (pager *) p; }

// Puts a pair of paging buttons under a list, in row 8, as the lists span rows 0 to 7. The list
// must have been filled before, because the first button state is taken from its stored range.
void add_next_prev_buttons(joiner *jr, GtkWidget *list, char **names, int n, bool file, int col)
{
    auto *p = new pager{jr, list, names, n, file, gtk_button_new_with_label("<<"),
                        gtk_button_new_with_label(">>")};
    gtk_widget_set_name(p->prev, file ? "file-prev" : "dataset-prev");
    gtk_widget_set_name(p->next, file ? "file-next" : "dataset-next");
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    for (GtkWidget *b : {p->prev, p->next}) {
        gtk_widget_set_size_request(b, -1, 16);
        gtk_box_pack_start(GTK_BOX(hbox), b, TRUE, TRUE, 0);
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(next_prev_clicked), p);
    }
    // The box owns the pager, so it is deleted along with the box that holds the two buttons using
    // it.
    g_object_set_data_full(G_OBJECT(hbox), "pager", p, free_pager);
    gtk_grid_attach(GTK_GRID(jr->table), hbox, col, 8, 1, 1);
    set_pager_state(p);
}

// ---- building ----

GtkWidget *join_entry(const char *name, const char *placeholder)
{
    GtkWidget *e = gtk_entry_new();
    gtk_widget_set_name(e, name);
    gtk_entry_set_max_length(GTK_ENTRY(e), VNAMELEN - 1);
    gtk_entry_set_width_chars(GTK_ENTRY(e), 20);
    // Enter in the entry triggers the dialog's default button, which add_buttons makes the OK
    // button.
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    if (placeholder != nullptr) {
        set_placeholder_text(e, placeholder);
    }
    return e;
}

GtkWidget *right_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_END);
    return l;
}

// The icon points towards the middle columns: right from the dataset's list, left from the file's.
// The entry is stored by pointer, so it must exist already.
GtkWidget *joiner_arrow_button(joiner *jr, int which, GtkWidget *entry)
{
    bool ltr = which == ARROW_IKEY1 || which == ARROW_IKEY2;
    GtkWidget *b = gtk_button_new_from_icon_name(ltr ? "go-next" : "go-previous", GTK_ICON_SIZE_MENU);
    gtk_widget_set_size_request(b, 32, -1);
    gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
    g_object_set_data(G_OBJECT(b), "entry", entry);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(arrow_clicked), jr);
    // arrow_clicked compares the clicked button with this array to choose the source list.
    jr->arrows[which] = b;
    return b;
}

// Column 1 lies between the dataset's list and the entries, column 4 between the entries and the
// file's list. Each row number must match the row middle_columns gave to the entry served.
void joiner_add_arrows_column(joiner *jr)
{
    GtkGrid *t = GTK_GRID(jr->table);
    gtk_grid_attach(t, joiner_arrow_button(jr, ARROW_IKEY1, jr->inner_keys[0]), 1, 3, 1, 1);
    gtk_grid_attach(t, joiner_arrow_button(jr, ARROW_IKEY2, jr->inner_keys[1]), 1, 4, 1, 1);
    gtk_grid_attach(t, joiner_arrow_button(jr, ARROW_IMPORT, jr->import_entry), 4, 0, 1, 1);
    gtk_grid_attach(t, joiner_arrow_button(jr, ARROW_OKEY1, jr->outer_keys[0]), 4, 3, 1, 1);
    gtk_grid_attach(t, joiner_arrow_button(jr, ARROW_OKEY2, jr->outer_keys[1]), 4, 4, 1, 1);
    gtk_grid_attach(t, joiner_arrow_button(jr, ARROW_FILTER, jr->filter_entry), 4, 5, 1, 1);
}

void joiner_set_verbosity(GtkToggleButton *b, joiner *jr)
{
    // Only the OPT_V bit changes; other bits, such as those probe_csv set, are kept.
    jr->opt = gtk_toggle_button_get_active(b) ? jr->opt | OPT_V : jr->opt & ~OPT_V;
}

// Creates the entries in columns 2 and 3. All the parts of the join start out here, and
// do_join_command reads them back from these widgets.
void middle_columns(joiner *jr)
{
    GtkGrid *t = GTK_GRID(jr->table);
    bool ts = dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES;
    jr->import_entry = join_entry("import", nullptr);
    // Makes copy_name refuse names starting with '$' for this entry, as those can serve as keys
    // but not as a series to import.
    g_object_set_data(G_OBJECT(jr->import_entry), "no-dollar", GINT_TO_POINTER(1));
    jr->name_entry = join_entry("named", _("same as above"));
    gtk_grid_attach(t, right_label(_("import series")), 2, 0, 1, 1);
    gtk_grid_attach(t, jr->import_entry, 3, 0, 1, 1);
    gtk_grid_attach(t, right_label(_("named as")), 2, 1, 1, 1);
    gtk_grid_attach(t, jr->name_entry, 3, 1, 1, 1);
    gtk_grid_attach(t, gtk_label_new(_("inner key")), 2, 2, 1, 1);
    gtk_grid_attach(t, gtk_label_new(_("outer key")), 3, 2, 1, 1);
    for (int i = 0; i < 2; i++) {
        // Only a time series dataset shows the "auto-detect" hint for an empty inner key.
        jr->inner_keys[i] = join_entry(i == 0 ? "ikey1" : "ikey2", ts ? _("auto-detect") : nullptr);
        jr->outer_keys[i] = join_entry(i == 0 ? "okey1" : "okey2", _("same as inner"));
        gtk_grid_attach(t, jr->inner_keys[i], 2, 3 + i, 1, 1);
        gtk_grid_attach(t, jr->outer_keys[i], 3, 3 + i, 1, 1);
    }
    jr->filter_entry = join_entry("filter", _("none"));
    gtk_grid_attach(t, right_label(_("filter")), 2, 5, 1, 1);
    gtk_grid_attach(t, jr->filter_entry, 3, 5, 1, 1);
    jr->aggr_combo = combo_box_text_new_with_entry();
    // "seq:" is only a stem: the user adds an integer, as in seq:1, which is why the combo has an
    // entry. The other names must match the list in names_ok, or a choice offered here would be
    // refused there.
    for (const char *a : {"count", "avg", "sum", "min", "max", "seq:", "spread"}) {
        combo_box_append_text(jr->aggr_combo, a);
    }
    GtkWidget *aggr_entry = gtk_bin_get_child(GTK_BIN(jr->aggr_combo));
    gtk_widget_set_name(aggr_entry, "aggr");
    set_placeholder_text(aggr_entry, _("none"));
    gtk_grid_attach(t, right_label(_("aggregation")), 2, 6, 1, 1);
    gtk_grid_attach(t, jr->aggr_combo, 3, 6, 1, 1);
    jr->verbose_check = gtk_check_button_new_with_label(_("show details of importation"));
    g_signal_connect(G_OBJECT(jr->verbose_check), "toggled", G_CALLBACK(joiner_set_verbosity), jr);
    gtk_grid_attach(t, jr->verbose_check, 2, 7, 2, 1);
}

// Builds the window from the outside in. The lists are filled before the paging buttons are made,
// since these read the stored ranges.
void build_joiner(joiner *jr)
{
    jr->dialog = sikvo_dialog_new(_("sikvo: join data"), mdata != nullptr ? mdata->toplevel : nullptr,
                                  DIALOG_BLOCKING | DIALOG_RESIZABLE);
    gtk_window_set_default_size(GTK_WINDOW(jr->dialog), 600, 400);
    g_signal_connect(G_OBJECT(jr->dialog), "key-press-event", G_CALLBACK(esc_kills_window), nullptr);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(jr->dialog));
    jr->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(jr->vbox), 5);
    gtk_box_pack_start(GTK_BOX(content), jr->vbox, TRUE, TRUE, 0);
    jr->action_area = gtk_dialog_get_action_area(GTK_DIALOG(jr->dialog));
    gchar *base = g_path_get_basename(jr->fname);
    gchar *title = g_strdup_printf(_("Import data from %s"), base);
    gtk_box_pack_start(GTK_BOX(jr->vbox), gtk_label_new(title), FALSE, FALSE, 5);
    g_free(title);
    g_free(base);
    jr->table = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(jr->table), 4);
    gtk_grid_set_column_spacing(GTK_GRID(jr->table), 8);
    gtk_box_pack_start(GTK_BOX(jr->vbox), jr->table, TRUE, TRUE, 0);
    jr->dataset_list = series_list_box();
    jr->file_list = series_list_box();
    gtk_widget_set_name(list_view(jr->dataset_list), "dataset-list");
    gtk_widget_set_name(list_view(jr->file_list), "file-list");
    gtk_grid_attach(GTK_GRID(jr->table), jr->dataset_list, 0, 0, 1, 8);
    gtk_grid_attach(GTK_GRID(jr->table), jr->file_list, 5, 0, 1, 8);
    fill_list(jr->dataset_list, jr->dataset_names, 1, std::min(jr->n_dataset, JOIN_PAGE), false);
    // "$obsmajor" is offered only when the file's names fit on one page. With a longer list it can
    // still be typed into a key entry.
    fill_list(jr->file_list, jr->file_names, 1, std::min(jr->n_file, JOIN_PAGE),
              jr->n_file <= JOIN_PAGE);
    for (GtkWidget *l : {jr->dataset_list, jr->file_list}) {
        g_signal_connect(G_OBJECT(list_view(l)), "row-activated", G_CALLBACK(dblclick_series_row), jr);
    }
    // This order matters: the arrow buttons take pointers to the entries that middle_columns
    // creates.
    middle_columns(jr);
    joiner_add_arrows_column(jr);
    // One long list gives both lists a row of buttons. Those of a short list stay insensitive, as
    // set_pager_state wants more than JOIN_PAGE names.
    if (jr->n_dataset > JOIN_PAGE || jr->n_file > JOIN_PAGE) {
        add_next_prev_buttons(jr, jr->dataset_list, jr->dataset_names, jr->n_dataset, false, 0);
        add_next_prev_buttons(jr, jr->file_list, jr->file_names, jr->n_file, true, 5);
    }
}

// ---- the buttons ----

void clear_joiner(GtkWidget *, joiner *jr)
{
    for (GtkWidget *e : {jr->import_entry, jr->inner_keys[0], jr->inner_keys[1]}) {
        gtk_entry_set_text(GTK_ENTRY(e), "");
    }
    // Unsetting an active check box emits "toggled", so joiner_set_verbosity drops OPT_V from the
    // options as well.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(jr->verbose_check), FALSE);
}

void cancel_joiner(GtkWidget *, joiner *jr) { gtk_widget_destroy(jr->dialog); }

// Turns a NULL text into an empty string, so the checks further on need only test for empty.
std::string entry_value(GtkWidget *e)
{
    gchar *s = entry_box_get_trimmed_text(e);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// The trimmed aggregation, chosen or typed. The translated word "none" counts as no aggregation,
// the same as an empty entry.
std::string aggregation(joiner *jr)
{
    gchar *s = combo_box_get_active_text(jr->aggr_combo);
    // g_strstrip trims in place and returns s itself, so the text is copied into the string before
    // s is freed.
    std::string a = s != nullptr ? g_strstrip(s) : "";
    g_free(s);
    return a == _("none") ? "" : a;
}

// Joins two key names with a comma: "a" and "b" give "a,b", while "a" and an empty second give
// just "a".
std::string key_pair(const std::string &k1, const std::string &k2)
{
    return k2.empty() ? k1 : k1 + "," + k2;
}

// The user's input as read when OK is clicked. An empty string means that the part is left out of
// the command.
struct join_spec {
    std::string import, named, ik1, ik2, ok1, ok2, filter, aggr;
};

// Every part of the command that comes from the user is checked or quoted
// before it reaches the line that runs and is recorded.
bool compose_join(joiner *jr, const join_spec &s, std::string *cmd)
{
    int err = 0;
    // The file name is quoted for the recorded command only; lib_join_data gets it unquoted from
    // jr->fname.
    gchar *file = tuvik_string_literal(jr->fname, &err);
    if (err) {
        gui_errmsg(err);
        return false;
    }
    *cmd = std::string("join ") + file;
    g_free(file);
    // With a new name, that name becomes the target and the source moves to an option: importing x
    // as y gives "y --data=x", importing x alone gives just "x".
    if (!s.named.empty()) {
        *cmd += " " + s.named + " --data=" + s.import;
        // lib_join_data is passed option bits but no option values, so each value is stored here,
        // before that call, as well as written into the command text.
        set_optval_string(JOIN, OPT_D, s.import.c_str());
    } else {
        *cmd += " " + s.import;
    }
    // Testing the first key is enough, because do_join_command clears the second when the first is
    // empty.
    if (!s.ik1.empty()) {
        std::string k = key_pair(s.ik1, s.ik2);
        *cmd += " --ikey=" + k;
        set_optval_string(JOIN, OPT_I, k.c_str());
    }
    if (!s.ok1.empty() || !s.ok2.empty()) {
        // The comma keeps each outer key in its place. With only the second given, as "b", the
        // result is ",b", so that b isn't taken for the first.
        std::string k = s.ok1.empty() ? "," + s.ok2 : key_pair(s.ok1, s.ok2);
        // With two inner keys but only the first outer key, as "a", the result is "a,": the
        // trailing comma marks the second as present but blank. With a single inner key it stays
        // "a".
        if (!s.ok1.empty() && s.ok2.empty() && !s.ik2.empty()) {
            k += ",";
        }
        *cmd += " --okey=" + k;
        set_optval_string(JOIN, OPT_O, k.c_str());
    }
    if (!s.filter.empty()) {
        gchar *lit = tuvik_string_literal(s.filter.c_str(), &err);
        *cmd += std::string(" --filter=") + lit;
        g_free(lit);
        // The option value takes the filter as typed; only the command text needs the quoted form.
        set_optval_string(JOIN, OPT_F, s.filter.c_str());
    }
    if (!s.aggr.empty()) {
        *cmd += " --aggr=" + s.aggr;
        set_optval_string(JOIN, OPT_A, s.aggr.c_str());
    }
    // No widget here sets OPT_H; it can only have come from probe_csv, when the dialog was opened.
    if (jr->opt & OPT_H) {
        *cmd += " --no-header";
    }
    if (jr->opt & OPT_V) {
        *cmd += " --verbose";
    }
    return true;
}

// Adds to the stored options the bit of each part that was given. The conditions must mirror those
// in compose_join, or the join that runs would differ from the command recorded.
sikvo_opt join_opt(joiner *jr, const join_spec &s)
{
    sikvo_opt opt = jr->opt;
    struct {
        bool given;
        sikvo_opt bit;
    } parts[] = {{!s.named.empty(), OPT_D}, {!s.ik1.empty(), OPT_I},
                 {!s.ok1.empty() || !s.ok2.empty(), OPT_O}, {!s.filter.empty(), OPT_F},
                 {!s.aggr.empty(), OPT_A}};
    for (auto &p : parts) {
        if (p.given) {
            opt |= p.bit;
        }
    }
    return opt;
}

// Names typed into the entries become words of the command: each must be
// a plain identifier ("$obsmajor" and the like for the file's keys).
bool names_ok(joiner *jr, const join_spec &s)
{
    struct {
        const std::string *text;
        GtkWidget *entry;
    } words[] = {{&s.import, jr->import_entry}, {&s.named, jr->name_entry},
                 {&s.ik1, jr->inner_keys[0]},   {&s.ik2, jr->inner_keys[1]},
                 {&s.ok1, jr->outer_keys[0]},   {&s.ok2, jr->outer_keys[1]}};
    for (auto &w : words) {
        const char *t = w.text->c_str();
        // For a key the leading '$' is skipped and the rest checked, so "$obsmajor" is tested as
        // "obsmajor". For the import and name entries the '$' stays in the text to be checked.
        if (*t == '$' && w.entry != jr->import_entry && w.entry != jr->name_entry) {
            t++;
        }
        // Empty words pass, as they stand for parts not given; inputs_ok has already refused an
        // empty import entry.
        if (!w.text->empty() && gui_validate_varname(t, 0, jr->dialog) != 0) {
            gtk_widget_grab_focus(w.entry);
            return false;
        }
    }
    static const char *aggrs[] = {"count", "avg", "sum", "min", "max", "spread"};
    // Any text after "seq:" passes here, since inputs_ok has tested it for an integer before
    // calling this.
    bool known = s.aggr.empty() || g_str_has_prefix(s.aggr.c_str(), "seq:");
    for (const char *a : aggrs) {
        known = known || s.aggr == a;
    }
    if (!known) {
        errbox_printf(_("Unknown aggregation '%s'"), s.aggr.c_str());
        gtk_widget_grab_focus(jr->aggr_combo);
    }
    return known;
}

// Checks the aggregation's parameter first, then the required entries, then the names. The first
// failure puts the focus on the entry concerned and stops the join.
bool inputs_ok(joiner *jr, const join_spec &s)
{
    // The offset 4 skips "seq:", so "seq:1" is tested as "1".
    if (g_str_has_prefix(s.aggr.c_str(), "seq:") && !integer_string(s.aggr.c_str() + 4)) {
        errbox(_("The 'seq' aggregator requires an integer parameter, as in seq:1"));
        gtk_widget_grab_focus(jr->aggr_combo);
        return false;
    }
    // Takes the first gap found: no series to import, or an outer key without the inner key of the
    // same place. An outer key may be blank beside an inner one, but not the other way round. The
    // user gets the focus moved, without a message.
    GtkWidget *focus = s.import.empty()                  ? jr->import_entry
                       : !s.ok1.empty() && s.ik1.empty() ? jr->inner_keys[0]
                       : !s.ok2.empty() && s.ik2.empty() ? jr->inner_keys[1]
                                                         : nullptr;
    if (focus != nullptr) {
        gtk_widget_grab_focus(focus);
        return false;
    }
    return names_ok(jr, s);
}

// Runs on OK: reads the entries, checks them, composes the command, runs the join, and records the
// command only if the join succeeded. After a failure the dialog stays open with its entries
// intact for another try.
void do_join_command(GtkWidget *, joiner *jr)
{
    join_spec s{entry_value(jr->import_entry), entry_value(jr->name_entry),
                entry_value(jr->inner_keys[0]), entry_value(jr->inner_keys[1]),
                entry_value(jr->outer_keys[0]), entry_value(jr->outer_keys[1]),
                entry_value(jr->filter_entry), aggregation(jr)};
    // A second inner key means nothing without the first, so it is dropped. If a second outer key
    // was given, inputs_ok then stops at the missing inner one.
    if (s.ik1.empty()) {
        s.ik2.clear();
    }
    std::string cmd;
    // The checks must come first, because compose_join puts names and aggregation into the command
    // unquoted.
    if (!inputs_ok(jr, s) || !compose_join(jr, s, &cmd)) {
        return;
    }
    sikvo_opt opt = join_opt(jr, s);
    PRN *report = nullptr;
    // Without the verbose option no buffer is opened, and report stays NULL for the call and the
    // test after it.
    if (opt & OPT_V) {
        bufopen(&report);
    }
    // The series takes the new name if there is one; the source name then travels as the value of
    // OPT_D.
    const std::string &target = s.named.empty() ? s.import : s.named;
    int err = lib_join_data(target.c_str(), jr->fname, dataset, opt, report);
    // Shown before the error is tested, so the details of a failed join can be read too.
    if (report != nullptr) {
        windata_t *vwin = view_buffer(report, 78, 350, _("sikvo: join"), IMPORT_LOG, nullptr);
        if (vwin != nullptr && mdata != nullptr) {
            gtk_window_set_transient_for(GTK_WINDOW(vwin_toplevel(vwin)), GTK_WINDOW(mdata->toplevel));
        }
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    // Past this point the data have changed, so the command is logged, the dataset marked as
    // modified and the main list of series refreshed.
    lib_command_strcpy(cmd.c_str());
    record_command_verbatim();
    mark_dataset_as_modified();
    populate_varlist();
    infobox(_("Data appended OK\n"));
    gtk_widget_destroy(jr->dialog);
}

void add_buttons(joiner *jr)
{
    GtkWidget *area = jr->action_area;
    context_help_button(area, JOIN);
    GtkWidget *b = gtk_button_new_from_stock("gtk-clear");
    gtk_container_add(GTK_CONTAINER(area), b);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(clear_joiner), jr);
    b = cancel_button(area);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(cancel_joiner), jr);
    b = ok_button(area);
    // GTK requires this flag before gtk_widget_grab_default can make the button the default.
    gtk_widget_set_can_default(b, TRUE);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(do_join_command), jr);
    gtk_widget_grab_default(b);
}

// The series names of a native data file laid out as a delimited file's
// are, with the place of the observation column first (and empty): the
// lists show the names from place 1 on.
int native_names_from_one(const char *fname, char ***pnames, int *pn)
{
    char **names = nullptr;
    int n = 0;
    int err = sikvo_read_native_varnames(fname, &names, &n);
    if (err) {
        return err;
    }
    // One place more than the names read: "a" and "b" become "", "a", "b", and the count returned
    // is 3. gui_join_data takes the extra place off again for its list.
    char **out = strings_array_new(n + 1);
    if (out == nullptr) {
        // Nothing has been moved yet, so the names are freed together with their array.
        strings_array_free(names, n);
        return ERR_NO_MEMORY;
    }
    out[0] = sikvo_strdup("");
    for (int i = 0; i < n; i++) {
        // The strings are moved, not copied. That is why only the old array is freed after the
        // loop: freeing its strings too would leave out with dangling pointers.
        out[i + 1] = names[i];
    }
    free(names);
    *pnames = out;
    *pn = n + 1;
    return 0;
}

} // namespace

// Opens the dialog for the file fname, which is used by pointer until the dialog closes. The names
// come from probe_csv for a CSV file, which may also set options, and otherwise from the native
// file's own list.
int gui_join_data(const char *fname, int ftype)
{
    if (dataset == nullptr || dataset->Z == nullptr) {
        gui_errmsg(ERR_NO_DATA);
        return ERR_NO_DATA;
    }
    joiner jr;
    jr.fname = fname;
    int nnames = 0;
    int err = ftype == SIKVO_CSV ? probe_csv(fname, &jr.file_names, &nnames, &jr.opt)
                                 : native_names_from_one(fname, &jr.file_names, &nnames);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // Place 0 isn't a series to choose, in the file's names as in the dataset's, so both counts
    // are one less than the array's length.
    jr.n_file = nnames - 1;
    jr.dataset_names = dataset->varname;
    jr.n_dataset = dataset->v - 1;
    build_joiner(&jr);
    add_buttons(&jr);
    gtk_widget_grab_focus(jr.import_entry);
    gtk_widget_show_all(jr.dialog);
    // The paging buttons read these names and the handlers use jr, so the dialog has to be gone
    // before this line. It thus depends on gtk_widget_show_all not returning while the
    // DIALOG_BLOCKING dialog is open.
    strings_array_free(jr.file_names, nnames);
    // 0 means that the dialog was shown, not that data were joined: cancelling gives the same
    // result.
    return 0;
}
