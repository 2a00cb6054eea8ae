// The file chooser: title, mode, start folder, filters and suggested name
// by action; then the action is carried out on the chosen name.
#include <cstdint>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "fileselect.h"
#include "filelists.h"
#include "gui_hooks.h"
#include "sikvo.h"
#include "sikvo/libsikvo.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "guiprint.h"
#include "settings.h"
#include "sikvowin32.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Size of the local buffers for names and folders below. The hooks that fill such a buffer are
// given only its address, so what they write must fit in this many bytes, terminator included.
// Names copied in with g_strlcpy are cut to 1023 bytes.
constexpr int NAMELEN = 1024;

// The last folder, kept while the setting keepfolder is on.
char savedir[512];
// The data-file filter chosen last when opening data.
int open_filter_index;
// The last package upload file or alternate package folder.
char alt_spkdir[1024];
// Set when the user chose the native binary filter.
int sdxb_save;

struct action_ext {
    int action;
    const char *ext;
};

// Searched from the top by get_extension_for_action, so the first row for an action wins. An
// action without a row gets an empty extension: nothing is appended to its file name and its
// filter becomes a plain "*".
const action_ext action_map[] = {
    {EXPORT_DB, ".bin"},        {SAVE_SCRIPT, ".inp"},      {SAVE_SPK_AS_SCRIPT, ".inp"},
    {SAVE_SESSION_CMDS, ".inp"}, {SAVE_CONSOLE, ".txt"},    {SAVE_SESSION, ".sikvo"},
    {SAVE_GNUPLOT, ".plt"},     {SAVE_R_SCRIPT, ".R"},      {SAVE_OX, ".ox"},
    {SAVE_OCTAVE, ".m"},        {SAVE_PYTHON, ".py"},       {SAVE_STATA, ".do"},
    {SAVE_JULIA, ".jl"},        {SAVE_DYNARE, ".mod"},      {SAVE_LPSOLVE, ".lp"},
    {SAVE_SPEC, ".spec"},       {SAVE_X13_SPEC, ".spc"},    {SAVE_SPK, ".spk"},
    {SAVE_MARKERS, ".txt"},     {SAVE_LABELS, ".txt"},      {SAVE_SPK_SPEC, ".spec"},
    {SAVE_SPK_ZIP, ".zip"},     {EXPORT_GEOJSON, ".geojson"}, {STORE_GEOJSON, ".geojson"},
    {EXPORT_CSV, ".csv"},       {EXPORT_R, ".txt"},         {EXPORT_OCTAVE, ".m"},
    {EXPORT_PCGIVE, ".in7"},    {EXPORT_JMULTI, ".dat"},    {EXPORT_STATA, ".dta"},
    {SAVE_OUTPUT, ".txt"},
    {SAVE_TEX, ".tex"},         {SAVE_RTF, ".rtf"},         {SAVE_TEXT, ".txt"},
    {SAVE_HELP_TEXT, ".txt"},   {OPEN_SCRIPT, ".inp"},      {OPEN_SESSION, ".sikvo"},
    {RATSDB, ".rat"},           {PcGiveDB, ".bn7"},         {OPEN_SPK, ".spk"},
    {OPEN_SPEC, ".spec"},       {PLOTBARS_FILE, ".txt"},    {SELECT_PDF, ".pdf"},
};

// The role ties a filter to an editor window: select_script_filter preselects the row whose role
// equals that of the window asking. Only one pattern fits here, so a second one is added in
// add_script_filter.
struct script_filter {
    const char *name;
    const char *pattern;
    int role;
};

// The native script row has to stay first, because OPEN_ANY asks for script filter 0 by number.
const script_filter script_filters[] = {
    {N_("sikvo script files (*.inp)"), "*.inp", TUVIK_SCRIPT_EDIT},
    {N_("GNU R files (*.R)"), "*.R", R_SCRIPT_EDIT},
    {N_("gnuplot files (*.plt)"), "*.plt", GNUPLOT_SCRIPT_EDIT},
    {N_("GNU Octave files (*.m)"), "*.m", OCTAVE_SCRIPT_EDIT},
    {N_("Python files (*.py)"), "*.py", PYTHON_SCRIPT_EDIT},
    {N_("Julia files (*.jl)"), "*.jl", JULIA_SCRIPT_EDIT},
    {N_("Ox files (*.ox)"), "*.ox", OX_SCRIPT_EDIT},
    {N_("Stata files (*.do, *.ado)"), "*.do", STATA_SCRIPT_EDIT},
    {N_("Dynare files (*.mod)"), "*.mod", DYNARE_SCRIPT_EDIT},
    {N_("lpsolve files (*.lp)"), "*.lp", LPSOLVE_SCRIPT_EDIT},
};
constexpr int N_SCRIPT_FILTERS = G_N_ELEMENTS(script_filters);

struct data_filter {
    const char *name;
    const char *pattern;
    int format;
};

// Rows are known by position: the DF_ constants index this table, and the position is also what
// open_filter_index remembers between calls. A row inserted in the middle shifts all those after
// it, so the constants must be changed with it.
const data_filter data_filters[] = {
    {N_("Sikvo datafiles (*.sdx, *.sdxb)"), "*.sdx", 0},
    {N_("CSV files (*.csv)"), "*.csv", 2},
    {N_("ASCII files (*.txt)"), "*.txt", 24},
    {N_("Gnumeric files (*.gnumeric)"), "*.gnumeric", 4},
    {N_("Open Document files (*.ods)"), "*.ods", 7},
    {N_("Excel files (*.xls)"), "*.xls", 5},
    {N_("Excel files (*.xlsx)"), "*.xlsx", 6},
    {N_("Stata files (*.dta)"), "*.dta", 9},
    {N_("Eviews files (*.wf1)"), "*.wf1", 8},
    {N_("SPSS files (*.sav)"), "*.sav", 10},
    {N_("SAS xport files (*.xpt)"), "*.xpt", 11},
    {N_("JMulTi files (*.dat)"), "*.dat", 12},
    {N_("Shapefiles (*.shp)"), "*.shp", 25},
    {N_("GeoJSON files (*.geojson, *.json)"), "*.geojson", 26},
    {N_("all files (*.*)"), "*", 27},
};
constexpr int N_DATA_FILTERS = G_N_ELEMENTS(data_filters);
// Positions in data_filters, counted from 0: the shapefile row is the thirteenth, hence 12.
enum { DF_NATIVE = 0, DF_CSV = 1, DF_ASCII = 2, DF_SHP = 12, DF_GEOJSON = 13, DF_ALL = 14 };

// These actions accept a directory as the result. They get neither filters nor a suggested name,
// and file_save_or_choose lets a folder through for them alone.
bool is_folder_action(int action)
{
    return action == SET_PROG_PATH || action == SET_WORKDIR || action == SET_SPK_DIR ||
           action == SET_DB_DIR;
}

bool is_data_save(int action)
{
    return action == SAVE_DATA || action == SaveDataAs || action == SAVE_BOOT_DATA;
}

// EXPORT_SDX has a compression row but not the pair of native filters, so its row is never
// switched off by a filter change.
bool has_compression(int action)
{
    return is_data_save(action) || action == EXPORT_SDX;
}

// What the chooser looks like for an action.
struct chooser_setup {
    // The defaults describe an ordinary save, and an action that matches no branch of
    // setup_for_action keeps them. Titles are only marked for translation here; make_chooser
    // translates them.
    const char *title = N_("save file");
    GtkFileChooserAction mode = GTK_FILE_CHOOSER_ACTION_SAVE;
    const char *accept = "gtk-save";
    // Governs both directions: whether savedir may supply the start folder and whether the folder
    // finally used is stored there.
    bool keep = false;
    std::string startdir;
};

// The first matching branch wins. The general test against SAVE_DATA_AUTO comes after the special
// open and folder cases, since it would otherwise catch any of them numbered below that mark.
chooser_setup setup_for_action(int action, gpointer data)
{
    chooser_setup s;
    s.keep = get_keep_folder() != 0;
    // Starts out empty, so if a hook writes nothing the start folder stays empty and start_folder
    // moves on to its next source.
    char dir[NAMELEN] = "";
    if (action == INSTALL_PKG) {
        s = {N_("install function package"), GTK_FILE_CHOOSER_ACTION_OPEN,
             N_("Select package"), s.keep, ""};
    } else if (action == UPLOAD_PKG) {
        // The common folder memory is off here because this action has its own, alt_spkdir, which
        // take_choices fills.
        s = {N_("select file"), GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-ok", false, alt_spkdir};
    } else if (action == SET_PATH || action == SELECT_FILE) {
        s = {N_("select file"), GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-ok", false, ""};
    } else if (is_folder_action(action)) {
        s = {N_("select directory"), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "gtk-ok", false,
             action == SET_SPK_DIR ? alt_spkdir : ""};
    } else if (action == SELECT_PDF) {
        gui_hooks.get_spk_pdf_dir(dir, data);
        s = {N_("select PDF file"), GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-ok", s.keep, dir};
    } else if (action < SAVE_DATA_AUTO) {
        s = {N_("open file"), GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-open", s.keep, ""};
    } else if (action == SAVE_SPK) {
        s = {N_("save file"), GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-save", false, sikvo_workdir()};
    } else if (action == SAVE_SPK_SPEC || action == SAVE_SPK_ZIP) {
        gui_hooks.get_spk_dir(dir, data);
        s = {N_("save file"), GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-save", false, dir};
    } else if (action == EXPORT_GEOJSON || action == STORE_GEOJSON) {
        s.title = action == EXPORT_GEOJSON ? N_("save map as geojson") : N_("write map as geojson");
    } else if (action == SAVE_FILE) {
        s.keep = false;
    }
    return s;
}

// Sources in falling priority: the caller's folder, the one fixed by the set-up, the remembered
// one if keeping is on, then the default for the action. The result is a string of its own, so it
// outlives the local buffer used for the default.
std::string start_folder(int action, const chooser_setup &s, const char *given)
{
    if (given != nullptr && *given != '\0') {
        return given;
    }
    if (!s.startdir.empty()) {
        return s.startdir;
    }
    if (s.keep && savedir[0] != '\0') {
        return savedir;
    }
    char dir[MAXLEN];
    return get_default_dir_for_action(dir, action);
}

// A pattern with every lower-case letter after the first character made
// upper case; empty when nothing changed.
std::string upcase_filter_pattern(const char *pat)
{
    std::string s = pat;
    bool changed = false;
    // The character at 0 is the wildcard and is skipped. "*.xlsx" gives "*.XLSX", while "*" and
    // "*.R" have no lower-case letter to change and give an empty string, which spares new_filter
    // a duplicate pattern.
    for (size_t i = 1; i < s.size(); i++) {
        if (g_ascii_islower(s[i])) {
            s[i] = g_ascii_toupper(s[i]);
            changed = true;
        }
    }
    return changed ? s : std::string();
}

// The new filter carries a floating reference, which the chooser takes over when the filter is
// added, so callers don't unref it. With a null name the filter has no name, and code that later
// reads the name must allow for null.
GtkFileFilter *new_filter(const char *name, const char *pattern, bool upcase)
{
    GtkFileFilter *f = gtk_file_filter_new();
    if (name != nullptr) {
        gtk_file_filter_set_name(f, name);
    }
    gtk_file_filter_add_pattern(f, pattern);
    std::string up = upcase ? upcase_filter_pattern(pattern) : std::string();
    if (!up.empty()) {
        gtk_file_filter_add_pattern(f, up.c_str());
    }
    return f;
}

// The returned pointer is borrowed from the chooser and serves to preselect the filter.
GtkFileFilter *add_script_filter(GtkWidget *chooser, int i)
{
    const script_filter &sf = script_filters[i];
    GtkFileFilter *f = new_filter(_(sf.name), sf.pattern, false);
    if (sf.role == STATA_SCRIPT_EDIT) {
        gtk_file_filter_add_pattern(f, "*.ado");
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
    return f;
}

GtkFileFilter *add_data_filter(GtkWidget *chooser, int i)
{
    const data_filter &df = data_filters[i];
    // These three rows take a second pattern below in place of the upper-case twin the other rows
    // get.
    bool special = i == DF_NATIVE || i == DF_GEOJSON || i == DF_CSV;
    GtkFileFilter *f = new_filter(_(df.name), df.pattern, !special);
    if (i == DF_NATIVE) {
        gtk_file_filter_add_pattern(f, "*.sdxb");
    } else if (i == DF_GEOJSON) {
        gtk_file_filter_add_pattern(f, "*.json");
    } else if (i == DF_CSV) {
        gtk_file_filter_add_pattern(f, "*.csv.gz");
    }
    // Lets take_choices turn the chosen filter back into a table position. Data that was never set
    // reads back as 0, which is DF_NATIVE.
    g_object_set_data(G_OBJECT(f), "filter-index", GINT_TO_POINTER(i));
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
    return f;
}

void add_default_filter(GtkWidget *chooser, int action, gpointer data)
{
    const char *ext = get_extension_for_action(action, data);
    // An action without an extension yields "*", so all files are shown.
    std::string pat = std::string("*") + ext;
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), new_filter(nullptr, pat.c_str(), true));
}

std::string base_of_datafile(void)
{
    gchar *b = g_path_get_basename(datafile);
    std::string s = b;
    g_free(b);
    return s;
}

// The base name of the data file without an extension of four characters
// (dot included), ".xlsx" or ".gnumeric"; false when there is no file.
bool datafile_stem(std::string &stem, bool xlsx_too)
{
    if (datafile[0] == '\0') {
        return false;
    }
    stem = base_of_datafile();
    // Only the last dot counts. "wages.xls" becomes "wages", since ".xls" has four characters;
    // "wages.csv.gz" stays whole, since ".gz" has three. ".xlsx" has five and goes only when the
    // caller asks for it.
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = stem.substr(dot);
        if (ext.size() == 4 || ext == ".gnumeric" || (xlsx_too && ext == ".xlsx")) {
            stem.erase(dot);
        }
    }
    return true;
}

std::string suggested_name(int action, int datatype, gpointer data)
{
    std::string s;
    // The bare stem is offered without an extension, because the right one depends on the filter
    // the user has yet to choose; file_save_or_choose adds it afterwards.
    if (action == SAVE_DATA) {
        datafile_stem(s, true);
    } else if (action >= EXPORT_OCTAVE && action <= EXPORT_JMULTI && datatype != FSEL_DATA_PRN) {
        if (datafile_stem(s, false)) {
            s += get_extension_for_action(action, data);
        }
    } else if (action == EXPORT_GEOJSON && has_suffix(datafile, ".shp")) {
        s = base_of_datafile();
        // The suffix test ensures that the last three characters are "shp". For "map.shp", of
        // length 7, they start at 4 and the result is "map.geojson".
        s.replace(s.size() - 3, 3, "geojson");
    } else if (action == SAVE_SESSION_CMDS) {
        s = "session.inp";
    } else if (action == SAVE_MARKERS) {
        s = "markers.txt";
    } else if (action == SAVE_LABELS) {
        s = "labels.txt";
    } else if (action == SAVE_SPK || action == SAVE_SPK_AS_SCRIPT || action == SAVE_SPK_SPEC ||
               action == SAVE_SPK_ZIP) {
        // Empty at first, so no name is suggested if the hook leaves the buffer alone.
        char buf[NAMELEN] = "";
        gui_hooks.get_default_package_name(buf, data, action);
        s = buf;
    }
    return s;
}

// The compression row sits under the chooser; it is off while the binary
// filter, which does its own compression, is chosen.
void filter_changed(GObject *chooser, GParamSpec *, gpointer row)
{
    GtkFileFilter *f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    const char *name = f != nullptr ? gtk_file_filter_get_name(f) : nullptr;
    // The choice is recognised by the text in the filter's visible name, so translations of that
    // name must keep ".sdxb". The plain native filter shows "*.sdx)" and doesn't match.
    gtk_widget_set_sensitive(GTK_WIDGET(row), name == nullptr || strstr(name, ".sdxb") == nullptr);
}

GtkWidget *add_compression_row(GtkWidget *chooser)
{
    // 64 bits: the size estimate of a large dataset overflows an int
    int64_t bytes = (int64_t) (dataset != nullptr ? dataset->v - 1 : 0) *
                    (dataset != nullptr ? dataset->n : 0) * 8;
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *label = gtk_label_new(_("Compression level (0 = none)"));
    GtkWidget *spin = gtk_spin_button_new_with_range(0, 9, 1);
    // The estimate is 8 bytes for each value, with one of the v series left out. With v = 5 and n
    // = 960 it is 4 * 960 * 8 = 30720, which starts the level at 1; with n = 959 it is 30688 and
    // the level starts at 0. Without a dataset it is 0.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), bytes > 30719 ? 1 : 0);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row), spin, FALSE, FALSE, 5);
    // gtk_file_selector finds the spin button through this key once the dialog has ended.
    g_object_set_data(G_OBJECT(row), "spin-button", spin);
    gtk_widget_show_all(row);
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), row);
    return row;
}

void add_native_save_filters(GtkWidget *chooser, GtkWidget *row)
{
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser),
                                new_filter(_("Sikvo datafiles (*.sdx)"), "*.sdx", true));
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser),
                                new_filter(_("Sikvo binary datafiles (*.sdxb)"), "*.sdxb", true));
    if (row != nullptr) {
        // Connected after both filters are in place, so adding them doesn't trigger the handler;
        // the row starts enabled.
        g_signal_connect(chooser, "notify::filter", G_CALLBACK(filter_changed), row);
    }
}

void select_script_filter(GtkWidget *chooser, windata_t *vwin)
{
    for (int i = 0; i < N_SCRIPT_FILTERS; i++) {
        GtkFileFilter *f = add_script_filter(chooser, i);
        // Without a window, or with a role not in the table, no filter is preselected here.
        if (vwin != nullptr && vwin->role == script_filters[i].role) {
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), f);
        }
    }
}

// Folders, filters and the suggested name (step 5 of the set-up).
void set_up_names_and_filters(GtkWidget *chooser, int action, int datatype, gpointer data,
                              const std::string &startdir, GtkWidget *row)
{
    GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_folder(fc, startdir.c_str());
    // A folder chooser needs only its start folder, so filters and names are skipped.
    if (is_folder_action(action)) {
        return;
    }
    if (action == SET_PATH || action == SELECT_FILE) {
        // For these two actions data is the current path as a string, whatever datatype says. An
        // absolute path is preselected; a null or relative one can't be located, so the start
        // folder set above is replaced by a general one.
        const char *cur = (const char *) data;
        if (cur != nullptr && g_path_is_absolute(cur)) {
            gtk_file_chooser_select_filename(fc, cur);
        } else {
            gtk_file_chooser_set_current_folder(
                fc, action == SET_PATH ? program_files_path() : g_get_home_dir());
        }
        return;
    }
    // Data is a window only under this datatype. The test guards the cast, and later code relies
    // on a null vwin for all other cases.
    windata_t *vwin = datatype == FSEL_DATA_VWIN ? (windata_t *) data : nullptr;
    if (action == OpenData || action == AppendData) {
        for (int i = 0; i < N_DATA_FILTERS; i++) {
            GtkFileFilter *f = add_data_filter(chooser, i);
            // Both opening and appending start from the remembered filter, but only OpenData
            // updates it in take_choices.
            if (i == open_filter_index) {
                gtk_file_chooser_set_filter(fc, f);
            }
        }
    } else if (action == OPEN_SCRIPT && (vwin == nullptr || vwin->role != PKG_SAMPLE_EDIT)) {
        select_script_filter(chooser, vwin);
    } else if (action == ADD_LABELS || action == PLOTBARS_FILE) {
        add_data_filter(chooser, DF_ASCII);
        add_data_filter(chooser, DF_ALL);
    } else if (action == OPEN_ANY) {
        add_data_filter(chooser, DF_ALL);
        add_script_filter(chooser, 0);
        add_data_filter(chooser, DF_NATIVE);
        add_data_filter(chooser, DF_SHP);
        add_data_filter(chooser, DF_GEOJSON);
    } else if (action == UPLOAD_PKG || action == INSTALL_PKG) {
        // One unnamed filter with two patterns, so packages of both kinds are listed together.
        GtkFileFilter *f = gtk_file_filter_new();
        gtk_file_filter_add_pattern(f, "*.spk");
        gtk_file_filter_add_pattern(f, "*.zip");
        gtk_file_chooser_add_filter(fc, f);
    } else if (is_data_save(action)) {
        add_native_save_filters(chooser, row);
    } else {
        add_default_filter(chooser, action, data);
        const char *ext = get_extension_for_action(action, data);
        // Opening a known file type replaces the general title by a more exact one: OPEN_SESSION
        // gives "sikvo: Open .sikvo file" in the untranslated form.
        if (action < SAVE_DATA_AUTO && *ext != '\0') {
            gchar *t = g_strdup_printf(_("Open %s file"), ext);
            gchar *title = g_strdup_printf("sikvo: %s", t);
            gtk_window_set_title(GTK_WINDOW(chooser), title);
            g_free(title);
            g_free(t);
        }
    }
    std::string name = suggested_name(action, datatype, data);
    // GTK accepts a typed-in name only in save mode, so a suggestion for a chooser in another mode
    // is dropped.
    if (!name.empty() && gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_current_name(fc, name.c_str());
    }
}

GtkWidget *make_chooser(int action, const chooser_setup &s, GtkWidget *parent)
{
    gchar *title = g_strdup_printf("sikvo: %s", _(s.title));
    GtkWidget *chooser = gtk_file_chooser_dialog_new(
        title, parent != nullptr ? GTK_WINDOW(parent) : nullptr, s.mode, "gtk-cancel",
        GTK_RESPONSE_CANCEL, _(s.accept), GTK_RESPONSE_ACCEPT, nullptr);
    g_free(title);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    if (s.mode == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    }
    g_object_set_data(G_OBJECT(chooser), "fsel-action", GINT_TO_POINTER(action));
    return chooser;
}

// The way back to a caller that passed the address of an int: -1 for a cancelled dialog,
// ERR_FILE_OPEN for a name that can't be used, otherwise the result of the save. Under other
// datatypes data isn't an int and must not be written to.
void set_status(int datatype, gpointer data, int value)
{
    if (datatype == FSEL_DATA_STATUS && data != nullptr) {
        *(int *) data = value;
    }
}

// ---- opening ----

void file_open_action(const char *fname, int action, int datatype, gpointer data)
{
    windata_t *vwin = datatype == FSEL_DATA_VWIN ? (windata_t *) data : nullptr;
    // Readability is tested before anything is dispatched, so the openers below start from a file
    // that could be opened a moment ago.
    if (sikvo_test_fopen(fname, "r") != 0) {
        if (action == PLOTBARS_FILE) {
            // A null name tells the hook that there is no file. A cancelled dialog is reported to
            // it in the same way.
            gui_hooks.open_file(nullptr, action, datatype, data);
        } else {
            file_read_errbox(fname);
        }
        set_status(datatype, data, ERR_FILE_OPEN);
        return;
    }
    switch (action) {
    case OPEN_SCRIPT: filesel_open_script(fname, vwin); break;
    case OPEN_SPEC: view_script(fname, 1, SPEC_FILE_EDIT); break;
    default: gui_hooks.open_file(fname, action, datatype, data); break;
    }
}

// ---- saving ----

// ".txt" and ".plt" go only on a name whose last element has no extension
// or a numeric one (as in "out.1"); others whenever the name lacks them.
bool wants_extension(const std::string &name, const char *ext)
{
    // An empty extension or one already present needs nothing, so repeated calls don't double it.
    if (*ext == '\0' || has_suffix(name.c_str(), ext)) {
        return false;
    }
    // Other extensions are added even after a foreign one: "wages.csv" saved as ".sdx" becomes
    // "wages.csv.sdx".
    if (strcmp(ext, ".txt") != 0 && strcmp(ext, ".plt") != 0) {
        return true;
    }
    // Only the last path element is examined, so a dot in a folder name has no effect: "v1.2/out"
    // counts as having no extension.
    size_t slash = name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string::npos) {
        return true;
    }
    std::string after = last.substr(dot + 1);
    // For "out.1" the rest is "1", all digits, so ".txt" is added and gives "out.1.txt".
    // "notes.log" is left alone, and so is "out.", where nothing follows the dot.
    return !after.empty() && after.find_first_not_of("0123456789") == std::string::npos;
}

// The text is written whole under a temporary name and renamed over the
// target, so a failed save leaves neither a partial file nor a stray one.
int save_prn_text(const char *fname, PRN *prn)
{
    const char *text = sikvo_print_get_buffer(prn);
    GError *gerr = nullptr;
    // The length -1 makes GLib read up to the terminating zero. A null buffer is written as an
    // empty file rather than passed on, and the error object must be cleared on failure or it
    // would leak.
    if (!g_file_set_contents(fname, text != nullptr ? text : "", -1, &gerr)) {
        g_clear_error(&gerr);
        file_write_errbox(fname);
        return ERR_FILE_OPEN;
    }
    return 0;
}

// The middle test is a range and depends on the order of the enum: a script action outside
// SAVE_GNUPLOT to SAVE_LPSOLVE must be named here, as SAVE_X13_SPEC is.
bool is_script_save(int action)
{
    return action == SAVE_SCRIPT || (action >= SAVE_GNUPLOT && action <= SAVE_LPSOLVE) ||
           action == SAVE_X13_SPEC;
}

void update_saved_window(windata_t *vwin, const char *fname, int action)
{
    if (action == SAVE_SCRIPT) {
        g_strlcpy(scriptfile, fname, MAXLEN);
        gui_hooks.mkfilelist(FILE_LIST_SCRIPT, scriptfile, 0);
    }
    // Only script saves tie the window to the new file; after others it keeps its name and state.
    // A name of VW_FNAMELEN bytes or more isn't taken over either.
    if (!is_script_save(action) || strlen(fname) >= VW_FNAMELEN) {
        return;
    }
    vwin_set_filename(vwin, fname);
    gchar *base = g_path_get_basename(fname);
    gchar *title = g_strdup_printf("sikvo: %s", base);
    window_list_revise_label(vwin_toplevel(vwin), title);
    g_free(title);
    g_free(base);
    if (vwin->role == GNUPLOT_SCRIPT_EDIT) {
        // the editor now holds a script of its own, no longer the graph's
        vwin->flags &= ~VW_PLOT_CMDS;
        vwin->data = nullptr;
    }
    mark_vwin_content_saved(vwin);
}

// Fetches the editor text, writes it and, only if that succeeded, updates the window, so after a
// failed save the window isn't marked as saved. The text is a copy owned here and is freed on
// either outcome.
int save_window_text(const char *fname, int action, windata_t *vwin)
{
    if (vwin == nullptr || vwin->text == nullptr) {
        errbox(_("Couldn't retrieve buffer"));
        return 1;
    }
    int role = vwin->role;
    gchar *text = (role == TUVIK_SCRIPT_EDIT || role == PKG_CODE_EDIT || role == PKG_SAMPLE_EDIT)
                      ? textview_get_tuvik(vwin->text, 1)
                      : textview_get_text(vwin->text);
    if (text == nullptr) {
        errbox(_("Couldn't retrieve buffer"));
        return 1;
    }
    int err = 0;
    // Both conditions are needed: the flag marks the text as plot commands and data must still
    // hold the graph. update_saved_window clears both once a gnuplot script has been saved under
    // its own name.
    if ((vwin->flags & VW_PLOT_CMDS) && vwin->data != nullptr) {
        err = gui_hooks.save_map_plot(vwin, text, fname);
    } else if (!save_text_to_file(fname, text)) {
        err = ERR_FILE_OPEN;
    }
    g_free(text);
    if (!err) {
        update_saved_window(vwin, fname, action);
    }
    return err;
}

int file_save_action(char *fname, int action, int datatype, gpointer data)
{
    if (action == SET_PATH || action == SET_PROG_PATH || action == SELECT_FILE) {
        set_path_callback(data, fname);
        return 0;
    }
    int err = 0;
    // A true return means the hook has dealt with the action and err holds the outcome. Otherwise
    // the content is taken to be the text of an editor window, which fails with a message if there
    // is none.
    if (gui_hooks.save_file(fname, action, datatype, data, &err)) {
        return err;
    }
    return save_window_text(fname, action, datatype == FSEL_DATA_VWIN ? (windata_t *) data
                                                                       : nullptr);
}

void file_save_or_choose(const char *chosen, int action, int datatype, gpointer data)
{
    std::string name = chosen;
    bool folder = sikvo_isdir(chosen);
    if (!folder) {
        // The binary filter overrides the extension of the action: "wages" saved with SAVE_DATA
        // becomes "wages.sdxb", or "wages.sdx" under the other filter.
        const char *ext = sdxb_save ? ".sdxb" : get_extension_for_action(action, data);
        if (wants_extension(name, ext)) {
            name += ext;
        }
        if (action == SAVE_TEX) {
            save_latex(datatype == FSEL_DATA_PRN ? (PRN *) data : nullptr, name.c_str());
            return;
        }
    } else if (!is_folder_action(action)) {
        // a folder is no file to save to: tell a waiting caller it failed
        set_status(datatype, data, ERR_FILE_OPEN);
        return;
    }
    char fname[NAMELEN];
    g_strlcpy(fname, name.c_str(), sizeof fname);
    // Printed text is written directly and bypasses the save hook. No status is set, since data
    // here is the PRN and not an int.
    if (datatype == FSEL_DATA_PRN) {
        save_prn_text(fname, (PRN *) data);
        return;
    }
    int err = file_save_action(fname, action, datatype, data);
    set_status(datatype, data, err);
}

// What the user chose besides the name: filter, folder, compression.
void take_choices(GtkWidget *chooser, int action, const chooser_setup &s, const char *fname)
{
    GtkFileFilter *f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    // Only these two actions look for the binary choice; for others sdxb_save keeps the 0 it was
    // given at the start of the call.
    if ((action == SAVE_DATA || action == SaveDataAs) && f != nullptr) {
        const char *name = gtk_file_filter_get_name(f);
        sdxb_save = name != nullptr && strstr(name, "sdxb") != nullptr;
    }
    if (action == OpenData && f != nullptr) {
        open_filter_index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(f), "filter-index"));
    }
    // The package actions in the second branch are set up with keep off, so they reach it even
    // when the user's setting is on.
    if (s.keep) {
        gchar *dir = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        g_strlcpy(savedir, dir != nullptr ? dir : "", sizeof savedir);
        g_free(dir);
    } else if (action == UPLOAD_PKG || action == SET_SPK_DIR) {
        g_strlcpy(alt_spkdir, fname, sizeof alt_spkdir);
    }
}

// Builds the chooser, runs it, takes everything needed out of it, destroys it and only then
// carries out the action. The order matters because the filter, folder and compression level can
// be read only while the widgets exist.
void gtk_file_selector(int action, int datatype, gpointer data, GtkWidget *parent,
                       const char *startdir)
{
    // Cleared on each call, or a binary choice from an earlier save would give its extension to an
    // unrelated file.
    sdxb_save = 0;
    chooser_setup s = setup_for_action(action, data);
    GtkWidget *chooser = make_chooser(action, s, parent);
    GtkWidget *row = has_compression(action) ? add_compression_row(chooser) : nullptr;
    set_up_names_and_filters(chooser, action, datatype, data, start_folder(action, s, startdir),
                             row);
    dialog_test_attach(chooser);
    int resp = gtk_dialog_run(GTK_DIALOG(chooser));
    if (row != nullptr) {
        GtkWidget *spin = (GtkWidget *) g_object_get_data(G_OBJECT(row), "spin-button");
        set_optval_int(STORE, OPT_Z, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)));
    }
    gchar *chosen = resp == GTK_RESPONSE_ACCEPT
                        ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))
                        : nullptr;
    // Also covers an accepted dialog that yields no file name. Callers waiting for a status get
    // -1, and the plot-bars hook is told separately because it expects an answer either way.
    if (chosen == nullptr) {
        gtk_widget_destroy(chooser);
        set_status(datatype, data, -1);
        if (action == PLOTBARS_FILE) {
            gui_hooks.open_file(nullptr, action, datatype, data);
        }
        return;
    }
    char fname[NAMELEN];
    g_strlcpy(fname, chosen, sizeof fname);
    g_free(chosen);
    take_choices(chooser, action, s, fname);
    gtk_widget_destroy(chooser);
    // The position of SAVE_DATA_AUTO in the enum divides opening from everything else, so a new
    // action must be placed on the proper side of it.
    if (action < SAVE_DATA_AUTO) {
        file_open_action(fname, action, datatype, data);
    } else {
        file_save_or_choose(fname, action, datatype, data);
    }
}

// ---- opening a chosen script ----

int script_role_for_file(const char *fname)
{
    // Suffixes are compared with case: "fit.R" is an R script, while "fit.r" falls through to the
    // native role. "model.mod" doesn't match ".m", because only the end of the name is compared.
    static const struct {
        const char *sfx;
        int role;
    } roles[] = {
        {".R", R_SCRIPT_EDIT},      {".plt", GNUPLOT_SCRIPT_EDIT}, {".ox", OX_SCRIPT_EDIT},
        {".m", OCTAVE_SCRIPT_EDIT}, {".py", PYTHON_SCRIPT_EDIT},   {".do", STATA_SCRIPT_EDIT},
        {".ado", STATA_SCRIPT_EDIT}, {".jl", JULIA_SCRIPT_EDIT},   {".mod", DYNARE_SCRIPT_EDIT},
        {".lp", LPSOLVE_SCRIPT_EDIT},
    };
    for (const auto &r : roles) {
        if (g_str_has_suffix(fname, r.sfx)) {
            return r.role;
        }
    }
    return TUVIK_SCRIPT_EDIT;
}

void open_script_in_new_window(const char *fname, int role)
{
    windata_t *w = view_script(fname, 1, role);
    // The current script and the recent list change only if a window was really opened, and only
    // for native scripts.
    if (w != nullptr && role == TUVIK_SCRIPT_EDIT) {
        g_strlcpy(scriptfile, fname, MAXLEN);
        gui_hooks.mkfilelist(FILE_LIST_SCRIPT, scriptfile, 0);
    }
}

// 0 new window, 1 replace, -1 cancel; save set when changes are to be saved.
int script_open_choice(const char *fname, windata_t *vwin, int *save)
{
    gchar *base = g_path_get_basename(fname);
    gchar *mine = nullptr;
    // A temporary or empty name means nothing to the user, so the window is shown as untitled.
    if (strstr(vwin->fname, "script_tmp") != nullptr || vwin->fname[0] == '\0') {
        mine = g_strdup_printf("[%s]", _("untitled"));
    } else {
        mine = g_path_get_basename(vwin->fname);
    }
    gchar *opt0 = g_strdup_printf(_("Open %s in new window"), base);
    gchar *opt1 = g_strdup_printf(_("Replace %s"), mine);
    // The position in this array is the return value, so its order must agree with the tests in
    // filesel_open_script. The strings are borrowed from the allocations above, which are freed
    // only after the dialog has closed.
    const char *opts[] = {opt0, opt1};
    int resp;
    if (vwin->flags & VW_CHANGED) {
        gchar *check = g_strdup_printf(_("Save changes to %s"), mine);
        *save = 1;
        resp = radio_dialog_with_check(_("Open script"), nullptr, opts, 2, 0, 0, save, check,
                                       vwin_toplevel(vwin));
        g_free(check);
    } else {
        *save = 0;
        resp = radio_dialog(_("Open script"), nullptr, opts, 2, 0, 0, vwin_toplevel(vwin));
    }
    g_free(opt0);
    g_free(opt1);
    g_free(mine);
    g_free(base);
    return resp;
}

void replace_script(windata_t *vwin, const char *fname, int role, int save)
{
    // Must come first, while the window still holds the old text, role and file name; inserting
    // the file replaces the text.
    if (save) {
        vwin_save_callback(nullptr, vwin);
    }
    sourceview_insert_file(vwin, fname);
    vwin->role = role;
    // Done after the insertion, so that loading the file doesn't count as an unsaved change.
    mark_vwin_content_saved(vwin);
    vwin_set_filename(vwin, fname);
}

} // namespace

// Returns string constants, which callers must not free. Graph types are resolved before the table
// because their extension depends on the terminal in use.
const char *get_extension_for_action(int action, gpointer data)
{
    if (action == SAVE_DATA || action == SaveDataAs || action == EXPORT_SDX ||
        action == SAVE_BOOT_DATA) {
        return ".sdx";
    }
    if (action == EXPORT_SDXB) {
        return ".sdxb";
    }
    if (action == SAVE_GRAPH || action == SAVE_GRAPHIC) {
        static const char *term_ext[] = {"", ".png", ".eps", ".pdf", ".fig", ".tex",
                                         "", ".emf", ".svg", ".html", ".plt"};
        int t = gui_hooks.gp_term_code(data, action);
        // The terminal code is an index: 3 gives ".pdf". Codes of 0 or less, or past the last
        // entry, give an empty extension, as does the blank entry at 6.
        return t > 0 && t < (int) G_N_ELEMENTS(term_ext) ? term_ext[t] : "";
    }
    for (const action_ext &a : action_map) {
        if (a.action == action) {
            return a.ext;
        }
    }
    return "";
}

void filesel_open_script(const char *fname, windata_t *vwin)
{
    // A package sample only takes in the text: no question is asked, and role and file name are
    // left unchanged here.
    if (vwin != nullptr && vwin->role == PKG_SAMPLE_EDIT) {
        sourceview_insert_file(vwin, fname);
        return;
    }
    int role = script_role_for_file(fname);
    // With no window to replace, or one shown in a tab, there is nothing to ask and a new window
    // is opened.
    if (vwin == nullptr || (vwin->flags & VW_IN_TAB)) {
        open_script_in_new_window(fname, role);
        return;
    }
    int save = 0;
    int resp = script_open_choice(fname, vwin, &save);
    if (resp == 0) {
        open_script_in_new_window(fname, role);
    } else if (resp == 1) {
        replace_script(vwin, fname, role, save);
    }
}

void file_selector_with_parent(int action, int datatype, gpointer data, GtkWidget *parent)
{
    gtk_file_selector(action, datatype, data, parent, nullptr);
}

// The dialog belongs to the window the request came from, if data is one, else to the main window.
// Before the main window exists the parent is null, which make_chooser accepts.
void file_selector(int action, int datatype, gpointer data)
{
    GtkWidget *parent = datatype == FSEL_DATA_VWIN && data != nullptr
                            ? vwin_toplevel((windata_t *) data)
                            : (mdata != nullptr ? mdata->toplevel : nullptr);
    gtk_file_selector(action, datatype, data, parent, nullptr);
}

void file_selector_with_startdir(int action, const char *startdir, GtkWidget *parent)
{
    gtk_file_selector(action, FSEL_DATA_NONE, nullptr, parent, startdir);
}
