// The progress window of downloads.
#include <glib/gi18n.h>

#include "dlprogress.h"
#include "sikvo/net.h"

namespace {
// Set once the constructor has finished building the window and cleared by the destructor. There
// is one slot for it, as there is one progress callback, so the class suits one window at a time.
download_progress *current = nullptr;
}

download_progress::download_progress(GtkWidget *parent, const char *what)
{
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), _("sikvo: download"));
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(gtk_widget_get_toplevel(parent)));
    }
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    // Asks the window manager for no close button, which leaves Cancel as the user's way out and
    // keeps window_ alive until the destructor.
    gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 12);
    gchar *label = g_strdup_printf(_("Downloading %s"), what ? what : "");
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(label), FALSE, FALSE, 0);
    g_free(label);
    bar_ = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
    gtk_widget_set_size_request(bar_, 320, -1);
    gtk_box_pack_start(GTK_BOX(vbox), bar_, FALSE, FALSE, 0);
    GtkWidget *hbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(hbox), GTK_BUTTONBOX_END);
    cancel_ = gtk_button_new_with_mnemonic(_("_Cancel"));
    g_signal_connect(cancel_, "clicked", G_CALLBACK(on_cancel), this);
    gtk_container_add(GTK_CONTAINER(hbox), cancel_);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), vbox);
    gtk_widget_show_all(window_);
    // Registered last, so that report() finds the bar already built. The callback holds this, so
    // the object must stay in place until the destructor unregisters it.
    set_transfer_progress_func(report, this);
    current = this;
}

download_progress::~download_progress()
{
    // Unregistered before the window goes, since a later report would touch a destroyed bar.
    set_transfer_progress_func(nullptr, nullptr);
    current = nullptr;
    gtk_widget_destroy(window_);
}

// Moves the bar (or pulses it while the size is not known), keeps the
// windows alive, and tells the transfer whether to stop.
int download_progress::report(double done, double total, void *self)
{
    auto *p = static_cast<download_progress *>(self);
    // With done 51200 and total 204800 the bar stands at 0.25 and reads "50 / 200 kB".
    if (total > 0) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p->bar_), done / total);
        gchar *t = g_strdup_printf("%.0f / %.0f kB", done / 1024, total / 1024);
        gtk_progress_bar_set_text(GTK_PROGRESS_BAR(p->bar_), t);
        g_free(t);
    } else if (done > 0) {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(p->bar_));
    }
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // Read after the event loop above, so a click handled there stops the transfer in this same
    // call.
    return p->cancelled_ ? 1 : 0;
}

void download_progress::on_cancel(GtkButton *, gpointer self)
{
    // Sets only the flag; the transfer learns of it from the return value of report().
    static_cast<download_progress *>(self)->cancelled_ = true;
}

download_progress *current_download_progress(void)
{
    return current;
}
