// A plot file read back into a plot record over a small dataset, then
// written out again.
#include "fuzz_common.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    static fuzz::dataset_ptr dset = fuzz::small_dataset(12);
    static FILE *sink = fopen("/dev/null", "w");
    std::string path = fuzz::write_file("input.plt", fuzz::as_text(data, size));
    plotspec *spec = plotspec_new();
    snprintf(spec->file_name, sizeof spec->file_name, "%s", path.c_str());
    if (plotspec_read_file(spec, dset.get()) == 0) plotspec_print(spec, sink);
    plotspec_destroy(spec);
    return 0;
}
