// Timing of the series list with a wide dataset: from "data loaded" to
// the list filled and drawn, and the refresh after one series is added.
// Run under an X server (for example xvfb-run build/bin/bench_varlist).
#include <chrono>
#include <cstdio>
#include <string>
#include <gtk/gtk.h>

#include "sikvo.h"
#include "menustate.h"
#include "notyet.h"

namespace {

const int NSERIES = 10000;
const int NOBS = 50;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the main loop until everything pending, drawing included, is done.
void settle(void)
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    GdkWindow *w = gtk_widget_get_window(mdata->listbox);
    if (w != nullptr) {
        gdk_window_process_updates(w, TRUE);
    }
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

void make_dataset(int nseries)
{
    dataset = create_new_dataset(nseries + 1, NOBS, 0);
    for (int i = 1; i <= nseries; i++) {
        snprintf(dataset->varname[i], VNAMELEN, "x%d", i);
        if (i % 10 == 0) {
            // every tenth series a lag of the one before, shown nested
            snprintf(dataset->varinfo[i]->parent, VNAMELEN, "x%d", i - 1);
            dataset->varinfo[i]->lag = 1;
        }
    }
    data_status = 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_varlist: no display\n");
        return 1;
    }
    not_available_yet_set_quiet(1);
    mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    if (!make_main_menus(mdata)) {
        fprintf(stderr, "bench_varlist: no menus (share folder not found)\n");
        return 1;
    }
    make_main_window_layout(mdata);
    gtk_window_set_default_size(GTK_WINDOW(mdata->toplevel), 650, 460);
    gtk_widget_show_all(mdata->toplevel);
    settle();

    make_dataset(NSERIES);
    auto t0 = std::chrono::steady_clock::now();
    refresh_data();
    settle();
    double fill = seconds_since(t0);

    // one more series, as after "Define new variable"
    dataset_add_series(dataset, 1);
    snprintf(dataset->varname[dataset->v - 1], VNAMELEN, "added");
    t0 = std::chrono::steady_clock::now();
    refresh_data();
    mdata_select_last_var();
    settle();
    double add = seconds_since(t0);

    printf("series list with %d series: filled and drawn in %.3f s (target 0.5 s)\n", NSERIES, fill);
    printf("refresh after adding one series: %.1f ms (target 50 ms)\n", add * 1000);
    return 0;
}
