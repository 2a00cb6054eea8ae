// Storage of observation markers; not part of the public interface.
//
// A marker array S holds n pointers, S[t] at the text of marker t. The
// texts live in blocks owned by the array itself (its bookkeeping sits in
// the slot before S[0]), each taking only its own bytes, so that a
// million unique labels cost about their text, not a million buffers of
// the longest label allowed. Empty markers share one empty string. Every
// write into a marker goes through dataset_set_marker (markers_set when the
// text is cut already) or a marker_writer: a marker has no room beyond its
// text, and writing one may move the texts of all (keep no pointer into
// S across a write).
#ifndef SIKVO_OBS_MARKERS_H
#define SIKVO_OBS_MARKERS_H

#include <cstddef>
#include <string_view>

namespace sikvo_data {

struct marker_store;

// n empty markers; nullptr on no memory.
char **markers_new(int n);
void markers_free(char **S);
// S with newn markers: those kept unchanged, new ones empty. nullptr on no
// memory (S is then untouched).
char **markers_resize(char **S, int oldn, int newn);
// text, already cut to fit a marker, as marker t of the n in S; 0 or
// ERR_NO_MEMORY (the marker unchanged).
int markers_set(char **S, int n, int t, std::string_view text);

// Fills empty markers of distinct observations of S; writers of one array
// may run on several threads at once, each its own writer.
class marker_writer {
public:
    explicit marker_writer(char **S);
    marker_writer(const marker_writer &) = delete;
    marker_writer &operator=(const marker_writer &) = delete;
    // text, already cut to fit a marker, as the empty marker t, or as the
    // marker this writer wrote last; false on no memory.
    bool put(int t, std::string_view text);

private:
    char **S_;
    marker_store *store_;
    char *next_ = nullptr;
    size_t room_ = 0;
    int last_ = -1;  // the marker written last
};

} // namespace sikvo_data

#endif
