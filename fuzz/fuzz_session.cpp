// A session archive unpacked into a folder, then the data file and the
// function definitions inside it read as opening a session reads them.
#include "fuzz_common.h"

#include <glib.h>

namespace {

void read_members(const std::string &dir)
{
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    const char *name = nullptr;
    while (d != nullptr && (name = g_dir_read_name(d)) != nullptr) {
        std::string path = dir + "/" + name;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            read_members(path);
        } else if (g_str_has_suffix(name, ".sdx") || g_str_has_suffix(name, ".sdxb")) {
            fuzz::dataset_ptr data = fuzz::empty_dataset();
            sikvo_read_sdx(path.c_str(), data.get(), OPT_B, nullptr);
        } else if (strcmp(name, "functions.xml") == 0) {
            read_session_functions_file(path.c_str());
        }
    }
    if (d != nullptr) g_dir_close(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string path = fuzz::write_file("input.zip", fuzz::as_text(data, size));
    std::string dir = fuzz::path_of("unpacked");
    if (sikvo_unzip_into(path.c_str(), dir.c_str()) == 0) read_members(dir);
    sikvo_deltree(dir.c_str());
    return 0;
}
