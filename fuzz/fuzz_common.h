// What every fuzz harness shares: the library started once with HOME in a
// temporary folder, the input written to a file there (the readers take
// file names), and a fresh dataset for each run.
#ifndef SIKVO_FUZZ_COMMON_H
#define SIKVO_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sikvo/libsikvo.h"

namespace fuzz {

// Starts the library on the first call; later calls do nothing.
void start();

// The path of name in the harness's own temporary folder.
std::string path_of(const std::string &name);

// Writes bytes to name in the temporary folder and gives the path.
std::string write_file(const std::string &name, std::string_view bytes);

inline std::string_view as_text(const uint8_t *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

// The input cut into at most n pieces at lines that read "----8<----";
// the readers of several files beside each other take one piece each.
std::vector<std::string_view> pieces(std::string_view input, size_t n);

struct dataset_free {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dataset_ptr = std::unique_ptr<dataset_record, dataset_free>;

inline dataset_ptr empty_dataset() { return dataset_ptr(datainfo_new()); }

// A dataset of n observations of three series x1, x2, x3 (and const).
dataset_ptr small_dataset(int n);

// The data the seeds' saved objects were estimated on: 40 quarterly
// observations from 1990:1 of y, x2, x3 (and const).
dataset_ptr saved_objects_dataset();

} // namespace fuzz

#endif
