// The plot file the last plotting call wrote, read back by the plot reader.
#ifndef TESTS_PLOT_READBACK_H
#define TESTS_PLOT_READBACK_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <glib.h>
#include <gtest/gtest.h>

#include "read_file.h"
#include "sikvo/libsikvo.h"

struct SpecFree {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};
using Spec = std::unique_ptr<plotspec, SpecFree>;

// The dataset, when given, lets the reader check the plot's series names.
inline Spec read_back(const dataset_record *d = nullptr)
{
    Spec spec(plotspec_new());
    g_strlcpy(spec->file_name, sikvo_plotfile(), sizeof spec->file_name);
    EXPECT_EQ(plotspec_read_file(spec.get(), d), 0) << read_file(sikvo_plotfile());
    return spec;
}

// The text plotspec_print writes for spec.
inline std::string print_spec(plotspec *spec)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    EXPECT_EQ(plotspec_print(spec, fp), 0);
    fclose(fp);
    std::string s(buf, len);
    free(buf);
    return s;
}

#endif
