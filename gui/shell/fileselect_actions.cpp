// What sikvo does with the names its file chooser gives, beyond the scripts
// and texts that the shared chooser handles itself: data, sessions,
// databases, packages, graphs, markers and labels, folders of settings.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "fileselect.h"
#include "sikvo/libsikvo.h"
#include "base_utils.h"
#include "dialogs.h"
#include "database.h"
#include "datafiles.h"
#include "fnsave.h"
#include "gpt_control.h"
#include "gpt_dialog.h"
#include "graphics.h"
#include "gui_utils.h"
#include "library.h"
#include "session.h"
#include "session_xml.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "viewers.h"

namespace {

// Routes a chosen file name by its action code: sikvo_file_open_action hands it to an opener and
// sikvo_file_save_action to a saver, with the chooser's data pointer where the action needs it.
// Data files and session archives open in two steps: set_tryfile stores the name, then an open
// call follows that gets no name of its own. The save side tells by its return value whether the
// action was handled and through *err how it went. save_map_plot works apart from both and turns a
// map's plot text into an output file by way of a temporary file.
constexpr int NAMELEN = 1024;

// A zip archive is taken as a saved session and anything else as a script, which opens in the
// viewing role when it lies under a system prefix and in the editing role otherwise.
void open_session_file(const char *fname)
{
    if (sikvo_is_pkzip_file(fname)) {
        set_tryfile(fname);
        verify_open_session();
        return;
    }
    windata_t *w = has_system_prefix(fname, 3) ? view_script(fname, 0, SCRIPT_VIEW)
                                               : view_script(fname, 1, TUVIK_SCRIPT_EDIT);
    // scriptfile changes only when a window did open, so a failed open leaves the earlier name in
    // force.
    if (w != nullptr) {
        g_strlcpy(scriptfile, fname, MAXLEN);
    }
}

void open_data_file(const char *fname, int action)
{
    set_tryfile(fname);
    if (action == AppendData) {
        do_open_data(nullptr, AppendData);
    } else {
        verify_open_data(nullptr, OpenData, FALSE);
    }
}

// The first match decides, so README.csv opens as data although it also meets the text test
// further down.
void open_any_file(const char *fname, windata_t *vwin)
{
    static const char *data_sfx[] = {".sdx", ".sdxb", ".csv", ".csv.gz", ".json", ".geojson",
                                     ".shp"};
    if (has_suffix(fname, ".inp")) {
        filesel_open_script(fname, vwin);
        return;
    }
    for (const char *s : data_sfx) {
        if (has_suffix(fname, s)) {
            open_data_file(fname, OpenData);
            return;
        }
    }
    // Only the last part of the path is searched, so a folder called README does not turn the
    // files in it into text.
    gchar *base = g_path_get_basename(fname);
    bool text = strstr(base, "README") != nullptr || has_suffix(fname, ".txt");
    g_free(base);
    if (text) {
        view_file(fname, 0, 0, 78, 370, TEXT_FILE_VIEW);
    } else {
        win32_open_file(fname);
    }
}

int save_boot_data(const char *fname)
{
    int err = bootstrap_save_data(fname);
    if (err) {
        gui_errmsg(err);
    }
    return err;
}

} // namespace

int save_map_plot(windata_t *vwin, const char *text, const char *fname)
{
    std::string tmp = std::string(sikvo_dotdir()) + "geoplot_save.tmp";
    GError *gerr = nullptr;
    int err = 0;
    if (!g_file_set_contents(tmp.c_str(), text, -1, &gerr)) {
        errbox(gerr->message);
        g_error_free(gerr);
        return ERR_FILE_OPEN;
    }
    char *gfile = session_graph_get_filename((session_graph *) vwin->data);
    // A graph file graph1 gives graph1.dat. A null name is replaced by an empty one because a
    // std::string must not be built from a null pointer.
    std::string dname = std::string(gfile != nullptr ? gfile : "") + ".dat";
    free(gfile);
    err = transcribe_geoplot_file(tmp.c_str(), fname, dname.c_str());
    if (err) {
        gui_errmsg(err);
    }
    // Reached whether or not the transcription worked, so the temporary file does not outlive it.
    g_remove(tmp.c_str());
    return err;
}

void sikvo_file_open_action(const char *fname, int action, int datatype, gpointer data)
{
    // Without a file only PLOTBARS_FILE has work to do: its setter receives the null name. The
    // return keeps null from the copy and the openers below.
    if (fname == nullptr) {
        if (action == PLOTBARS_FILE) {
            set_plotbars_filename(nullptr, data);
        }
        return;
    }
    char buf[NAMELEN];
    // The two database openers get this copy instead of the caller's string; a name over 1023
    // bytes is cut, as the last byte holds the NUL.
    g_strlcpy(buf, fname, sizeof buf);
    windata_t *vwin = datatype == FSEL_DATA_VWIN ? (windata_t *) data : nullptr;
    switch (action) {
    case OpenData: case AppendData: open_data_file(fname, action); break;
    case RATSDB: open_rats_window(buf); break;
    case PcGiveDB: open_bn7_window(buf); break;
    case OPEN_SESSION: open_session_file(fname); break;
    case AddMarkers: do_add_markers(fname); break;
    case ADD_LABELS: do_add_labels(fname); break;
    case PLOTBARS_FILE: set_plotbars_filename(fname, data); break;
    case OPEN_SPK: edit_function_package(fname); break;
    case OPEN_ANY: open_any_file(fname, vwin); break;
    case UPLOAD_PKG: upload_specified_package(fname); break;
    case INSTALL_PKG: do_local_pkg_install(fname); break;
    default: break;
    }
}

// Carries out a save action of sikvo's own, its result in *err; 0 when the
// action is not one of them (the chooser then saves a window's text).
int sikvo_file_save_action(char *fname, int action, int datatype, gpointer data, int *err)
{
    // err must not be null. It is written only for a handled action, and the return value is 1
    // even when that action failed.
    int &e = *err;
    switch (action) {
    case SAVE_SESSION: e = save_session(fname); return 1;
    case SAVE_GRAPH: e = save_graph_to_file((png_plot *) data, fname); return 1;
    case SAVE_GRAPHIC: e = save_graphic_to_file(data, fname); return 1;
    case SAVE_SESSION_CMDS: e = save_session_commands(fname); return 1;
    case SAVE_SPK: e = save_function_package(fname, data); return 1;
    case SAVE_SPK_AS_SCRIPT: e = save_function_package_as_script(fname, data); return 1;
    case SAVE_SPK_SPEC: e = save_function_package_spec(fname, data); return 1;
    case SAVE_SPK_ZIP: e = save_function_package_zipfile(fname, data); return 1;
    case SAVE_BOOT_DATA: e = save_boot_data(fname); return 1;
    case SAVE_MARKERS: e = do_save_markers(fname); return 1;
    case SAVE_LABELS: e = do_save_labels(fname); return 1;
    case SET_WORKDIR: set_working_dir_callback(data, fname); e = 0; return 1;
    case SET_SPK_DIR: e = set_alternate_spk_dir(data, fname); return 1;
    case SET_DB_DIR: e = set_db_dir_callback(data, fname); return 1;
    case SELECT_PDF: e = set_package_pdfname(fname, data); return 1;
    default: break;
    }
    // The range test relies on the order of the action codes: a code added between SAVE_DATA and
    // COPY_CSV also goes to do_store.
    if ((action >= SAVE_DATA && action <= COPY_CSV) || action == EXPORT_GEOJSON ||
        action == STORE_GEOJSON) {
        e = do_store(fname, action, data);
        return 1;
    }
    return 0;
}
