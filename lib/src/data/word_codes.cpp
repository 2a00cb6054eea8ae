#include "word_codes.h"

#include <algorithm>
#include <functional>

namespace sikvo_data {

namespace {

size_t hash_of(std::string_view s)
{
    return std::hash<std::string_view>{}(s);
}

} // namespace

// The slot holding s, or the free slot where s would go.
size_t word_codes::slot_of(std::string_view s) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash_of(s) & mask;; i = (i + 1) & mask) {
        int32_t c = slots_[i];
        if (c == 0 || word((size_t) c - 1) == s) return i;
    }
}

int word_codes::code(std::string_view s)
{
    // the index stays at most half full, so a free slot ends each probe
    if (2 * (ends_.size() + 1) > slots_.size()) grow();
    size_t i = slot_of(s);
    if (slots_[i] != 0) return slots_[i];
    text_.append(s);
    ends_.push_back(text_.size());
    slots_[i] = (int32_t) ends_.size();
    return slots_[i];
}

void word_codes::grow()
{
    std::vector<int32_t> old(std::max<size_t>(16, 2 * slots_.size()), 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < ends_.size(); k++) {
        size_t i = hash_of(word(k)) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = (int32_t) (k + 1);
    }
}

void word_codes::clear()
{
    std::string().swap(text_);
    std::vector<size_t>().swap(ends_);
    std::vector<int32_t>().swap(slots_);
}

} // namespace sikvo_data
