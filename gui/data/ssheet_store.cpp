// The cell-less list model of the spreadsheet grids.
#include "ssheet_store.h"
#include "sikvo/base.h"

// A flat GTK tree model that keeps a row count, a text column count and one shared icon, and calls
// the owner's text function whenever a cell's value is wanted. An iterator carries only its row
// number and the model's stamp: set_iter writes both and row_of checks them. Inserting or deleting
// a row changes the count and the stamp before the signal goes out, so iterators taken earlier
// stop being valid. The owner has to report its own changes through the public calls, since the
// model holds no text to compare.
struct _SheetStore {
    GObject parent;
    int n_rows;
    int n_text;
    gboolean icon_col;
    GdkPixbuf *icon;
    sheet_text_func text;
    gpointer data;
    int stamp;
};

typedef struct {
    GObjectClass parent_class;
} SheetStoreClass;

static void sheet_store_model_init(GtkTreeModelIface *iface);

G_DEFINE_TYPE_WITH_CODE(SheetStore, sheet_store, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, sheet_store_model_init))

namespace {

// A row outside 0 to n_rows - 1 gives FALSE and a zero stamp, which row_of rejects. With 5 rows,
// row 4 gives a valid iterator and row 5 ends the walk.
gboolean set_iter(SheetStore *s, GtkTreeIter *iter, int row)
{
    if (row < 0 || row >= s->n_rows) {
        iter->stamp = 0;
        return FALSE;
    }
    iter->stamp = s->stamp;
    iter->user_data = GINT_TO_POINTER(row);
    iter->user_data2 = nullptr;
    iter->user_data3 = nullptr;
    return TRUE;
}

// Gives -1 for a null or outdated iterator, so a row number from before an insertion or deletion
// is not taken for a current one.
int row_of(SheetStore *s, GtkTreeIter *iter)
{
    if (iter == nullptr || iter->stamp != s->stamp) {
        return -1;
    }
    return GPOINTER_TO_INT(iter->user_data);
}

GtkTreeModelFlags store_flags(GtkTreeModel *)
{
    // The persist flag is left out because iterators do not outlive a change in the rows.
    return GTK_TREE_MODEL_LIST_ONLY;
}

gint store_n_columns(GtkTreeModel *m)
{
    SheetStore *s = SHEET_STORE(m);
    return s->n_text + (s->icon_col ? 1 : 0);
}

GType store_column_type(GtkTreeModel *m, gint col)
{
    SheetStore *s = SHEET_STORE(m);
    // Text columns come first, so n_text is also the index of the icon column.
    return col < s->n_text ? G_TYPE_STRING : GDK_TYPE_PIXBUF;
}

gboolean store_get_iter(GtkTreeModel *m, GtkTreeIter *iter, GtkTreePath *path)
{
    if (gtk_tree_path_get_depth(path) != 1) {
        return FALSE;
    }
    return set_iter(SHEET_STORE(m), iter, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath *store_get_path(GtkTreeModel *m, GtkTreeIter *iter)
{
    int row = row_of(SHEET_STORE(m), iter);
    return row < 0 ? nullptr : gtk_tree_path_new_from_indices(row, -1);
}

// The value gets its column's type even when the iterator is outdated; an icon cell is then null
// and a text cell has no string.
void store_get_value(GtkTreeModel *m, GtkTreeIter *iter, gint col, GValue *value)
{
    SheetStore *s = SHEET_STORE(m);
    int row = row_of(s, iter);
    if (col >= s->n_text) {
        g_value_init(value, GDK_TYPE_PIXBUF);
        g_value_set_object(value, row >= 0 ? s->icon : nullptr);
        return;
    }
    g_value_init(value, G_TYPE_STRING);
    if (row >= 0 && s->text != nullptr) {
        char buf[OBSLEN + 64];   // room for an observation marker
        const char *t = s->text(s->data, row, col, buf, sizeof buf);
        // The text may lie in buf, so the value takes its own copy before buf goes out of scope.
        g_value_set_string(value, t != nullptr ? t : "");
    }
}

gboolean store_iter_next(GtkTreeModel *m, GtkTreeIter *iter)
{
    SheetStore *s = SHEET_STORE(m);
    int row = row_of(s, iter);
    return row >= 0 && set_iter(s, iter, row + 1);
}

gboolean store_iter_previous(GtkTreeModel *m, GtkTreeIter *iter)
{
    SheetStore *s = SHEET_STORE(m);
    int row = row_of(s, iter);
    return row > 0 && set_iter(s, iter, row - 1);
}

gboolean store_iter_children(GtkTreeModel *m, GtkTreeIter *iter, GtkTreeIter *parent)
{
    // A null parent stands for the invisible root, whose children are the rows; a row itself has
    // none.
    return parent == nullptr && set_iter(SHEET_STORE(m), iter, 0);
}

gboolean store_iter_has_child(GtkTreeModel *, GtkTreeIter *)
{
    return FALSE;
}

gint store_iter_n_children(GtkTreeModel *m, GtkTreeIter *iter)
{
    return iter == nullptr ? SHEET_STORE(m)->n_rows : 0;
}

gboolean store_iter_nth_child(GtkTreeModel *m, GtkTreeIter *iter, GtkTreeIter *parent, gint n)
{
    return parent == nullptr && set_iter(SHEET_STORE(m), iter, n);
}

gboolean store_iter_parent(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *)
{
    return FALSE;
}

} // namespace

static void sheet_store_model_init(GtkTreeModelIface *iface)
{
    iface->get_flags = store_flags;
    iface->get_n_columns = store_n_columns;
    iface->get_column_type = store_column_type;
    iface->get_iter = store_get_iter;
    iface->get_path = store_get_path;
    iface->get_value = store_get_value;
    iface->iter_next = store_iter_next;
    iface->iter_previous = store_iter_previous;
    iface->iter_children = store_iter_children;
    iface->iter_has_child = store_iter_has_child;
    iface->iter_n_children = store_iter_n_children;
    iface->iter_nth_child = store_iter_nth_child;
    iface->iter_parent = store_iter_parent;
}

static void sheet_store_finalize(GObject *obj)
{
    SheetStore *s = SHEET_STORE(obj);
    // Only the icon is owned. The data pointer is borrowed and must stay valid as long as the
    // model can be asked for text.
    g_clear_object(&s->icon);
    G_OBJECT_CLASS(sheet_store_parent_class)->finalize(obj);
}

static void sheet_store_class_init(SheetStoreClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = sheet_store_finalize;
}

static void sheet_store_init(SheetStore *s)
{
    // Starts at 1 because set_iter uses 0 to mark an invalid iterator.
    s->stamp = g_random_int_range(1, G_MAXINT);
}

SheetStore *sheet_store_new(int n_rows, int n_text, gboolean icon, sheet_text_func text,
                            gpointer data)
{
    auto *s = SHEET_STORE(g_object_new(SHEET_TYPE_STORE, nullptr));
    s->n_rows = n_rows;
    s->n_text = n_text;
    s->icon_col = icon;
    s->text = text;
    s->data = data;
    return s;
}

void sheet_store_set_icon(SheetStore *store, GdkPixbuf *icon)
{
    // The new reference is taken before the old one is dropped, so passing the icon already held
    // cannot free it. Null removes the icon.
    if (icon != nullptr) {
        g_object_ref(icon);
    }
    g_clear_object(&store->icon);
    store->icon = icon;
}

int sheet_store_n_rows(SheetStore *store)
{
    return store->n_rows;
}

int sheet_store_n_text_columns(SheetStore *store)
{
    return store->n_text;
}

void sheet_store_insert_rows(SheetStore *store, int at, int n)
{
    at = CLAMP(at, 0, store->n_rows);
    // One row at a time, since each signal must find a count grown by just one: at 2 with n 3
    // announces rows 2, 3 and 4 in turn. An n of zero or less does nothing.
    for (int k = 0; k < n; k++) {
        store->n_rows++;
        store->stamp++;
        GtkTreeIter iter;
        set_iter(store, &iter, at + k);
        GtkTreePath *path = gtk_tree_path_new_from_indices(at + k, -1);
        gtk_tree_model_row_inserted(GTK_TREE_MODEL(store), path, &iter);
        gtk_tree_path_free(path);
    }
}

void sheet_store_delete_row(SheetStore *store, int row)
{
    if (row < 0 || row >= store->n_rows) {
        return;
    }
    // The row must be gone from the count before the signal; the path still names its old
    // position.
    store->n_rows--;
    store->stamp++;
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_model_row_deleted(GTK_TREE_MODEL(store), path);
    gtk_tree_path_free(path);
}

void sheet_store_row_changed(SheetStore *store, int row)
{
    GtkTreeIter iter;
    // Count and stamp stay as they are, so iterators held elsewhere remain valid.
    if (set_iter(store, &iter, row)) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_model_row_changed(GTK_TREE_MODEL(store), path, &iter);
        gtk_tree_path_free(path);
    }
}

int sheet_store_iter_row(SheetStore *store, GtkTreeIter *iter)
{
    return row_of(store, iter);
}
