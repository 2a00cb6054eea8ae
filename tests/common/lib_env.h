// Starts the core library once per test program and stops it at the end;
// include it in the test programs of the core that need no fixture of
// their own.
#ifndef TESTS_LIB_ENV_H
#define TESTS_LIB_ENV_H

#include <string>
#include <glib.h>
#include <gtest/gtest.h>

#include "read_file.h"
#include "sikvo/libsikvo.h"

struct lib_env : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
    }
    void TearDown() override { libsikvo_cleanup(); }
};

inline ::testing::Environment *const lib_env_registered =
    ::testing::AddGlobalTestEnvironment(new lib_env);

#endif
