// Native data files, both the XML form and the binary one (the reader
// tells them apart by their first bytes), read into an empty dataset and
// appended to data already there.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string path = fuzz::write_file("input.sdx", fuzz::as_text(data, size));
    fuzz::dataset_ptr d = fuzz::empty_dataset();
    if (sikvo_read_sdx(path.c_str(), d.get(), 0, nullptr) == 0) {
        fuzz::dataset_ptr more = fuzz::small_dataset(d->n > 0 ? d->n : 1);
        sikvo_read_sdx(path.c_str(), more.get(), OPT_X, nullptr);
    }
    return 0;
}
