// The platform layer's clipboard: text in the program's copy formats and
// images, on the desktop's CLIPBOARD selection.
#include <cstdlib>
#include <cstring>
#include <string>

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "sikvowin32.h"
#include "textutil.h"

namespace {

// The names under which desktop programs look for rich text.
const GtkTargetEntry rtf_targets[] = {
    {(gchar *) "text/rtf", 0, 0},
    {(gchar *) "text/richtext", 0, 0},
    {(gchar *) "application/rtf", 0, 0},
};

void give_rtf(GtkClipboard *, GtkSelectionData *sel, guint, gpointer data)
{
    const std::string *s = (const std::string *) data;
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                           (const guchar *) s->data(), (gint) s->size());
}

void drop_rtf(GtkClipboard *, gpointer data)
{
    delete (std::string *) data;
}

void set_rtf(GtkClipboard *cb, const char *text)
{
    auto *s = new std::string(text);
    if (!gtk_clipboard_set_with_data(cb, rtf_targets, G_N_ELEMENTS(rtf_targets), give_rtf,
                                     drop_rtf, s)) {
        delete s;
    }
}

} // namespace

int real_buf_to_clipboard(const char *buf, int fmt)
{
    if (buf == nullptr || *buf == '\0') {
        errbox(_("Copy buffer was empty"));
        return 1;
    }
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (fmt == FORMAT_XML) {
        gtk_clipboard_set_text(cb, buf, -1);
        return 0;
    }
    char *prepared = nullptr;
    int err = maybe_post_process_buffer(buf, fmt, 1, &prepared);
    if (err) {
        return err;
    }
    const char *text = prepared != nullptr ? prepared : buf;
    if (fmt == FORMAT_RTF || fmt == FORMAT_RTF_TXT) {
        set_rtf(cb, text);
    } else {
        gtk_clipboard_set_text(cb, text, -1);
    }
    free(prepared);
    return 0;
}

int buf_to_clipboard(const char *buf)
{
    return real_buf_to_clipboard(buf, FORMAT_TXT);
}

int prn_to_clipboard(PRN *prn, int fmt)
{
    char *buf = sikvo_print_steal_buffer(prn);
    int err = real_buf_to_clipboard(buf, fmt);
    free(buf);
    return err;
}

// The image is read before the clipboard is touched, so a file that cannot
// be read leaves the user's clipboard as it was.
int emf_to_clipboard(const char *fname)
{
    GError *gerr = nullptr;
    GdkPixbuf *pix = gdk_pixbuf_new_from_file(fname, &gerr);
    if (pix == nullptr) {
        g_clear_error(&gerr);
        file_read_errbox(fname);
        return 1;
    }
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pix);
    g_object_unref(pix);
    return 0;
}
