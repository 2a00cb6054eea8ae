// A shapefile and the dBase file beside it: the input's two pieces.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::vector<std::string_view> parts = fuzz::pieces(fuzz::as_text(data, size), 2);
    std::string shp = fuzz::write_file("map.shp", parts[0]);
    fuzz::write_file("map.dbf", parts[1]);
    fuzz::dataset_ptr d = fuzz::empty_dataset();
    import_other(shp.c_str(), SIKVO_SHP, d.get(), 0, nullptr);
    return 0;
}
