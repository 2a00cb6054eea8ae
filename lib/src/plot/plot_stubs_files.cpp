// Placeholder for writing map plots, until it is built.
#include "sikvo/plot.h"

int transcribe_geoplot_file(const char *, const char *, const char *)
{
    return sikvo_not_implemented("transcribe_geoplot_file");
}
