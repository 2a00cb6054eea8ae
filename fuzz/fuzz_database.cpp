// A database (FUZZ_DB_KIND): its index and its data file are the input's
// two pieces. The listing is read, then every series it names is fetched
// with the data command, the first into an empty dataset and the others
// into the data that one made.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::vector<std::string_view> parts = fuzz::pieces(fuzz::as_text(data, size), 2);
    std::string index = fuzz::write_file(FUZZ_INDEX, parts[0]);
    std::string values = fuzz::write_file(FUZZ_VALUES, parts[1]);
    dbwrapper *dw = nullptr;
    if (FUZZ_DB_KIND == DB_KIND_NATIVE) {
        dw = read_native_db_index(values.c_str());
    } else if (FILE *fp = fopen(index.c_str(), "r")) {
        dw = read_pcgive_db(index.c_str(), fp);
        fclose(fp);
    }
    if (dw != nullptr && set_db_name(index.c_str(), FUZZ_DB_KIND, nullptr) == 0) {
        fuzz::dataset_ptr d = fuzz::empty_dataset();
        for (int i = 0; i < dw->nv && i < 8; i++) db_get_series(dw->sinfo[i].varname, d.get(), 0, nullptr);
    }
    dbwrapper_destroy(dw);
    set_db_name(nullptr, 0, nullptr);
    return 0;
}
