// The template bytes themselves, read by the assembler from data/templates.

#include <cstdint>

#ifndef DORVEK_TEMPLATE_DIR
#error "DORVEK_TEMPLATE_DIR names the folder of the built-in templates"
#endif

// The hashes of the files only key the compiler cache; kept in the object.
extern "C" const char dorvek_template_hashes[] = DORVEK_TEMPLATE_HASHES;

#define DORVEK_INCBIN(label, file)                            \
  asm(".section .rodata\n"                                    \
      ".global " #label                                       \
      "_begin\n"                                              \
      ".global " #label                                       \
      "_end\n"                                                \
      ".balign 16\n" #label                                   \
      "_begin:\n"                                             \
      ".incbin \"" DORVEK_TEMPLATE_DIR "/" file "\"\n" #label \
      "_end:\n"                                               \
      ".byte 0\n"                                             \
      ".previous\n")

DORVEK_INCBIN(dorvek_template_2023, "empty_project_2023.rvt.gz");
DORVEK_INCBIN(dorvek_template_2026, "empty_project_2026.rvt.gz");
