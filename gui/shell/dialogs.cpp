// Message boxes and questions.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <glib/gi18n.h>

#include "sikvo/libsikvo.h"
#include "fileselect.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "focus.h"
#include "winstack.h"
#include "helpfiles.h"
#include "notyet.h"
#include "session.h"
#include "settings.h"
#include "sikvo.h"

namespace {
// Shows messages and asks questions, and turns the replies into return values. The message helpers
// shorten or format their text and end in msgbox, which fixes the encoding, picks a parent window,
// records the message and runs the box. The yes/no questions share one builder, whose GTK response
// is mapped to the SIKVO_ answers; the save and output-policy dialogs use button handlers that
// write into a local variable of the blocked caller. The variables here hold the test switch and
// the last recorded message, which the dialogs_ functions read back.
bool test_mode = false;
int n_messages = 0;
std::string last_message;
std::string last_title;
// GTK's message types start at 0, so -1 means that nothing has been recorded yet.
int last_type = -1;
// No reference is taken: the pointer tells which window was the parent but does not keep that
// window alive.
GtkWidget *last_parent = nullptr;

// Counts bytes, including the closing null, so a message within the limit has at most 511 bytes.
const int MSGLEN = 512;

// Types other than error and warning share the information title, in step with the icon that
// msgbox chooses.
const char *msgbox_title(int msgtype)
{
    switch (msgtype) {
    case GTK_MESSAGE_ERROR: return _("sikvo: error");
    case GTK_MESSAGE_WARNING: return _("sikvo: warning");
    default: return _("sikvo: information");
    }
}

// Tries the given widget, then the window with the focus, then the main window, and goes up to the
// toplevel of the one found. Null is a valid result and gives a box without a parent.
GtkWidget *msgbox_parent(GtkWidget *parent)
{
    if (parent == nullptr) {
        parent = get_focus_window();
    }
    if (parent == nullptr && mdata != nullptr) {
        parent = mdata->toplevel;
    }
    GtkWidget *top = parent != nullptr ? gtk_widget_get_toplevel(parent) : nullptr;
    // For a widget that is not yet placed in a window, GTK returns the topmost container, which
    // need not be a window; the test keeps such a widget out of the GTK_WINDOW cast in msgbox.
    return top != nullptr && GTK_IS_WINDOW(top) ? top : nullptr;
}

// The text and title are copied, so the caller may free its strings afterwards. Neither may be
// null, as they are assigned to std::string.
void record_message(const char *text, int msgtype, const char *title, GtkWidget *parent)
{
    n_messages++;
    last_message = text;
    last_type = msgtype;
    last_title = title;
    last_parent = parent;
}

// Cuts the text to at most n bytes without splitting a character.
std::string utf8_cut(const char *s, size_t n)
{
    if (strlen(s) <= n) {
        return s;
    }
    // g_utf8_next_char relies on valid UTF-8, so other text is cut at the plain byte count.
    if (!g_utf8_validate(s, -1, nullptr)) {
        return std::string(s, n);
    }
    const char *p = s;
    while (*p) {
        const char *q = g_utf8_next_char(p);
        // q is the end of the character that starts at p. With "aé" (3 bytes) and n = 2, p moves
        // past "a" to 1, the next end is 3, which is over 2, and the result is "a".
        if ((size_t) (q - s) > n) {
            break;
        }
        p = q;
    }
    return std::string(s, (size_t) (p - s));
}

// Limits a ready-made text to the size used for formatted ones. A null text goes on to msgbox,
// which ignores it.
void short_msgbox(const char *msg, int msgtype)
{
    if (msg != nullptr && strlen(msg) >= (size_t) MSGLEN) {
        // 508 bytes and the three dots make 511, which with the closing null is MSGLEN. A text of
        // 511 bytes is shown whole; one of 512 is cut.
        std::string s = utf8_cut(msg, 508) + "...";
        msgbox(s.c_str(), msgtype, nullptr);
    } else {
        msgbox(msg, msgtype, nullptr);
    }
}

// Formats on behalf of the _printf functions, which start and end the va_list themselves. Output
// beyond 511 bytes is dropped, without the dots that short_msgbox adds.
void vmsgbox(int msgtype, const char *fmt, va_list ap)
{
    char buf[MSGLEN];
    vsnprintf(buf, sizeof buf, fmt, ap);
    std::string s = utf8_cut(buf, MSGLEN - 1);
    msgbox(s.c_str(), msgtype, nullptr);
}

// Runs a dialog to its end and gives back the raw GTK response, leaving its meaning to the caller.
// The dialog is destroyed here, so callers must not touch it afterwards.
int run_question(GtkWidget *dlg)
{
    // Has to come before gtk_dialog_run, which does not return until there is a response.
    dialog_test_attach(dlg);
    int ret = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    return ret;
}

// Translates the responses of the buttons made in real_yes_no_dialog; cancel must be the same flag
// that decided whether a Cancel button was added.
int yes_no_answer(int response, int cancel)
{
    switch (response) {
    case GTK_RESPONSE_ACCEPT: return SIKVO_YES;
    case GTK_RESPONSE_NO: return SIKVO_NO;
    // Closing a question that offers Cancel must not count as No: "No"
    // usually means "quit without saving".
    case GTK_RESPONSE_DELETE_EVENT: return cancel ? SIKVO_CANCEL : SIKVO_NO;
    // The Cancel button sends GTK_RESPONSE_REJECT and ends up here, as does GTK_RESPONSE_NONE, so
    // an unexpected response never counts as Yes or No.
    default: return SIKVO_CANCEL;
    }
}

// The setting changes as soon as the box is toggled, so it stays changed even if the user then
// cancels the question.
void set_prompt_from_button(GtkToggleButton *b, gpointer)
{
    set_session_prompt(gtk_toggle_button_get_active(b));
}

// The answer is written before the dialog is destroyed, because the destruction lets the blocked
// caller go on and read it. The pointer leads to a local variable of that caller.
void set_result_and_close(GtkButton *b, int *ret)
{
    *ret = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "answer"));
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(b)));
}

GtkWidget *answer_button(GtkWidget *hbox, const char *stock, int answer, int *ret)
{
    GtkWidget *b = gtk_button_new_from_stock(stock);
    gtk_widget_set_can_default(b, TRUE);
    gtk_container_add(GTK_CONTAINER(hbox), b);
    // SIKVO_YES is 0 and is therefore stored as a null pointer. Reading it back also gives null,
    // which converts to 0 again, so the answer survives; SIKVO_CANCEL, -1, passes through the
    // pointer unchanged as well.
    g_object_set_data(G_OBJECT(b), "answer", GINT_TO_POINTER(answer));
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_result_and_close), ret);
    return b;
}

// "toggled" is emitted both for the radio button that goes off and for the one that comes on. Only
// the active one may write, or the result would depend on the order of the two signals.
void set_radio_choice(GtkToggleButton *b, int *choice)
{
    if (gtk_toggle_button_get_active(b)) {
        *choice = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "choice"));
    }
}

}

void dialogs_set_test_mode(int on) { test_mode = on != 0; }
int dialogs_test_mode(void) { return test_mode; }
int dialogs_n_messages(void) { return n_messages; }
// The pointer belongs to last_message and holds good only until the next message is recorded; a
// caller that compares two messages must copy the first.
const char *dialogs_last_message(void) { return last_message.c_str(); }
const char *dialogs_last_title(void) { return last_title.c_str(); }
int dialogs_last_type(void) { return last_type; }
GtkWidget *dialogs_last_parent(void) { return last_parent; }

// Blocks until the box is closed, except in test mode or without a display. A null text returns at
// once and is not counted as a message.
void msgbox(const char *msg, int msgtype, GtkWidget *parent)
{
    if (msg == nullptr) {
        return;
    }
    gchar *trmsg = nullptr;
    if (!g_utf8_validate(msg, -1, nullptr)) {
        // Text that is not UTF-8 is taken to be in the locale's encoding. If the conversion fails,
        // trmsg stays null and the text is used as it came.
        trmsg = g_locale_to_utf8(msg, -1, nullptr, nullptr, nullptr);
    }
    const char *text = trmsg != nullptr ? trmsg : msg;
    const char *title = msgbox_title(msgtype);
    // Without a display no widget can be made, so the message goes to stderr. It is recorded
    // first, with no parent, so the dialogs_ functions report it all the same.
    if (gdk_display_get_default() == nullptr) {
        record_message(text, msgtype, title, nullptr);
        fprintf(stderr, "sikvo: %s\n", text);
        g_free(trmsg);
        return;
    }
    parent = msgbox_parent(parent);
    // An unlisted type such as GTK_MESSAGE_QUESTION is shown as information, while record_message
    // still gets the type as passed.
    GtkMessageType mtype = msgtype == GTK_MESSAGE_ERROR || msgtype == GTK_MESSAGE_WARNING
                               ? (GtkMessageType) msgtype : GTK_MESSAGE_INFO;
    // The text goes in through "%s" so that a percent sign in it is not read as a format.
    GtkWidget *dlg = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr,
                                            (GtkDialogFlags) 0, mtype, GTK_BUTTONS_CLOSE,
                                            "%s", text);
    gtk_window_set_title(GTK_WINDOW(dlg), title);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    // Title and parent are read back from the finished box, so the record holds what the box
    // really has and not what was asked for.
    record_message(text, msgtype, gtk_window_get_title(GTK_WINDOW(dlg)),
                   (GtkWidget *) gtk_window_get_transient_for(GTK_WINDOW(dlg)));
    if (test_mode) {
        fprintf(stderr, "sikvo: %s\n", text);
    } else {
        gtk_dialog_run(GTK_DIALOG(dlg));
    }
    gtk_widget_destroy(dlg);
    g_free(trmsg);
}

namespace {

// Runs after warnbox_with_help has returned, which is why the help code travels inside the pointer
// value and not as the address of a local. The box goes away for every response, including a close
// by the window manager, and help is opened only after that.
void warning_response(GtkDialog *dlg, gint response, gpointer hcode)
{
    gtk_widget_destroy(GTK_WIDGET(dlg));
    if (response == GTK_RESPONSE_HELP) {
        show_gui_help(GPOINTER_TO_INT(hcode));
    }
}

} // namespace

// Unlike msgbox it does not look for a parent or convert the text: parent must be null or a
// GtkWindow, and msg a non-null UTF-8 string.
void warnbox_with_help(const char *msg, int hcode, GtkWidget *parent)
{
    GtkWidget *dlg = gtk_message_dialog_new(parent != nullptr ? GTK_WINDOW(parent) : nullptr,
                                            GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_NONE, "%s", msg);
    gtk_window_set_title(GTK_WINDOW(dlg), _("sikvo: warning"));
    gtk_dialog_add_button(GTK_DIALOG(dlg), "gtk-close", GTK_RESPONSE_CLOSE);
    gtk_dialog_add_button(GTK_DIALOG(dlg), "gtk-help", GTK_RESPONSE_HELP);
    g_signal_connect(dlg, "response", G_CALLBACK(warning_response), GINT_TO_POINTER(hcode));
    record_message(msg, GTK_MESSAGE_WARNING, gtk_window_get_title(GTK_WINDOW(dlg)), parent);
    gtk_widget_show_all(dlg);
}

void errbox(const char *msg) { short_msgbox(msg, GTK_MESSAGE_ERROR); }
void warnbox(const char *msg) { short_msgbox(msg, GTK_MESSAGE_WARNING); }
void infobox(const char *msg) { short_msgbox(msg, GTK_MESSAGE_INFO); }

void errbox_printf(const char *fmt, ...)
{
    // vsnprintf can't take a null format, so a fixed text is shown in its place.
    if (fmt == nullptr) {
        msgbox("Error", GTK_MESSAGE_WARNING, nullptr);
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vmsgbox(GTK_MESSAGE_ERROR, fmt, ap);
    va_end(ap);
}

void warnbox_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vmsgbox(GTK_MESSAGE_WARNING, fmt, ap);
    va_end(ap);
}

void infobox_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vmsgbox(GTK_MESSAGE_INFO, fmt, ap);
    va_end(ap);
}

// Shows the text for an error code. A warning-only code without text stays silent, whereas a real
// error always gives a box, if need be with a general text.
void gui_errmsg(int err)
{
    const char *msg = errmsg_get_with_default(err);
    if (err == ERR_WARNING_ONLY) {
        if (msg != nullptr && *msg) {
            warnbox(msg);
        }
    } else if (msg == nullptr || *msg == '\0') {
        errbox(_("Unspecified error"));
    } else {
        errbox(msg);
        // Comes after errbox has returned, since msg may point into the library's own storage and
        // must stay intact while the box is up.
        sikvo_error_clear();
    }
}

void gui_warnmsg(int err)
{
    // An err of 0 or below means no error, so the pending warning is looked up instead; a positive
    // code gives its error text, shown as a warning.
    const char *msg = err < 1 ? sikvo_warnmsg_get() : errmsg_get_with_default(err);
    if (msg != nullptr && *msg) {
        warnbox(msg);
    }
}

void maybe_warn(void)
{
    // The text is fetched only when a warning is pending, so this can be called after any
    // operation and does nothing if all went well.
    if (check_sikvo_warning()) {
        if (const char *msg = sikvo_warnmsg_get()) {
            warnbox(msg);
        }
    }
}

// A message left by the library takes precedence, as it can say why the file failed; the file name
// appears only in the fallback text. An old message would be shown too, so it must have been
// cleared before the read.
void file_read_errbox(const char *fname)
{
    const char *msg = sikvo_errmsg_get();
    if (msg != nullptr && *msg) {
        errbox(msg);
    } else {
        errbox_printf(_("Couldn't open %s"), fname);
    }
}

void file_write_errbox(const char *fname)
{
    const char *msg = sikvo_errmsg_get();
    if (msg != nullptr && *msg) {
        errbox(msg);
    } else {
        errbox_printf(_("Couldn't write to %s"), fname);
    }
}

// Skips leading spaces only, so "na " with a trailing space is not matched as a missing value.
// When NaN is returned *err is left untouched, so the caller should set it to 0 beforehand.
double gui_double_from_string(const char *str, int *err)
{
    sikvo_error_clear();
    while (*str == ' ') {
        str++;
    }
    // A cut number would be another number: refuse what does not fit.
    if (strlen(str) > 31) {
        sikvo_errmsg_sprintf(_("'%s' -- number too long"), str);
        *err = ERR_INVALID_ARG;
        gui_errmsg(*err);
        return 0.0;
    }
    char s[32];
    g_strlcpy(s, str, sizeof s);
    // Lets "NA" and "NaN" match the lower-case forms below; an exponent such as "1E5" becomes
    // "1e5", which is the same number.
    sikvo_lower(s);
    if (!strcmp(s, "na") || !strcmp(s, "nan") || !strcmp(s, ".")) {
        return NAN;
    }
    bool pushed = false;
    // Where the locale has a decimal comma, the comma is changed to a point and the number is read
    // under the C numeric locale: "3,5" becomes "3.5" and gives 3.5. With a decimal point in force
    // the text goes to check_atof as it is.
    if (get_local_decpoint() != '.') {
        sikvo_push_c_numeric_locale();
        sikvo_charsub(s, ',', '.');
        pushed = true;
    }
    double x = 0.0;
    *err = check_atof(s);
    if (*err) {
        gui_errmsg(*err);
    } else {
        x = atof(s);
    }
    // Reached after a bad number as well, so the push is always undone; the returns further up
    // come before it and need no pop.
    if (pushed) {
        sikvo_pop_c_numeric_locale();
    }
    return x;
}

// Label and box are shown one by one because gtk_dialog_run shows the dialog itself but not the
// children added to it.
void sikvo_dialog_add_message(GtkWidget *dlg, const char *msg)
{
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget *label = gtk_label_new(msg);
    gtk_widget_show(label);
    gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 12);
    gtk_widget_show(hbox);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 12);
}

// Base of the yes/no questions. cancel both adds the third button and makes closing the window
// count as Cancel instead of No; hcode above 0 adds a Help button; default_no makes Enter answer
// No. Returns SIKVO_YES, SIKVO_NO or SIKVO_CANCEL.
int real_yes_no_dialog(const char *title, const char *msg, int cancel, int hcode,
                       GtkWidget *parent, int default_no)
{
    if (parent == nullptr && mdata != nullptr) {
        parent = mdata->toplevel;
    }
    // A caller may pass a widget inside a window; it is replaced by its toplevel, or by null if
    // that is not a window, because of the GTK_WINDOW cast below.
    if (parent != nullptr && !GTK_IS_WINDOW(parent)) {
        parent = gtk_widget_get_toplevel(parent);
        parent = GTK_IS_WINDOW(parent) ? parent : nullptr;
    }
    int flags = parent != nullptr ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT
                                  : GTK_DIALOG_MODAL;
    GtkWidget *dlg = gtk_dialog_new_with_buttons(title != nullptr ? title : "sikvo",
                                                 parent ? GTK_WINDOW(parent) : nullptr,
                                                 (GtkDialogFlags) flags,
                                                 "gtk-yes", GTK_RESPONSE_ACCEPT,
                                                 "gtk-no", GTK_RESPONSE_NO, nullptr);
    if (cancel) {
        gtk_dialog_add_button(GTK_DIALOG(dlg), "gtk-cancel", GTK_RESPONSE_REJECT);
    }
    if (hcode > 0) {
        context_help_button(gtk_dialog_get_action_area(GTK_DIALOG(dlg)), hcode);
    }
    if (default_no) {
        gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_NO);
    }
    sikvo_dialog_add_message(dlg, msg);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    return yes_no_answer(run_question(dlg), cancel);
}

int yes_no_dialog(const char *title, const char *msg, GtkWidget *parent)
{
    return real_yes_no_dialog(title, msg, 0, 0, parent, 0);
}

int yes_no_cancel_dialog(const char *title, const char *msg, GtkWidget *parent)
{
    return real_yes_no_dialog(title, msg, 1, 0, parent, 0);
}

int yes_no_help_dialog(const char *msg, int hcode, GtkWidget *parent)
{
    return real_yes_no_dialog("sikvo", msg, 0, hcode, parent, 0);
}

// For questions where a hasty Enter should do nothing: No is the default. The null parent is
// replaced by the main window if there is one.
int no_yes_dialog(const char *title, const char *msg)
{
    return real_yes_no_dialog(title, msg, 0, 0, nullptr, 1);
}

// Returns the GTK response itself and not a SIKVO_ answer: GTK_RESPONSE_OK for a new script,
// GTK_RESPONSE_CLOSE to quit, and GTK_RESPONSE_DELETE_EVENT if the window is closed.
int script_start_dialog(const char *msg)
{
    GtkWidget *dlg = gtk_dialog_new_with_buttons("sikvo", nullptr, GTK_DIALOG_MODAL,
                                                 _("New script"), GTK_RESPONSE_OK,
                                                 _("Quit"), GTK_RESPONSE_CLOSE, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    sikvo_dialog_add_message(dlg, msg);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    return run_question(dlg);
}

int save_session_prompt(int save_session)
{
    // Stays in force unless Yes or No is clicked, so closing the window counts as Cancel.
    int ret = SIKVO_CANCEL;
    gchar *title = g_strdup_printf("sikvo: %s",
                                   save_session ? _("save session") : _("save commands"));
    GtkWidget *dlg = sikvo_dialog_new(title, nullptr, DIALOG_BLOCKING);
    g_free(title);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    const char *q = save_session ? _("Do you want to save this sikvo session?")
                                 : _("Save a record of the commands you executed?");
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(q), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    GtkWidget *check = gtk_check_button_new_with_label(
        _("Always prompt if there are unsaved changes"));
    // Set before the handler is connected, so that showing the current setting does not store it
    // again.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), session_prompt_on());
    g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(set_prompt_from_button), nullptr);
    pack_in_hbox(check, vbox, 5);

    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    GtkWidget *yes = answer_button(bbox, "gtk-yes", SIKVO_YES, &ret);
    answer_button(bbox, "gtk-no", SIKVO_NO, &ret);
    cancel_delete_button(bbox, dlg);
    context_help_button(bbox, save_session ? SAVE_SESSION : SAVE_SESSION_CMDS);
    gtk_widget_grab_default(yes);
    gtk_widget_grab_focus(yes);
    // Has to hold until the dialog is gone, since the buttons write into ret, a local variable
    // that is returned right after.
    gtk_widget_show_all(dlg);
    return ret;
}

// Offers three choices and returns the index of the chosen one, or -1 if another dialog is already
// open. opts must hold three untranslated strings, as _() is applied here.
int real_output_policy_dlg(const char **opts, int deflt, int toolbar, GtkWidget *parent)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    int ret = deflt;
    int choice = deflt;
    GtkWidget *dlg = sikvo_dialog_new(nullptr, parent, DIALOG_BLOCKING);
    // There is no Cancel button either, so OK is the way out.
    gtk_window_set_deletable(GTK_WINDOW(dlg), FALSE);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    const char *head = toolbar ? _("New script output:") : _("New script output should:");
    pack_in_hbox(gtk_label_new(head), vbox, 5);
    GSList *group = nullptr;
    for (int i = 0; i < 3; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(opts[i]));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "choice", GINT_TO_POINTER(i));
        // GTK makes the first button of a group active by itself. With deflt = 2, activating the
        // third button switches the first one off and calls its handler, which ignores it as
        // inactive; choice already holds 2 from its initial value.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == deflt);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_radio_choice), &choice);
        pack_in_hbox(b, vbox, 0);
    }
    if (!toolbar) {
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_pack_start(GTK_BOX(hbox),
                           gtk_image_new_from_icon_name("sikvo-pin", GTK_ICON_SIZE_MENU),
                           FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(hbox),
                           gtk_label_new("Note that you can change this policy via the\n"
                                         "\"Stickiness\" button in the script output window."),
                           FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    }
    GtkWidget *ok = ok_validate_button(gtk_dialog_get_action_area(GTK_DIALOG(dlg)), &ret,
                                       &choice);
    // Handlers run in the order they were connected, so the dialog is destroyed after anything
    // ok_validate_button attached to the click.
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    gtk_widget_show_all(dlg);
    return ret;
}

int output_policy_dialog(windata_t *source, windata_t *target, int toolbar)
{
    // The strings are only marked with N_() here, because static arrays are filled before a
    // translation could be looked up.
    static const char *in_window[] = {
        N_("Replaces output in this window"), N_("Adds to output in this window"),
        N_("Always goes to a new window")
    };
    static const char *in_general[] = {
        N_("Replace previous output"), N_("Add to previous output"), N_("Go to a new window")
    };
    // Policies count from 1 and the radio buttons from 0: policy 3 preselects index 2, and
    // choosing index 0 gives policy 1. A value of 0 or below preselects the first choice.
    int p = get_script_output_policy();
    int ret = real_output_policy_dlg(toolbar ? in_window : in_general, p > 0 ? p - 1 : 0,
                                     toolbar, vwin_toplevel(source));
    // With -1 no choice was made, so a valid old policy is kept and an unset one becomes 1. The
    // result is stored in either case.
    int policy = ret >= 0 ? ret + 1 : (p > 0 ? p : 1);
    set_script_output_policy(policy, target);
    return policy;
}

