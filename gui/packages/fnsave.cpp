// The package editor window: opening a package (or a new one) for
// editing, its descriptive fields, tags, data requirement, minimum
// program version, help choice, function list and buttons, and closing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "base_utils.h"
#include "filelists.h"
#include "fileselect.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "focus.h"
#include "settings.h"
#include "sikvo.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// Marked with N_ so that the text can be extracted for translation; add_entry_rows passes each
// label through _() when it builds the row. The order must match the fields array there, and so
// also the order of finfo->entries.
const char *const entry_labels[5] = {N_("Author"), N_("Email"), N_("Version"),
                                     N_("Date (YYYY-MM-DD)"), N_("Package description")};

// The part before the colon is the code that goes into the package's tags; the rest is only for
// display. In the combos each label sits one place further on than here, because item 0 is "none".
const char *const subject_labels[] = {
    "C10: Econometric and Statistical Methods: General", "C11: Bayesian Analysis: General",
    "C12: Hypothesis Testing: General", "C13: Estimation: General",
    "C14: Semiparametric and Nonparametric Methods",
    "C15: Statistical Simulation Methods: General", "C20: Single Equation Models: General",
    "C21: Cross-Sectional Models", "C22: Univariate Time-Series Models",
    "C23: Univariate Panel Data Models", "C24: Truncated, Censored and Threshold Models",
    "C25: Discrete and Qualitative Choice Models",
    "C26: Instrumental Variables (IV) Estimation", "C30: Multivariate Models: General",
    "C31: Multivariate Cross-sectional Models", "C32: Multivariate Time-Series Models",
    "C33: Multivariate Panel Data Models", "C34: Multivariate: Truncated and Censored",
    "C35: Multivariate: Discrete and Qualitative", "C36: Multivariate: IV Estimation",
    "C38: Classification Methods", "C40: Econometric Methods: Special Topics",
    "C41: Duration Models", "C51: Model Construction and Estimation",
    "C52: Model Evaluation, Validation, and Selection",
    "C53: Forecasting, Prediction and Simulation Methods", "C54: Quantitative Policy Modeling",
    "C58: Financial Econometrics", "C81: Data Access", "C88: Other Computer Software"};
const int n_subjects = G_N_ELEMENTS(subject_labels);

// The position in this list is the value kept in finfo->data_req, so reordering the labels would
// change the meaning of packages already saved.
const char *const data_req_labels[] = {N_("No special requirement"), N_("Time-series data"),
                                       N_("Quarterly or monthly data"), N_("Panel data"),
                                       N_("No dataset needed")};

// Each row pairs an old-style version number with its newer equivalent. Both columns must stay in
// ascending order, since translate_program_version keeps the last row that is not above the number
// it looks up.
const int version_pairs[17][2] = {
    {10904, 20110}, {10905, 20111}, {10906, 20112}, {10907, 20113}, {10908, 20120},
    {10909, 20121}, {10910, 20122}, {10911, 20123}, {10912, 20130}, {10913, 20131},
    {10914, 20132}, {10990, 20140}, {10991, 20141}, {10992, 20142}, {11000, 20150},
    {11001, 20151}, {11002, 20152}};

// The index of a letter is the last digit of a version number, so 20152 is shown as 2015c. Ten
// letters cover all the digits 0 to 9.
const char *const version_letters = "abcdefghij";

// Copies at most four characters, stopping at a colon or space, so "C10: Econometric..." gives
// "C10". The buffer has room for those four and the terminator, and stays empty if nothing
// matches.
std::string subject_code(const char *label)
{
    char code[5] = "";
    sscanf(label, "%4[^: ]", code);
    return code;
}

// Takes ownership of a malloc'd string: the text is copied and the original freed, so the caller
// must not use the pointer again. Null becomes an empty string.
std::string take_string(char *s)
{
    std::string out = s != nullptr ? s : "";
    free(s);
    return out;
}

// The list holds its length in element 0 and the function indices from element 1 on. It is freed
// here in every case. The first index without a function sets *err and ends the loop, and the
// names found before it are still returned.
std::vector<std::string> names_from_indices(int *list, int *err)
{
    std::vector<std::string> out;
    for (int i = 1; list != nullptr && i <= list[0] && !*err; i++) {
        const char *name = user_function_name_by_index(list[i]);
        if (name == nullptr) {
            *err = ERR_INVALID_ARG;
        } else {
            out.push_back(name);
        }
    }
    free(list);
    return out;
}

// The role attributes and must-assign names that the core keeps on the
// functions themselves.
void read_function_flags(pkg_edit_info *finfo)
{
    // Both attributes of a role's function are packed as bits into one byte, in the same position
    // as the function's name in special_funcs.
    for (int r = 0; r < N_PKG_ROLES; r++) {
        ufunc *f = finfo->special_funcs[r].empty()
                       ? nullptr
                       : get_function_from_package(finfo->special_funcs[r].c_str(), finfo->pkg);
        finfo->gui_attrs[r] = (unsigned char) ((user_func_is_noprint(f) ? ATTR_NOPRINT : 0) |
                                               (user_func_is_menu_only(f) ? ATTR_MENU_ONLY : 0));
    }
    for (const std::string &name : finfo->pubnames) {
        if (user_func_must_assign(get_function_from_package(name.c_str(), finfo->pkg))) {
            finfo->assign_names.push_back(name);
        }
    }
}

// Fetches everything in one call, then moves it into finfo. Returns zero or an error code; on an
// error finfo may be partly filled, and edit_function_package then throws it away.
int read_package_fields(pkg_edit_info *finfo)
{
    function_package *pkg = finfo->pkg;
    int *pub = nullptr, *priv = nullptr;
    // Starts out all null so that a property the core leaves unset ends up as an empty string in
    // take_string.
    char *s[17] = {};
    int minver = 0;
    // The arguments are pairs of a key and the address for its value, closed by a null pointer.
    // The index into s given to each key must agree with the order of dest below.
    int err = function_package_get_properties(
        pkg, "publist", &pub, "privlist", &priv, "author", &s[0], "email", &s[1], "version",
        &s[2], "date", &s[3], "description", &s[4], "tags", &s[5], "help", &s[6], "help-fname",
        &s[7], "sample-script", &s[8], "sample-fname", &s[9], "data-requirement",
        &finfo->data_req, "min-version", &minver, "menu-attachment", &s[10], "label", &s[11],
        "gui-help", &s[12], "gui-help-fname", &s[13], "lives-in-subdir", &finfo->in_subdir,
        "wants-data-access", &finfo->data_access, "model-requirement", &finfo->model_req,
        "provider", &s[14], "R-depends", &s[15], "conflict", &s[16], nullptr);
    // Runs parallel to s: s[10], the menu attachment, goes to menu_path, and s[16], the conflict
    // entry, to conflict. A new string property needs a place in both arrays and a larger count in
    // the loop.
    std::string *dest[17] = {&finfo->author,   &finfo->email,        &finfo->version,
                             &finfo->date,     &finfo->description,  &finfo->tags,
                             &finfo->help,     &finfo->help_fname,   &finfo->sample,
                             &finfo->sample_fname, &finfo->menu_path, &finfo->menu_label,
                             &finfo->gui_help, &finfo->gui_help_fname, &finfo->provider,
                             &finfo->rdepends, &finfo->conflict};
    // Done before the error is looked at, so that strings already handed over are freed even when
    // the call failed.
    for (int i = 0; i < 17; i++) *dest[i] = take_string(s[i]);
    finfo->min_version = min_version_from_core(minver);
    // A package must have public functions, so a missing list is an error, whereas a missing or
    // empty private list is accepted further down.
    if (!err && pub == nullptr) err = ERR_INVALID_ARG;
    // names_from_indices frees the list it is given; the else branch frees it when that call is
    // skipped. The private list is handled the same way, so neither is freed twice.
    if (!err) finfo->pubnames = names_from_indices(pub, &err);
    else free(pub);
    if (!err && priv != nullptr && priv[0] > 0) finfo->privnames = names_from_indices(priv, &err);
    else free(priv);
    // The role keys count from 1 while special_funcs counts from 0, hence the r - 1. The loop ends
    // at the first role that cannot be read.
    for (int r = 1; r <= N_PKG_ROLES && !err; r++) {
        char *f = nullptr;
        err = function_package_get_properties(pkg, package_role_get_key(r), &f, nullptr);
        finfo->special_funcs[r - 1] = take_string(f);
    }
    return err;
}

// Derives the editor's own state from what read_package_fields stored, so it must run after that
// has succeeded.
void fill_from_package(pkg_edit_info *finfo)
{
    const std::string &mp = finfo->menu_path;
    // 1 stands for a menu path in the main window, 2 for one in a model window, and 0 for no path
    // or another one.
    finfo->menuwin = g_str_has_prefix(mp.c_str(), "MAINWIN") ? 1
                     : g_str_has_prefix(mp.c_str(), "MODELWIN") ? 2 : 0;
    int n = 0;
    char **files = function_package_get_data_files(finfo->pkg, &n);
    finfo->datafiles.assign(files, files + n);
    char **deps = function_package_get_depends(finfo->pkg, &n);
    finfo->depends.assign(deps, deps + n);
    const std::string &h = finfo->help;
    // In these cases the help string refers to a PDF document and is not itself help text. It is
    // cleared so that the text editor and the Markdown check do not take it for the package's
    // help.
    if (g_str_has_prefix(h.c_str(), "pdfdoc") || g_str_has_suffix(h.c_str(), ".pdf")) {
        finfo->help.clear();
        finfo->pdf_help = 1;
    }
    // Needs special_funcs and pubnames, both of which are already filled by now.
    read_function_flags(finfo);
}

void remove_from_recent(const char *path) { delete_from_filelist(FILE_LIST_SPK, path); }

void add_to_recent(const std::string &path)
{
    // mkfilelist gets a writable, terminated copy, so the caller's string cannot be altered
    // through the pointer.
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    mkfilelist(FILE_LIST_SPK, buf.data(), 0);
}

// Only the first change since the last save goes through finfo_set_modified, so typing on does not
// rewrite the window title at each keystroke.
void pkg_changed(GtkWidget *, pkg_edit_info *finfo)
{
    if (!finfo->modified) finfo_set_modified(finfo, 1);
}

// Takes the full name from the user's passwd entry, which is the text before the first comma:
// "Full Name,Room 5" gives "Full Name". Without a comma the whole field is used, and if it is
// empty the login name. No passwd entry at all gives an empty string.
std::string default_author(void)
{
    struct passwd *pw = getpwuid(getuid());
    if (pw == nullptr) return "";
    std::string gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(','));
    return !gecos.empty() ? gecos : (pw->pw_name != nullptr ? pw->pw_name : "");
}

void insert_today(GtkWidget *, GtkWidget *entry)
{
    // Setting the text emits the entry's "changed" signal, which marks the package as modified
    // through pkg_changed.
    gtk_entry_set_text(GTK_ENTRY(entry), print_today());
}

gboolean date_entry_press(GtkWidget *entry, GdkEventButton *event, pkg_edit_info *finfo)
{
    // The menu is built at the first press and kept in finfo for later ones; finfo_free destroys
    // it.
    if (finfo->date_menu == nullptr) {
        finfo->date_menu = gtk_menu_new();
        GtkWidget *item = gtk_menu_item_new_with_label(_("Insert today's date"));
        g_signal_connect(G_OBJECT(item), "activate", G_CALLBACK(insert_today), entry);
        gtk_menu_shell_append(GTK_MENU_SHELL(finfo->date_menu), item);
        gtk_widget_show_all(finfo->date_menu);
    }
    gtk_menu_popup_at_pointer(GTK_MENU(finfo->date_menu), (GdkEvent *) event);
    // TRUE stops the entry's own handling of the press, so a click brings up the menu and does
    // nothing else.
    return TRUE;
}

void add_entry_rows(pkg_edit_info *finfo, GtkWidget *table)
{
    std::string *fields[5] = {&finfo->author, &finfo->email, &finfo->version, &finfo->date,
                              &finfo->description};
    // Records which fields were blank before defaults are filled in; the popup menu and the
    // initial focus both depend on it.
    bool had[5];
    for (int i = 0; i < 5; i++) {
        had[i] = !fields[i]->empty();
        GtkWidget *label = gtk_label_new(_(entry_labels[i]));
        gtk_widget_set_halign(label, GTK_ALIGN_END);
        gtk_grid_attach(GTK_GRID(table), label, 0, i, 1, 1);
        GtkWidget *entry = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 40);
        gtk_widget_set_hexpand(entry, TRUE);
        std::string text = *fields[i];
        // Blank fields get a suggested value: the user's name, mail address, version 1.0 and
        // today's date. The description has none. The suggestions go into the entries only, and
        // the strings in finfo stay empty here.
        if (!had[i]) {
            text = i == 0 ? default_author() : i == 1 ? std::string(get_author_mail())
                   : i == 2 ? "1.0" : i == 3 ? std::string(print_today()) : "";
        }
        // The text is set before "changed" is connected further down, so filling the form does not
        // count as an edit.
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        gtk_grid_attach(GTK_GRID(table), entry, 1, i, 1, 1);
        finfo->entries[i] = entry;
        // The menu that inserts today's date is offered only when the package came with a date;
        // otherwise the entry already shows today's.
        if (i == 3 && had[3]) {
            g_signal_connect(G_OBJECT(entry), "button-press-event", G_CALLBACK(date_entry_press),
                             finfo);
        }
        g_signal_connect(G_OBJECT(entry), "changed", G_CALLBACK(pkg_changed), finfo);
    }
    // Puts the cursor in the author field if that was blank, else in the email field if that was
    // blank, else in the version field, the likeliest to change when a package is revised.
    int focus = !had[0] ? 0 : !had[1] ? 1 : 2;
    gtk_widget_grab_focus(finfo->entries[focus]);
}

// Item 0 is "none" and GTK reports -1 for no selection, so both give an empty code; item 1 is the
// first subject label.
std::string combo_code(GtkWidget *combo)
{
    int i = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
    return i > 0 ? subject_code(subject_labels[i - 1]) : "";
}

void set_combo_code(GtkWidget *combo, const std::string &code)
{
    int active = 0;
    // The test for an empty code matters, since an empty prefix matches every label and would
    // select the first subject instead of "none". A code that is not in the list also ends up as
    // "none".
    for (int i = 0; i < n_subjects && !code.empty(); i++) {
        if (g_str_has_prefix(subject_labels[i], code.c_str())) {
            active = i + 1;
            break;
        }
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
}

} // namespace

// Rebuilds the tags string from both combos. The second tag needs a first one that differs from
// it: with "none" as the first, or the same code twice, the second is reset to "none". C10 and C22
// give "C10 C22".
void tagsel_callback(GtkWidget *, pkg_edit_info *finfo)
{
    GtkWidget *c1 = finfo->tag_combos[0], *c2 = finfo->tag_combos[1];
    std::string first = combo_code(c1), second = combo_code(c2);
    gtk_widget_set_sensitive(c2, !first.empty());
    std::string tags;
    if (first.empty() || first == second) {
        // Resetting the combo emits "changed" and so enters this function again. The inner call
        // finds the second code empty and stores the result, after which the outer call sees no
        // difference and stops. The test for a nonempty code keeps this from repeating.
        if (!second.empty()) set_combo_code(c2, "");
        tags = first;
    } else {
        tags = second.empty() ? first : first + " " + second;
    }
    if (tags != finfo->tags) {
        finfo->tags = tags;
        pkg_changed(nullptr, finfo);
    }
}

namespace {

void add_tag_rows(pkg_edit_info *finfo, GtkWidget *table)
{
    int n = 0;
    // Splits the stored tags into codes. The form shows the first two, and a change in either
    // combo rebuilds the string from those two alone.
    char **codes = sikvo_string_split(finfo->tags.c_str(), &n, nullptr);
    const char *labels[2] = {N_("Tag"), N_("Tag 2 (optional)")};
    for (int k = 0; k < 2; k++) {
        GtkWidget *label = gtk_label_new(_(labels[k]));
        gtk_widget_set_halign(label, GTK_ALIGN_END);
        gtk_grid_attach(GTK_GRID(table), label, 0, 5 + k, 1, 1);
        GtkWidget *combo = gtk_combo_box_text_new();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("none"));
        for (const char *s : subject_labels) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), s);
        }
        finfo->tag_combos[k] = combo;
        // Selected before the signals are connected, so loading the tags does not mark the package
        // as modified.
        set_combo_code(combo, k < n ? codes[k] : "");
        gtk_grid_attach(GTK_GRID(table), combo, 1, 5 + k, 1, 1);
    }
    gtk_widget_set_sensitive(finfo->tag_combos[1], n > 0);
    // Connected in a loop of its own because tagsel_callback reads both combos, so both must exist
    // before it can run.
    for (GtkWidget *c : finfo->tag_combos) {
        g_signal_connect(G_OBJECT(c), "changed", G_CALLBACK(tagsel_callback), finfo);
    }
    strings_array_free(codes, n);
}

void data_req_changed(GtkComboBox *combo, pkg_edit_info *finfo)
{
    // The combo's items follow data_req_labels, so the active index is the value to store.
    finfo->data_req = gtk_combo_box_get_active(combo);
    pkg_changed(nullptr, finfo);
}

void add_data_req_row(pkg_edit_info *finfo, GtkWidget *table)
{
    GtkWidget *label = gtk_label_new(_("Data requirement"));
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(table), label, 0, 7, 1, 1);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *s : data_req_labels) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _(s));
    }
    // The stored value is selected before the signal is connected, so showing it is not taken for
    // a change.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), finfo->data_req);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(data_req_changed), finfo);
    gtk_grid_attach(GTK_GRID(table), combo, 1, 7, 1, 1);
}

// atoi reads the digits up to the first other character, so a version string of "2021b" would give
// 20219, the last number possible for that year.
int version_ceiling(void) { return atoi(SIKVO_VERSION) * 10 + 9; }

// Turns the spin button's number into its display form: 20152 becomes "2015c". read_min_version
// must remain the exact inverse, or typed and displayed values would drift apart.
gboolean show_min_version(GtkSpinButton *spin, gpointer)
{
    int v = gtk_spin_button_get_value_as_int(spin);
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    if (strlen(text) >= 5) text[4] = version_letters[v % 10];
    gtk_entry_set_text(GTK_ENTRY(spin), text);
    // TRUE tells GTK that the text has been set, so it does not write the plain number over it.
    return TRUE;
}

// Turns the displayed text back into a number: "2015c" gives 2015 * 10 + 2 = 20152. Without a
// fifth character, or with one that is not in version_letters, the last digit is 0.
gint read_min_version(GtkSpinButton *spin, gdouble *value, gpointer)
{
    const char *text = gtk_entry_get_text(GTK_ENTRY(spin));
    int n = 0;
    if (strlen(text) >= 5) {
        const char *p = strchr(version_letters, text[4]);
        n = p != nullptr && text[4] != '\0' ? (int) (p - version_letters) : 0;
    }
    *value = atoi(text) * 10 + n;
    // TRUE tells GTK that the value has been worked out here and its own number parsing is not
    // needed.
    return TRUE;
}

// Shows the old-style equivalent beside the spin button, so 20123 is looked up as 10911. Mode 2
// gives 0 for versions newer than the table, and the label is then blank.
void refresh_old_version_label(pkg_edit_info *finfo, GtkWidget *label)
{
    int old = translate_program_version(finfo->min_version, 2);
    char buf[32] = "";
    if (old != 0) {
        char v[16];
        snprintf(buf, sizeof buf, "(%s)", sikvo_version_string(v, old));
    }
    gtk_label_set_text(GTK_LABEL(label), buf);
}

void min_version_changed(GtkSpinButton *spin, pkg_edit_info *finfo)
{
    finfo->min_version = gtk_spin_button_get_value_as_int(spin);
    pkg_changed(nullptr, finfo);
    // The label was attached to the spin button by min_version_box under this key.
    // finfo->min_version must be updated first, since the label's text is taken from it.
    refresh_old_version_label(finfo, GTK_WIDGET(g_object_get_data(G_OBJECT(spin), "oldv")));
}

GtkWidget *min_version_box(pkg_edit_info *finfo)
{
    int v = finfo->min_version;
    // Numbers up to 19999 are old-style ones and are translated first: 10912 becomes 20130.
    // Limiting the range first would turn every one of them into 20110.
    if (v <= 19999) v = translate_program_version(v, 0);
    v = std::max(v, 20110);
    v = std::min(v, version_ceiling());
    // Keeps finfo in step with what the spin button shows, without marking the package as
    // modified.
    finfo->min_version = v;
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(_("Minimum sikvo version")), FALSE, FALSE, 0);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *spin = gtk_spin_button_new_with_range(20110, version_ceiling(), 1);
    // the value shows with a letter
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), FALSE);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 5);
    // Both conversions are connected before the value is set, so that the first text shown already
    // has its letter.
    g_signal_connect(G_OBJECT(spin), "output", G_CALLBACK(show_min_version), nullptr);
    g_signal_connect(G_OBJECT(spin), "input", G_CALLBACK(read_min_version), nullptr);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), v);
    // The label is created with a long sample text just to measure its width. That width is then
    // fixed, so the layout does not shift when the label's text gets shorter or empty.
    GtkWidget *oldv = gtk_label_new(" (1.9.12) ");
    int w = 0;
    gtk_widget_get_preferred_width(oldv, nullptr, &w);
    gtk_widget_set_size_request(oldv, w, -1);
    refresh_old_version_label(finfo, oldv);
    g_object_set_data(G_OBJECT(spin), "oldv", oldv);
    // Connected last, so that setting the initial value does not mark the package as modified.
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(min_version_changed), finfo);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), oldv, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    return vbox;
}

// Handles the press on the PDF radio button itself: the choice switches only once a file has been
// picked. Returning TRUE on every path keeps GTK from switching the button on its own.
gboolean pdf_press_callback(GtkWidget *radio, GdkEventButton *, pkg_edit_info *finfo)
{
    // The question is asked only when there is a fair amount of help text to lose, more than 128
    // bytes.
    if (finfo->help.size() > 128) {
        std::string msg = std::string(_("Switching to PDF help means that you must supply\n"
                                        "a PDF file containing help text for your package.\n\n")) +
                          _("It also means that any existing plain text help\n"
                            "will be lost when the package is saved.\n\n") +
                          _("Switch to PDF help now?");
        if (yes_no_dialog("sikvo", msg.c_str(), finfo->window) != SIKVO_YES) return TRUE;
    }
    // Cleared first so that a nonempty name after the file selector means that a file was chosen
    // this time.
    finfo->pdf_name.clear();
    file_selector_with_parent(SELECT_PDF, FSEL_DATA_MISC, finfo, finfo->window);
    if (!finfo->pdf_name.empty()) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);
    }
    return TRUE;
}

void pdf_toggled_callback(GtkToggleButton *radio, pkg_edit_info *finfo)
{
    int on = gtk_toggle_button_get_active(radio) ? 1 : 0;
    // Compared with the stored value so that only a real change of help type marks the package as
    // modified.
    if (on != finfo->pdf_help) {
        finfo->pdf_help = on;
        pkg_changed(nullptr, finfo);
    }
    // Going back to text help forgets the chosen PDF, so a later switch to PDF starts without it.
    if (!on) finfo->pdf_name.clear();
}

void select_pdf_callback(GtkWidget *, pkg_edit_info *finfo)
{
    // The name is not cleared beforehand, in contrast to pdf_press_callback, so an earlier choice
    // stands unless a new one replaces it.
    file_selector_with_parent(SELECT_PDF, FSEL_DATA_MISC, finfo, finfo->window);
}

GtkWidget *help_choice_box(pkg_edit_info *finfo)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(_("Help text")), FALSE, FALSE, 0);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
    // The text option is labelled by what the present help text looks like, as judged when the
    // window is built.
    const char *kind = simple_markdown_detect(finfo->help.c_str()) ? _("Markdown") : _("Plain text");
    GtkWidget *text_radio = gtk_radio_button_new_with_label(nullptr, kind);
    GtkWidget *edit = gtk_button_new_with_mnemonic(_("_Edit"));
    GtkWidget *pdf = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(text_radio),
                                                                 _("PDF file"));
    GtkWidget *select = gtk_button_new_with_label(_("Select"));
    gtk_grid_attach(GTK_GRID(grid), text_radio, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), edit, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), pdf, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), select, 1, 1, 1, 1);
    // Set before the toggled handler is connected. The two sensitivity calls below give the
    // buttons their initial state, and after that each one is tied to its radio button.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(pdf), finfo->pdf_help);
    gtk_widget_set_sensitive(edit, !finfo->pdf_help);
    gtk_widget_set_sensitive(select, finfo->pdf_help);
    sensitize_conditional_on(edit, text_radio);
    sensitize_conditional_on(select, pdf);
    g_signal_connect(G_OBJECT(edit), "clicked", G_CALLBACK(regular_help_text_callback), finfo);
    g_signal_connect(G_OBJECT(select), "clicked", G_CALLBACK(select_pdf_callback), finfo);
    g_signal_connect(G_OBJECT(pdf), "button-press-event", G_CALLBACK(pdf_press_callback), finfo);
    g_signal_connect(G_OBJECT(pdf), "toggled", G_CALLBACK(pdf_toggled_callback), finfo);
    finfo->help_radio = text_radio;
    finfo->pdf_radio = pdf;
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    return vbox;
}

// The selector lists the public functions first and then the private ones, so with three public
// functions index 4 means privnames[1]. An index of -1, which occurs while the list is being
// refilled, leaves active_func alone.
void func_selected(GtkComboBox *combo, pkg_edit_info *finfo)
{
    int i = gtk_combo_box_get_active(combo);
    int npub = (int) finfo->pubnames.size();
    if (i >= 0 && i < npub) {
        finfo->active_func = finfo->pubnames[i];
    } else if (i >= npub && i - npub < (int) finfo->privnames.size()) {
        finfo->active_func = finfo->privnames[i - npub];
    }
}

// Decides whether the window may close. For the "delete-event" signal TRUE keeps it open, so
// Cancel gives TRUE and so does a save that returns nonzero. An unmodified package closes without
// a question.
gboolean query_save_package(GtkWidget *, GdkEvent *, pkg_edit_info *finfo)
{
    if (!finfo->modified) return FALSE;
    int resp = yes_no_cancel_dialog("sikvo", _("Save changes?"), finfo->window);
    if (resp == SIKVO_CANCEL) return TRUE;
    if (resp == SIKVO_YES) return finfo_save(finfo) != 0;
    return FALSE;
}

void delete_dlg_callback(GtkWidget *, pkg_edit_info *finfo)
{
    if (!query_save_package(nullptr, nullptr, finfo)) {
        // gtk_widget_destroy does not emit "delete-event", so the question is not asked twice; the
        // "destroy" signal then runs finfo_destroy.
        gtk_widget_destroy(finfo->window);
    }
}

void add_remove_callback(GtkWidget *, pkg_edit_info *finfo)
{
    // revise_function_package may clear roles and must-assign names, which should not happen while
    // a dialog for such properties is open. The user is taken to that dialog instead.
    if (finfo->extra_dialog != nullptr) {
        gtk_window_present(GTK_WINDOW(finfo->extra_dialog));
        msgbox(_("Before adding or removing functions, please close\n"
                 "the \"extra properties\" dialog (after applying any\n"
                 "changes you wish to keep)."),
               GTK_MESSAGE_INFO, finfo->extra_dialog);
        return;
    }
    add_remove_functions_dialog(finfo->pubnames, finfo->privnames, finfo->pkg, finfo);
}

GtkWidget *button_table(pkg_edit_info *finfo)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
    // Creates a button whose handler gets finfo and places it in the grid. Buttons in column 3,
    // used for saving, are set apart by a wider margin.
    auto button = [&](const char *label, GCallback cb, int col, int row) {
        GtkWidget *b = gtk_button_new_with_label(label);
        g_signal_connect(G_OBJECT(b), "clicked", cb, finfo);
        gtk_grid_attach(GTK_GRID(grid), b, col, row, 1, 1);
        if (col == 3) gtk_widget_set_margin_start(b, 28);
        return b;
    };
    button(_("Edit function code"), G_CALLBACK(edit_code_callback), 0, 0);
    finfo->func_selector = gtk_combo_box_text_new();
    gtk_grid_attach(GTK_GRID(grid), finfo->func_selector, 1, 0, 1, 1);
    // Filled before "changed" is connected; the refill sets active_func itself, so func_selected
    // is not needed for the first entry.
    finfo_refill_func_selector(finfo);
    g_signal_connect(G_OBJECT(finfo->func_selector), "changed", G_CALLBACK(func_selected), finfo);
    button(_("Extra properties"), G_CALLBACK(extra_properties_dialog), 2, 0);
    gchar *save = g_strdup_printf(" %s ", _("Save..."));
    button(save, G_CALLBACK(pkg_save_popup), 3, 0);
    g_free(save);
    button(_("Edit sample script"), G_CALLBACK(edit_sample_callback), 0, 1);
    button(_("Add/remove functions"), G_CALLBACK(add_remove_callback), 1, 1);
    finfo->validate_button = button(_("Validate"), G_CALLBACK(check_pkg_callback), 2, 1);
    // Validation is available only when the package has a file, so it starts disabled for a new
    // package.
    gtk_widget_set_sensitive(finfo->validate_button, !finfo->fname.empty());
    // Built by hand because the helper above makes plain labels, and this one needs a mnemonic.
    // Column and margin match the save button above it.
    GtkWidget *close = gtk_button_new_with_mnemonic(_("_Close"));
    g_signal_connect(G_OBJECT(close), "clicked", G_CALLBACK(delete_dlg_callback), finfo);
    gtk_widget_set_margin_start(close, 28);
    gtk_grid_attach(GTK_GRID(grid), close, 3, 1, 1, 1);
    return grid;
}

// Runs when the window goes away, by whatever route. The package's editor pointer is cleared
// first, since edit_function_package would otherwise try to present a destroyed window. After this
// finfo must not be used.
void finfo_destroy(GtkWidget *, pkg_edit_info *finfo)
{
    if (finfo->pkg != nullptr) function_package_set_editor(finfo->pkg, nullptr);
    finfo_free(finfo);
}

void set_editor_title(pkg_edit_info *finfo)
{
    std::string title = "sikvo: " + finfo_display_name(finfo) + (finfo->modified ? " *" : "");
    gtk_window_set_title(GTK_WINDOW(finfo->window), title.c_str());
}

} // namespace

// Builds a null-terminated array of pointers into the strings themselves. Nothing is copied, so
// the result is valid only as long as the vector and its strings are left unchanged. It has one
// element more than there are names.
std::vector<char *> name_ptrs(std::vector<std::string> &names)
{
    std::vector<char *> out;
    for (std::string &s : names) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Mode 0 goes from old-style to newer numbers, the other modes back again. The latter differ only
// above 20152, where mode 1 gives 20151 and mode 2 gives 0 for "no equivalent".
int translate_program_version(int v, int mode)
{
    if (mode == 0) {
        for (const auto &p : version_pairs) {
            if (p[0] == v) return p[1];
        }
        // An old number that is not in the table goes to 20110 if it lies before the first row,
        // and otherwise to 20151; 10950 is such a case.
        return v < 10904 ? 20110 : 20151;
    }
    if (v == 20110) return 10904;
    if (v > 20152) return mode == 1 ? 20151 : 0;
    int old = 10904;
    // Ends with the last row not above v, so a number between two rows gets the earlier one: 20119
    // lies between 20113 and 20120 and gives 10907.
    for (const auto &p : version_pairs) {
        if (p[1] <= v) old = p[0];
    }
    return old;
}

// From 20151 on, the core's numbers are one higher than the editor's, so 20152 there is 20151
// here. Lower numbers pass unchanged, including old-style ones, which min_version_box translates
// later.
int min_version_from_core(int v) { return v >= 20151 ? v - 1 : v; }

// The way back to the core: numbers up to 20150 are given in old style, so 20130 becomes 10912,
// and later ones get back the one taken off by min_version_from_core.
int min_version_to_core(int v) { return v <= 20150 ? translate_program_version(v, 1) : v + 1; }

// Returns null if the allocation fails, after telling the user, so callers need only check and
// back out.
pkg_edit_info *finfo_new(void)
{
    auto *finfo = new (std::nothrow) pkg_edit_info;
    if (finfo == nullptr) errbox(_("Out of memory!"));
    return finfo;
}

// Closes all that belongs to the editor before finfo itself is deleted, because those windows work
// on its data. The main window is not touched, as this is called from that window's own destroy
// handler.
void finfo_free(pkg_edit_info *finfo)
{
    if (finfo == nullptr) return;
    windata_t *texts[3] = {finfo->sample_window, finfo->help_window, finfo->gui_help_window};
    for (windata_t *w : texts) {
        if (w != nullptr) sikvo_viewer_destroy(w);
    }
    // The loop runs over a copy, so it is not upset if destroying a viewer changes
    // finfo->code_windows.
    std::vector<windata_t *> codes = finfo->code_windows;
    for (windata_t *w : codes) sikvo_viewer_destroy(w);
    if (finfo->extra_dialog != nullptr) gtk_widget_destroy(finfo->extra_dialog);
    if (finfo->spec_dialog != nullptr) gtk_widget_destroy(finfo->spec_dialog);
    if (finfo->save_menu_ui != nullptr) g_object_unref(finfo->save_menu_ui);
    if (finfo->date_menu != nullptr) gtk_widget_destroy(finfo->date_menu);
    delete finfo;
}

// The name comes from the package if there is one, then from the name given for a new package, and
// finally falls back to "untitled". It is used for the title, for default file names and for
// finding an editor by name.
std::string finfo_display_name(const pkg_edit_info *finfo)
{
    if (finfo->pkg != nullptr) return function_package_get_name(finfo->pkg);
    return !finfo->new_name.empty() ? finfo->new_name : "untitled";
}

void finfo_set_modified(pkg_edit_info *finfo, int s)
{
    finfo->modified = s;
    // The window may not exist yet; the flag is then just stored, and finfo_dialog sets the title
    // when it creates the window.
    if (finfo->window != nullptr) set_editor_title(finfo);
}

// Rebuilds the list with public functions before private ones, the order func_selected counts on.
// The first function becomes the active one, whatever was selected before.
void finfo_refill_func_selector(pkg_edit_info *finfo)
{
    GtkWidget *combo = finfo->func_selector;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
    for (const std::string &s : finfo->pubnames) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), s.c_str());
    }
    for (const std::string &s : finfo->privnames) {
        gchar *t = g_strdup_printf("%s (%s)", s.c_str(), _("private"));
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), t);
        g_free(t);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    size_t n = finfo->pubnames.size() + finfo->privnames.size();
    // With one function or none there is nothing to choose.
    gtk_widget_set_sensitive(combo, n > 1);
    // Set directly, so that it is right even when no signal handler is connected yet or when both
    // lists are empty.
    finfo->active_func = !finfo->pubnames.empty()    ? finfo->pubnames[0]
                         : !finfo->privnames.empty() ? finfo->privnames[0] : "";
}

// Builds and shows the window for a finfo that is already filled in. From here on the window owns
// finfo, which is freed when the window is destroyed.
void finfo_dialog(pkg_edit_info *finfo)
{
    GtkWidget *win = sikvo_gtk_window();
    finfo->window = win;
    gtk_window_set_default_size(GTK_WINDOW(win), 600, -1);
    set_editor_title(finfo);
    // Lets edit_function_package find this window and raise it if the same package is opened
    // again.
    if (finfo->pkg != nullptr) function_package_set_editor(finfo->pkg, win);
    // The functions that are given only a window, such as package_editor_exit_check, get back to
    // finfo through this key.
    g_object_set_data(G_OBJECT(win), "finfo", finfo);
    gtk_widget_set_name(win, "pkg-editor");
    g_signal_connect(G_OBJECT(win), "delete-event", G_CALLBACK(query_save_package), finfo);
    g_signal_connect(G_OBJECT(win), "destroy", G_CALLBACK(finfo_destroy), finfo);

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
    gtk_container_add(GTK_CONTAINER(win), vbox);
    GtkWidget *fields = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(fields), 5);
    gtk_grid_set_row_spacing(GTK_GRID(fields), 4);
    add_entry_rows(finfo, fields);
    add_tag_rows(finfo, fields);
    add_data_req_row(finfo, fields);
    gtk_box_pack_start(GTK_BOX(vbox), fields, FALSE, FALSE, 0);

    GtkWidget *vh = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 64);
    gtk_box_pack_start(GTK_BOX(vh), min_version_box(finfo), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vh), help_choice_box(finfo), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), vh, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), button_table(finfo), FALSE, FALSE, 0);

    // A package without a file has never been saved, so it counts as modified from the start and
    // closing it brings up the question about saving.
    if (finfo->fname.empty()) finfo_set_modified(finfo, 1);
    window_list_add(win, SAVE_SPK);
    gtk_widget_show_all(win);
}

// Opens the package in an editor, or raises the editor it already has. On each failure the user is
// told, and the file is dropped from the recent list.
void edit_function_package(const char *fname)
{
    int err = 0;
    function_package *pkg = get_function_package_by_filename(fname, &err);
    if (err || pkg == nullptr) {
        // A null package without an error code is reported as a file that could not be opened.
        gui_errmsg(err ? err : ERR_FILE_OPEN);
        remove_from_recent(fname);
        return;
    }
    if (auto *w = (GtkWidget *) function_package_get_editor(pkg)) {
        gtk_window_present(GTK_WINDOW(w));
        return;
    }
    pkg_edit_info *finfo = finfo_new();
    if (finfo == nullptr) {
        remove_from_recent(fname);
        return;
    }
    finfo->pkg = pkg;
    if (read_package_fields(finfo) != 0) {
        fprintf(stderr, "function_package_get_info: failed on %s\n", fname);
        errbox(_("Couldn't get function package information"));
        // A plain delete is enough, as no window or dialog has been attached to finfo yet.
        delete finfo;
        remove_from_recent(fname);
        return;
    }
    fill_from_package(finfo);
    // Must be set before the dialog is built: an empty file name there means a new package, which
    // would be marked as modified and could not be validated.
    finfo->fname = fname;
    add_to_recent(finfo->fname);
    finfo_dialog(finfo);
}

// Leaves pkg null and fname empty, which is how the rest of the editor recognises a package that
// is not yet saved. The name lists are taken by value and moved in.
int edit_new_function_package(const char *name, std::vector<std::string> pubnames,
                              std::vector<std::string> privnames)
{
    pkg_edit_info *finfo = finfo_new();
    if (finfo == nullptr) return ERR_NO_MEMORY;
    finfo->new_name = name != nullptr ? name : "";
    finfo->pubnames = std::move(pubnames);
    finfo->privnames = std::move(privnames);
    finfo_dialog(finfo);
    return 0;
}

// Returns 1 whenever there is nothing to package, even if the user agrees to write a function, so
// the caller should stop in both cases.
int no_user_functions_check(GtkWidget *parent)
{
    if (n_free_functions() > 0) return 0;
    int resp = yes_no_dialog("sikvo: function packages",
                             _("No functions are available for packaging at present.\n"
                               "Do you want to write a function now?"),
                             parent);
    if (resp == SIKVO_YES) do_new_script(FUNC, nullptr, nullptr);
    return 1;
}

void revise_function_package(pkg_edit_info *finfo, std::vector<std::string> pubnames,
                             std::vector<std::string> privnames)
{
    fprintf(stderr, "revise_function_package: old n_pub %d, n_priv %d; new %d, %d\n",
            (int) finfo->pubnames.size(), (int) finfo->privnames.size(), (int) pubnames.size(),
            (int) privnames.size());
    // The comparison includes the order of the names. Identical lists leave the package
    // unmodified.
    if (pubnames == finfo->pubnames && privnames == finfo->privnames) return;
    finfo->pubnames = std::move(pubnames);
    finfo->privnames = std::move(privnames);
    finfo_refill_func_selector(finfo);
    auto in = [](const std::vector<std::string> &v, const std::string &s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (int r = 0; r < N_PKG_ROLES; r++) {
        std::string &f = finfo->special_funcs[r];
        // The first six roles may be filled by a public or a private function, the later ones by a
        // private one only. So a function moved from private to public keeps a role with index 5
        // but loses one with index 6.
        bool kept = in(finfo->privnames, f) || (r < 6 && in(finfo->pubnames, f));
        if (!kept) f.clear();
    }
    std::vector<std::string> assign;
    for (const std::string &s : finfo->assign_names) {
        // Only public functions can be marked as must-assign, so names that were removed or made
        // private are dropped.
        if (in(finfo->pubnames, s)) assign.push_back(s);
    }
    finfo->assign_names = assign;
    if (finfo->pkg != nullptr) {
        // The pointers refer to the strings in finfo, so the lists must already be in their final
        // state here. The counts passed on leave out the closing null pointer.
        std::vector<char *> pub = name_ptrs(finfo->pubnames), priv = name_ptrs(finfo->privnames);
        function_package_connect_funcs(finfo->pkg, pub.data(), (int) finfo->pubnames.size(),
                                       priv.data(), (int) finfo->privnames.size());
    }
    finfo_set_modified(finfo, 1);
}

// Compares with the displayed name, so an editor for a new, unsaved package can be found too. A
// window without finfo data does not match.
int query_package_editor(GtkWidget *w, const char *pkgname)
{
    auto *finfo = (pkg_edit_info *) g_object_get_data(G_OBJECT(w), "finfo");
    return finfo != nullptr && pkgname != nullptr && finfo_display_name(finfo) == pkgname;
}

// The result is null for a window that is not a package editor, and also for a new package that
// has no package object yet.
function_package *package_editor_get_pkg(GtkWidget *w)
{
    auto *finfo = (pkg_edit_info *) g_object_get_data(G_OBJECT(w), "finfo");
    return finfo != nullptr ? finfo->pkg : nullptr;
}

// Returns nonzero if the program should not exit: on Cancel, or with the result of finfo_save if
// that fails. The window is raised first so that the user can see which package is meant.
int package_editor_exit_check(GtkWidget *w)
{
    auto *finfo = (pkg_edit_info *) g_object_get_data(G_OBJECT(w), "finfo");
    if (finfo == nullptr || !finfo->modified) return 0;
    gtk_window_present(GTK_WINDOW(w));
    int resp = yes_no_cancel_dialog("sikvo", _("Save changes?"), w);
    if (resp == SIKVO_CANCEL) return 1;
    return resp == SIKVO_YES ? finfo_save(finfo) : 0;
}

// Writes a suggested file name, cut to MAXLEN, so fname must have room for that many bytes. It is
// empty if finfo is null or if there is no PDF to suggest.
void get_default_package_name(char *fname, gpointer p, int action)
{
    auto *finfo = (pkg_edit_info *) p;
    *fname = '\0';
    if (finfo == nullptr) return;
    std::string name;
    if (action == SELECT_PDF) {
        if (!finfo->pdf_name.empty()) {
            name = finfo->pdf_name;
        } else if (!finfo->fname.empty()) {
            // Tries a PDF beside the package file under the same name: /x/foo.spk gives
            // /x/foo.pdf.
            name = finfo->fname.substr(0, finfo->fname.rfind('.')) + ".pdf";
        }
        // A PDF is there to be selected, not created, so a name is offered only if the file
        // exists.
        if (!name.empty() && !g_file_test(name.c_str(), G_FILE_TEST_EXISTS)) name.clear();
    } else {
        const char *ext = action == SAVE_SPK_AS_SCRIPT ? ".inp"
                          : action == SAVE_SPK_SPEC    ? ".spec"
                          : action == SAVE_SPK_ZIP     ? ".zip" : ".spk";
        name = finfo_display_name(finfo) + ext;
    }
    g_strlcpy(fname, name.c_str(), MAXLEN);
}

// Gives an empty string for a package without a file. The buffer must hold MAXLEN bytes.
void get_spk_dir(char *dirname, gpointer p)
{
    auto *finfo = (pkg_edit_info *) p;
    *dirname = '\0';
    if (finfo != nullptr && !finfo->fname.empty()) {
        gchar *d = g_path_get_dirname(finfo->fname.c_str());
        g_strlcpy(dirname, d, MAXLEN);
        g_free(d);
    }
}

void get_spk_pdf_dir(char *dirname, gpointer p)
{
    auto *finfo = (pkg_edit_info *) p;
    *dirname = '\0';
    // The folder of a PDF chosen earlier comes before that of the package file; with neither, the
    // result stays empty.
    std::string src = finfo == nullptr           ? std::string()
                      : !finfo->pdf_name.empty() ? finfo->pdf_name : finfo->fname;
    if (src.empty()) return;
    gchar *d = g_path_get_dirname(src.c_str());
    g_strlcpy(dirname, d, MAXLEN);
    g_free(d);
}

// Stores the chosen file name, which pdf_press_callback looks at to see whether a choice was made.
// The result is 0 in every case.
int set_package_pdfname(const char *fname, gpointer p)
{
    auto *finfo = (pkg_edit_info *) p;
    if (finfo != nullptr) finfo->pdf_name = fname;
    return 0;
}
