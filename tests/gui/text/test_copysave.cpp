// Copying and saving window content: text prepared for the clipboard and
// for files, the clipboard in each format, the format dialog, saves to good
// and bad places, TeX documents compiled and failing, and escaping.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "text/output_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "guiprint.h"
#include "settings.h"
#include "sikvowin32.h"
#include "temp_home.h"
#include "textbuf.h"
#include "textutil.h"

namespace {

// Folds the two outcomes of maybe_post_process_buffer into one string. When the call leaves the
// output pointer null, the input comes back with "=" in front, so the table below can tell text
// that was left alone from text rewritten to the same bytes. In that table action 1 follows the
// clipboard rules and action 2 the rules for files.
std::string prepared(const char *text, int fmt, int action)
{
    // Starts null, because a pointer still null after the call is what tells "unchanged" from a
    // result.
    char *out = nullptr;
    EXPECT_EQ(maybe_post_process_buffer(text, fmt, action, &out), 0);
    std::string s = out != nullptr ? out : std::string("=") + text;  // "=": left as it was
    // The result has been copied into s by now. With no result this is free(nullptr), which does
    // nothing, so both outcomes share one path.
    free(out);
    return s;
}

// Catches what system_print_buf writes in a memory stream, so the rules for line ends in files can
// be checked without a file on disk.
std::string printed_to_file(const char *text)
{
    char *mem = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&mem, &len);
    EXPECT_EQ(system_print_buf(text, fp), 0);
    // open_memstream brings mem and len up to date only at a flush or close, so the stream has to
    // be closed before the string is built. The buffer then belongs to the caller, who releases it
    // with free.
    fclose(fp);
    // Built with the length, not up to the first zero byte, so a stray zero in the output would
    // show in the comparison.
    std::string s(mem, len);
    free(mem);
    return s;
}

// What plain text looks like on the clipboard and in files: the Windows
// rules (CRLF, a byte-order mark) in a Windows build, else LF and no mark.
std::string native(const std::string &windows, const std::string &elsewhere)
{
#ifdef _WIN32
    (void) elsewhere;
    return windows;
#else
    (void) windows;
    return elsewhere;
#endif
}

// The preamble expected before the body of a FORMAT_RTF_TXT result. The closing brace is not part
// of it, so the expected strings add "}\r\n" themselves. Font size 18 is 9 point, since RTF counts
// in half points.
const std::string rtf_head = "{\\rtf1\r\n{\\fonttbl{\\f0\\fnil\\fprq1\\fcharset1 Consolas{\\*\\falt Courier "
                             "New};}}\r\n\\f0\\fs18\r\n";

// Checks two separate conversions by table: prepared() for clipboard and saved text, then
// printed_to_file() for text printed to a stream. They differ on a lone CR: the first keeps it,
// the second turns it into LF.
TEST(TextPreparation, EachFormatGetsWhatItsDestinationNeeds)
{
    // Guards the constant itself, so that a slip in its escapes is reported here and not as a
    // puzzling mismatch in the RTF rows. Its three lines are 8, 69 and 10 characters long with
    // their line ends, 87 in all.
    ASSERT_EQ(rtf_head.size(), 87u);
    struct {
        const char *text;
        int fmt, action;
        // A leading "=" here means that the function must hand back no new text at all.
        std::string want;
    } cases[] = {
        {"a\nb\n", FORMAT_TXT, 1, native("a\r\nb\r\n", "=a\nb\n")},
        {"a\r\nb\rc", FORMAT_TXT, 1, native("a\r\nb\rc", "a\nb\rc")},  // a lone CR stays
        {"x \xe2\x88\x92 1\n", FORMAT_TXT, 2, native("\xEF\xBB\xBFx \xe2\x88\x92 1\n", "=x \xe2\x88\x92 1\n")},
        {"plain\n", FORMAT_TXT, 2, "=plain\n"},
        {"a\nb\n", FORMAT_RTF_TXT, 1, rtf_head + "a\\par\r\nb\\par\r\n}\r\n"},
        {"{x}\\y\n", FORMAT_RTF_TXT, 2, rtf_head + "\\{x\\}\\\\y\\par\r\n}\r\n"},
        {"{\\rtf1 caf\xc3\xa9}\n", FORMAT_RTF, 1, "{\\rtf1 caf\\u233?}\r\n"},
        {"{\\rtf1 ok}\n", FORMAT_RTF, 2, "{\\rtf1 ok}\r\n"},
        {"1,2\n3,4\n", FORMAT_CSV, 1, native("1,2\r\n3,4\r\n", "=1,2\n3,4\n")},
        {"1,2\n", FORMAT_CSV, 2, "=1,2\n"},
        {"1\t2\n", FORMAT_TAB, 1, native("1\t2\r\n", "=1\t2\n")},
        {"1\t2\r\n", FORMAT_TAB, 1, native("1\t2\r\n", "1\t2\n")},
        {"\\alpha\n", FORMAT_TEX, 1, "=\\alpha\n"},
        {"<?xml?>\n", FORMAT_XML, 1, "=<?xml?>\n"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(prepared(c.text, c.fmt, c.action), c.want) << c.text << " " << c.fmt;
    }
    // Empty text gives a null result, not an empty string, so a caller has to test the pointer
    // before using it.
    EXPECT_EQ(dosify_buffer("", FORMAT_TXT), nullptr);
    // Both CRLF and a lone CR become LF, and a final LF is added unless the input already ends in
    // one. "x\r" therefore gives two: its CR turns into an LF, and another is added because the
    // input did not end in LF. Empty text comes out as a single line end.
    struct {
        const char *text, *want;
    } files[] = {
        {"a\r\nb\rc", "a\nb\nc\n"}, {"", "\n"}, {"x\r", "x\n\n"}, {"ok\n", "ok\n"},
    };
    for (auto &f : files) {
        EXPECT_EQ(printed_to_file(f.text), f.want) << f.text;
    }
}

// Gives the window tests a common start, a known dataset and an empty clipboard, and clears away
// dialog answers and pending events after them.
struct Output : ::testing::Test {
    void SetUp() override
    {
        // Loads the default dataset. The test of escaped labels calls this again with markers of
        // its own.
        output_test_dataset();
        clear_clipboard();
    }
    void TearDown() override
    {
        // If a failed assertion ends a test early, answers it had queued are still waiting.
        // Without this the first dialog of the next test would take them.
        dialog_test_clear_queue();
        drain_events();
    }
};

TEST_F(Output, PlainWindowsGoToTheClipboardInEachFormat)
{
    // The braces are there for the RTF copy, where they must come out escaped.
    windata_t *v = output_test_window(PRINT, nullptr, "first line\nsecond {line}\n");
    window_copy(v, FORMAT_TXT);  // the window shows the text without its last line end
    EXPECT_EQ(clipboard_content("UTF8_STRING"), native("first line\r\nsecond {line}", "first line\nsecond {line}"));
    // With the last line end gone from the window, only the first line gets a \par, and the
    // closing brace of the document follows the second line directly.
    window_copy(v, FORMAT_RTF_TXT);
    EXPECT_EQ(clipboard_content("text/rtf"),
              rtf_head + "first line\\par\r\nsecond \\{line\\}}\r\n");
    // The same RTF is offered under two target names, so a program that asks for either one finds
    // it.
    EXPECT_EQ(clipboard_content("application/rtf"), clipboard_content("text/rtf"));
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v->text));
    GtkTextIter a, b;
    // Offsets count characters and the end is exclusive. "line" starts at 6, the line end is 10
    // and "second" fills 11 to 16, so 6 to 17 selects "line", the line end and "second".
    gtk_text_buffer_get_iter_at_offset(tb, &a, 6);
    gtk_text_buffer_get_iter_at_offset(tb, &b, 17);
    gtk_text_buffer_select_range(tb, &a, &b);
    window_copy(v, FORMAT_SELECTION);
    EXPECT_EQ(clipboard_content("UTF8_STRING"), native("line\r\nsecond", "line\nsecond"));
    // nothing to copy: said so, and the clipboard keeps what it had
    int boxes = dialogs_n_messages();
    // Empty text must give a non-zero result and exactly one message box. The selection copied
    // before is still there afterwards, which shows that the clipboard is not emptied ahead of the
    // check.
    EXPECT_NE(real_buf_to_clipboard("", FORMAT_TXT), 0);
    EXPECT_EQ(dialogs_n_messages(), boxes + 1);
    EXPECT_EQ(clipboard_content("UTF8_STRING"), native("line\r\nsecond", "line\nsecond"));
    gtk_widget_destroy(v->toplevel);
}

TEST_F(Output, ImagesGoToTheClipboardAsImages)
{
    std::string png = std::string(test_home_dir()) + "/dot.png";
    // Width and height differ, so an image with its sides swapped would not pass the size checks
    // below.
    GdkPixbuf *pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 31, 17);
    gdk_pixbuf_fill(pix, 0x336699ff);
    ASSERT_TRUE(gdk_pixbuf_save(pix, png.c_str(), "png", nullptr, nullptr));
    g_object_unref(pix);
    // Puts known text on the clipboard first. Had it been empty, a failed call that cleared it
    // would go unnoticed.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "kept", -1);
    EXPECT_NE(emf_to_clipboard((png + ".missing").c_str()), 0);
    EXPECT_EQ(clipboard_content(), "kept");  // a file that cannot be read changes nothing
    ASSERT_EQ(emf_to_clipboard(png.c_str()), 0);
    // Returns a new reference, or null when the clipboard holds no image, hence the assertion
    // before use and the unref at the end.
    GdkPixbuf *got = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(got), 31);
    EXPECT_EQ(gdk_pixbuf_get_height(got), 17);
    g_object_unref(got);
}

// The delimited-text options dialog: the separator chosen, then OK.
void choose_separator(GtkWidget *d, gpointer label)
{
    choose_radio_then_ok(d, label);
}

TEST_F(Output, DataGoToTheClipboardAsDelimitedTextOrXml)
{
    // The list has to be filled before rows can be selected in it. Rows 1 and 2 turn out as y_1
    // and x, the header of the delimited text below.
    populate_varlist();
    select_rows({1, 2});
    // the series: XML at once, or delimited text after the options
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "XML (sdx)");
    // Dialogs take their answers from the queue, so an answer has to be queued before the call
    // that opens the dialog.
    EXPECT_EQ(selected_series_to_clipboard(), 0);
    // Nothing left in the queue means that the one answer was used, the choice of XML.
    EXPECT_EQ(dialog_test_n_queued(), 0);
    std::string xml = clipboard_content("UTF8_STRING");
    EXPECT_EQ(xml.rfind("<?xml ", 0), 0u) << xml.substr(0, 40);
    EXPECT_NE(xml.find("y_1"), std::string::npos);
    // Two answers, taken in the order queued: the format first, then the separator.
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Delimited text");
    dialog_test_queue_action(choose_separator, (gpointer) "comma (,)");
    EXPECT_EQ(selected_series_to_clipboard(), 0);
    std::string csv = clipboard_content("UTF8_STRING");
    EXPECT_NE(csv.find(native("y_1,x\r\n", "y_1,x\n")), std::string::npos) << csv;
    EXPECT_NE(csv.find(native("3.1,1\r\n", "3.1,1\n")), std::string::npos) << csv;
    // a cancelled choice copies nothing
    clear_clipboard();
    // Stands for closing the format dialog from its title bar. The test looks at the clipboard,
    // emptied just before, and not at the return value.
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    selected_series_to_clipboard();
    EXPECT_EQ(clipboard_content(), "");
    // a matrix, row by row
    sikvo_matrix *m = sikvo_matrix_alloc(2, 2);
    // Stored column after column, 1.5, 3, 2, 4 is the matrix with rows 1.5 2 and 3 4. The text
    // must have the rows, so values are not written in storage order.
    const double vals[] = {1.5, 3, 2, 4};  // by column
    for (int i = 0; i < 4; i++) m->val[i] = vals[i];
    dialog_test_queue_action(choose_separator, (gpointer) "tab");
    EXPECT_EQ(matrix_to_clipboard_as_csv(m, nullptr), 0);
    EXPECT_EQ(clipboard_content("UTF8_STRING"), native("1.5\t2\r\n3\t4\r\n", "1.5\t2\n3\t4\n"));
    sikvo_matrix_free(m);
    // scalars: a value that is not a number is NA; a comma cannot be both
    // separator and decimal point
    ASSERT_EQ(sikvo_scalar_add("s_a", 0.25), 0);
    ASSERT_EQ(sikvo_scalar_add("s_b", NAN), 0);
    dialog_test_queue_action(choose_separator, (gpointer) "semicolon");
    EXPECT_EQ(scalars_to_clipboard_as_csv(nullptr), 0);
    EXPECT_EQ(clipboard_content("UTF8_STRING"), native("s_a;0.25\r\ns_b;NA\r\n", "s_a;0.25\ns_b;NA\n"));
    // Sets separator and decimal character directly, without the dialog. With both a comma, 0.25
    // would be written as 0,25 and read back as two fields, so scalars_to_prn must refuse with a
    // message.
    set_data_export_delimiter(',');
    set_data_export_decimal_comma(1);
    int boxes = dialogs_n_messages();
    EXPECT_EQ(scalars_to_prn(nullptr), 1);
    EXPECT_EQ(dialogs_n_messages(), boxes + 1);
    // Turned off again so that the decimal comma does not carry over into later exports.
    set_data_export_decimal_comma(0);
    user_var_delete_by_name("s_a", nullptr);
    user_var_delete_by_name("s_b", nullptr);
}

TEST_F(Output, TheLaTeXToolItemViewsCopiesOrSaves)
{
    int err = 0, one[] = {1, 1};
    windata_t *summary = output_test_window(SUMMARY, get_summary(one, dataset, OPT_S, nullptr, &err));
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Copy");
    window_tex_callback(nullptr, summary);
    // The clipboard gets a fragment that starts at the table, ready to paste into a document. A
    // file saved from the model window's menu, tested further down, starts with \documentclass
    // instead.
    EXPECT_EQ(clipboard_content().rfind("\\begin{center}\nSummary Statistics", 0), 0u)
        << clipboard_content();
    // impulse responses whose VAR window is gone: not available, and the
    // tool item is switched off
    windata_t *irf = output_test_window(VAR_IRF_VIEW, nullptr);
    // A plain button stands in for the tool item, since the callback needs a widget it can make
    // insensitive. The call for the summary window above passed null.
    GtkWidget *item = gtk_button_new();
    int boxes = dialogs_n_messages();
    window_tex_callback(item, irf);
    EXPECT_EQ(dialogs_n_messages(), boxes + 1);
    EXPECT_STREQ(dialogs_last_message(), "Not available");
    EXPECT_FALSE(gtk_widget_get_sensitive(item));
    gtk_widget_destroy(item);
    gtk_widget_destroy(irf->toplevel);
    gtk_widget_destroy(summary->toplevel);
}

// ---- the format dialog ----

struct format_seen {
    // In the order in which the buttons were made.
    std::vector<std::string> labels;
    // The button that was on when the dialog opened, read before any click.
    std::string active;
    const char *choose = nullptr;  // the radio to click before OK, or NULL: Cancel
};

// Runs on the open dialog, taken from the queue. It notes the labels and the preselected button
// first and only then clicks or cancels, since a click would change which button is active. The
// record behind p is the caller's and has to live until the dialog has been answered.
void read_format_dialog(GtkWidget *d, gpointer p)
{
    auto *seen = (format_seen *) p;
    // One radio button is enough to reach the others through its group. A dialog without any
    // leaves labels and active empty.
    GtkWidget *r = find_radio(d, "");
    for (GSList *g = r ? gtk_radio_button_get_group(GTK_RADIO_BUTTON(r)) : nullptr; g; g = g->next) {
        const char *l = gtk_button_get_label(GTK_BUTTON(g->data));
        seen->labels.insert(seen->labels.begin(), l);  // the group lists the newest first
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g->data))) seen->active = l;
    }
    if (seen->choose != nullptr) {
        choose_radio_then_ok(d, (gpointer) seen->choose);
    } else {
        gtk_widget_destroy(d);
    }
}

// Opens the format dialog and returns what it showed. Handing the queue the address of a local is
// all right because the dialog is answered inside copy_format_dialog, before this function
// returns. Action 1 copies; with a null choice the dialog is only read and then cancelled.
format_seen format_dialog(windata_t *v, int action, const char *choose)
{
    format_seen seen;
    seen.choose = choose;
    dialog_test_queue_action(read_format_dialog, &seen);
    copy_format_dialog(v, action);
    return seen;
}

TEST_F(Output, TheFormatDialogOffersWhatTheWindowHasAndRemembers)
{
    windata_t *model = output_test_model_window(output_test_ols(0, 7));
    windata_t *plain = output_test_window(PRINT, nullptr, "text\n");
    using L = std::vector<std::string>;
    format_seen s = format_dialog(model, 1, "LaTeX");
    EXPECT_EQ(s.labels, (L{"RTF (MS Word)", "Comma separated", "plain text", "LaTeX"}));
    // The first entry is preselected here; the later dialogs of this window start from the format
    // used last.
    EXPECT_EQ(s.active, "RTF (MS Word)");
    EXPECT_NE(clipboard_content().find("\\begin{tabular}"), std::string::npos);
    // Edit > Copy of the model window asks the same
    s = format_seen{};
    s.choose = "Comma separated";
    // The menu action opens the dialog this time, so the record is queued by hand and not through
    // format_dialog.
    dialog_test_queue_action(read_format_dialog, &s);
    gtk_action_activate(gtk_ui_manager_get_action(model->ui, "/menubar/Edit/Copy"));
    EXPECT_EQ(s.active, "LaTeX");  // remembered for windows of several formats
    EXPECT_NE(clipboard_content().find("y_1"), std::string::npos);
    // Cancelled, so this call only reads the preselection.
    s = format_dialog(model, 1, nullptr);
    EXPECT_EQ(s.active, "LaTeX");  // delimited text is not remembered
    // LaTeX is remembered but not offered for this window. The preselection is then plain text,
    // not the first entry.
    s = format_dialog(plain, 1, "plain text");
    EXPECT_EQ(s.labels, (L{"RTF (MS Word)", "plain text"}));
    EXPECT_EQ(s.active, "plain text");
    EXPECT_EQ(clipboard_content("UTF8_STRING"), "text");
    s = format_dialog(plain, 2, nullptr);
    EXPECT_EQ(s.active, "plain text");
    // File > View as equation: a window of its own
    gtk_action_activate(gtk_ui_manager_get_action(model->ui, "/menubar/File/TextEqn"));
    // The equation window is looked up as a child of the model window. The assertion protects the
    // reads of eqn that follow.
    windata_t *eqn = vwin_first_child(model);
    ASSERT_NE(eqn, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(eqn->toplevel)), "sikvo: equation");
    gchar *t = textview_get_text(eqn->text);
    EXPECT_NE(strstr(t, "^y_1 = 2.01 + 1.03*x"), nullptr) << t;
    g_free(t);
    gtk_widget_destroy(model->toplevel);
    gtk_widget_destroy(plain->toplevel);
}

// ---- saving ----

std::vector<std::string> folder_names(const std::string &dir)
{
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, just as an empty folder does. GLib
    // leaves "." and ".." out, and the names belong to the open folder, so they are copied into
    // strings before it is closed.
    if (GDir *d = g_dir_open(dir.c_str(), 0, nullptr)) {
        while (const char *n = g_dir_read_name(d)) out.push_back(n);
        g_dir_close(d);
    }
    return out;
}

TEST_F(Output, SavesWriteTheRightTextAndFailuresLeaveNothing)
{
    std::string dir = std::string(test_home_dir()) + "/saves";
    g_mkdir_with_parents(dir.c_str(), 0700);
    windata_t *plain = output_test_window(PRINT, nullptr, "x \xe2\x88\x92 y\nz\n");
    dialog_test_queue_file((dir + "/out.txt").c_str(), -1);
    window_save(plain, FORMAT_TXT);
    // Only the byte-order mark differs between builds. The line end reads as LF in both, and the
    // last one is missing because the window does not hold it.
    EXPECT_EQ(file_text(dir + "/out.txt"), native("\xEF\xBB\xBF", "") + "x \xe2\x88\x92 y\nz");
    windata_t *model = output_test_model_window(output_test_ols(0, 7));
    // Kept in a variable because the same menu action is used again for the save that must fail.
    GtkAction *save = gtk_ui_manager_get_action(model->ui, "/menubar/LaTeX/TeXSave/TabSave");
    ASSERT_NE(save, nullptr);
    dialog_test_queue_file((dir + "/model.tex").c_str(), -1);
    gtk_action_activate(save);
    // A saved model is a whole document, from \documentclass to \end{document}, that TeX can run
    // as it is. The underscore of y_1 is escaped, since TeX rejects a bare one in text.
    std::string doc = file_text(dir + "/model.tex");
    EXPECT_EQ(doc.rfind("\\documentclass", 0), 0u) << doc;
    EXPECT_NE(doc.find("\\texttt{y\\_1}"), std::string::npos);
    EXPECT_NE(doc.find("\\end{document}\n"), std::string::npos);
    // File > Save as: the format, then the file
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "RTF (MS Word)");
    dialog_test_queue_file((dir + "/model.rtf").c_str(), -1);
    // Uses up both queued answers, the format and then the file name.
    gtk_action_activate(gtk_ui_manager_get_action(model->ui, "/menubar/File/SaveAs"));
    EXPECT_EQ(file_text(dir + "/model.rtf").rfind("{\\rtf1", 0), 0u);
    // a model as delimited text, a plain window as RTF of its text
    dialog_test_queue_file((dir + "/model.csv").c_str(), -1);
    window_save(model, FORMAT_CSV);
    EXPECT_NE(file_text(dir + "/model.csv").find("Dependent variable: y_1\n"), std::string::npos);
    dialog_test_queue_file((dir + "/plain.rtf").c_str(), -1);
    window_save(plain, FORMAT_RTF_TXT);
    // The minus sign U+2212 is 8722 in decimal, which is how RTF names it. The last line again has
    // no \par.
    EXPECT_EQ(file_text(dir + "/plain.rtf"), rtf_head + "x \\u8722? y\\par\r\nz}\r\n");
    // a folder where no file can be made: each save says so and makes nothing
    int boxes = dialogs_n_messages();
    // New files cannot be made under /proc, whatever the user's rights, so these saves fail for
    // root as well.
    for (guint fmt : {FORMAT_TXT, FORMAT_RTF_TXT}) {
        dialog_test_queue_file("/proc/sikvo-out.txt", -1);
        window_save(plain, fmt);
    }
    dialog_test_queue_file("/proc/sikvo-out.tex", -1);
    gtk_action_activate(save);
    // One message for each failed save: two from the loop and one from the TeX action.
    EXPECT_EQ(dialogs_n_messages(), boxes + 3);
    EXPECT_FALSE(file_exists("/proc/sikvo-out.txt"));
    EXPECT_FALSE(file_exists("/proc/sikvo-out.tex"));
    gtk_widget_destroy(model->toplevel);
    gtk_widget_destroy(plain->toplevel);
}

// ---- TeX documents ----

windata_t *window_showing_file(const std::string &suffix)
{
    windata_t *found = nullptr;
    // The caller owns the list but not the windows in it, so only the list is freed.
    GList *all = gtk_window_list_toplevels();
    for (GList *l = all; l != nullptr && found == nullptr; l = l->next) {
        // Viewer windows carry their windata_t under this key. A toplevel without it gives null
        // and is passed over.
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && g_str_has_suffix(vwin->fname, suffix.c_str())) found = vwin;
    }
    g_list_free(all);
    return found;
}

// Tells a typeset page from a blank one by counting dark bytes. These are bytes, not pixels: a
// black RGB pixel adds three, so 34 black pixels make 102 and pass the limit of 100. A picture
// that is missing or cannot be read counts as blank.
bool png_has_ink(const std::string &png)
{
    GdkPixbuf *pix = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (pix == nullptr) return false;
    const guchar *p = gdk_pixbuf_get_pixels(pix);
    int n = gdk_pixbuf_get_rowstride(pix) * gdk_pixbuf_get_height(pix), dark = 0;
    for (int i = 0; i < n; i++) dark += p[i] < 128;
    g_object_unref(pix);
    return dark > 100;
}

TEST_F(Output, ModelTablesAreTypesetAndFailedRunsShowTheirLog)
{
    // no desktop program is asked to show the PDF
    std::string none = std::string(test_home_dir()) + "/no-apps";
    // Desktop programs are looked up in the folders named here, and this one holds none. The
    // setting stays in force for the rest of the process.
    g_setenv("XDG_DATA_DIRS", none.c_str(), TRUE);
    windata_t *model = output_test_model_window(output_test_ols(0, 7));
    // the model window's LaTeX menu is there, pdflatex being found
    GtkAction *view = gtk_ui_manager_get_action(model->ui, "/menubar/LaTeX/TeXView/TabView");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(gtk_action_is_sensitive(view));
    gtk_action_activate(view);
    // Joined without a slash, so the folder name has to end in one already. The TeX run puts its
    // files beside this base name, and a successful run leaves the PDF but no log.
    std::string base = std::string(sikvo_dotdir()) + "window";
    ASSERT_TRUE(file_exists(base + ".pdf"));
    EXPECT_FALSE(file_exists(base + ".log"));
    gchar *argv[] = {(gchar *) "pdftoppm", (gchar *) "-png", (gchar *) "-r", (gchar *) "60",
                     (gchar *) "-singlefile", (gchar *) (base + ".pdf").c_str(),
                     (gchar *) base.c_str(), nullptr};
    std::string pdf = base + ".pdf";
    // The entry has to point at a string that is alive during the spawn. The one made inside the
    // initializer ended with that statement, while pdf lasts to the end of the test.
    argv[5] = (gchar *) pdf.c_str();
    int status = -1;
    // A true result only says that the program could be started and waited for. Whether it drew a
    // page is judged by the picture, named without a page number because of -singlefile.
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             nullptr, nullptr, &status, nullptr));
    EXPECT_TRUE(png_has_ink(base + ".png"));

    // an error in the TeX: its log is shown, and no PDF is made
    g_remove(pdf.c_str());
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    sikvo_print_set_format(prn, FORMAT_TEX);
    // An undefined command, in a table that is not closed either, so the TeX run has to fail.
    pputs(prn, "\\begin{tabular}{l}\n\\nosuchcommand\n");
    // The result 2 stands for a TeX run that failed; latex_compile below returns 1 when the
    // program cannot be started.
    EXPECT_EQ(view_latex(prn), 2);
    sikvo_print_destroy(prn);
    // The PDF of the first run was removed above, so a file found here could only come from the
    // failed run.
    EXPECT_FALSE(file_exists(pdf));
    windata_t *log = window_showing_file("window.log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->role, TEXT_FILE_VIEW);
    gtk_widget_destroy(log->toplevel);
    drain_events();
    EXPECT_FALSE(file_exists(base + ".log"));  // the log goes with its window
    // Neither the good run nor the failed one may leave an entry with .texrun in its name behind.
    for (const std::string &n : folder_names(sikvo_dotdir())) {
        EXPECT_EQ(n.find(".texrun"), std::string::npos) << n;
    }
    // a program that is not there
    std::string saved = latex;
    // The name is a shared buffer of MAXLEN bytes, saved just above and put back below, because
    // the next test compiles too. The checks in between are EXPECT, not ASSERT, so a failure does
    // not skip the step that restores it.
    g_strlcpy(latex, "no-such-tex-program", MAXLEN);
    int boxes = dialogs_n_messages();
    EXPECT_EQ(latex_compile(base.c_str()), 1);
    EXPECT_EQ(dialogs_n_messages(), boxes + 1);
    g_strlcpy(latex, saved.c_str(), MAXLEN);
    gtk_widget_destroy(model->toplevel);
}

// Markers full of characters that TeX and RTF treat specially.
TEST_F(Output, SpecialCharactersInLabelsAreEscaped)
{
    // Ten markers for ten observations. The lone "{" is the hardest case, since unescaped it would
    // open a group in RTF or TeX that nothing closes.
    output_test_dataset({"A&B", "50%", "x{1}", "c\\d", "#1", "~t", "^u", "$5", "q_r", "{"});
    // Covers observations 0 to 9, so each of the ten markers gets a row in the tables.
    MODEL *pmod = output_test_ols(0, 9);
    int err = 0;
    FITRESID *fr = get_fit_resid(pmod, dataset, &err);
    ASSERT_EQ(err, 0);
    PRN *rtf = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    sikvo_print_set_format(rtf, FORMAT_RTF);
    special_print_fit_resid(fr, dataset, rtf);
    std::string r = sikvo_print_get_buffer(rtf);
    // Braces and the backslash are the characters RTF itself uses, so the checks are on the three
    // markers that contain them.
    EXPECT_NE(r.find("\\ql x\\{1\\}\\cell"), std::string::npos) << r;
    EXPECT_NE(r.find("\\ql c\\\\d\\cell"), std::string::npos);
    EXPECT_NE(r.find("\\ql \\{\\cell"), std::string::npos);
    sikvo_print_destroy(rtf);
    PRN *tex = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    sikvo_print_set_format(tex, FORMAT_TEX);
    special_print_fit_resid(fr, dataset, tex);
    // Released by hand and then set to null, so that the forecast is printed without intervals and
    // free_fit_resid does not release the same memory again.
    free(fr->sderr);
    fr->sderr = nullptr;  // the forecast form without intervals
    // Goes into the same buffer as the table before, so one TeX run covers both forms.
    special_print_forecast(fr, dataset, tex);
    std::string dir = std::string(test_home_dir()) + "/escapes";
    g_mkdir_with_parents(dir.c_str(), 0700);
    ASSERT_EQ(save_latex(tex, (dir + "/labels.tex").c_str()), 0);
    sikvo_print_destroy(tex);
    // Here TeX itself is the check: a bare "_" or "#" in a label is an error that makes the run
    // fail. The name goes in without .tex, and the log is printed when the run fails.
    EXPECT_EQ(latex_compile((dir + "/labels").c_str()), 0) << file_text(dir + "/labels.log");
    free_fit_resid(fr);
    sikvo_model_free(pmod);
}

} // namespace
