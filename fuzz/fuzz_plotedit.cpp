// A plot file read back as a plot window reads it for the plot editor:
// into the window's plot record over a small dataset, its format flags
// taken from the plot specification, and that plot specification written out again
// as the editor's Apply writes it.
#include "fuzz_common.h"

#include <cstring>

#include "gpt_control.h"
#include "gui_hooks.h"
#include "sikvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    static bool hooks = (sikvo_install_gui_hooks(), true);
    (void) hooks;
    static fuzz::dataset_ptr dset = fuzz::small_dataset(12);
    static FILE *sink = fopen("/dev/null", "w");
    std::string path = fuzz::write_file("input.plt", fuzz::as_text(data, size));
    // a window's record before it has its window or image
    png_plot plot{};
    plot.spec = plotspec_new();
    snprintf(plot.spec->file_name, sizeof plot.spec->file_name, "%s", path.c_str());
    plot.spec->owner = &plot;
    dataset = dset.get();
    if (read_plotspec_from_file(&plot) == 0) {
        set_plot_format_flags(&plot);
        plotspec_print(plot.spec, sink);
    }
    plotspec_destroy(plot.spec);
    dataset = nullptr;
    return 0;
}
