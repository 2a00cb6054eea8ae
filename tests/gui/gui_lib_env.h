// The core library and its dot folder for GUI test programs, and small
// file helpers.
#ifndef GUI_LIB_ENV_H
#define GUI_LIB_ENV_H

#include <string>
#include <gtest/gtest.h>
#include <glib.h>

#include "sikvo/libsikvo.h"

struct GuiLibEnv : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
        g_mkdir_with_parents(sikvo_dotdir(), 0755);
    }
};

inline ::testing::Environment *const gui_lib_env_registered =
    ::testing::AddGlobalTestEnvironment(new GuiLibEnv);

// The file's text, or "<missing>".
inline std::string slurp(const std::string &path)
{
    gchar *s = nullptr;
    if (!g_file_get_contents(path.c_str(), &s, nullptr, nullptr)) return "<missing>";
    std::string out = s;
    g_free(s);
    return out;
}

#endif
