// How delimited data are written: delimiter, decimal character and the
// text for missing values.
#include <cstring>
#include <string>

#include "sikvo/datafiles.h"

namespace {
char g_delim = ',';
bool g_decimal_comma = false;
std::string g_na = "NA";
} // namespace

char get_data_export_delimiter(void)
{
    return g_delim;
}

void set_data_export_delimiter(char c)
{
    if (c == ',' || c == ' ' || c == '\t' || c == ';') g_delim = c;
}

char get_data_export_decpoint(void)
{
    return g_decimal_comma ? ',' : '.';
}

void set_data_export_decimal_comma(int flag)
{
    g_decimal_comma = flag != 0;
}

void set_csv_na_write_string(const char *s)
{
    g_na = (s != nullptr) ? std::string(s).substr(0, 15) : "NA";
}

const char *get_csv_na_write_string(void)
{
    return g_na.c_str();
}
