// Script lines through the command parser over a small dataset, and each
// line compiled as an expression; nothing is run.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    static fuzz::dataset_ptr dset = fuzz::small_dataset(8);
    std::string_view text = fuzz::as_text(data, size);
    sikvo_cmd cmd;
    sikvo_cmd_init(&cmd);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        parse_gui_command(line.c_str(), &cmd, dset.get());
        int err = 0;
        genr_compiled *g = genr_compile(line.c_str(), 0, &err);
        if (g != nullptr) genr_compiled_free(g);
    }
    sikvo_cmd_free(&cmd);
    return 0;
}
