// The saved objects of a session archive: a model, a VAR or an equation
// system rebuilt from its XML file over data of the shape it was saved
// with (40 quarterly observations of y, x1 and x2).
#include "fuzz_common.h"

#include <cstring>
#include <libxml/parser.h>

#include "sikvo/system.h"
#include "sikvo/var.h"
#include "sikvo/xmlutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start();
    static fuzz::dataset_ptr dset = fuzz::saved_objects_dataset();
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data), (int) size, "object.xml",
                                  nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    int err = 0;
    if (root == nullptr) {
        // nothing to rebuild
    } else if (!xmlStrcmp(root->name, (const xmlChar *) "sikvo-model")) {
        sikvo_model_free(sikvo_model_from_XML(root, doc, dset.get(), &err));
    } else if (!xmlStrcmp(root->name, (const xmlChar *) "sikvo-VAR")) {
        sikvo_VAR_free(sikvo_VAR_from_XML(root, doc, dset.get(), &err));
    } else {
        equation_system_destroy(equation_system_from_XML(root, doc, &err));
    }
    xmlFreeDoc(doc);
    return 0;
}
