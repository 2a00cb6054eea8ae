// The quick scanners of the delimited-text reader: line ends counted many
// bytes at a time and plain decimal numbers read where they lie. Each
// answers only when its answer is certain and otherwise leaves the text
// to the general reader.
#ifndef SIKVO_CSV_SCAN_H
#define SIKVO_CSV_SCAN_H

#include <string_view>

namespace csv_scan {

// The lines of text (a last one without its end included), or -1 when
// some line starts with a blank, a tab, '#' or a line end and so may be
// blank or a comment.
long count_plain_lines(std::string_view text);

// True when text holds the byte c (a quote, say) anywhere.
bool holds(std::string_view text, char c);

// Reads an optionally signed decimal number with digits on both sides of
// any point and an optional exponent, at p (before end), into *x exactly
// rounded; returns the end of the number, or nullptr when the text is not
// of that form or its value is not certain to be rounded exactly here.
const char *plain_number(const char *p, const char *end, double *x);

} // namespace csv_scan

#endif
