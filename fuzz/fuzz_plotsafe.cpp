// The check a plot file passes before gnuplot runs it: the whole file and
// each of its lines on their own.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    std::string_view text = fuzz::as_text(data, size);
    std::string path = fuzz::write_file("input.plt", text);
    gnuplot_file_check(path.c_str());
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        gp_line_is_unsafe(line.c_str());
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return 0;
}
