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

// Small enough that a writer's unused tail is little beside the texts,
// large enough that the blocks of a big file stay few.
constexpr size_t BLOCK_BYTES = 32 * 1024;
// Texts replaced by edits are given back once they are this many bytes
// and at least half of what the blocks hold.
constexpr size_t COMPACT_BYTES = 1024 * 1024;

} // namespace

struct marker_store {
    std::mutex lock;  // guards blocks and held: writers take blocks from several threads
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t held = 0;     // bytes of all blocks
    size_t dropped = 0;  // bytes of texts no marker points at
    char *next = nullptr;  // the single-thread setter's free space
    size_t room = 0;
    char empty[1] = {'\0'};
};

namespace {

marker_store *store_of(char **S)
{
    return reinterpret_cast<marker_store *>(S[-1]);
}

char *new_block(marker_store *st, size_t bytes)
{
    std::unique_ptr<char[]> b(new (std::nothrow) char[bytes]);
    if (!b) return nullptr;
    char *p = b.get();
    std::lock_guard<std::mutex> hold(st->lock);
    st->blocks.push_back(std::move(b));
    st->held += bytes;
    return p;
}

// len bytes from the free space (next, room), which moves to a new block
// when it is too short.
char *take(marker_store *st, char *&next, size_t &room, size_t len)
{
    if (len > room) {
        size_t bytes = std::max(BLOCK_BYTES, len);
        char *b = new_block(st, bytes);
        if (b == nullptr) return nullptr;
        next = b;
        room = bytes;
    }
    char *p = next;
    next += len;
    room -= len;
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
    char *p = take(st, st->next, st->room, text.size() + 1);
    if (p == nullptr) return ERR_NO_MEMORY;
    S[t] = put_text(p, text);
    st->dropped += oldlen > 0 ? oldlen + 1 : 0;
    if (st->dropped >= COMPACT_BYTES && st->dropped >= st->held / 2) compact(S, n);
    return 0;
}

marker_writer::marker_writer(char **S) : S_(S), store_(store_of(S)) {}

bool marker_writer::put(int t, std::string_view text)
{
    if (text.empty()) return true;
    char *p = take(store_, next_, room_, text.size() + 1);
    if (p == nullptr) return false;
    S_[t] = put_text(p, text);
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
