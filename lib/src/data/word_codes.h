// The distinct words of a column coded 1, 2, ... in order of first use,
// kept in one run of text with an open-addressed index of codes. A reader
// that codes each piece of a file on its own holds thousands of these at
// once: a word costs its bytes and a few codes, not a string and a hash
// node of its own, and dropping a table frees three blocks.
#ifndef SIKVO_WORD_CODES_H
#define SIKVO_WORD_CODES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sikvo_data {

class word_codes {
public:
    // The code of s, a new one when s is not there yet.
    int code(std::string_view s);
    // The number of words.
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The word of code k + 1.
    std::string_view word(size_t k) const
    {
        size_t from = k ? ends_[k - 1] : 0;
        return std::string_view(text_).substr(from, ends_[k] - from);
    }
    // Everything freed.
    void clear();

private:
    void grow();
    size_t slot_of(std::string_view s) const;

    std::string text_;              // the words one after another
    std::vector<size_t> ends_;      // where word k ends in text_
    std::vector<int32_t> slots_;    // a code, or 0 for a free slot
};

} // namespace sikvo_data

#endif
