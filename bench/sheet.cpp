// Timing of the data sheet on a large dataset: from the call that opens it
// to its first screen drawn and to the end of the work that follows (the
// columns past the first screen), and a scroll to the last observation
// drawn.
// Run by bench/sheet.sh, which sets PSPP's data editor beside it, or
// alone under an X server (xvfb-run build/bin/bench_sheet [nobs nseries]).
// With a third argument "serve" the sheet stays open for outside probes,
// on the values read from the native data file named fourth when there is
// one (as PSPP's editor reads its file); "once FILE" reads FILE, opens
// the sheet, prints the times of start-up, reading and opening and ends at
// its first draw (for a profiler); "write FILE" writes them to FILE
// (binary when it ends in .sdxb) and ends.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtk/gtk.h>

#include "sikvo.h"
#include "notyet.h"
#include "ssheet_priv.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool drawn;
std::chrono::steady_clock::time_point first_draw;

gboolean note_draw(GtkWidget *, cairo_t *, gpointer)
{
    if (!drawn) {
        first_draw = std::chrono::steady_clock::now();
    }
    drawn = true;
    return FALSE;
}

// Runs the main loop until the grid has drawn (and, with settle, until
// nothing is pending).
void wait_for_draw(GtkWidget *view, bool settle)
{
    drawn = false;
    gtk_widget_queue_draw(view);
    while (!drawn || (settle && gtk_events_pending())) {
        gtk_main_iteration_do(!drawn && !gtk_events_pending());
    }
    gdk_display_sync(gdk_display_get_default());
}

void make_dataset(int nobs, int nseries)
{
    dataset = create_new_dataset(nseries + 1, nobs, 0);
    for (int i = 1; i <= nseries; i++) {
        snprintf(dataset->varname[i], VNAMELEN, "x%d", i);
        for (int t = 0; t < nobs; t++) {
            dataset->Z[i][t] = std::sin(0.001 * t * i) * 1000.0 / (i + t % 7);
        }
    }
    data_status = 1;
}

} // namespace

int main(int argc, char **argv)
{
    auto start = std::chrono::steady_clock::now();
    // the display opened as the program opens it
    display_gl_off();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_sheet: no display\n");
        return 1;
    }
    int nobs = argc > 1 ? atoi(argv[1]) : 100000;
    int nseries = argc > 2 ? atoi(argv[2]) : 80;
    not_available_yet_set_quiet(1);
    libsikvo_init();
    const char *mode = argc > 3 ? argv[3] : "", *file = argc > 4 ? argv[4] : nullptr;
    auto read_start = std::chrono::steady_clock::now();
    bool from_file = strcmp(mode, "serve") == 0 || strcmp(mode, "once") == 0;
    if (from_file && file != nullptr) {
        dataset = datainfo_new();
        if (sikvo_read_sdx(file, dataset, OPT_NONE, nullptr) != 0) {
            fprintf(stderr, "bench_sheet: %s\n", sikvo_errmsg_get());
            return 1;
        }
        data_status = 1;
    } else {
        make_dataset(nobs, nseries);
    }
    if (strcmp(mode, "write") == 0 && file != nullptr) {
        return sikvo_write_sdx(file, nullptr, dataset, OPT_NONE, 0) != 0;
    }

    auto t0 = std::chrono::steady_clock::now();
    show_worksheet(SHEET_EDIT_ALL);
    GtkWidget *win = open_data_sheet_window();
    if (win == nullptr) {
        fprintf(stderr, "bench_sheet: no sheet\n");
        return 1;
    }
    auto *sheet = (Spreadsheet *) g_object_get_data(G_OBJECT(win), "sheet");
    gtk_window_resize(GTK_WINDOW(win), 1200, 760);
    g_signal_connect_after(G_OBJECT(sheet->view), "draw", G_CALLBACK(note_draw), nullptr);
    wait_for_draw(sheet->view, strcmp(mode, "once") != 0);
    double settled = seconds_since(t0);
    double open = std::chrono::duration<double>(first_draw - t0).count();
    if (strcmp(mode, "once") == 0) {
        fprintf(stderr, "start-up %.4f s, read %.4f s, show to first draw %.4f s\n",
                std::chrono::duration<double>(read_start - start).count(),
                std::chrono::duration<double>(t0 - read_start).count(), open);
        return 0;
    }
    if (strcmp(mode, "serve") == 0) {
        // an outside probe watches the screen: nothing moves on it but
        // what the user does
        g_signal_connect(G_OBJECT(win), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        gtk_main();
        return 0;
    }

    GtkAdjustment *adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(sheet->view));
    t0 = std::chrono::steady_clock::now();
    gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
    wait_for_draw(sheet->view, false);
    double scroll = seconds_since(t0);

    printf("open=%.4f\nsettled=%.4f\nscroll=%.4f\n", open, settled, scroll);
    fflush(stdout);
    fprintf(stderr, "sheet of %d obs x %d series: first screen in %.3f s (target 1 s), "
                    "all work done in %.3f s, scrolled to the end in %.4f s (target 0.1 s)\n",
            nobs, nseries, open, settled, scroll);
    return 0;
}
