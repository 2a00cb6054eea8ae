/* Helpers for the XML that the library writes and reads. */
#ifndef SIKVO_XMLUTIL_H
#define SIKVO_XMLUTIL_H

#include <libxml/tree.h>
#include <libxml/parser.h>

#include "sikvo/print.h"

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

#endif
