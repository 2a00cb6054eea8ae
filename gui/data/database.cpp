// Database index windows: the series of one database listed so that they
// can be shown, graphed, imported, deleted or dragged onto the main window.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "database.h"
#include "dialogs_tasks.h"
#include "fncall_addons.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "focus.h"
#include "helpfiles.h"
#include "notyet.h"
#include "sikvo.h"
#include "toolbar.h"
#include "treeutils.h"
#include "viewers.h"

// Builds list windows over native, RATS, PcGive and server databases and lets the user act on the
// selected series. The openers settle a role and reach make_db_index_window, which sets the
// window's fname, builds toolbar, list and popup, then fills the list by a route chosen from the
// role. Rows carry a hidden offset that ties a displayed row to its place in the index, whatever
// the sort order. Display, graph and import hand the window on to gui_get_db_series. vwin_drag_src
// is the state a drag shares with its drop: set when the drag delivers its data, cleared on import
// or when that window is destroyed.
windata_t *vwin_drag_src = nullptr;

namespace {

// The order must match the types and titles arrays in make_db_index_window. DB_COL_DESC also
// serves there as a view column number, so the visible columns have to keep the store's order.
enum { DB_COL_NAME, DB_COL_DESC, DB_COL_INFO, DB_COL_OFFSET };

// The longest index line accepted, in bytes, without its newline.
const int IDX_LINE = 511;

void db_display_series(GtkWidget *, windata_t *vwin) { gui_get_db_series(vwin, DB_DISPLAY); }
void db_graph_series(GtkWidget *, windata_t *vwin) { gui_get_db_series(vwin, DB_GRAPH); }
void db_import_series(GtkWidget *, windata_t *vwin) { gui_get_db_series(vwin, DB_IMPORT); }
void db_show_index(GtkWidget *, windata_t *) { show_native_dbs(); }

// Looks for base.cb first and for base.pdf only when that cannot be opened, so *pdf is true just
// when the PDF is the codebook to show. With both files present the text one wins and *pdf stays
// false.
bool db_has_codebook(windata_t *vwin, bool *pdf)
{
    std::string base = vwin->fname;
    *pdf = false;
    if (sikvo_test_fopen((base + ".cb").c_str(), "r") == 0) return true;
    *pdf = sikvo_test_fopen((base + ".pdf").c_str(), "r") == 0;
    return *pdf;
}

void db_view_codebook(GtkWidget *, windata_t *vwin)
{
    std::string base = vwin->fname;
    // The flag is set for a PDF codebook only. A text codebook leaves it clear and is shown in a
    // viewer window.
    if (vwin->flags & VW_HAS_CODEBOOK) sikvo_show_pdf((base + ".pdf").c_str(), nullptr);
    else view_file((base + ".cb").c_str(), 0, 0, 78, 350, FILE_VIEW);
}

// The 0-based index positions of the selected rows: the hidden offsets
// rise in index order, so a sorted view still maps to the right series.
std::vector<int> selected_index_positions(windata_t *vwin)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    std::vector<int> offsets;
    GtkTreeIter iter;
    // Walks the model in displayed order, so offsets[r] is the offset of the row now at position
    // r.
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        int off = 0;
        gtk_tree_model_get(model, &iter, DB_COL_OFFSET, &off, -1);
        offsets.push_back(off);
    }
    // The rank of an offset among the sorted ones is the series' place in the index. With offsets
    // 400, 0, 480 on display, selecting row 0 looks up 400 in 0, 400, 480 and gives position 1.
    std::vector<int> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> out;
    if (int *list = db_get_selection_list(vwin)) {
        // list[0] is the count and the rows start at list[1], hence the loop from 1 to list[0]
        // inclusive.
        for (int i = 1; i <= list[0]; i++) {
            int off = offsets[list[i]];
            out.push_back((int) (std::lower_bound(sorted.begin(), sorted.end(), off) - sorted.begin()));
        }
        free(list);
    }
    return out;
}

void db_delete_callback(GtkWidget *, windata_t *vwin)
{
    std::vector<int> pos = selected_index_positions(vwin);
    if (pos.empty()) return;
    const char *title = gtk_window_get_title(GTK_WINDOW(vwin->toplevel));
    gchar *q = g_strdup_printf(_("Really delete the selected series\nfrom the database '%s'?"), title);
    int resp = yes_no_dialog("sikvo", q, vwin->toplevel);
    g_free(q);
    if (resp != SIKVO_YES) return;
    // The core gets a list with its length first: positions 1 and 4 are passed as 2, 1, 4.
    std::vector<int> list = {(int) pos.size()};
    list.insert(list.end(), pos.begin(), pos.end());
    int err = db_delete_series_by_number(list.data(), vwin->fname);
    if (err) {
        gui_errmsg(err);
        return;
    }
    // Deleting shifts the offsets of later series, so the list is read again from the index
    // instead of having rows removed from it.
    add_local_db_series_list(vwin);
}

// One toolbar button together with the condition under which add_db_toolbar shows it.
struct db_item {
    tool_item row;
    int when;   // 0 always, 1 more databases, 2 writable, 3 codebook
};

const db_item db_items[] = {
    {{N_("Display values"), "gtk-media-play", G_CALLBACK(db_display_series), 0}, 0},
    {{N_("Graph"), "sikvo-tsplot", G_CALLBACK(db_graph_series), 0}, 0},
    {{N_("Add to dataset"), "gtk-add", G_CALLBACK(db_import_series), 0}, 0},
    {{N_("List databases"), "gtk-index", G_CALLBACK(db_show_index), 0}, 1},
    {{N_("Delete"), "gtk-delete", G_CALLBACK(db_delete_callback), 0}, 2},
    {{N_("Codebook"), "sikvo-book", G_CALLBACK(db_view_codebook), 0}, 3},
};

void add_db_popup(windata_t *vwin, bool writable, bool codebook)
{
    // The loop below tests positions 3 and 4 by number for Delete and Codebook, so a new or moved
    // entry needs those tests changed too.
    const std::pair<const char *, GCallback> items[] = {
        {N_("Display"), G_CALLBACK(db_display_series)}, {N_("Graph"), G_CALLBACK(db_graph_series)},
        {N_("Import"), G_CALLBACK(db_import_series)}, {N_("Delete"), G_CALLBACK(db_delete_callback)},
        {N_("Codebook"), G_CALLBACK(db_view_codebook)}};
    GtkWidget *menu = gtk_menu_new();
    for (int i = 0; i < 5; i++) {
        if ((i == 3 && !writable) || (i == 4 && !codebook)) continue;
        GtkWidget *item = gtk_menu_item_new_with_label(_(items[i].first));
        g_signal_connect(item, "activate", items[i].second, vwin);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    vwin->popup = menu;
    vwin_record_toolbar_popup(vwin, menu);
    // The list box must already exist here, which is why make_db_index_window adds the popup after
    // the list and not along with the toolbar.
    g_signal_connect(vwin->listbox, "button-press-event", G_CALLBACK(popup_menu_handler), menu);
}

void add_db_toolbar(windata_t *vwin, GtkWidget *hbox, bool more, bool writable, bool codebook)
{
    vwin->toolbar = sikvo_toolbar_new(nullptr);
    for (const db_item &it : db_items) {
        bool show = it.when == 0 || (it.when == 1 && more) || (it.when == 2 && writable) ||
                    (it.when == 3 && codebook);
        if (show) sikvo_toolbar_insert(vwin->toolbar, &it.row, it.row.func, vwin, -1);
    }
    gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, FALSE, FALSE, 0);
    vwin_add_winlist(vwin);
    vwin_add_finder(vwin);
}

void append_db_row(GtkListStore *store, const char *name, const char *descrip, const char *info, int offset)
{
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    // The list store copies the strings, so callers may free or reuse theirs straight after the
    // call. The final -1 ends the column list.
    gtk_list_store_set(store, &iter, DB_COL_NAME, name, DB_COL_DESC, descrip, DB_COL_INFO, info,
                       DB_COL_OFFSET, offset, -1);
}

void strip_right(char *s)
{
    size_t n = strlen(s);
    while (n > 0 && g_ascii_isspace(s[n - 1])) s[--n] = '\0';
}

// Reads the next line into buf; false at the end. A line too long for the
// buffer sets *toolong.
bool get_index_line(FILE *fp, char *buf, int size, bool *toolong)
{
    if (!fgets(buf, size, fp)) return false;
    // A full buffer without a newline means that the line goes on, unless the end of the file was
    // reached: a last line with no newline is accepted.
    size_t n = strlen(buf);
    *toolong = n > 0 && buf[n - 1] != '\n' && !feof(fp);
    return true;
}

// The problems of one index: the text of the box, naming the file.
bool index_problem(const std::string &idx, const std::string &msg)
{
    // The result is false every time, so a caller can show the box and clear its ok flag in one
    // assignment.
    errbox_printf("%s\n%s", msg.c_str(), idx.c_str());
    return false;
}

// The window's list from the native index; false after an error box (the
// damaged index is refused whole, so nothing is read from it).
bool read_native_index(windata_t *vwin, GtkListStore *store)
{
    std::string idx = std::string(vwin->fname) + ".idx";
    FILE *fp = sikvo_fopen(idx.c_str(), "r");
    if (fp == nullptr) {
        file_read_errbox(idx.c_str());
        return false;
    }
    // Room for IDX_LINE bytes and a newline, doubled because an ISO-8859-1 byte can take two bytes
    // in UTF-8, plus the terminator: 2 * 512 + 1 = 1025.
    std::vector<char> line(2 * (IDX_LINE + 1) + 1);
    char info[256];
    long offset = 0;
    bool ok = true, toolong = false;
    // Rows are gathered here first and reach the store only after every check, so a failed re-read
    // leaves the window's old list as it was.
    std::vector<std::vector<std::string>> rows;
    std::vector<int> offsets;
    // The size IDX_LINE + 2 lets fgets take 511 characters, the newline and the terminator. A line
    // of 512 characters fills the buffer before its newline and is reported as too long.
    while (ok && get_index_line(fp, line.data(), IDX_LINE + 2, &toolong)) {
        if (toolong) {
            gchar *m = g_strdup_printf(_("Database index line is too long: max is %d characters"), IDX_LINE);
            ok = index_problem(idx, m);
            g_free(m);
            break;
        }
        // Comment and blank lines are skipped here only, between series: the line right after a
        // name line is always taken as its info line.
        if (line[0] == '#') continue;
        strip_right(line.data());
        if (line[0] == '\0') continue;
        if (utf8_correct(line.data(), line.size())) {
            ok = false;
            break;
        }
        for (char &c : line) if (c == '\t') c = ' ';
        char name[VNAMELEN] = "";
        int len = sikvo_scan_varname(line.data(), name);
        if (len <= 0) {
            ok = index_problem(idx, std::string(_("Database parse error at variable '")) + line.data() + "'");
            break;
        }
        // Steps over the name and one separator, but not past the terminator. For a line holding
        // just "gdp" the step is min(4, 3) = 3, which gives an empty description.
        const char *d = line.data() + std::min((size_t) len + 1, strlen(line.data()));
        while (*d == ' ') d++;
        int nobs = 0;
        bool got = fgets(info, sizeof info, fp) != nullptr;
        if (got) strip_right(info);
        // A name line at the end of the file with no info line after it is treated like a
        // malformed info line.
        if (!got || serinfo_problem(info, name, &nobs)) {
            gchar *m = g_strdup_printf(_("Database parse error at variable '%s'"), name);
            ok = index_problem(idx, m);
            g_free(m);
            break;
        }
        rows.push_back({name, d, info});
        offsets.push_back((int) offset);
        // The data file holds the series one after another in index order, at 4 bytes a value.
        // After series of 100 and 20 observations the next one starts at 480.
        offset += 4L * nobs;
    }
    fclose(fp);
    // By now offset is the sum of all series sizes, so one comparison covers the whole data file.
    // An index without series still needs the file to exist.
    if (ok && !db_binary_holds(vwin->fname, offset)) {
        std::string bin = std::string(vwin->fname) + ".bin";
        ok = index_problem(bin, _("The data file is shorter than its index says"));
    }
    if (!ok) return false;
    gtk_list_store_clear(store);
    for (size_t i = 0; i < rows.size(); i++) {
        append_db_row(store, rows[i][0].c_str(), rows[i][1].c_str(), rows[i][2].c_str(), offsets[i]);
    }
    return true;
}

// Annual data has no letter of its own here: it gets '1', as does a frequency not listed.
char frequency_letter(int pd)
{
    switch (pd) {
    case 4: return 'Q';
    case 5: return 'B';
    case 6: return 'S';
    case 7: return 'D';
    case 12: return 'M';
    case 52: return 'W';
    default: return '1';
    }
}

void insert_reader_records(GtkListStore *store, dbwrapper *dw)
{
    // Limits conversion errors to one box per database, however many descriptions fail.
    bool warned = false;
    for (int i = 0; i < dw->nv; i++) {
        series_info *s = &dw->sinfo[i];
        std::string descrip;
        if (s->descrip && *s->descrip) {
            // Text that is not valid UTF-8 is read as ISO-8859-1. If the conversion fails, the
            // series is still listed, with an empty description.
            if (g_utf8_validate(s->descrip, -1, nullptr)) {
                descrip = s->descrip;
            } else {
                GError *gerr = nullptr;
                gchar *c = g_convert(s->descrip, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, &gerr);
                if (c) descrip = c;
                else if (!warned) errbox(gerr->message);
                warned = warned || c == nullptr;
                if (gerr) g_error_free(gerr);
                g_free(c);
            }
        }
        gchar *info = g_strdup_printf("%c  %s - %s  n = %d", frequency_letter(s->pd), s->stobs, s->endobs, s->nobs);
        append_db_row(store, s->varname, descrip.c_str(), info, (int) s->offset);
        g_free(info);
    }
}

bool read_foreign_db(windata_t *vwin, const char *path, GtkListStore *store)
{
    bool rats = vwin->role == RATS_DB_INDEX;
    // A RATS database is one file, opened by its full path. A PcGive one is a pair sharing a base
    // name, .in7 for the index and .bn7 for the values, and fname has lost its extension by now.
    std::string file = rats ? std::string(path) : std::string(vwin->fname) + ".in7";
    FILE *fp = sikvo_fopen(file.c_str(), rats ? "rb" : "r");
    if (fp == nullptr) {
        file_read_errbox(file.c_str());
        return false;
    }
    dbwrapper *dw = rats ? read_rats_db(path, fp) : read_pcgive_db(vwin->fname, fp);
    fclose(fp);
    if (dw == nullptr) {
        gui_errmsg(E_GENERIC);
        return false;
    }
    std::string bin = std::string(vwin->fname) + ".bn7";
    bool ok = true;
    if (!rats && dw->nv > 0) {
        const series_info &last = dw->sinfo[dw->nv - 1];
        struct stat st;
        // The values take 8 bytes each here, against 4 in a native database. Checking the end of
        // the last record relies on that record lying furthest into the file.
        ok = sikvo_stat(bin.c_str(), &st) == 0 && st.st_size >= last.offset + 8L * last.nobs;
        if (!ok) index_problem(bin, _("The data file is shorter than its index says"));
    }
    if (ok) insert_reader_records(store, dw);
    // The records are released whether or not the size check passed, as the store has its own
    // copies of the text.
    dbwrapper_destroy(dw);
    return ok;
}

void forget_drag_src(GtkWidget *, windata_t *vwin)
{
    // Without this, closing the window between the drag and the drop would leave
    // drag_import_db_series with a dangling pointer. A drag from another window is left alone.
    if (vwin_drag_src == vwin) vwin_drag_src = nullptr;
}

void make_drag_source(windata_t *vwin)
{
    // Restricted to this application because the data dragged is a raw window pointer, which means
    // nothing in another process.
    static GtkTargetEntry target = {(gchar *) "db_series_ptr", GTK_TARGET_SAME_APP, 1};
    gtk_drag_source_set(vwin->listbox, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(vwin->listbox, "drag-data-get", G_CALLBACK(do_db_drag), vwin);
    g_signal_connect(vwin->toplevel, "destroy", G_CALLBACK(forget_drag_src), vwin);
}

void present_or_make(int role, const char *path, int more)
{
    std::string base = path;
    // Native windows are known by their path without ".bin", since make_db_index_window strips it
    // before storing fname.
    if (role == NATIVE_DB_INDEX && g_str_has_suffix(path, ".bin")) base.resize(base.size() - 4);
    if (windata_t *w = get_browser_for_database(base.c_str())) {
        gtk_window_present(GTK_WINDOW(w->toplevel));
        return;
    }
    // make_db_index_window cuts the extension off in place, so it gets a writable copy, terminator
    // included.
    std::vector<char> buf(path, path + strlen(path) + 1);
    make_db_index_window(role, buf.data(), nullptr, more);
}

} // namespace

void do_db_drag(GtkWidget *, GdkDragContext *, GtkSelectionData *sel, guint, guint, windata_t *vwin)
{
    vwin_drag_src = vwin;
    // Sends the bytes of the pointer itself, not the window it points to. drag_import_db_series
    // takes the window from vwin_drag_src instead.
    gtk_selection_data_set(sel, GDK_SELECTION_TYPE_INTEGER, 8, (const guchar *) &vwin, sizeof vwin);
}

int serinfo_problem(const char *str, const char *sername, int *nobs)
{
    char pdc = 0, stobs[11] = "", endobs[11] = "";
    int n = 0;
    *nobs = 0;
    // All four fields must be read, and %*s skips the "n". "Q  1950:1 - 2000:4  n = 204" gives Q,
    // 1950:1, 2000:4 and 204. The width 10 keeps dates such as 1950-01-01 within the 11-byte
    // buffers, and the test for zero is needed because strchr also finds the terminator. On
    // failure *nobs stays 0.
    bool ok = g_ascii_isalpha(sername[0]) &&
              sscanf(str, "%c %10s - %10s %*s = %d", &pdc, stobs, endobs, &n) == 4 &&
              g_ascii_isdigit(stobs[0]) && g_ascii_isdigit(endobs[0]) && pdc != 0 &&
              strchr("ABDMQSU", pdc) != nullptr;
    if (!ok) {
        fprintf(stderr, "%s: stobs='%s', endobs='%s', pdc='%c', nobs = %d\n", sername, stobs, endobs, pdc, n);
        return 1;
    }
    *nobs = n;
    return 0;
}

int db_binary_holds(const char *dbbase, long nbytes)
{
    struct stat st;
    std::string bin = std::string(dbbase) + ".bin";
    // A longer file passes, while a missing one fails even when nbytes is 0.
    return sikvo_stat(bin.c_str(), &st) == 0 && st.st_size >= nbytes;
}

int *db_get_selection_list(windata_t *vwin)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
    int n = g_list_length(rows);
    int *list = nullptr;
    if (n > 0) {
        // The caller owns the list and releases it with free. Its rows are displayed positions,
        // which selected_index_positions turns into index positions.
        list = (int *) malloc((n + 1) * sizeof(int));
        list[0] = n;
        int i = 1;
        for (GList *l = rows; l; l = l->next) list[i++] = tree_path_get_row_number((GtkTreePath *) l->data);
        std::sort(list + 1, list + n + 1);
    }
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    return list;
}

int add_local_db_series_list(windata_t *vwin)
{
    // Turns the reader's true for success into the 0 for success used by callers outside.
    return read_native_index(vwin, browser_list_store(vwin)) ? 0 : 1;
}

int make_db_index_window(int role, char *fname, char *buf, int more)
{
    // Taken before the extension is stripped, so the window is created with the full file name as
    // its title.
    const char *title = strrslash(fname) ? strrslash(fname) + 1 : fname;
    windata_t *vwin = sikvo_browser_new(role, title);
    gtk_window_set_default_size(GTK_WINDOW(vwin->toplevel), (int) (700 * gui_scale), (int) (420 * gui_scale));
    if (role == NATIVE_DB_INDEX || role == PCGIVE_DB_INDEX) strip_extension(fname);
    // This has to come before the codebook test and the readers, which build their file names from
    // vwin->fname.
    if (sikvo_viewer_set_fname(vwin, fname) != 0) {
        gtk_widget_destroy(vwin->toplevel);
        return 1;
    }
    bool remote = role == REMOTE_DB_INDEX;
    bool pdf = false, codebook = !remote && db_has_codebook(vwin, &pdf);
    if (pdf) vwin->flags |= VW_HAS_CODEBOOK;
    vwin->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vwin->vbox), 4);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), vwin->vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
    bool writable = !remote && db_is_writable(role, fname);
    add_db_toolbar(vwin, hbox, more, writable, codebook);
    // Three titled text columns and a fourth, untitled integer one for the offset.
    GType types[] = {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT};
    const char *titles[] = {_("Name"), _("Description"), _("Observations")};
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    vwin_add_list_box(vwin, GTK_BOX(box), 4, 1, types, titles, 0);
    // long descriptions are cut short so that the observations column shows
    GtkTreeViewColumn *dcol = gtk_tree_view_get_column(GTK_TREE_VIEW(vwin->listbox), DB_COL_DESC);
    gtk_tree_view_column_set_max_width(dcol, (int) (340 * gui_scale));
    gtk_box_pack_start(GTK_BOX(vwin->vbox), box, TRUE, TRUE, 0);
    add_db_popup(vwin, writable, codebook);
    if (remote) {
        add_network_status(vwin);
        fill_remote_db_index(vwin, buf);
    }
    // A server window was filled from buf above and reads no local file. The others are filled
    // last because the readers need the list's store.
    bool ok = remote || (role == NATIVE_DB_INDEX ? read_native_index(vwin, browser_list_store(vwin))
                                                 : read_foreign_db(vwin, fname, browser_list_store(vwin)));
    if (!ok) {
        // The window has not been shown yet, so on a failed read the user sees just the error box.
        gtk_widget_destroy(vwin->toplevel);
        return 1;
    }
    make_drag_source(vwin);
    if (role != NATIVE_DB_INDEX) vwin->active_var = 0;
    gtk_widget_show_all(vwin->toplevel);
    listbox_select_first(vwin);
    return 0;
}

int open_named_db_index(char *dbname)
{
    int role = NATIVE_DB_INDEX;
    if (g_str_has_suffix(dbname, ".rat")) {
        role = RATS_DB_INDEX;
    } else if (g_str_has_suffix(dbname, ".bn7")) {
        role = PCGIVE_DB_INDEX;
    } else if (strcmp(dbname, "dbnomics") == 0) {
        warnbox(_("Sorry, this access to dbnomics not ready yet"));
        return 0;
    } else if (sikvo_test_fopen(dbname, "r") != 0) {
        if (g_str_has_suffix(dbname, ".bin")) {
            file_read_errbox(dbname);
            return 0;
        }
        // Tries the name as a native database: "/data/macro" becomes "/data/macro.bin" in the
        // caller's own buffer. The limit keeps the result and its terminator within MAXLEN bytes.
        strncat(dbname, ".bin", MAXLEN - strlen(dbname) - 1);
    }
    if (sikvo_test_fopen(dbname, "r") != 0) {
        file_read_errbox(dbname);
        return 0;
    }
    present_or_make(role, dbname, 0);
    std::string base = dbname;
    if (role != RATS_DB_INDEX && base.rfind('.') != std::string::npos) base.resize(base.rfind('.'));
    // present_or_make returns nothing, so success is judged by whether a window for this database
    // now exists. A RATS window keeps its extension in fname, hence the exception above.
    return get_browser_for_database(base.c_str()) != nullptr;
}

void open_db_index(GtkWidget *, gpointer data)
{
    windata_t *browser = (windata_t *) data;
    char *name = browser_selected_text(browser, 0);
    char *dir = browser_selected_text(browser, 2);
    if (*name == '\0') {
        g_free(name);
        g_free(dir);
        return;
    }
    std::string path = std::string(dir) + "/" + name + ".bin";
    g_free(name);
    g_free(dir);
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(browser->listbox));
    // With a single database listed there is nothing to go back to, and the index window leaves
    // out its "List databases" button.
    int more = tree_model_count_rows(model) > 1;
    present_or_make(NATIVE_DB_INDEX, path.c_str(), more);
    // The list window goes last, since the name, the directory and the row count are all read from
    // it.
    gtk_widget_destroy(browser->toplevel);
}

void display_db_series(windata_t *vwin) { gui_get_db_series(vwin, DB_DISPLAY); }

void drag_import_db_series(void)
{
    if (vwin_drag_src == nullptr) return;
    windata_t *src = vwin_drag_src;
    // Cleared before the import, so a later drop without a new drag does nothing.
    vwin_drag_src = nullptr;
    gui_get_db_series(src, DB_IMPORT);
}

void sync_db_windows(void)
{
    const char *db = get_db_name();
    if (db == nullptr || *db == '\0') return;
    std::string base = db;
    if (g_str_has_suffix(db, ".bin")) base.resize(base.size() - 4);
    // A database with no open window needs no refresh, because its index is read when it is next
    // opened.
    if (windata_t *w = get_browser_for_sikvo_database(base.c_str())) add_local_db_series_list(w);
}

void open_rats_window(char *fname)
{
    // the core refuses RATS files with a message of its own
    make_db_index_window(RATS_DB_INDEX, fname, nullptr, 0);
}

void open_bn7_window(char *fname) { make_db_index_window(PCGIVE_DB_INDEX, fname, nullptr, 0); }

void dbnomics_specific_series(GtkAction *, gpointer)
{
    // Starts as null so that the free below is valid when the dialog sets no code.
    char *code = nullptr;
    if (dbnomics_dialog(&code, nullptr) == 0) {
        dbnomics_get_series_call(code);
    }
    free(code);
}
