// Delimited text: the names probe, the reader into an empty dataset, and
// appending to data already there.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string path = fuzz::write_file("input.csv", fuzz::as_text(data, size));
    char **names = nullptr;
    int n = 0;
    sikvo_opt opt = 0;
    if (probe_csv(path.c_str(), &names, &n, &opt) == 0) strings_array_free(names, n);
    fuzz::dataset_ptr d = fuzz::empty_dataset();
    if (import_csv(path.c_str(), d.get(), 0, nullptr) == 0) {
        fuzz::dataset_ptr more = fuzz::small_dataset(d->n > 0 ? d->n : 1);
        import_csv(path.c_str(), more.get(), OPT_X, nullptr);
    }
    return 0;
}
