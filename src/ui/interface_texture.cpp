/*
 * Uploads the caller's texels as an OpenGL texture and hands back the cached name until the GLFW
 * context or ImGui's renderer backend changes.
 */
#include "src/ui/interface_texture.hpp"

#include <GLFW/glfw3.h>  // with the system's OpenGL 1.x header
#include <imgui.h>

#include "src/ui/shown_texture_changes.hpp"

namespace dorvek {

unsigned int InterfaceTexture::name(int width, int height, std::span<const std::uint8_t> texels) {
  GLFWwindow* current = glfwGetCurrentContext();
  void* backend = ImGui::GetCurrentContext() ? ImGui::GetIO().BackendRendererUserData : nullptr;
  // A hit ignores the size and texels passed in, and a 0 from a failed attempt is likewise kept
  // for this pair.
  if (current == context_ && backend == renderer_) return texture_;
  // The old name belonged to a context that may be gone: forget it.
  context_ = current;
  renderer_ = backend;
  texture_ = 0;
  if (!context_ || !renderer_ || texels.size() != static_cast<std::size_t>(width) * height * 4)
    return 0;
  GLint bound = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 is uploaded; the default minifying filter expects mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows are tightly packed: under an alignment of 8, a 3-texel row of 12 bytes would be read as
  // 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  texture_ = texture;
  note_shown_texture_change();
  return texture_;
}

}  // namespace dorvek
