// One kind of other programs' data file (FUZZ_KIND, written as FUZZ_FILE)
// read through the import of foreign data into an empty dataset.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string path = fuzz::write_file(FUZZ_FILE, fuzz::as_text(data, size));
    fuzz::dataset_ptr d = fuzz::empty_dataset();
    import_other(path.c_str(), FUZZ_KIND, d.get(), 0, nullptr);
    return 0;
}
