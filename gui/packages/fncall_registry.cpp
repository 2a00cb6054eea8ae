// The registry of packages attached to the menus: the file
// "packages.xml" of the functions folder, the menu items it makes in the
// main window and in model windows, and the calls that change it.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "datafiles.h"
#include "dialogs.h"
#include "fncall.h"
#include "update.h"
#include "fncall_priv.h"
#include "fnsave.h"
#include "lazymenus.h"
#include "menustate.h"
#include "notyet.h"
#include "sikvo.h"

namespace {

// GPI_INCLUDED belongs to the run and is not written to the file. The other flags are worked out
// again from the attributes when the registry is read.
enum gpi_flags {
    GPI_MODELWIN = 1,   // the item goes into model windows
    GPI_SUBDIR = 2,     // the package lives in a folder of its own
    GPI_DATACHK = 4,    // the item's sensitivity follows the data requirement
    GPI_INCLUDED = 8    // "include" of the package was recorded in this run
};

// One slot of the registry. An entry with an empty name is a free slot that lookups and the writer
// skip. merge_id and action_group are set only for an item in the main window; model windows keep
// their own.
struct gui_package_info {
    std::string name;                 // empty: an emptied slot
    std::string label;
    std::string menu_path;            // "/menubar/..."
    std::string filepath;             // found on first use, this run only
    int dreq = 0;
    int modelreq = 0;
    int flags = 0;
    guint merge_id = 0;
    GtkActionGroup *action_group = nullptr;
};

// Slots are emptied on unregistering, not erased, so indices stay put during a run. Adding an
// entry may move the vector's contents, so pointers to entries must not be kept across an
// addition.
std::vector<gui_package_info> gpkgs;
bool gpkgs_read = false;
// Set by each change to the entries; destroy_gui_package_info writes the file only when it is
// true.
bool gpkgs_changed = false;

struct default_row {
    const char *name, *label, *path;
    int modelreq;
};
// Labels are stored untranslated, N_ only marking them for extraction; add_package_to_menu
// translates when it makes the item.
const default_row old_gpi[] = {
    {"wirmcusk", N_("Confidence band plot"), "/menubar/Graphs", 0},
    {"damlu_k", N_("Predicted values"), "/menubar/Analysis", TOBIT},
    {"ku_zimbo", N_("Fixed effects statistics"), "/menubar/Analysis", PANEL},
};

std::string registry_path(void)
{
    return std::string(sikvo_dotdir()) + "functions/packages.xml";
}

// The pointer leads into gpkgs and holds only until an entry is added or the registry is cleared.
// Emptied slots are never returned, even for an empty name.
gui_package_info *find_entry(const char *name)
{
    if (name == nullptr) return nullptr;
    for (auto &e : gpkgs) {
        if (!e.name.empty() && e.name == name) return &e;
    }
    return nullptr;
}

// A missing attribute comes back as an empty string, so callers treat absent and empty alike.
std::string xml_prop(xmlNodePtr node, const char *key)
{
    char *s = sikvo_xml_get_prop_string(node, key);
    std::string out = s ? s : "";
    free(s);
    return out;
}

// The model requirement as stored: a command word, "any", or a number.
int read_modelreq(xmlNodePtr node)
{
    std::string w = xml_prop(node, "model-requirement");
    if (w.empty() || w == "any") return 0;
    // A command word is tried first, then the text as a number. Text that is neither gives 0 from
    // atoi, which means no requirement.
    int ci = sikvo_command_number(w.c_str());
    return ci > 0 ? ci : atoi(w.c_str());
}

void read_entry(xmlNodePtr node, int i)
{
    std::string name = xml_prop(node, "name"), label = xml_prop(node, "label"), path = xml_prop(node, "path");
    // Name, label and path are all needed to make a menu item, so a line lacking one is reported
    // and skipped while the rest are still read.
    if (name.empty() || label.empty() || path.empty()) {
        fprintf(stderr, "packages.xml: broken line i = %d\n", i);
        return;
    }
    gui_package_info e;
    e.name = name;
    e.label = label;
    e.menu_path = path;
    if (sikvo_xml_get_prop_as_bool(node, "model-window")) e.flags |= GPI_MODELWIN;
    // The attribute is the inverse of the flag: a line without a true "toplev" is taken to live in
    // its own folder. write_registry follows the same convention.
    if (!sikvo_xml_get_prop_as_bool(node, "toplev")) e.flags |= GPI_SUBDIR;
    if (e.flags & GPI_MODELWIN) {
        e.modelreq = read_modelreq(node);
    } else if (path.rfind("/menubar/Model", 0) != 0) {
        e.flags |= GPI_DATACHK;
        sikvo_xml_get_prop_as_int(node, "data-requirement", &e.dreq);
    }
    gpkgs.push_back(e);
}

// Reads the registry once; later calls return at once. Functions that depend on the entries being
// loaded call this first.
void gui_package_info_init(void)
{
    if (gpkgs_read) return;
    // Set before reading, so a missing or broken file is not tried again until
    // destroy_gui_package_info resets it.
    gpkgs_read = true;
    std::string path = registry_path();
    if (!sikvo_file_exists(path.c_str())) return;
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = nullptr;
    if (sikvo_xml_open_doc_root(path.c_str(), "sikvo-package-info", &doc, &root) != 0) {
        // An unreadable registry counts as an empty one, and the error is dropped so that it does
        // not surface in a later, unrelated operation.
        sikvo_error_clear();
        return;
    }
    int n = 0, i = 0;
    for (xmlNodePtr c = root->xmlChildrenNode; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        n++;
        if (!xmlStrcmp(c->name, (const xmlChar *) "package")) read_entry(c, ++i);
    }
    xmlFreeDoc(doc);
    // n counts every element under the root, i only the package ones. With three elements of which
    // one is broken, the message says 2 out of 3.
    if ((int) gpkgs.size() < n) fprintf(stderr, "Processed %d out of %d XML lines\n", (int) gpkgs.size(), n);
    for (const default_row &d : old_gpi) {
        // The file's own line for a package wins over the built-in row, so a changed label or path
        // is kept.
        if (find_entry(d.name) != nullptr) continue;
        gui_package_info e;
        e.name = d.name;
        e.label = d.label;
        e.menu_path = d.path;
        e.modelreq = d.modelreq;
        e.flags = GPI_MODELWIN;
        gpkgs.push_back(e);
        gpkgs_changed = true;
    }
}

// Gives one attribute with its leading space, so calls can be chained after the element name. The
// value is encoded because labels may hold quotes or ampersands.
std::string attr(const char *key, const std::string &value)
{
    char *e = sikvo_xml_encode(value.c_str());
    std::string out = std::string(" ") + key + "=\"" + (e ? e : "") + "\"";
    free(e);
    return out;
}

// The file, one line per live entry, written through a temporary file.
void write_registry(void)
{
    std::string path = registry_path();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sikvo-package-info>\n";
    int live = 0;
    for (const auto &e : gpkgs) {
        if (e.name.empty()) continue;
        live++;
        out += "<package" + attr("name", e.name) + attr("label", e.label);
        if (e.flags & GPI_MODELWIN) {
            // A requirement of 0, or one without a command word, is written as "any", which
            // read_modelreq turns back into 0.
            const char *w = e.modelreq > 0 ? sikvo_command_word(e.modelreq) : nullptr;
            out += attr("model-window", "true") + attr("model-requirement", w && *w ? w : "any");
        }
        out += attr("path", e.menu_path);
        if (!(e.flags & GPI_SUBDIR)) out += attr("toplev", "true");
        if (e.flags & GPI_DATACHK) out += attr("data-requirement", std::to_string(e.dreq));
        out += "/>\n";
    }
    out += "</sikvo-package-info>\n";
    // With no live entry the file is removed instead of being written with an empty root.
    if (live == 0) {
        sikvo_remove(path.c_str());
        return;
    }
    g_mkdir_with_parents((std::string(sikvo_dotdir()) + "functions").c_str(), 0755);
    if (sikvo_write_file_atomic(path.c_str(), out.c_str(), out.size()) != 0) {
        fprintf(stderr, "Couldn't write to %s\n", path.c_str());
    }
}

// GTK takes a single underscore in a label as the mark of a mnemonic, so each one is doubled:
// "my_plot" becomes "my__plot" and shows as "my_plot". An entry without a label shows its name.
std::string menu_label(const gui_package_info &e)
{
    std::string l = e.label.empty() ? e.name : e.label, out;
    for (char c : l) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// Adds one item to a window's menus. The action carries the package name, which is how
// spk_menu_callback knows what to run, and vwin is the callback's data. For the main window the
// merge id and group are kept in the entry so that destroy_gpi_ui can remove them; items in other
// windows are not tracked.
void add_package_to_menu(gui_package_info &e, windata_t *vwin)
{
    if (vwin == nullptr || vwin->ui == nullptr) return;
    std::string label = menu_label(e);
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    // The parent menu path is filled in before the item is added, since GTK can merge an item only
    // under a path that exists.
    lazy_ui_manager_fill_path(vwin->ui, e.menu_path.c_str());
    gtk_ui_manager_add_ui(vwin->ui, id, e.menu_path.c_str(), _(label.c_str()), e.name.c_str(),
                          GTK_UI_MANAGER_MENUITEM, FALSE);
    if (vwin == mdata) e.merge_id = id;
    GtkActionGroup *group = gtk_action_group_new(e.name.c_str());
    gtk_action_group_set_translation_domain(group, "sikvo");
    GtkActionEntry item = {e.name.c_str(), nullptr, label.c_str(), nullptr, nullptr, G_CALLBACK(spk_menu_callback)};
    gtk_action_group_add_actions(group, &item, 1, vwin);
    if (e.flags & GPI_DATACHK) g_object_set_data(G_OBJECT(group), "datachk", GINT_TO_POINTER(1));
    gtk_ui_manager_insert_action_group(vwin->ui, group, 0);
    gtk_ui_manager_ensure_update(vwin->ui);
    if (vwin == mdata) {
        if (e.action_group) g_object_unref(e.action_group);
        // The entry keeps the reference from gtk_action_group_new. It must be stored before the
        // state update below, as pkg_get_data_requirement finds the entry by this pointer.
        e.action_group = group;
        // usable at once only when the data in place suit the package
        if (e.flags & GPI_DATACHK) spk_menuitems_state();
    } else {
        // The UI manager took its own reference when the group was inserted, so the group lives as
        // long as that manager needs it.
        g_object_unref(group);
    }
}

// Takes the item out of the main window and drops the entry's reference. Both handles are reset,
// so a second call does nothing more. Items already in open model windows stay.
void destroy_gpi_ui(gui_package_info &e)
{
    if (get_windebug()) fprintf(stderr, "removing UI for %s\n", e.name.c_str());
    if (mdata != nullptr && mdata->ui != nullptr) {
        if (e.merge_id) gtk_ui_manager_remove_ui(mdata->ui, e.merge_id);
        if (e.action_group) gtk_ui_manager_remove_action_group(mdata->ui, e.action_group);
        gtk_ui_manager_ensure_update(mdata->ui);
    }
    // Done outside the window test, so the reference is released even when the main window is
    // already gone.
    if (e.action_group) g_object_unref(e.action_group);
    e.action_group = nullptr;
    e.merge_id = 0;
}

// The entry's installed file, found once per run.
const char *entry_filepath(gui_package_info &e)
{
    if (e.filepath.empty()) {
        char *p = sikvo_function_package_get_path(e.name.c_str(), (e.flags & GPI_SUBDIR) ? 1 : 2);
        if (p == nullptr) return nullptr;
        e.filepath = p;
        free(p);
    }
    return e.filepath.c_str();
}

// The number compared with a package's model requirement: the estimation command for a model
// window that holds a model, the window's role for the others.
int window_command(const windata_t *vwin)
{
    if (vwin->role == MODEL_WINDOW && vwin->data != nullptr) {
        return static_cast<const MODEL *>(vwin->data)->ci;
    }
    return vwin->role;
}

// Whether a model window gets the package's item: its requirements and
// its precheck function accept the window's model.
bool model_item_wanted(gui_package_info &e, windata_t *vwin, int ci)
{
    const char *path = entry_filepath(e);
    if (path == nullptr) {
        fprintf(stderr, "%s: couldn't find it\n", e.name.c_str());
        return false;
    }
    int err = 0;
    // Loading the package gives its current requirements, which may differ from those stored in
    // the registry.
    function_package *pkg = get_function_package_by_filename(path, &err);
    int dreq = 0, mreq = 0, minver = 0;
    char *pre = nullptr;
    if (!err) err = function_package_get_properties(pkg, "data-requirement", &dreq, "model-requirement", &mreq,
                                                    "min-version", &minver, "gui-precheck", &pre, nullptr);
    if (err) {
        sikvo_error_clear();
        return false;
    }
    // A requirement of 0 accepts any model. Unmet needs only leave the item out, so the error they
    // raise is cleared on the next line.
    bool ok = (mreq <= 0 || mreq == ci) && check_function_needs(dataset, dreq, minver, nullptr) == 0;
    sikvo_error_clear();
    if (ok && pre != nullptr) {
        ufunc *fn = get_function_from_package(pre, pkg);
        // A package that names a precheck function it does not contain is refused.
        ok = fn != nullptr;
        if (ok) {
            // The precheck may refer to the window's model, so that model is put in place for the
            // call and taken away after it. A kind of 0 falls back to 1.
            set_genr_model(vwin->data, caller_model_kind(vwin) > 0 ? caller_model_kind(vwin) : 1);
            fncall *call = fncall_new(fn, 0);
            double x = 0;
            PRN *discard = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
            // The precheck accepts by returning 0 or NA. Any other value, or a failed call, keeps
            // the item out, and its printed output is thrown away.
            ok = sikvo_function_exec(call, TYPE_SCALAR, dataset, &x, discard) == 0 && (x == 0 || std::isnan(x));
            sikvo_print_destroy(discard);
            fncall_destroy(call);
            unset_genr_model();
            sikvo_error_clear();
        }
    }
    free(pre);
    return ok;
}

} // namespace

// Asking also marks the package, so a second query in the run returns false; a caller that gets
// true must record the include line. Unregistered packages always give false.
bool gpi_include_wanted(const char *pkgname)
{
    gui_package_info *e = find_entry(pkgname);
    if (e == nullptr || (e->flags & GPI_INCLUDED)) return false;
    e->flags |= GPI_INCLUDED;
    return true;
}

void maybe_add_packages_to_menus(windata_t *vwin)
{
    gui_package_info_init();
    for (auto &e : gpkgs) {
        if (!e.name.empty() && !(e.flags & GPI_MODELWIN)) add_package_to_menu(e, vwin);
    }
}

// Run for each model window, since the answer depends on its model. Requirements stored in the
// registry are compared first, which spares loading packages that cannot match.
void maybe_add_packages_to_model_menus(windata_t *vwin)
{
    gui_package_info_init();
    if (vwin == nullptr) return;
    int ci = window_command(vwin);
    for (auto &e : gpkgs) {
        if (e.name.empty() || !(e.flags & GPI_MODELWIN)) continue;
        if (e.modelreq > 0 && e.modelreq != ci) continue;
        // a package that cannot be offered now is only left out
        if (model_item_wanted(e, vwin, ci)) add_package_to_menu(e, vwin);
    }
}

void destroy_gui_package_info(void)
{
    // The file is written before the entries are cleared; after that there would be nothing left
    // to save.
    if (gpkgs_changed) write_registry();
    for (auto &e : gpkgs) {
        if (e.merge_id || e.action_group) destroy_gpi_ui(e);
    }
    gpkgs.clear();
    // With this reset, the next query reads the file afresh.
    gpkgs_read = false;
    gpkgs_changed = false;
}

int pkg_get_data_requirement(gpointer action_group)
{
    for (const auto &e : gpkgs) {
        if (!e.name.empty() && e.action_group == action_group) return e.dreq;
    }
    return 0;
}

void spk_menu_callback(GtkAction *action, gpointer data)
{
    windata_t *vwin = static_cast<windata_t *>(data);
    const char *name = gtk_action_get_name(action);
    int err = 0;
    if (is_sikvo_addon(name)) {
        char *path = sikvo_addon_get_path(name);
        if (path == nullptr) {
            int r = maybe_download_addons(vwin ? vwin_toplevel(vwin) : nullptr, name, &path);
            if (r == 1) gui_errmsg(ERR_EXTERNAL);
            // Covers both a failed download and one that left no path, for instance when the user
            // declined.
            if (path == nullptr) return;
        }
        fncall_info *cinfo = start_cinfo_for_package(name, 1, path, vwin, &err);
        if (cinfo != nullptr) call_function_package(cinfo, vwin, path, 0);
        free(path);
        return;
    }
    gui_package_info *e = find_entry(name);
    if (e == nullptr) return;
    const char *path = entry_filepath(*e);
    if (path == nullptr) {
        errbox_printf(_("Sorry, could not find %s"), name);
        gui_function_pkg_unregister(name);
        return;
    }
    // A copy is used because the path belongs to the registry entry, which may change while the
    // call is under way.
    std::string p = path;
    fncall_info *cinfo = start_cinfo_for_package(name, 0, p.c_str(), vwin, &err);
    if (cinfo != nullptr) call_function_package(cinfo, vwin, p.c_str(), 0);
}

// Splits an attachment into a menu path and the kind of window. The offsets are one less than the
// prefix lengths so that the slash stays: "MAINWIN/Analysis" gives "/Analysis" and
// "MODELWIN/Graphs" gives "/Graphs" with modelwin 1. The result is freed with g_free.
char *pkg_get_attachment(const char *attachment, int *modelwin)
{
    *modelwin = 0;
    if (attachment == nullptr) return nullptr;
    if (!strncmp(attachment, "MAINWIN/", 8) || !strncmp(attachment, "menubar/", 8)) return g_strdup(attachment + 7);
    if (!strncmp(attachment, "MODELWIN/", 9)) {
        *modelwin = 1;
        return g_strdup(attachment + 8);
    }
    return g_strdup(attachment);
}

// Adds a package or revises its entry. An identical registration returns early without marking the
// registry as changed; a new label or path rebuilds the main window item; other changes only
// update the fields.
int update_gui_package_info(const char *name, const char *filepath, const char *label, const char *path,
                            int modelwin, int in_subdir, int dreq, int modelreq)
{
    gui_package_info_init();
    std::string menu_path = std::string("/menubar") + (path ? path : "");
    gui_package_info *e = find_entry(name);
    bool menu_update = e == nullptr;
    if (e != nullptr) {
        bool same = e->label == (label ? label : "") && e->menu_path == menu_path;
        if (!same || (modelwin && !(e->flags & GPI_MODELWIN))) {
            destroy_gpi_ui(*e);
            menu_update = true;
        } else if (e->filepath == (filepath ? filepath : "") && e->dreq == dreq && e->modelreq == modelreq &&
                   ((e->flags & GPI_SUBDIR) != 0) == (in_subdir != 0)) {
            if (get_windebug()) fprintf(stderr, "update_gui_package_info: update=%d, menu_update=%d, err=%d\n", 0, 0, 0);
            return 0;
        }
    } else {
        // A new package takes the first emptied slot, and the vector grows only when there is
        // none.
        for (auto &s : gpkgs) {
            if (s.name.empty()) {
                e = &s;
                break;
            }
        }
        if (e == nullptr) {
            gpkgs.emplace_back();
            e = &gpkgs.back();
        }
    }
    if (get_windebug()) fprintf(stderr, "update_gui_package_info: update=%d, menu_update=%d, err=%d\n", 1, menu_update, 0);
    e->name = name;
    e->label = label ? label : "";
    e->menu_path = menu_path;
    e->filepath = filepath ? filepath : "";
    e->dreq = dreq;
    e->modelreq = modelwin ? modelreq : 0;
    // Keeps only the record of the include line, so revising a package does not cause a second one
    // in the same run. The other flags are set anew from the arguments.
    e->flags &= GPI_INCLUDED;
    e->flags |= (modelwin ? GPI_MODELWIN : 0) | (in_subdir ? GPI_SUBDIR : 0);
    if (!modelwin && menu_path.rfind("/menubar/Model", 0) != 0) e->flags |= GPI_DATACHK;
    gpkgs_changed = true;
    // Model window packages are not added here; they appear in windows filled later by
    // maybe_add_packages_to_model_menus.
    if (!modelwin && menu_update && mdata != nullptr) add_package_to_menu(*e, mdata);
    maybe_update_pkg_registry_window(name, 5);
    return 0;
}

// Returns 1 whenever the package has a menu attachment, whatever the user answers or whether
// registration succeeds, and 0 when it has none.
int gui_function_pkg_query_register(const char *filepath, GtkWidget *parent)
{
    char *name = nullptr, *attach = nullptr, *label = nullptr;
    if (!package_has_menu_attachment(filepath, &name, &attach, &label)) return 0;
    std::string n = name, a = attach, l = label;
    free(name);
    free(attach);
    free(label);
    int modelwin = 0;
    gchar *path = pkg_get_attachment(a.c_str(), &modelwin);
    int ret = 1;
    if (path != nullptr && *path) {
        char *friendly = user_friendly_menu_path(modelwin ? path + 1 : path, modelwin);
        if (friendly == nullptr) {
            errbox_printf(_("Invalid menu path '%s'"), a.c_str());
        } else {
            gchar *msg = g_strdup_printf(_("The package %s can be attached to the sikvo menus\n"
                                           "as \"%s/%s\" in the %s.\nDo you want to do this?"),
                                         n.c_str(), friendly, _(l.c_str()),
                                         modelwin ? _("model window") : _("main window"));
            if (yes_no_dialog(nullptr, msg, parent) == SIKVO_YES) {
                int err = 0;
                function_package *pkg = get_function_package_by_filename(filepath, &err);
                int in_subdir = 0, dreq = 0, mreq = 0;
                if (!err) err = function_package_get_properties(pkg, "lives-in-subdir", &in_subdir,
                                                                "data-requirement", &dreq, "model-requirement",
                                                                &mreq, nullptr);
                // A package that needs its own folder or has PDF documentation must sit in a
                // folder of its name: for "abc" the path must contain "/abc/abc", as in
                // "functions/abc/abc.spk". Others may be anywhere.
                bool placed = !(in_subdir || function_package_has_PDF_doc(pkg, nullptr)) ||
                    strstr(filepath, ("/" + n + "/" + n).c_str()) != nullptr;
                if (err) {
                    gui_errmsg(err);
                } else if (!placed) {
                    errbox_printf(_("The function file %s.spk is not installed correctly:\n"
                                    "it should be in a subdirectory named '%s'."), n.c_str(), n.c_str());
                } else if (update_gui_package_info(n.c_str(), filepath, l.c_str(), path, modelwin, in_subdir,
                                                   dreq, mreq) == 0) {
                    set_spk_add_button_state(n.c_str(), nullptr, 0);
                } else {
                    gui_errmsg(ERR_NO_MEMORY);
                }
            }
            g_free(msg);
            free(friendly);
        }
    }
    g_free(path);
    return ret;
}

// Brings the menus in line with a package's current attachment. Without a label or attachment the
// package loses its entry; otherwise it is added or revised without asking the user.
int gui_function_pkg_revise_status(const char *name, const char *filepath, const char *label,
                                   const char *attachment, int in_subdir, int dreq, int modelreq)
{
    if (label == nullptr || attachment == nullptr) {
        if (find_entry(name)) gui_function_pkg_unregister(name);
        return 0;
    }
    int modelwin = 0;
    gchar *path = pkg_get_attachment(attachment, &modelwin);
    int err = update_gui_package_info(name, filepath, label, path, modelwin, in_subdir, dreq, modelreq);
    g_free(path);
    return err;
}

void gui_function_pkg_unregister(const char *name)
{
    gui_package_info_init();
    if (gui_package_info *e = find_entry(name)) {
        destroy_gpi_ui(*e);
        *e = gui_package_info{};
        // Only memory is changed here; the file follows in destroy_gui_package_info.
        gpkgs_changed = true;
    }
    maybe_update_pkg_registry_window(name, 6);
    set_spk_add_button_state(name, nullptr, 1);
}

// Counts slots, emptied ones included, because it is the upper bound for the index of
// get_registered_pkg_info. For the number of live packages use n_user_handled_packages.
int n_registered_packages(void)
{
    gui_package_info_init();
    return (int) gpkgs.size();
}

int n_user_handled_packages(void)
{
    gui_package_info_init();
    int n = 0;
    for (const auto &e : gpkgs) n += !e.name.empty();
    return n;
}

// An index out of range or an emptied slot gives NULLs, which a loop over the slots must skip. The
// strings belong to the registry: they must not be freed or changed, and they go stale when the
// entry does.
void get_registered_pkg_info(int i, char **name, char **path, char **label, int *modelwin)
{
    *name = *path = *label = nullptr;
    *modelwin = 0;
    if (i < 0 || i >= (int) gpkgs.size() || gpkgs[i].name.empty()) return;
    *name = (char *) gpkgs[i].name.c_str();
    *path = (char *) gpkgs[i].menu_path.c_str();
    *label = (char *) gpkgs[i].label.c_str();
    *modelwin = (gpkgs[i].flags & GPI_MODELWIN) != 0;
}

// True only for a package that has a menu attachment and is not registered yet. The three strings
// are fetched just for the test and freed.
int package_is_available_for_menu(const char *name, const char *filepath)
{
    gui_package_info_init();
    if (find_entry(name) != nullptr) return 0;
    char *n = nullptr, *a = nullptr, *l = nullptr;
    int ok = package_has_menu_attachment(filepath, &n, &a, &l);
    free(n);
    free(a);
    free(l);
    return ok;
}
