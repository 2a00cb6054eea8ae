// A native data file's XML with the bodies of its observation elements
// taken out before it is parsed: a binary file without markers writes one
// empty element per observation, and building (and freeing) a DOM node for
// each costs more than the rest of the header.
#ifndef SDX_SKIM_H
#define SDX_SKIM_H

#include <cstddef>
#include <string>

namespace sikvo_data {

struct skimmed_xml {
    std::string text;    // the document with the observations' body blanked
    long n_obs = 0;      // the empty observation elements taken out
};

// True when the document's observations element (a child of the root)
// holds nothing but empty <obs/> elements and white space; its body is then
// replaced by white space keeping every later line and column where it was.
// False (out untouched) for anything else: such a document is parsed whole.
bool skim_empty_observations(const char *xml, size_t len, skimmed_xml &out);

} // namespace sikvo_data

#endif
