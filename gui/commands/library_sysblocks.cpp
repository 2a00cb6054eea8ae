// Restriction and system blocks typed in the block editor: each line goes
// to the core, the test or estimate runs, the block is recorded and the
// result opens in a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "dialogs_tasks.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "notyet.h"
#include "sikvo.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// The lines of a block, trimmed, without blank lines.
std::vector<std::string> block_lines(const char *text)
{
    std::vector<std::string> lines;
    std::vector<char> line(MAXLINE);
    // bufgets_init and bufgets_finalize must stay paired around the loop on the same text. The
    // lines are copied into strings, so they don't depend on the shared line buffer, which the
    // next read overwrites.
    bufgets_init(text);
    while (bufgets(line.data(), MAXLINE, text) != nullptr) {
        if (string_is_blank(line.data())) continue;
        int err = 0;
        top_n_tail(line.data(), MAXLINE, &err);
        lines.emplace_back(line.data());
    }
    bufgets_finalize(text);
    return lines;
}

bool starts_with(const std::string &s, const char *head)
{
    // A string shorter than head simply compares unequal, so no length check is needed.
    return s.compare(0, strlen(head), head) == 0;
}

// The name given on a "system name=..." line: quoted or one word, at most
// 31 characters.
std::string system_line_name(const std::string &line)
{
    const size_t p = line.find("name=");
    if (p == std::string::npos) return "";
    // The 5 skips "name=". For a line with name="My sys", rest starts at the quote, the closing
    // quote is at index 7, and substr(1, 6) gives My sys. Without a closing quote, the remainder
    // of the line is taken.
    std::string rest = line.substr(p + 5), name;
    if (!rest.empty() && rest[0] == '"') {
        const size_t q = rest.find('"', 1);
        name = rest.substr(1, q == std::string::npos ? std::string::npos : q - 1);
    } else {
        name = rest.substr(0, rest.find(' '));
    }
    // Cut to VNAMELEN - 1, so that the name with its terminating null fits in VNAMELEN bytes.
    return name.substr(0, VNAMELEN - 1);
}

// One line of the system block after its start; 0 or an error shown.
int system_block_line(equation_system *sys, const std::string &line)
{
    int err = 0;
    // The trailing space in the prefix keeps "equations " out of this branch. The 9 and the 10
    // below are the prefix lengths, so only the text after the keyword is read.
    if (starts_with(line, "equation ")) {
        int *list = generate_list(line.c_str() + 9, dataset, 0, &err);
        if (!err) err = equation_system_append(sys, list);
        // The list is released here whether or not the append went well; it is null-safe because
        // free accepts null.
        free(list);
    } else if (starts_with(line, "equations ")) {
        char n1[VNAMELEN] = "", n2[VNAMELEN] = "";
        // The width 31 in the format belongs to the size of n1 and n2 and must change with it. One
        // name is enough; n2 is passed on only if two were read.
        const int n = sscanf(line.c_str() + 10, "%31s %31s", n1, n2);
        err = n < 1 ? ERR_ARG_COUNT : equation_system_append_multi(sys, n1, n == 2 ? n2 : nullptr, dataset);
        if (n < 1) sikvo_errmsg_set(_("equations: expected one or two list names"));
    } else {
        err = system_parse_line(sys, line.c_str(), dataset);
    }
    if (err) gui_errmsg(err);
    return err;
}

void show_system(PRN *prn, equation_system *sys, const char *title)
{
    // Taken before the window opens, so the system is already held when the window starts to use
    // it. It is given back if no window results.
    sikvo_object_ref(sys, OBJ_SYSTEM);   // the window's reference
    if (view_buffer(prn, 78, 450, title, SYSTEM, sys) == nullptr) sikvo_object_unref(sys, OBJ_SYSTEM);
}

} // namespace

// Builds a system from the typed block, then estimates, records and shows it. While lines are
// being read, an error leaves the dialog open with its text, so the user can correct it; the
// dialog is closed only once the whole block has been accepted.
void do_eqn_system(GtkWidget *, edit_dialog_info *info)
{
    gchar *text = edit_dialog_special_get_text(info);
    if (text == nullptr) return;
    const sikvo_opt opt = edit_dialog_get_opt(info);
    // The estimation method travels as a number in the same word as the options. Removing OPT_T
    // and OPT_V leaves that number, so a new option bit for this dialog must be masked here and in
    // do_saved_eqn_system.
    const int method = (int) (opt & ~(sikvo_opt) (OPT_T | OPT_V));
    std::string name, startline;
    bool typed_end = false;
    equation_system *sys = nullptr;
    std::string used;   // the lines read: those after "end system" are not
    int err = 0;
    for (const std::string &line : block_lines(text)) {
        if (line[0] == '#') continue;
        used += line + "\n";
        if (line == "end system") {
            typed_end = true;
            break;
        }
        if (line == "system") continue;
        if (starts_with(line, "system ")) {
            if (line.find("name=") != std::string::npos) name = system_line_name(line);
            continue;
        }
        // The system is created at the first line with real content. A block of comments and
        // "system" lines alone leaves sys null, which is reported after the loop.
        if (sys == nullptr) {
            startline = std::string("system method=") + system_method_short_string(method);
            // The 7 skips "system ", so the core gets only the "method=..." part, while the full
            // startline is kept for the record.
            sys = equation_system_start(startline.c_str() + 7, nullptr, OPT_NONE, &err);
            if (err) {
                gui_errmsg(err);
                break;
            }
        }
        if ((err = system_block_line(sys, line)) != 0) break;
    }
    if (!err && sys == nullptr) {
        errbox(_("No system was specified"));
        err = E_GENERIC;
    }
    if (err) {
        equation_system_destroy(sys);
        g_free(text);
        return;
    }
    edit_dialog_close(info);
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        equation_system_destroy(sys);
        g_free(text);
        return;
    }
    // named before it is printed; the name stays only with the estimate
    if (!name.empty()) system_set_name(sys, name.c_str());
    err = equation_system_finalize(sys, dataset, opt, prn);
    if (err) {
        errmsg(err, prn);
        system_set_name(sys, nullptr);
    } else {
        // A typed "end system" is already in used, so the closing line is passed only when the
        // user left it out. Failed estimates are not recorded.
        record_command_block_from_buf(used.c_str(), startline.c_str(), typed_end ? nullptr : "end system", 0);
    }
    g_free(text);
    show_system(prn, sys, sys->name != nullptr ? sys->name : _("sikvo: simultaneous equations system"));
}

// Estimates an existing system again with the method chosen in the dialog. The system comes from
// the dialog's data, so unlike in do_eqn_system it is not destroyed on an early return.
void do_saved_eqn_system(GtkWidget *, edit_dialog_info *info)
{
    auto *sys = static_cast<equation_system *>(edit_dialog_get_data(info));
    if (sys == nullptr) return;
    const sikvo_opt opt = edit_dialog_get_opt(info);
    system_set_method(sys, (int) (opt & ~(sikvo_opt) (OPT_T | OPT_V)));
    edit_dialog_close(info);
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    int err = equation_system_estimate(sys, dataset, opt, prn);
    // An error is printed and the window still opens, so the user sees the message together with
    // any output produced before it.
    if (err) errmsg(err, prn);
    show_system(prn, sys, sys->name);
}

// Tests linear restrictions on the model, system or VECM shown in the calling window. The first
// line creates the restriction set in a way that depends on the window's role, and the others are
// parsed into it. Parse errors leave the dialog open; the sample range is changed only for the
// test itself.
void do_restrict(GtkWidget *, edit_dialog_info *info)
{
    auto *vwin = static_cast<windata_t *>(edit_dialog_get_data(info));
    const int role = vwin != nullptr ? vwin->role : 0;
    void *obj = vwin != nullptr ? vwin->data : nullptr;
    // Without a restrictable object in the window there is nothing the dialog could act on, so it
    // is closed.
    if (obj == nullptr || (role != MODEL_WINDOW && role != SYSTEM && role != VECM)) {
        edit_dialog_close(info);
        return;
    }
    gchar *text = edit_dialog_special_get_text(info);
    if (text == nullptr) return;
    const sikvo_opt opt = edit_dialog_get_opt(info);
    // Kept for the end, because a model's test moves the dataset to the model's own range.
    const int t1 = dataset->t1, t2 = dataset->t2;
    sikvo_restriction *set = nullptr;
    bool typed_start = false, typed_end = false;
    std::string used;   // the lines read: those after "end restrict" are not
    int err = 0;
    for (const std::string &line : block_lines(text)) {
        used += line + "\n";
        if (line == "end restrict") {
            typed_end = true;
            break;
        }
        if (starts_with(line, "restrict")) typed_start = true;
        if (set == nullptr) {
            // a system's terms may name regressors: its first line is read
            // against the dataset like the others
            set = role == MODEL_WINDOW ? eqn_restriction_set_start(line.c_str(), (MODEL *) obj, dataset, opt)
                  : role == SYSTEM     ? cross_restriction_set_start(nullptr, (equation_system *) obj)
                                       : var_restriction_set_start(line.c_str(), (VAR_model *) obj);
            if (set == nullptr) err = E_GENERIC;
            else if (role == SYSTEM) err = restriction_set_parse_line(set, line.c_str(), dataset);
        } else {
            err = restriction_set_parse_line(set, line.c_str(), dataset);
        }
        if (err) {
            gui_errmsg(err);
            break;
        }
    }
    if (!err && set == nullptr) {
        errbox(_("No restrictions were specified"));
        err = E_GENERIC;
    }
    if (err) {
        destroy_restriction_set(set);
        g_free(text);
        return;
    }
    if (opt & OPT_B) {
        // the block is only put aside while the question is open: a
        // cancel brings it back as typed
        int B = 1000;
        // B starts at 1000 replications and bopt without options; the dialog may change both.
        sikvo_opt bopt = OPT_NONE;
        GtkWidget *held = open_edit_dialog;
        gtk_widget_hide(held);
        open_edit_dialog = nullptr;
        int resp = bootstrap_dialog(vwin, nullptr, &B, &bopt);
        // Put back before the answer is looked at, so that both the cancel path and the later
        // closing work with the dialog in its place.
        open_edit_dialog = held;
        if (resp < 0) {
            gtk_widget_show(held);
            destroy_restriction_set(set);
            g_free(text);
            return;
        }
        sikvo_restriction_set_boot_params(B, bopt);
    }
    edit_dialog_close(info);
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        destroy_restriction_set(set);
        g_free(text);
        return;
    }
    // The test has to use the observations the model was estimated on: with a sample of 0 to 99
    // and a model fitted on 10 to 50, the range is 10 to 50 until it is restored below. All
    // returns above come before this change and need no restore.
    if (role == MODEL_WINDOW) {
        dataset->t1 = ((MODEL *) obj)->t1;
        dataset->t2 = ((MODEL *) obj)->t2;
    }
    VAR_model *rvecm = nullptr;
    // OPT_F asks for a full estimate of the restricted VECM, which yields a new object; otherwise
    // only the test is run. On failure err is set, and the message goes to the plain window at the
    // end.
    if (opt & OPT_F) rvecm = sikvo_restricted_vecm(set, dataset, opt, prn, &err);
    else err = sikvo_restriction_finalize(set, dataset, OPT_NONE, prn);
    // The set is finished with on success and failure alike. The restricted object belongs to the
    // calling window and is left alone.
    destroy_restriction_set(set);
    if (err) {
        errmsg(err, prn);
    } else if (role == MODEL_WINDOW) {
        // Each missing end of the block is supplied, and the model's ID ties the recorded block to
        // the model it was applied to.
        record_command_block_from_buf(used.c_str(), typed_start ? nullptr : "restrict", typed_end ? nullptr : "end restrict",
                                      ((MODEL *) obj)->ID);
    } else if (role == SYSTEM) {
        // Once the restrictions are in place, the system is estimated again, and the new results
        // follow in the same output.
        err = equation_system_estimate((equation_system *) obj, dataset, OPT_NONE, prn);
        if (err) errmsg(err, prn);
    }
    g_free(text);
    // Restored before a window opens, on the error path as well, so the rest of the program sees
    // the user's own range again.
    dataset->t1 = t1;
    dataset->t2 = t2;
    if (rvecm != nullptr) {
        // As in show_system, the window gets its own reference, which is given back if it can't be
        // opened.
        sikvo_object_ref(rvecm, OBJ_VAR);
        if (view_buffer(prn, 78, 450, _("sikvo: VECM"), VECM, rvecm) == nullptr) {
            sikvo_object_unref(rvecm, OBJ_VAR);
        }
        return;
    }
    gchar *title = sikvo_window_title(_("linear restrictions"));
    // System and VECM results are long and get a height of 450. A model's short test, or a window
    // that ends in an error message, gets 300.
    view_buffer_with_parent(vwin, prn, 78, (role != MODEL_WINDOW && !err) ? 450 : 300, title, PRINT, nullptr);
    g_free(title);
}
