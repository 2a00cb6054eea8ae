// Helpers shared by the database modules.
#ifndef SIKVO_DB_INTERNAL_H
#define SIKVO_DB_INTERNAL_H

#include <string>
#include <vector>

#include "sikvo/dataset.h"

namespace sikvo_data {

// Writes two files that belong together (data and index) through
// temporary files, renaming both only when both were written.
int write_file_pair(const std::string &path1, const std::string &data1, const std::string &path2,
                    const std::string &data2);

// Writes the listed series of the current sample as a PcGive database
// (".in7" index and ".bn7" data).
int write_pcgive_data(const char *fname, const std::vector<int> &vars, const dataset_record *d);

// Frequency of an index's letter (A, Q, M, B, S, D, W; others 1).
int db_letter_to_pd(char c);

// 4-byte IEEE floats in little-endian order.
float float_from_le(const char *p);
// The binary file of a database of a kind (DB_KIND_NATIVE or DB_KIND_PCGIVE).
std::string db_values_path(const char *fname, int kind);
// Whether the binary file holds nobs values of width bytes at offset; a
// series is looked for there before room is made for it.
bool db_values_fit(const std::string &path, long offset, size_t width, int nobs);
// Reads the nobs values of width bytes at offset of a database's binary
// file into buf; 0 or an error code with the message set.
int read_db_values(const std::string &path, long offset, size_t width, int nobs, std::vector<unsigned char> &buf);
void append_float_le(std::string &out, float x);

// The kind (DB_KIND_*) of the current database, 0 when none is open.
int current_db_kind(void);

// A PcGive database's path without ".in7" or ".bn7".
std::string pcgive_base_of(const char *fname);

} // namespace sikvo_data

#endif
