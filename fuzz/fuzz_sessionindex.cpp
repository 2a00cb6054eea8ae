// A session folder's index with the members it names, read as opening a
// session reads it: the models rebuilt and placed in the model table, the
// graph entries checked and the texts taken, over data of the shape the
// seed's model was saved with. The input is three pieces: the index, the
// member "model.1" and the member "graph.1".
#include "fuzz_common.h"

#include <glib/gstdio.h>

#include "gui_hooks.h"
#include "session.h"
#include "session_xml.h"
#include "sikvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    static bool hooks = (sikvo_install_gui_hooks(), true);
    (void) hooks;
    static fuzz::dataset_ptr dset = fuzz::saved_objects_dataset();
    dataset = dset.get();
    std::string dir = fuzz::path_of("session");
    sikvo_deltree(dir.c_str());
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::vector<std::string_view> part = fuzz::pieces(fuzz::as_text(data, size), 3);
    const char *names[] = {"session.xml", "model.1", "graph.1"};
    for (size_t i = 0; i < part.size(); i++) fuzz::write_file("session/" + std::string(names[i]), part[i]);
    int failed = 0;
    read_session_index(dir.c_str(), &failed);
    // what the entries made goes, so that no run sees the one before
    free_session(0);
    sikvo_clear_object_stack();
    set_as_last_model(nullptr, 0);
    dataset = nullptr;
    return 0;
}
