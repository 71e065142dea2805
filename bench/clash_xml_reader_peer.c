/* The peer of the clash report reader: one pass of libxml2's xmlReader over
 * the same bytes, touching every node's name and value as a reader that
 * builds records must. Plain C, as libxml2's own users write it. */

#include <libxml/xmlreader.h>

#include "clash_xml_reader_peer.h"

long clash_xml_reader_pass(const char* bytes, int size) {
  xmlTextReaderPtr reader = xmlReaderForMemory(bytes, size, "report.xml", NULL, 0);
  if (!reader) return -1;
  long seen = 0;
  int ret;
  while ((ret = xmlTextReaderRead(reader)) == 1) {
    const xmlChar* name = xmlTextReaderConstName(reader);
    if (name) seen += name[0];
    if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
      while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
        const xmlChar* value = xmlTextReaderConstValue(reader);
        if (value) seen += value[0];
      }
    } else if (xmlTextReaderHasValue(reader)) {
      const xmlChar* value = xmlTextReaderConstValue(reader);
      if (value) seen += value[0];
    }
  }
  xmlFreeTextReader(reader);
  return ret == 0 ? seen : -1;
}
