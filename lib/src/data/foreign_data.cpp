// The data an R program is given: a table in the dot directory and the R
// lines that read it; the start-up file of an interactive R session.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/datafiles.h"
#include "sikvo/print.h"

namespace {

// R's quoting of a file name: backslashes and double quotes escaped.
std::string r_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        // The escape goes in before the character itself, so C:\new becomes "C:\\new" and R does
        // not read \n as a line break.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool wants_ts(const dataset_record *dset, sikvo_opt opt)
{
    // Frequencies other than 1, 4 and 12 stay a plain data frame, and OPT_F asks for that whatever
    // the frequency.
    return !(opt & OPT_F) && dset->structure == TIME_SERIES &&
           (dset->pd == 1 || dset->pd == 4 || dset->pd == 12);
}

} // namespace

int write_R_data_loader(const dataset_record *dset, sikvo_opt opt, char **lines)
{
    *lines = nullptr;
    if (dset == nullptr || dset->Z == nullptr || dset->v < 2) {
        sikvo_errmsg_set("No data to send");
        return ERR_NO_DATA;
    }
    std::string path = std::string(sikvo_dotdir()) + "Rdata.tmp";
    int err = gui_write_data(path.c_str(), nullptr, dset, OPT_R);
    if (err) {
        return err;
    }
    std::string out =
        "sikvo_data <- read.table(" + r_string(path) + ", header = TRUE, row.names = 1)\n";
    if (wants_ts(dset, opt)) {
        char obs[OBSLEN];
        ntolabel(obs, dset->t1, dset);
        // A label such as 1990:02 gives year 1990 and period 2; one without a colon gives period
        // 1. Base 10 is stated so that a leading zero, as in 08, is not taken for octal.
        long year = strtol(obs, nullptr, 10);
        const char *sub = strchr(obs, ':');
        long period = sub != nullptr ? strtol(sub + 1, nullptr, 10) : 1;
        out += "sikvo_data <- ts(sikvo_data, start = c(" + std::to_string(year) + ", " +
               std::to_string(period) + "), frequency = " + std::to_string(dset->pd) + ")\n";
    }
    *lines = g_strdup(out.c_str());
    return 0;
}

namespace {

std::string r_profile_path(void)
{
    return std::string(sikvo_dotdir()) + "sikvo.Rprofile";
}

} // namespace

int R_program_with_data(const char *text, const dataset_record *dset, sikvo_opt opt, char **program)
{
    std::string out;
    // The loader lines come first, so that the program's own text can use sikvo_data. On an error
    // *program is left untouched; on success the caller owns the string and releases it with
    // g_free.
    if (opt & OPT_D) {
        char *loader = nullptr;
        int err = write_R_data_loader(dset, opt, &loader);
        if (err) {
            return err;
        }
        out = loader;
        g_free(loader);
    }
    if (text != nullptr) {
        out += text;
    }
    *program = g_strdup(out.c_str());
    return 0;
}

int write_sikvo_R_files(const char *buf, const dataset_record *dset, sikvo_opt opt)
{
    char *program = nullptr;
    int err = R_program_with_data(buf, dset, opt, &program);
    if (err) {
        return err;
    }
    std::string path = r_profile_path();
    err = sikvo_write_file_atomic(path.c_str(), program, strlen(program));
    // Released before the result is looked at, so a failed write does not leak the program text.
    g_free(program);
    return err;
}

void delete_sikvo_R_files(void)
{
    std::string path = r_profile_path();
    // The results of both removals are ignored: a file that was not written is no error here.
    g_remove(path.c_str());
    path = std::string(sikvo_dotdir()) + "Rdata.tmp";
    g_remove(path.c_str());
}

const char *sikvo_R_profile(void)
{
    // The string is static so that the pointer outlives the call. The next call rewrites it, so a
    // caller that needs the path for longer must copy it.
    static std::string path;
    path = r_profile_path();
    return path.c_str();
}
