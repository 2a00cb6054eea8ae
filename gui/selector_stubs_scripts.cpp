// Placeholder for the remembered export list, until it is built.
#include "gui_stubs_gui6.h"

void set_selector_storelist(const char *s) {}
