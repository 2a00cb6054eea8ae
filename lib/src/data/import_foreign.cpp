// Opening other programs' data files: the reader by file kind, the
// functions the GUI looks up by name, and the step that puts what was read
// into the current data.
#include <cstring>
#include <string>
#include <glib.h>

#include "data_internal.h"
#include "import_internal.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"

using namespace sikvo_import;

namespace {

// Readers that work on the whole file in memory share this signature, so read_table can load the
// bytes and build the dataset for each of them. Map data do not fit it: their readers take a file
// name.
typedef int (*table_reader)(const std::string &, table &, PRN *);

// A null result means that the kind has no such reader; read_other turns it into a message.
table_reader reader_for(int kind)
{
    switch (kind) {
    case SIKVO_OCTAVE: return read_octave;
    case SIKVO_DTA: return read_stata;
    case SIKVO_SAV: return read_spss;
    case SIKVO_SAS: return read_xport;
    case SIKVO_JMULTI: return read_jmulti;
    default: return nullptr;
    }
}

bool is_map_kind(int kind)
{
    return kind == SIKVO_MAP || kind == SIKVO_GEOJSON || kind == SIKVO_SHP;
}

// The extension decides, in either case of letters, and there must be a name before it: ".shp"
// alone does not count.
bool is_shapefile(const char *fname)
{
    size_t n = strlen(fname);
    return n > 4 && g_ascii_strcasecmp(fname + n - 4, ".shp") == 0;
}

// A dBase file is the attribute table of a shapefile: the message points
// to the shapefile.
int unknown_kind(const char *fname)
{
    size_t n = strlen(fname);
    if (n > 4 && g_ascii_strcasecmp(fname + n - 4, ".dbf") == 0) {
        // The case of the extension's first letter is carried over, for file systems that tell the
        // two apart: "roads.DBF" leads to "roads.SHP", "roads.dbf" to "roads.shp".
        std::string shp = std::string(fname, n - 4) + (fname[n - 3] == 'D' ? ".SHP" : ".shp");
        if (g_file_test(shp.c_str(), G_FILE_TEST_EXISTS)) {
            sikvo_errmsg_sprintf("%s is the table of the shapefile %s: open that file", fname, shp.c_str());
        } else {
            sikvo_errmsg_sprintf("%s: a dBase file is read with the shapefile (.shp) it belongs to, "
                                 "and %s is not there", fname, shp.c_str());
        }
        return ERR_BAD_DATA;
    }
    return sikvo_not_implemented("reading this kind of data file");
}

// Map data and the map file that goes with them.
int read_map(const char *fname, dataset_record **out, std::string &mapfile, PRN *prn)
{
    if (is_shapefile(fname)) return read_shapefile(fname, out, mapfile, prn);
    gchar *path = g_canonicalize_filename(fname, nullptr);
    // A GeoJSON file is its own map, so its full path is recorded, which stays valid if the
    // working directory changes. A shapefile gets its map path from read_shapefile.
    mapfile = path;
    g_free(path);
    return read_geojson(fname, out, prn);
}

// The file's bytes through read into a table, and the table as a dataset.
template <class F>
int read_table(const char *fname, F &&read, dataset_record **out, PRN *prn)
{
    std::string bytes;
    int err = sikvo_data::read_whole_file(fname, bytes);
    if (err) return err;
    table tbl;
    pprintf(prn, "reading %s...\n", fname);
    err = read(bytes, tbl, prn);
    if (err) return err;
    // Swapping with an empty string frees the memory at once; clear() could keep it while the
    // dataset is built, with file, table and dataset all in memory.
    std::string().swap(bytes);              // the values are in tbl now
    *out = table_to_dataset(tbl, prn, &err);
    return err;
}

// Sends map kinds to readers that open the file themselves, the rest through read_table. mapfile
// stays empty for anything but map data.
int read_other(const char *fname, int kind, dataset_record **out, std::string &mapfile, PRN *prn)
{
    if (is_map_kind(kind)) return read_map(fname, out, mapfile, prn);
    table_reader reader = reader_for(kind);
    if (reader == nullptr) {
        return kind == SIKVO_WF1 ? sikvo_not_implemented("EViews workfiles") : unknown_kind(fname);
    }
    return read_table(fname, reader, out, prn);
}

// The function the GUI finds by name for a kind of file.
template <int KIND>
int get_data(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    // KIND is fixed at compile time, which gives each kind a plain function of its own. That is
    // needed since the signature has no argument for the kind.
    return import_other(fname, KIND, dset, opt, prn);
}

typedef int (*plain_import_fn)(const char *, dataset_record *, sikvo_opt, PRN *);

// The initializer runs when the program or library is loaded, before any lookup by name from main;
// the value itself only gives it a place to run.
const bool registered = [] {
    const struct {
        const char *name;
        plain_import_fn fn;
    } plugins[] = {
        {"dta_get_data", get_data<SIKVO_DTA>},       {"sav_get_data", get_data<SIKVO_SAV>},
        {"xport_get_data", get_data<SIKVO_SAS>},     {"jmulti_get_data", get_data<SIKVO_JMULTI>},
        {"wf1_get_data", get_data<SIKVO_WF1>},       {"map_get_data", get_data<SIKVO_MAP>},
    };
    // The pointer loses its type here, so whoever looks it up has to cast it back to the signature
    // of plain_import_fn.
    for (const auto &p : plugins) register_builtin_plugin(p.name, reinterpret_cast<void *>(p.fn));
    return true;
}();

} // namespace

int sikvo_data::import_sas_member(const char *fname, const char *member, dataset_record *dset, sikvo_opt opt,
                                  PRN *prn)
{
    dataset_record *fresh = nullptr;
    auto read = [member](const std::string &bytes, table &tbl, PRN *p) {
        // A null member becomes the empty string, which read_xport_member takes as the first
        // member.
        return read_xport_member(bytes, member ? member : "", tbl, p);
    };
    int err = read_table(fname, read, &fresh, prn);
    if (err) {
        std::string msg = sikvo_errmsg_get();
        // Puts the file name in front unless the message already starts with it. msg is a copy
        // because the old text is an argument of the call that sets the new one.
        if (msg.rfind(fname, 0) != 0) sikvo_errmsg_sprintf("%s: %s", fname, msg.c_str());
        pprintf(prn, "%s\n", sikvo_errmsg_get());
        return err;
    }
    return finish_import(dset, fresh, opt, prn);
}

// Reads into a fresh dataset first, so dset is not touched when reading fails. finish_import then
// takes over fresh and frees it, which is why nothing is freed here.
int import_other(const char *fname, int kind, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (fname == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    dataset_record *fresh = nullptr;
    std::string mapfile;
    int err = read_other(fname, kind, &fresh, mapfile, prn);
    if (err) {
        pprintf(prn, "%s\n", sikvo_errmsg_get());
        return err;
    }
    // The map is recorded only when dset holds no data yet; data appended to an existing dataset
    // do not replace its map. It has to be set before finish_import, after which fresh is gone.
    if (!mapfile.empty() && (dset->Z == nullptr || dset->v == 0)) {
        dataset_set_mapfile(fresh, mapfile.c_str());
    }
    return finish_import(dset, fresh, opt, prn);
}
