// Damaged files found by fuzzing the readers: each one crashed a reader,
// hung it or made it read or allocate wrongly. Every one is refused through
// the public reader with a message, and the data already open stay as they
// were.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <string>

#include "dataset_holder.h"
#include "lib_env.h"
#include "temp_home.h"
#include "sikvo/xmlutil.h"

namespace {

std::string damaged(const char *name)
{
    return test_fixture_path("damaged/") + name;
}

// A reader takes the file into the data open (three series of five
// observations) and gives its error code.
using reader = int (*)(const std::string &path, dataset_record *d);

int native(const std::string &path, dataset_record *d)
{
    return sikvo_read_sdx(path.c_str(), d, OPT_X, nullptr);
}

int delimited(const std::string &path, dataset_record *d)
{
    return import_csv(path.c_str(), d, OPT_X, nullptr);
}

template <int KIND>
int foreign(const std::string &path, dataset_record *d)
{
    return import_other(path.c_str(), KIND, d, OPT_X, nullptr);
}

template <int KIND>
int sheet(const std::string &path, dataset_record *d)
{
    int list[4] = {3, 1, 0, 0};
    return import_spreadsheet(path.c_str(), KIND, list, d, OPT_X, nullptr);
}

// Every series the index lists, fetched with the data command: the first
// error, or 0 when one series came in whole.
template <int KIND>
int database(const std::string &path, dataset_record *d)
{
    int err = set_db_name(path.c_str(), KIND, nullptr);
    dbwrapper *dw = nullptr;
    if (!err && KIND == DB_KIND_NATIVE) {
        dw = read_native_db_index(path.c_str());
    } else if (!err) {
        FILE *fp = fopen(path.c_str(), "r");
        dw = fp ? read_pcgive_db(path.c_str(), fp) : nullptr;
        if (fp) fclose(fp);
    }
    if (!err && dw == nullptr) err = ERR_BAD_DATA;
    int first = 0, fetched = 0;
    for (int i = 0; !err && i < dw->nv; i++) {
        int e = db_get_series(dw->sinfo[i].varname, d, 0, nullptr);
        if (e && !first) first = e;
        fetched += e == 0;
    }
    dbwrapper_destroy(dw);
    set_db_name(nullptr, 0, nullptr);
    return err ? err : fetched > 0 ? 0 : first;
}

// A saved model rebuilt from its XML over the data open.
int saved_model(const std::string &path, dataset_record *d)
{
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return ERR_BAD_DATA;
    int err = 0;
    sikvo_model_free(sikvo_model_from_XML(xmlDocGetRootElement(doc), doc, d, &err));
    xmlFreeDoc(doc);
    return err;
}

// Each line of a script compiled as an expression: the number of lines
// refused (all of them, for these files).
int expressions(const std::string &path, dataset_record *)
{
    std::string text = read_file(path);
    int refused = 0, lines = 0;
    for (size_t at = 0; at < text.size(); lines++) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        int err = 0;
        genr_compiled *g = genr_compile(line.c_str(), TYPE_NONE, &err);
        if (g != nullptr) genr_compiled_free(g);
        refused += err != 0;
    }
    return refused == lines ? ERR_PARSE : 0;
}

TEST(DamagedFiles, AreRefusedAndTheDataKept)
{
    struct Case {
        const char *file;
        reader read;
    } cases[] = {
        {"huge_count.sdx", native},                             // 2e9 observations claimed, 2 given
        {"huge_start.sdx", native},                             // daily data starting on day 5.5e94
        {"empty.csv", delimited},                              // no bytes at all
        {"long_dirname.xls", sheet<SIKVO_XLS>},                 // container entry name too long
        {"huge_dimension.xls", sheet<SIKVO_XLS>},               // a sheet of 6.5 million rows in 5 kB
        {"endless_chain.xls", sheet<SIKVO_XLS>},                // its reader allocates without end
        {"short_record.shp", foreign<SIKVO_SHP>},               // record shorter than its shape
        {"short_member.xpt", foreign<SIKVO_SAS>},               // a member header with no room for its records
        {"long_range.in7", database<DB_KIND_PCGIVE>},           // range far beyond the values
        {"blank_lines.inp", expressions},                       // nothing but blanks and NULs
        {"list_twice.xml", saved_model},                        // the first list was lost (a leak)
    };
    for (const Case &c : cases) {
        Dset d = numbered_series(5, 3, 10);
        sikvo_errmsg_set("");
        EXPECT_NE(c.read(damaged(c.file), d.get()), 0) << c.file;
        EXPECT_STRNE(sikvo_errmsg_get(), "") << c.file;
        EXPECT_EQ(d->v, 4) << c.file;
        EXPECT_EQ(d->n, 5) << c.file;
        EXPECT_EQ(d->Z[3][4], 34) << c.file;
    }
}

// Files that are sound but once took a reader outside its memory: they
// are read.
TEST(DamagedFiles, SoundFilesThatOnceBrokeAReaderAreRead)
{
    struct Case {
        const char *file;
        reader read;
        int nvars;      // series after reading into empty data
    } cases[] = {
        // an annual series, then a quarterly one shorter than the year it
        // starts in, which fills no year of the annual data
        {"short_year.in7", database<DB_KIND_PCGIVE>, 2},
        // 10000 columns all named x: each new name was tried against
        // every column for every suffix
        {"same_names.csv", delimited, 10001},
    };
    for (const Case &c : cases) {
        Dset d(datainfo_new());
        EXPECT_EQ(c.read(damaged(c.file), d.get()), 0) << c.file << ": " << sikvo_errmsg_get();
        EXPECT_EQ(d->v, c.nvars) << c.file;
    }
}

} // namespace
