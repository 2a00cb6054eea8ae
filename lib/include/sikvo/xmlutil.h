/* Helpers for the XML that the library writes and reads. */
#ifndef SIKVO_XMLUTIL_H
#define SIKVO_XMLUTIL_H
#include "sikvo/api.h"

#include <libxml/tree.h>
#include <libxml/parser.h>

#include "sikvo/print.h"
#include "sikvo/model.h"
#include "sikvo/var.h"

SIKVO_API_BEGIN

void sikvo_xml_header(PRN *prn);
/* Non-zero when s can be written as XML text without escaping. */
int sikvo_xml_validate(const char *s);
/* A new copy of s with &, <, >, " and ' escaped, or NULL when out of memory. */
char *sikvo_xml_encode(const char *s);
void sikvo_xml_put_string(const char *s, PRN *prn);
/* Parses a file and checks its root element's name; 0 on success. */
int sikvo_xml_open_doc_root(const char *fname, const char *rootname,
                            xmlDocPtr *pdoc, xmlNodePtr *pnode);
int sikvo_xml_read_buffer(const char *buf, const char *rootname,
                          xmlDocPtr *pdoc, xmlNodePtr *pnode);
/* The node's text with white space trimmed (free with free), or NULL. */
char *sikvo_xml_node_get_trimmed_string(xmlNodePtr node, xmlDocPtr doc);
/* Non-zero when the attribute is present and holds an integer. */
int sikvo_xml_get_prop_as_int(xmlNodePtr node, const char *name, int *value);
int sikvo_xml_get_prop_as_double(xmlNodePtr node, const char *name, double *value);
int sikvo_xml_get_prop_as_bool(xmlNodePtr node, const char *name);

/* Arrays of numbers as one element: <tag count="n">v1 v2 ...</tag>, at
   round-trip precision in any locale. The readers check the count against
   the values found and against maxn; *n receives the count. */
void sikvo_xml_put_doubles(PRN *prn, const char *tag, const double *x, int n);
void sikvo_xml_put_ints(PRN *prn, const char *tag, const int *v, int n);
double *sikvo_xml_get_doubles(xmlNodePtr node, xmlDocPtr doc, int maxn, int *n, int *err);
int *sikvo_xml_get_ints(xmlNodePtr node, xmlDocPtr doc, int maxn, int *n, int *err);
/* A matrix as <tag rows="r" cols="c"><values .../></tag> (nothing for
   NULL), and read back with its size checked (at most a million
   elements); NULL with *err and the message set on failure. */
void sikvo_xml_put_matrix(PRN *prn, const char *tag, const sikvo_matrix *m);
sikvo_matrix *sikvo_xml_get_matrix(xmlNodePtr node, xmlDocPtr doc, int *err);
/* A new copy (free with free) of the attribute's text, or NULL. */
char *sikvo_xml_get_prop_string(xmlNodePtr node, const char *name);

/* ---- models and sub-samples in session files ---- */

/* Writes the model as a "sikvo-model" element carrying saveflags. */
int sikvo_model_serialize(const MODEL *pmod, int saveflags, PRN *prn);
/* Rebuilds a model from its "sikvo-model" element; every count and
   position is checked against the element and, when given, the dataset. */
MODEL *sikvo_model_from_XML(xmlNodePtr node, xmlDocPtr doc, const dataset_record *dset, int *err);
/* Writes the VAR, its matrices and equations as a "sikvo-VAR" element
   carrying saveflags. */
int sikvo_VAR_serialize(const VAR_model *var, int saveflags, PRN *prn);
/* Rebuilds a VAR from its "sikvo-VAR" element; sizes, lists and matrices
   are checked against each other and, when given, the dataset. */
VAR_model *sikvo_VAR_from_XML(xmlNodePtr node, xmlDocPtr doc, const dataset_record *dset, int *err);
/* The dataset's sub-sample as "submask" (and "restriction") elements;
   nothing when the full sample is in use. */
void write_dataset_submask(const dataset_record *dset, PRN *prn);
/* Reads a "submask" element into a new mask of the full dataset's length n
   (free with free); the mask must keep at least one observation. */
int sikvo_xml_get_submask(xmlNodePtr node, xmlDocPtr doc, int n, char **pmask);

SIKVO_API_END
#endif
