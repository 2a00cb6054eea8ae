// Times one import_csv() of the file named on the command line and prints
// the time, the size read and how much the read grew the resident memory
// of the process at its peak.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#include "sikvo/datafiles.h"
#include "sikvo/dataset.h"

namespace {

// The resident memory now, in kB.
long rss_kb()
{
    FILE *fp = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (fp != nullptr && fgets(line, sizeof line, fp) != nullptr) {
        if (strncmp(line, "VmRSS:", 6) == 0) kb = atol(line + 6);
    }
    if (fp) fclose(fp);
    return kb;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s file.csv\n", argv[0]);
        return 2;
    }
    win32_set_sikvodir();
    libsikvo_init();
    dataset_record *dset = datainfo_new();
    long before = rss_kb();
    auto t0 = std::chrono::steady_clock::now();
    int err = import_csv(argv[1], dset, OPT_NONE, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    if (err) {
        fprintf(stderr, "import failed: %s\n", sikvo_errmsg_get());
        return 1;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    printf("sikvo import_csv: %.4f s (%d series x %d rows), peak RSS %.1f MB, read grew RSS by %.1f MB\n",
           std::chrono::duration<double>(t1 - t0).count(), dset->v - 1, dset->n, ru.ru_maxrss / 1024.0,
           (ru.ru_maxrss - before) / 1024.0);
    destroy_dataset(dset);
    libsikvo_cleanup();
    return 0;
}
