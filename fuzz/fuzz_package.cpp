// A function package file: its header and its description read without
// loading it, then the package loaded (checked against the schema, its
// functions compiled, nothing run) and unloaded again.
#include "fuzz_common.h"

#include <cstdlib>

#include "sikvo/pkg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string path = fuzz::write_file("input.spk", fuzz::as_text(data, size));
    char *descrip = nullptr, *version = nullptr, *date = nullptr, *author = nullptr;
    int pdfdoc = 0;
    if (get_function_file_header(path.c_str(), &descrip, &version, &date, &author, &pdfdoc) == 0) {
        for (char *s : {descrip, version, date, author}) free(s);
    }
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    print_function_package_info(path.c_str(), 0, prn);
    err = load_XML_functions_file(path.c_str(), OPT_NONE, prn);
    if (err == 0 || err == ERR_PKG_WARNING) function_package_unload_full_by_filename(path.c_str());
    sikvo_print_destroy(prn);
    return 0;
}
