// The encodings text files from other programs come in: UTF-8 with or
// without a byte-order mark, UTF-16 of either byte order, and the
// Windows-1252 of older spreadsheets and statistics programs (of which
// Latin-1 is a part). Everything the readers keep is UTF-8.
#ifndef SIKVO_TEXT_ENCODING_H
#define SIKVO_TEXT_ENCODING_H

#include <string>
#include <string_view>

namespace sikvo_text {

enum class encoding { utf8, utf8_bom, utf16le, utf16be };

// What the first bytes of a file tell: a byte-order mark, or UTF-16
// without one (a NUL in every other byte of the text).
encoding sniff_encoding(std::string_view head);

// The name the import notes give an encoding.
const char *encoding_name(encoding e);

bool is_utf8(std::string_view s);

// Bytes of Windows-1252 as UTF-8 (the five bytes it leaves undefined are
// taken as the Latin-1 control characters).
std::string cp1252_to_utf8(std::string_view s);

// s when it is UTF-8, else s read as Windows-1252.
std::string as_utf8(std::string_view s);

// Writes the UTF-16 file src (BOM dropped) as UTF-8 into dst; false with
// the message set when src is not UTF-16 text.
bool utf16_file_to_utf8(const char *src, encoding e, const char *dst);

// The start of s, at most max bytes, cut at a character boundary.
std::string_view utf8_prefix(std::string_view s, size_t max);

} // namespace sikvo_text

#endif
