// Base utilities and script windows.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "gui_hooks.h"
#include "viewers.h"
#include "dialogs.h"
#include "notyet.h"
#include "settings.h"
#include "sikvo.h"

namespace {
// Gathers the small services the windows lean on: blocking the main window, cursors, print
// buffers, files, label text, fonts and the opening of new script editors. modcount is shared by
// the modal functions: the first counted window disables the main window, and the destroy signal
// of each one leads back to decrement_modal_count, which enables it at zero. Most failures are
// shown to the user here and then passed on as NULL or an error code, so callers need only stop.
// The script part ends in view_file, after the text has been placed in a file.
int modcount = 0;
// Cached answer of minus_is_ok: -1 means not asked yet, 0 no, 1 yes. Once set it is not worked out
// again.
int has_minus = -1;
// Holds print_today's result; "2025-01-31" takes 11 bytes with its terminator.
char timestr[15];

void set_main_sensitive(gboolean s)
{
    if (mdata != nullptr && mdata->toplevel != nullptr) {
        gtk_widget_set_sensitive(mdata->toplevel, s);
    }
}

void modal_count_on_destroy(GtkWidget *, gpointer)
{
    decrement_modal_count();
}

// Counting lets modal windows overlap. With two open the count is 2; closing one gives 1 and the
// main window stays disabled, and closing the other gives 0 and frees it.
void count_modal(GtkWidget *window)
{
    if (modcount == 0) {
        set_main_sensitive(FALSE);
    }
    modcount++;
    g_signal_connect(G_OBJECT(window), "destroy", G_CALLBACK(modal_count_on_destroy), nullptr);
}

void set_cursor(GdkWindow *w, GdkCursorType type)
{
    GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(w), type);
    gdk_window_set_cursor(w, c);
    g_object_unref(c);
}

// Two paths name the same file when they reach the same inode, whatever
// their spelling (relative, absolute, through a link).
bool same_file(const char *a, const char *b)
{
    // Equal spelling settles it without touching the disk, so this holds even for a file that does
    // not exist.
    if (strcmp(a, b) == 0) {
        return true;
    }
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both must match. If either path cannot
    // be examined, the files count as different, which is the normal case for a new destination.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool minus_is_ok(void)
{
    if (has_minus < 0) {
        has_minus = fixed_font != nullptr ? font_has_symbol(fixed_font, 0x2212) : 0;
    }
    return has_minus > 0;
}
}

void sikvo_set_window_modal(GtkWidget *window)
{
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    count_modal(window);
}

// Disables the main window but, unlike the modal version, sets no GTK grab, so the program's other
// windows stay usable.
void sikvo_set_window_quasi_modal(GtkWidget *window)
{
    count_modal(window);
}

// Runs on the destroy signal of every counted window. The test keeps an extra call from driving
// the count below zero.
void decrement_modal_count(void)
{
    if (modcount > 0) {
        modcount--;
    }
    if (modcount == 0) {
        set_main_sensitive(TRUE);
    }
}

int get_modal_count(void)
{
    return modcount;
}

// Passing a NULL window asks for the one under the pointer, which is stored in *pcwin so that the
// caller can later hand it to unset_wait_cursor. It stays NULL when there is no display or the
// pointer is over no window of this program.
void set_wait_cursor(GdkWindow **pcwin)
{
    if (*pcwin == nullptr) {
        GdkDisplay *disp = gdk_display_get_default();
        if (disp == nullptr) {
            return;
        }
        GdkSeat *seat = gdk_display_get_default_seat(disp);
        *pcwin = gdk_device_get_window_at_position(gdk_seat_get_pointer(seat), nullptr, nullptr);
        if (*pcwin == nullptr) {
            return;
        }
    }
    set_cursor(*pcwin, GDK_WATCH);
    // Pushes the cursor change through to the display now, since the caller may be about to keep
    // the main loop busy.
    gdk_display_sync(gdk_window_get_display(*pcwin));
}

void unset_wait_cursor(GdkWindow *cwin)
{
    if (cwin != nullptr) {
        gdk_window_set_cursor(cwin, nullptr);
    }
}

gboolean show_link_cursor(GtkWidget *w, GdkEvent *, gpointer)
{
    if (GdkWindow *win = gtk_widget_get_window(w)) {
        set_cursor(win, GDK_HAND2);
    }
    return FALSE;
}

gboolean revert_cursor(GtkWidget *w, GdkEvent *, gpointer)
{
    if (GdkWindow *win = gtk_widget_get_window(w)) {
        gdk_window_set_cursor(win, nullptr);
    }
    return FALSE;
}

// The caller owns the title and releases it with g_free.
gchar *sikvo_window_title(const char *s)
{
    return g_strdup_printf("sikvo: %s", s != nullptr ? s : _("untitled"));
}

void dummy_call(void)
{
    errbox(_("Sorry, this item not yet implemented!"));
}

void nomem(void)
{
    errbox(_("Out of memory!"));
}

void *mymalloc(size_t size)
{
    void *p = malloc(size);
    if (p == nullptr) {
        nomem();
    }
    return p;
}

// When this returns NULL the old block is still allocated, so keep the old pointer until the
// result has been checked.
void *myrealloc(void *ptr, size_t size)
{
    void *p = realloc(ptr, size);
    if (p == nullptr) {
        nomem();
    }
    return p;
}

PRN *gui_prn_new(void)
{
    int err = 0;
    PRN *prn = sikvo_print_new(3, &err);
    if (err) {
        gui_errmsg(err);
    }
    return prn;
}

int bufopen(PRN **pprn)
{
    int err = 0;
    *pprn = sikvo_print_new(3, &err);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // Only buffers opened here are told that the fixed font has a minus character; gui_prn_new
    // does not set this.
    if (minus_is_ok()) {
        sikvo_print_set_has_minus(*pprn, 1);
    }
    return 0;
}

// Changes fname in place, so it must be a writable buffer, with room for seven more characters if
// the suffix is missing.
FILE *sikvo_tempfile_open(char *fname)
{
    if (!g_str_has_suffix(fname, ".XXXXXX")) {
        strcat(fname, ".XXXXXX");
    }
    FILE *fp = sikvo_mktemp(fname, "w+");
    if (fp == nullptr) {
        errbox(_("Couldn't open temp file"));
    }
    return fp;
}

int copyfile(const char *src, const char *dest)
{
    // Must come before the destination is opened: mode "wb" empties the file, and copying a file
    // onto itself would lose its content.
    if (same_file(src, dest)) {
        return 0;
    }
    FILE *srcfd = sikvo_fopen(src, "rb");
    if (srcfd == nullptr) {
        file_read_errbox(src);
        return ERR_FILE_OPEN;
    }
    FILE *destfd = sikvo_fopen(dest, "wb");
    if (destfd == nullptr) {
        file_write_errbox(dest);
        fclose(srcfd);
        return ERR_FILE_OPEN;
    }
    char buf[8192];
    size_t n;
    int err = 0;
    while ((n = fread(buf, 1, sizeof buf, srcfd)) > 0) {
        if (fwrite(buf, 1, n, destfd) != n) {
            err = ERR_FILE_OPEN;
            break;
        }
    }
    // fread returns 0 at the end of the file and on a read error alike, so the loop cannot tell
    // them apart.
    if (ferror(srcfd)) {
        err = ERR_FILE_OPEN;
    }
    fclose(srcfd);
    // Buffered data may be written only at this point, so a full disk can first show up as a
    // failed close.
    if (fclose(destfd) != 0) {
        err = ERR_FILE_OPEN;
    }
    if (err) {
        file_write_errbox(dest);
    }
    return err;
}

// On success the caller owns *contents and frees it with g_free. size may be NULL when the length
// is not wanted.
int sikvo_file_get_contents(const gchar *fname, gchar **contents, gsize *size)
{
    GError *gerr = nullptr;
    if (!g_file_get_contents(fname, contents, size, &gerr)) {
        errbox(gerr->message);
        g_error_free(gerr);
        return ERR_FILE_OPEN;
    }
    return 0;
}

gchar *sikvo_file_get_contents(const char *fname)
{
    gchar *text = nullptr;
    return sikvo_file_get_contents(fname, &text, nullptr) == 0 ? text : nullptr;
}

const char *path_last_slash_const(const char *path)
{
    return strrslash(path);
}

// With a NULL dest the result is a new string to be released with free, and addscore has no
// effect. Otherwise dest must be large enough: "/tmp/my_data.txt" gives "my_data.txt", or
// "my__data.txt" with addscore, which a GTK mnemonic label shows with a single underscore.
char *sikvo_basename(char *dest, const char *src, int addscore)
{
    const char *p = path_last_slash_const(src);
    const char *base = p != nullptr ? p + 1 : src;
    if (dest == nullptr) {
        return strdup(base);
    }
    if (addscore) {
        char buf[1024];
        gchar *d = double_underscores_new(base);
        g_strlcpy(buf, d, sizeof buf);
        g_free(d);
        strcpy(dest, buf);
    } else {
        strcpy(dest, base);
    }
    return dest;
}

// The string lives in a shared buffer that the next call overwrites; copy it to keep it.
const char *print_today(void)
{
    time_t t = time(nullptr);
    struct tm lt;
    localtime_r(&t, &lt);
    strftime(timestr, sizeof timestr, "%Y-%m-%d", &lt);
    return timestr;
}

gchar *double_underscores(gchar *targ, const gchar *src)
{
    gchar *q = targ;
    for (const gchar *p = src; *p; p++) {
        *q++ = *p;
        if (*p == '_') {
            *q++ = '_';
        }
    }
    *q = '\0';
    return targ;
}

gchar *double_underscores_new(const gchar *src)
{
    // The worst case is a string of underscores only, which doubles: 3 characters need 6 bytes
    // plus the terminator.
    gchar *targ = (gchar *) g_malloc(2 * strlen(src) + 1);
    return double_underscores(targ, src);
}

// Switches between the two ways of writing a font size. With mod 0 "Sans 10" becomes "Sans,10";
// any other mod turns it back. Only the last separator counts, and only before a digit, so "Sans
// Bold" is left alone.
char *adjust_fontspec_string(char *targ, const char *src, int mod)
{
    strcpy(targ, src);
    char *p = strrchr(targ, mod == 0 ? ' ' : ',');
    if (p != nullptr && g_ascii_isdigit(p[1])) {
        *p = mod == 0 ? ',' : ' ';
    }
    return targ;
}

int get_string_width(const gchar *str)
{
    GtkWidget *w = gtk_label_new(nullptr);
    // Takes over the label's floating reference, so that it is still ours to release after
    // gtk_widget_destroy. The label is never shown; it only lends its font settings to the layout.
    g_object_ref_sink(w);
    PangoLayout *pl = gtk_widget_create_pango_layout(w, str);
    int width = 0;
    pango_layout_get_pixel_size(pl, &width, nullptr);
    g_object_unref(pl);
    gtk_widget_destroy(w);
    g_object_unref(w);
    return width;
}

int font_has_symbol(PangoFontDescription *desc, int symbol)
{
    if (desc == nullptr) {
        return 0;
    }
    GtkWidget *w = gtk_label_new("");
    g_object_ref_sink(w);
    PangoContext *context = gtk_widget_get_pango_context(w);
    int ret = 0;
    if (PangoFont *font = pango_context_load_font(context, desc)) {
        PangoCoverage *cov = pango_font_get_coverage(font, pango_language_from_string("eng"));
        if (cov != nullptr) {
            // Only exact coverage counts; a font that merely approximates the character gives 0.
            ret = pango_coverage_get(cov, symbol) == PANGO_COVERAGE_EXACT;
            g_object_unref(cov);
        }
        g_object_unref(font);
    }
    gtk_widget_destroy(w);
    g_object_unref(w);
    return ret;
}

void *gui_get_plugin_function(const char *funcname)
{
    void *func = get_plugin_function(funcname);
    if (func == nullptr) {
        errbox(sikvo_errmsg_get());
    }
    return func;
}

// ---- new scripts ----

namespace {
// The role asked for by "New function": a native script holding a skeleton.
const int new_function_role = 46;
} // namespace

windata_t *do_new_script(int role, const char *buf, const char *fname)
{
    bool function = role == new_function_role;
    // Remembered before the role is replaced, because the skeleton is chosen further down, when
    // the role no longer tells a new function from an ordinary native script.
    if (function) {
        role = TUVIK_SCRIPT_EDIT;
    }
    char temp[MAXLEN];
    int opt;
    if (fname != nullptr) {
        g_strlcpy(temp, fname, sizeof temp);
        opt = 2;
    } else {
        g_snprintf(temp, sizeof temp, "%sscript_tmp.XXXXXX", sikvo_dotdir());
        FILE *fp = sikvo_tempfile_open(temp);
        if (fp == nullptr) {
            return nullptr;
        }
        // Text from the caller takes precedence over the skeletons. A role without a skeleton
        // starts with an empty file.
        if (buf != nullptr) {
            fputs(buf, fp);
        } else if (function) {
            fputs("function \n\nend function\n", fp);
        } else if (role == OX_SCRIPT_EDIT) {
            fputs("#include <oxstd.h>\n\n", fp);
            fputs("main()\n{\n\n}\n", fp);
        }
        // Closing flushes the text to disk, which has to happen before view_file opens the same
        // file.
        fclose(fp);
        opt = 1;
    }
    if (role == TUVIK_SCRIPT_EDIT) {
        g_strlcpy(scriptfile, temp, MAXLEN);
    }
    windata_t *vwin = view_file(temp, 1, opt, 78, gui_hooks.script_window_height(), role);
    // Text handed in by the caller counts as an unsaved change, while an untouched skeleton or
    // empty script does not.
    if (vwin != nullptr && buf != nullptr && *buf != '\0') {
        mark_vwin_content_changed(vwin);
    }
    return vwin;
}

// ---- outside programs ----

const foreign_prog *foreign_program(int lang)
{
    // The table is static, so the pointer returned stays valid. Paths are held as functions and
    // looked up when called, and the quotes in the formats keep a path with spaces together as one
    // argument.
    static const foreign_prog progs[] = {
        {1, sikvo_rbin_path, "\"%s\" --no-save --no-restore --slave -f \"%s\""},
        {2, sikvo_oxl_path, "\"%s\" \"%s\""},
        {3, sikvo_octave_path, "\"%s\" -q \"%s\""},
        {4, sikvo_stata_path, "\"%s\" /e do \"%s\""},
        {5, sikvo_python_path, "\"%s\" \"%s\""},
        {6, sikvo_julia_path, "\"%s\" \"%s\""},
    };
    for (auto &p : progs) {
        if (p.lang == lang) {
            return &p;
        }
    }
    return nullptr;
}

int foreign_lang_of_role(int role)
{
    switch (role) {
    case OX_SCRIPT_EDIT: return 2;
    case OCTAVE_SCRIPT_EDIT: return 3;
    // Dynare shares Octave's number, so foreign_program finds the Octave entry for both.
    case DYNARE_SCRIPT_EDIT: return 3;
    case PYTHON_SCRIPT_EDIT: return 5;
    case STATA_SCRIPT_EDIT: return 4;
    case JULIA_SCRIPT_EDIT: return 6;
    default: return 0;
    }
}

std::string string_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    gchar *s = g_strdup_vprintf(format, ap);
    va_end(ap);
    // The formatted text is allocated at whatever length it needs, then copied, so the GLib buffer
    // can be freed before returning.
    std::string out = s;
    g_free(s);
    return out;
}
