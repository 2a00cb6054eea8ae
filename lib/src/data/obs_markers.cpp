#include "obs_markers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "sikvo/codes.h"
#include "sikvo/dataset.h"
#include "text_encoding.h"

namespace sikvo_data {

namespace {

// The texts are kept in blocks that double from the first size to the
// last, so that a few markers take little and millions take few blocks.
constexpr size_t FIRST_BLOCK_BYTES = 4 * 1024;
constexpr size_t LAST_BLOCK_BYTES = 1024 * 1024;
// A writer takes room from the blocks in pieces of this size: a reader
// runs thousands of writers (one per piece of its file), each leaving the
// end of its last piece unused.
constexpr size_t WRITER_BYTES = 4 * 1024;
// Texts replaced by edits are given back once they are this many bytes
// and at least half of what the blocks hold.
constexpr size_t COMPACT_BYTES = 1024 * 1024;

} // namespace

struct marker_store {
    std::mutex lock;  // guards blocks, held, next and room: writers take room from several threads
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t held = 0;       // bytes of all blocks
    size_t dropped = 0;    // bytes of texts no marker points at
    char *next = nullptr;  // the free space of the last block
    size_t room = 0;
    char empty[1] = {'\0'};
};

namespace {

marker_store *store_of(char **S)
{
    return reinterpret_cast<marker_store *>(S[-1]);
}

// len bytes of the store's blocks, a new block when the last is short.
char *take(marker_store *st, size_t len)
{
    std::lock_guard<std::mutex> hold(st->lock);
    if (len > st->room) {
        size_t bytes = std::max(len, std::clamp(st->held, FIRST_BLOCK_BYTES, LAST_BLOCK_BYTES));
        std::unique_ptr<char[]> b(new (std::nothrow) char[bytes]);
        if (!b) return nullptr;
        st->next = b.get();
        st->room = bytes;
        st->blocks.push_back(std::move(b));
        st->held += bytes;
    }
    char *p = st->next;
    st->next += len;
    st->room -= len;
    return p;
}

char *put_text(char *p, std::string_view text)
{
    memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// The texts of the n markers into one block of their size, the old blocks
// freed. Nothing changes when that block cannot be had.
void compact(char **S, int n)
{
    marker_store *st = store_of(S);
    size_t live = 0;
    for (int t = 0; t < n; t++) {
        if (S[t] != st->empty) live += strlen(S[t]) + 1;
    }
    std::unique_ptr<char[]> b(new (std::nothrow) char[std::max(live, (size_t) 1)]);
    if (!b) return;
    char *p = b.get();
    for (int t = 0; t < n; t++) {
        if (S[t] == st->empty) continue;
        size_t len = strlen(S[t]);
        S[t] = put_text(p, std::string_view(S[t], len));
        p += len + 1;
    }
    st->blocks.clear();
    st->blocks.push_back(std::move(b));
    st->held = std::max(live, (size_t) 1);
    st->dropped = 0;
    st->next = nullptr;
    st->room = 0;
}

} // namespace

char **markers_new(int n)
{
    n = std::max(n, 0);
    auto **raw = (char **) malloc((size_t) (n + 1) * sizeof(char *));
    if (raw == nullptr) return nullptr;
    auto *st = new (std::nothrow) marker_store;
    if (st == nullptr) {
        free(raw);
        return nullptr;
    }
    raw[0] = reinterpret_cast<char *>(st);
    std::fill(raw + 1, raw + 1 + n, (char *) st->empty);
    return raw + 1;
}

void markers_free(char **S)
{
    if (S == nullptr) return;
    delete store_of(S);
    free(S - 1);
}

char **markers_resize(char **S, int oldn, int newn)
{
    marker_store *st = store_of(S);
    newn = std::max(newn, 0);
    size_t gone = 0;
    for (int t = newn; t < oldn; t++) {
        if (S[t] != st->empty) gone += strlen(S[t]) + 1;
    }
    auto **raw = (char **) realloc(S - 1, (size_t) (newn + 1) * sizeof(char *));
    if (raw == nullptr) return nullptr;
    st->dropped += gone;
    char **R = raw + 1;
    if (newn > oldn) std::fill(R + oldn, R + newn, (char *) st->empty);
    return R;
}

int markers_set(char **S, int n, int t, std::string_view text)
{
    marker_store *st = store_of(S);
    char *old = S[t];
    size_t oldlen = old == st->empty ? 0 : strlen(old);
    if (text.empty()) {
        S[t] = st->empty;
        st->dropped += oldlen > 0 ? oldlen + 1 : 0;
        return 0;
    }
    if (text.size() <= oldlen) {
        // in place: text may be part of the old one
        memmove(old, text.data(), text.size());
        old[text.size()] = '\0';
        st->dropped += oldlen - text.size();
        return 0;
    }
    char *p = take(st, text.size() + 1);
    if (p == nullptr) return ERR_NO_MEMORY;
    S[t] = put_text(p, text);
    st->dropped += oldlen > 0 ? oldlen + 1 : 0;
    if (st->dropped >= COMPACT_BYTES && st->dropped >= st->held / 2) compact(S, n);
    return 0;
}

marker_writer::marker_writer(char **S) : S_(S), store_(store_of(S)) {}

bool marker_writer::put(int t, std::string_view text)
{
    if (t == last_ && S_[t] != store_->empty) {
        // a reader that tried a row one way and reads it again another
        // writes its label again: the room of the first text is taken back
        room_ += (size_t) (next_ - S_[t]);
        next_ = S_[t];
        S_[t] = store_->empty;
    }
    last_ = t;
    if (text.empty()) return true;
    size_t len = text.size() + 1;
    if (len > room_) {
        size_t bytes = std::max(WRITER_BYTES, len);
        next_ = take(store_, bytes);
        if (next_ == nullptr) {
            room_ = 0;
            return false;
        }
        room_ = bytes;
    }
    S_[t] = put_text(next_, text);
    next_ += len;
    room_ -= len;
    return true;
}

} // namespace sikvo_data

int dataset_set_marker(dataset_record *dset, int t, const char *text, int *cut)
{
    if (cut != nullptr) *cut = 0;
    if (dset == nullptr || dset->S == nullptr || t < 0 || t >= dset->n) return ERR_INVALID_ARG;
    std::string_view whole = text != nullptr ? text : "";
    std::string_view kept = sikvo_text::utf8_prefix(whole, OBSLEN - 1);
    int err = sikvo_data::markers_set(dset->S, dset->n, t, kept);
    if (!err && cut != nullptr) *cut = kept.size() < whole.size();
    return err;
}
