// One kind of workbook (FUZZ_KIND, written as FUZZ_FILE): its first sheet,
// then the second one with a column and a row of offset.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string path = fuzz::write_file(FUZZ_FILE, fuzz::as_text(data, size));
    int first[4] = {3, 1, 0, 0};
    fuzz::dataset_ptr d = fuzz::empty_dataset();
    if (import_spreadsheet(path.c_str(), FUZZ_KIND, first, d.get(), 0, nullptr) == 0) {
        int second[4] = {3, 2, 1, 1};
        fuzz::dataset_ptr e = fuzz::empty_dataset();
        import_spreadsheet(path.c_str(), FUZZ_KIND, second, e.get(), 0, nullptr);
    }
    return 0;
}
