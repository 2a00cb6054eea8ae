// The sub-sample of a dataset in "session.xml".
#include <cstdlib>
#include <cstring>

#include "sikvo/xmlutil.h"
#include "sikvo/strutils.h"

// Writes the sub-sample of a dataset as XML and reads a mask back. A full dataset writes nothing,
// a resampled one its seed and size, and any other one digit per observation of the full dataset,
// followed by the restriction if there is one. sikvo_xml_get_submask turns such digits back into a
// mask that the caller owns.
void write_dataset_submask(const dataset_record *dset, PRN *prn)
{
    if (dset == nullptr || dset->fullset == nullptr || dset->submask == nullptr) return;
    // RESAMPLED is a marker and not a real mask, so it must be tested before the loop below
    // indexes submask.
    if (dset->submask == RESAMPLED) {
        pprintf(prn, " <resample seed=\"%llu\" n=\"%d\"/>\n", dset->rseed, dset->n);
        return;
    }
    const int n = dset->fullset->n;
    pprintf(prn, " <submask length=\"%d\">", n);
    for (int t = 0; t < n; t++) pputs(prn, dset->submask[t] ? "1" : "0");
    pputs(prn, "</submask>\n");
    if (dset->restriction != nullptr) {
        pputs(prn, " <restriction>");
        sikvo_xml_put_string(dset->restriction, prn);
        pputs(prn, "</restriction>\n");
    }
}

int sikvo_xml_get_submask(xmlNodePtr node, xmlDocPtr doc, int n, char **pmask)
{
    *pmask = nullptr;
    int len = 0;
    char *s = sikvo_xml_node_get_trimmed_string(node, doc);
    // The length attribute, the text and the caller's n must all agree, and at least one
    // observation must be selected, so an all-zero mask is refused.
    bool ok = s != nullptr && sikvo_xml_get_prop_as_int(node, "length", &len) && len == n &&
              (int) strlen(s) == n && strspn(s, "01") == (size_t) n && strchr(s, '1') != nullptr;
    if (!ok) {
        free(s);
        sikvo_errmsg_set("The sub-sample mask does not fit the data");
        return ERR_BAD_DATA;
    }
    // The digits become the numbers 0 and 1 in place: the text 0110 turns into 0, 1, 1, 0. From
    // here on it is no longer a string.
    for (int t = 0; t < n; t++) s[t] = (char) (s[t] == '1');
    *pmask = s;
    return 0;
}
