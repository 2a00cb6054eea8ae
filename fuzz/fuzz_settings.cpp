// The user's settings file with its recent-file lists, read as the GUI
// reads it at start-up (without putting the settings in force).
#include "fuzz_common.h"

#include "settings.h"
#include "gui_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    static bool hooks = (sikvo_install_gui_hooks(), true);
    (void) hooks;
    std::string path = fuzz::write_file("settings", fuzz::as_text(data, size));
    int updated = 0;
    read_settings_file(path.c_str(), &updated);
    return 0;
}
