// The PDF manuals: which file a manual is, where it is found or fetched,
// and opening it, at a named destination when one is given.
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "sikvo/net.h"
#include "helpfiles.h"
#include "dialogs.h"
#include "notyet.h"
#include "update.h"
#include "settings.h"
#include "sikvowin32.h"

namespace {

// These kinds are passed about in place of file names, and edition() turns one into a name.
// MAN_X13 has no row in manual_files because its file depends on which program is in use.
enum manual_kind {
    MAN_GUIDE = 1, MAN_REF = 2, MAN_GNUPLOT = 3, MAN_X13 = 4, MAN_KEYS = 5, MAN_PRIMER = 6,
    MAN_PKGBOOK = 7, MAN_MPI = 8, MAN_SVM = 9, MAN_DBN = 10, MAN_MAPS = 11, MAN_LPSOLVE = 12
};

// Letter and A4 editions by kind (a single name where there is one).
const struct {
    int kind;
    const char *letter, *a4;
} manual_files[] = {
    {MAN_GUIDE, "sikvo-guide.pdf", "sikvo-guide-a4.pdf"},
    {MAN_REF, "sikvo-ref.pdf", "sikvo-ref-a4.pdf"},
    {MAN_GNUPLOT, "gnuplot.pdf", "gnuplot.pdf"},
    {MAN_KEYS, "sikvo-keys.pdf", "sikvo-keys-a4.pdf"},
    {MAN_PRIMER, "tuvik-primer.pdf", "tuvik-primer-a4.pdf"},
    {MAN_PKGBOOK, "pkgbook.pdf", "pkgbook-a4.pdf"},
    {MAN_MPI, "sikvo-mpi.pdf", "sikvo-mpi-a4.pdf"},
    {MAN_SVM, "sikvo-svm.pdf", "sikvo-svm-a4.pdf"},
    {MAN_DBN, "dbnomics.pdf", "dbnomics-a4.pdf"},
    {MAN_MAPS, "geoplot.pdf", "geoplot-a4.pdf"},
    {MAN_LPSOLVE, "sikvo-lpsolve.pdf", "sikvo-lpsolve-a4.pdf"},
};

// Translations, by the first two letters of the locale, with the question
// asked before one is used (as it stands, untranslated).
const struct {
    const char *lang;
    int kind;
    const char *file, *question;
} translations[] = {
    {"es", MAN_REF, "sikvo-ref-es.pdf", "¿Mostrar traducción al español?"},
    {"gl", MAN_REF, "sikvo-ref-gl.pdf", "Mostrar tradución ao galego?"},
    {"it", MAN_REF, "sikvo-ref-it.pdf", "Mostra traduzione in italiano?"},
    {"pt", MAN_REF, "sikvo-ref-pt.pdf", "Mostrar portugues tradução?"},
    {"ru", MAN_PRIMER, "tuvik-primer-ru.pdf", "Показать перевод на русский язык?"},
};

// A menu action missing from this table opens the guide, since kind_of_action() falls back to
// MAN_GUIDE.
const struct {
    const char *action;
    int kind;
} manual_actions[] = {
    {"PDFCmdRef", MAN_REF},   {"KbdRef", MAN_KEYS},     {"Primer", MAN_PRIMER},
    {"Pkgbook", MAN_PKGBOOK}, {"GeoplotDoc", MAN_MAPS}, {"sikvoMPI", MAN_MPI},
    {"sikvoSVM", MAN_SVM},    {"sikvoDBN", MAN_DBN},    {"sikvoLpsolve", MAN_LPSOLVE},
};

// -1 not yet tried this run, 0 the user's doc folder cannot be written, 1
// it can.
int userdoc_writable = -1;

// A locale name shorter than two characters gives "", which matches no translation.
std::string locale_lang(void)
{
    std::string loc = win32_locale_name();
    return loc.size() >= 2 ? loc.substr(0, 2) : "";
}

std::string edition(int kind, bool a4)
{
    if (kind == MAN_X13) {
        return sikvo_x12_is_x13() ? "docX13AS.pdf" : "x12adocV03.pdf";
    }
    for (const auto &m : manual_files) {
        if (m.kind == kind) return a4 ? m.a4 : m.letter;
    }
    // A kind with no row in the table gets the guide instead of an empty name.
    return a4 ? "sikvo-guide-a4.pdf" : "sikvo-guide.pdf";
}

// A pref of 0 gives the letter edition and asks nothing; other values give A4 or a translation.
// With MAN_REF, pref 1 and a locale starting "es", the Spanish question is put: an answer of 0
// gives sikvo-ref-es.pdf, any other sikvo-ref-a4.pdf.
std::string manual_name(int kind, int pref)
{
    if (pref == 0 || kind == MAN_GNUPLOT || kind == MAN_X13) {
        return edition(kind, false);
    }
    // A translation of some other manual needs its kind added to this test as well as a row in the
    // table.
    if (kind == MAN_REF || kind == MAN_PRIMER) {
        std::string lang = locale_lang();
        for (const auto &t : translations) {
            if (t.kind == kind && lang == t.lang) {
                return yes_no_dialog(nullptr, t.question, nullptr) == 0 ? t.file
                                                                        : edition(kind, true);
            }
        }
    }
    return edition(kind, true);
}

bool readable(const std::string &path)
{
    return sikvo_test_fopen(path.c_str(), "r") == 0;
}

// The X-13 program's own "docs" folder, or "".
std::string x13_docs_path(const std::string &name)
{
    std::string prog = sikvo_x12_arima();
    size_t k = prog.find_last_of("/\\");
    return k == std::string::npos ? "" : prog.substr(0, k + 1) + "docs" + G_DIR_SEPARATOR + name;
}

// Finds out by making a file and removing it again, once per run; later calls reuse the answer
// whatever dir and name they pass.
bool userdoc_can_be_written(const std::string &dir, const std::string &name)
{
    if (userdoc_writable < 0) {
        // Set before the attempt, so that a failure at either step below is remembered as "cannot
        // be written".
        userdoc_writable = 0;
        if (sikvo_mkdir(dir.c_str()) == 0) {
            std::string probe = dir + G_DIR_SEPARATOR + name;
            // Opening for "w" would empty an existing manual of this name, but the search has
            // already failed to read this same path before a download is tried.
            FILE *fp = sikvo_fopen(probe.c_str(), "w");
            if (fp != nullptr) {
                userdoc_writable = 1;
                fclose(fp);
                sikvo_remove(probe.c_str());
            }
        }
    }
    return userdoc_writable == 1;
}

// Fills path only on success. A failure is reported to the user here, so callers just pass the
// code on.
int download_manual(const std::string &name, char *path)
{
    std::string dir = std::string(sikvo_dotdir()) + "doc";
    // Stays 1 when the folder cannot be written, so that case counts as a failure too.
    int err = 1;
    if (userdoc_can_be_written(dir, name)) {
        std::string target = dir + G_DIR_SEPARATOR + name;
        err = retrieve_manfile(name.c_str(), target.c_str());
        if (err == 0) {
            g_strlcpy(path, target.c_str(), MAXLEN);
            return 0;
        }
    }
    const char *msg = sikvo_errmsg_get();
    errbox(msg != nullptr && *msg ? msg : _("Failed to download file"));
    return err;
}

int kind_of_action(const char *action)
{
    for (const auto &a : manual_actions) {
        if (action != nullptr && strcmp(action, a.action) == 0) return a.kind;
    }
    return MAN_GUIDE;
}

// The path is filled only when the search or download returns 0, so nothing is opened after an
// error.
int open_manual(int kind, int pref, const char *dest)
{
    char path[MAXLEN];
    int err = find_or_download_pdf(kind, pref, path);
    if (err == 0) {
        err = dest != nullptr ? win32_open_pdf(path, dest) : win32_open_file(path);
    }
    return err;
}

} // namespace

// Returns 0 with path filled, or nonzero with path left alone. The caller's buffer must hold
// MAXLEN bytes, the limit used for each copy.
int find_or_download_pdf(int kind, int pref, char *path)
{
    // The name is settled once, before the search, so the translation question comes up at most
    // once per call.
    std::string name = manual_name(kind, pref);
    if (get_windebug()) fprintf(stderr, "pdf help: looking for '%s'\n", name.c_str());
    // The order is the order of preference: the installed doc folder, the current directory, the
    // X-13 program's docs, then the user's folder, where earlier downloads were put.
    std::string places[] = {
        std::string(sikvo_home()) + "doc" + G_DIR_SEPARATOR + name,
        name,
        kind == MAN_X13 ? x13_docs_path(name) : "",
        std::string(sikvo_dotdir()) + "doc" + G_DIR_SEPARATOR + name,
    };
    for (const std::string &p : places) {
        if (!p.empty() && readable(p)) {
            g_strlcpy(path, p.c_str(), MAXLEN);
            return 0;
        }
    }
    return download_manual(name, path);
}

void display_pdf_help(GtkAction *action, gpointer)
{
    display_pdf_help_for(action != nullptr ? gtk_action_get_name(action) : nullptr);
}

// The SVM action is answered before the table is consulted, and returns 0 because showing the
// message is not an error.
int display_pdf_help_for(const char *action)
{
    if (action != nullptr && strcmp(action, "sikvoSVM") == 0) {
        // there is no such estimator to document
        infobox(_("sikvo has no support vector machine (SVM) estimator, so there is no guide to it"));
        return 0;
    }
    return open_manual(kind_of_action(action), get_manpref(), nullptr);
}

int display_guide_chapter(const char *dest)
{
    return open_manual(MAN_GUIDE, get_manpref(), dest);
}

int display_gnuplot_help(void)
{
    return open_manual(MAN_GNUPLOT, 0, nullptr);
}

int display_x13a_help(void)
{
    return open_manual(MAN_X13, 0, nullptr);
}

int get_pdf_path(const char *name, char *path)
{
    // help texts link to the letter edition by its file name
    for (const auto &m : manual_files) {
        // Pref 0 makes the search look for the same letter edition that was matched, with no
        // translation offered. An A4 name such as sikvo-ref-a4.pdf matches no row and gives 1.
        if (strcmp(name, m.letter) == 0) return find_or_download_pdf(m.kind, 0, path);
    }
    return 1;
}

// Opens fname as given, without searching the manual folders or downloading.
int sikvo_show_pdf(const char *fname, const char *dest)
{
    return dest != nullptr ? win32_open_pdf(fname, dest) : win32_open_file(fname);
}
