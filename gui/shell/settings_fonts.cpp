// The monospaced font of text windows and the font of menus and labels:
// applied at start-up and from the font choosers and the font-scale
// dialog.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fontfilter.h"
#include "settings.h"
#include "settings_priv.h"
#include "sikvo.h"
#include "sikvowin32.h"

namespace {

// The open font chooser, or null. font_selector ties gtk_widget_destroyed to this pointer, so it
// goes back to null however the dialog closes, and the text and menu choosers can't be open
// together.
GtkWidget *fontsel = nullptr;
// Size last accepted in the font-scale dialog during this run, 0 before that. It is kept even when
// the user chose not to remember the size, so the fonts in force may differ from the stored names.
int tmpfontscale = 0;
// Filled by the first call of set_app_font. Both reset actions pass it back to that function,
// which takes an empty text as no request.
char system_appfont[64] = "";

enum { RESPONSE_RESET = 1 };

// This points into the settings table's own buffer, so writing through it changes the setting;
// copies must keep to the row's len.
char *fixed_font_name(void) { return (char *) get_rc_var("Fixed_font")->var; }
char *app_font_name(void) { return (char *) get_rc_var("App_font")->var; }

// The size at the end of a font name, 10 when the name has none.
int font_name_size(const char *name)
{
    // "Sans 11" gives 11. With "Sans Bold" atoi yields 0, which falls back to 10 just as a missing
    // blank does.
    const char *p = strrchr(name, ' ');
    int n = p != nullptr ? atoi(p + 1) : 0;
    return n > 0 ? n : 10;
}

// The name with its size (the text after the last blank) replaced.
std::string font_name_resized(const char *name, int size)
{
    // "Consolas 10" with size 12 becomes "Consolas 12"; a name without a blank is taken whole as
    // the family.
    const char *p = strrchr(name, ' ');
    std::string family = p != nullptr ? std::string(name, p - name) : name;
    return family + " " + std::to_string(size);
}

// Generic names are aliases that the font system resolves, so they are accepted without being
// looked up among the listed families. Case is ignored in both comparisons.
bool family_is_installed(const char *family)
{
    static const char *generic[] = {"monospace", "sans", "sans-serif", "serif", "system-ui"};
    for (const char *g : generic) {
        if (g_ascii_strcasecmp(family, g) == 0) {
            return true;
        }
    }
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoFontFamily **families = nullptr;
    int n = 0;
    pango_font_map_list_families(map, &families, &n);
    bool found = false;
    for (int i = 0; i < n && !found; i++) {
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family) == 0;
    }
    // Only the array is ours to free; the families in it belong to the font map.
    g_free(families);
    return found;
}

// Whether the font a name asks for is on this system (any one of a list
// of families will do).
bool font_is_installed(const char *name)
{
    // A name that yields no family leaves the answer false.
    PangoFontDescription *desc = pango_font_description_from_string(name);
    const char *families = pango_font_description_get_family(desc);
    bool ok = false;
    if (families != nullptr) {
        gchar **list = g_strsplit(families, ",", -1);
        for (gchar **f = list; *f != nullptr && !ok; f++) {
            // The pieces are trimmed in place, so "Consolas, monospace" passes through its second
            // entry even where the first is absent.
            ok = family_is_installed(g_strstrip(*f));
        }
        g_strfreev(list);
    }
    pango_font_description_free(desc);
    return ok;
}

void rebuild_fixed_font(const char *name)
{
    // The global owns its description. The old one is freed here, so a pointer to it must not be
    // kept across a font change.
    if (fixed_font != nullptr) {
        pango_font_description_free(fixed_font);
    }
    fixed_font = pango_font_description_from_string(name);
}

void apply_app_font(const char *name)
{
    // GTK passes a change of this property on to the widgets already on screen. There may be no
    // settings object when no display is open.
    GtkSettings *settings = gtk_settings_get_default();
    if (settings != nullptr) {
        g_object_set(settings, "gtk-font-name", name, nullptr);
    }
}

// With a scale of 12 in force, "Consolas 10" gives true. The setters use this to let a name equal
// to the stored one through when an unremembered scale has moved the font away from it.
bool size_differs_from_scale(const char *name)
{
    return tmpfontscale > 0 && font_name_size(name) != tmpfontscale;
}

// Judged by the face's name, so "SemiBold" is turned away too; a face without a name counts as
// plain.
gboolean face_is_plain(const PangoFontFace *face)
{
    const char *name = pango_font_face_get_face_name((PangoFontFace *) face);
    return name == nullptr || (strstr(name, "Italic") == nullptr && strstr(name, "Bold") == nullptr);
}

// The cheap test on the face name comes first, so validate_single_font runs just for upright,
// regular faces.
gboolean mono_font_filter(const PangoFontFamily *family, const PangoFontFace *face, gpointer)
{
    const char *name = pango_font_face_get_face_name((PangoFontFace *) face);
    if (!face_is_plain(face) || (name != nullptr && strstr(name, "Oblique") != nullptr)) {
        return FALSE;
    }
    return validate_single_font((PangoFontFamily *) family, FONT_FILTER_MONO);
}

gboolean latin_font_filter(const PangoFontFamily *family, const PangoFontFace *face, gpointer)
{
    return face_is_plain(face) && validate_single_font((PangoFontFamily *) family, FONT_FILTER_TEXT);
}

// Serves both choosers; the "mono" mark set by font_selector tells them apart. Cancelling or
// closing changes no setting, but still releases the filter set up by sikvo_font_filter_init and
// destroys the dialog.
void font_chooser_response(GtkDialog *d, int response, gpointer)
{
    bool mono = g_object_get_data(G_OBJECT(d), "mono") != nullptr;
    if (response == GTK_RESPONSE_OK) {
        gchar *name = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(d));
        if (name != nullptr && *name) {
            mono ? set_fixed_font(name, 1) : set_app_font(name, 1);
            write_rc(OPT_NONE);
        }
        g_free(name);
    } else if (response == RESPONSE_RESET) {
        mono ? set_fixed_font(default_fixedfont, 1) : set_app_font(system_appfont, 1);
        write_rc(OPT_NONE);
    }
    sikvo_font_filter_cleanup();
    gtk_widget_destroy(GTK_WIDGET(d));
}

// Leaves its code in the local variable of font_scale_selector, which tests it once the dialog is
// done.
void reset_and_close(GtkButton *b, int *ret)
{
    *ret = RESPONSE_RESET;
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(b)));
}

GtkWidget *reset_button_first(GtkWidget *bbox)
{
    GtkWidget *b = gtk_button_new_with_label(_("Reset to default"));
    gtk_container_add(GTK_CONTAINER(bbox), b);
    gtk_box_reorder_child(GTK_BOX(bbox), b, 0);
    return b;
}

} // namespace

// A null name is the start-up case: the stored font is applied without a message box, and if it is
// missing the default is used while the stored name stays as it was. Any other name is a request,
// refused with a warning when not installed.
void set_fixed_font(const char *fontname, int remember)
{
    char *current = fixed_font_name();
    if (fontname == nullptr) {
        if (font_is_installed(current)) {
            rebuild_fixed_font(current);
        } else {
            fprintf(stderr, "sikvo: the font \"%s\" is not installed; using \"%s\"\n", current,
                    default_fixedfont);
            rebuild_fixed_font(default_fixedfont);
        }
        return;
    }
    if (!strcmp(fontname, current) && !size_differs_from_scale(fontname)) {
        return;
    }
    if (!font_is_installed(fontname)) {
        warnbox_printf(_("The font \"%s\" is not installed; keeping \"%s\""), fontname, current);
        return;
    }
    rebuild_fixed_font(fontname);
    // Without remember, the new font holds for this run while the table keeps the old name.
    if (remember) {
        g_strlcpy(current, fontname, (gsize) get_rc_var("Fixed_font")->len);
    }
    infobox(_("This change will apply to newly opened windows"));
}

void set_app_font(const char *fontname, int remember)
{
    static bool first_call = true;
    gchar *fetched = nullptr;
    GtkSettings *settings = gtk_settings_get_default();
    if (settings != nullptr) {
        g_object_set(settings, "gtk-menu-images", TRUE, nullptr);
    }
    // The toolkit's font is read before this function changes it. Later calls leave fetched null,
    // so the "already in force" shortcut below can apply on the first call alone.
    if (first_call) {
        first_call = false;
        if (settings != nullptr) {
            g_object_get(settings, "gtk-font-name", &fetched, nullptr);
        }
        get_default_windows_app_font(system_appfont, sizeof system_appfont);
    }
    char *current = app_font_name();
    const char *name = fontname;
    if (name != nullptr && *name == '\0') {
        name = nullptr; // an empty name asks for nothing
    } else if (name == nullptr) {
        // An empty setting is filled with the system font first, so that current names a real font
        // when it is applied.
        if (*current == '\0') {
            g_strlcpy(current, system_appfont, (gsize) get_rc_var("App_font")->len);
        }
        name = current;
    } else if (!font_is_installed(name)) {
        warnbox_printf(_("The font \"%s\" is not installed; keeping \"%s\""), name, current);
        name = nullptr;
    }
    if (name != nullptr && fetched != nullptr && !strcmp(name, fetched) &&
        !size_differs_from_scale(name)) {
        name = nullptr; // already in force
    }
    if (name != nullptr) {
        // The last test keeps the buffer from being copied onto itself.
        if (fontname != nullptr && remember && name != current) {
            g_strlcpy(current, name, (gsize) get_rc_var("App_font")->len);
        }
        apply_app_font(name);
    }
    g_free(fetched);
}

void font_selector(GtkAction *action, gpointer)
{
    if (fontsel != nullptr) {
        gtk_window_present(GTK_WINDOW(fontsel));
        return;
    }
    // The filter must be ready before the chooser starts calling the filter functions set below.
    if (sikvo_font_filter_init() != 0) {
        errbox(_("Failed to initialize font filter"));
        return;
    }
    // A null action, or one with another name, opens the chooser for the monospaced font.
    bool menu = action != nullptr && !strcmp(gtk_action_get_name(action), "MenuFont");
    GtkWindow *parent = mdata != nullptr ? GTK_WINDOW(mdata->toplevel) : nullptr;
    fontsel = gtk_font_chooser_dialog_new(menu ? _("Font for menus and labels")
                                               : _("Font for sikvo output windows"),
                                          parent);
    g_signal_connect(fontsel, "destroy", G_CALLBACK(gtk_widget_destroyed), &fontsel);
    gtk_window_set_position(GTK_WINDOW(fontsel), GTK_WIN_POS_MOUSE);
    GtkFontChooser *fc = GTK_FONT_CHOOSER(fontsel);
    if (menu) {
        gtk_font_chooser_set_font(fc, app_font_name());
        gtk_font_chooser_set_filter_func(fc, latin_font_filter, nullptr, nullptr);
    } else {
        gtk_font_chooser_set_font(fc, fixed_font_name());
        gtk_font_chooser_set_filter_func(fc, mono_font_filter, nullptr, nullptr);
        g_object_set_data(G_OBJECT(fontsel), "mono", GINT_TO_POINTER(1));
    }
    GtkWidget *reset = gtk_dialog_add_button(GTK_DIALOG(fontsel), _("Reset to default"),
                                             RESPONSE_RESET);
    gtk_box_reorder_child(GTK_BOX(gtk_widget_get_parent(reset)), reset, 0);
    g_signal_connect(fontsel, "response", G_CALLBACK(font_chooser_response), nullptr);
    gtk_widget_show_all(fontsel);
    dialog_test_attach(fontsel);
}

void font_scale_selector(GtkAction *, gpointer)
{
    const char *opts[] = {N_("Remember this setting")};
    int remember = 0;
    // Starts from the scale in force if there is one, else from the size in the stored monospaced
    // name.
    int size = tmpfontscale > 0 ? tmpfontscale : font_name_size(fixed_font_name());
    int ret = -1;
    GtkWidget *dlg = build_checks_dialog(_("sikvo: font scale"), nullptr, opts, 1, &remember, 0,
                                         0, 0, nullptr, &size,
                                         _("Scale for monospaced and menu fonts"), 8, 24, 0,
                                         nullptr, &ret);
    if (dlg == nullptr) {
        return;
    }
    GtkWidget *reset = reset_button_first(gtk_dialog_get_action_area(GTK_DIALOG(dlg)));
    g_signal_connect(reset, "clicked", G_CALLBACK(reset_and_close), &ret);
    gtk_widget_show_all(dlg);
    if (ret == RESPONSE_RESET) {
        set_fixed_font(default_fixedfont, 1);
        set_app_font(system_appfont, 1);
        write_rc(OPT_NONE);
    } else if (ret == 0 && size > 0) {
        // tmpfontscale must change after both setters, as they compare with the previous scale.
        // Say "Consolas 10" is stored and 12 was applied unremembered: choosing 10 gives the
        // stored name again, and it takes effect only because 10 differs from the old 12.
        set_fixed_font(font_name_resized(fixed_font_name(), size).c_str(), remember);
        // Resizing an empty name would give a size without a family, so the system font is filled
        // in first.
        if (*app_font_name() == '\0') {
            get_default_windows_app_font(app_font_name(), get_rc_var("App_font")->len);
        }
        set_app_font(font_name_resized(app_font_name(), size).c_str(), remember);
        tmpfontscale = size;
    }
}
