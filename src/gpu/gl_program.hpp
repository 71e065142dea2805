#pragma once

// Compiling and linking one OpenGL program from its vertex and fragment
// sources, with the compiler's and linker's messages added to `error`.
// Internal to src/gpu; needs a current OpenGL 4.5 context.

#include <string>

#include <epoxy/gl.h>

namespace dorvek {

GLuint link_gl_program(const char* label, const std::string& vertex_source,
                       const std::string& fragment_source, std::string& error);

}  // namespace dorvek
