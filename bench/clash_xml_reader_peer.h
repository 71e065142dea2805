#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* A checksum of the names and values read, or -1 when libxml2 refuses the
 * document. */
long clash_xml_reader_pass(const char* bytes, int size);

#ifdef __cplusplus
}
#endif
