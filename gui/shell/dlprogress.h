// A progress window for downloads: while one of these lives, every
// transfer of the library reports to its bar, and its Cancel stops the
// transfer (which then fails with ERR_CANCEL).
#ifndef DLPROGRESS_H
#define DLPROGRESS_H

#include <gtk/gtk.h>

class download_progress {
public:
    // parent may be NULL; what names the download ("Downloading %s").
    download_progress(GtkWidget *parent, const char *what);
    ~download_progress();
    download_progress(const download_progress &) = delete;
    download_progress &operator=(const download_progress &) = delete;

    GtkWidget *window() const { return window_; }
    GtkWidget *bar() const { return bar_; }
    GtkWidget *cancel_button() const { return cancel_; }
    bool cancelled() const { return cancelled_; }

private:
    static int report(double done, double total, void *self);
    static void on_cancel(GtkButton *, gpointer self);
    GtkWidget *window_ = nullptr, *bar_ = nullptr, *cancel_ = nullptr;
    bool cancelled_ = false;
};

// The progress window open now, or NULL (for tests).
download_progress *current_download_progress(void);

#endif
