/*
 * Builds, frees and resolves the GL objects behind one picture. Below two samples, drawing goes
 * straight into the picture texture, and draw_fbo and resolve_fbo name the same framebuffer. From
 * two samples up, draw_fbo holds multisampled renderbuffers, and a resolve copies their colour
 * into the texture. Release and resolve tell the two layouts apart by comparing those names. The
 * order is ensure, draw into draw_fbo, resolve, then use the picture.
 */
#include "src/gpu/gl_picture_target.hpp"

#include "src/ui/shown_texture_changes.hpp"

namespace dorvek {

bool PictureTarget::ensure(PictureSize new_size, std::uint32_t sample_count, bool depth_stencil) {
  PictureTarget& t = *this;
  const PictureSize size = new_size;
  const std::uint32_t samples = sample_count;
  // Multisampled targets get depth whatever the caller asked, and this is settled before the
  // comparison; otherwise a request for samples without depth would never match and would rebuild
  // on each call.
  const bool with_depth = depth_stencil || samples >= 2;
  if (t.exists() && t.size == size && t.samples == samples && (t.depth != 0) == with_depth)
    return false;
  // Releasing resets every field of t, so the new size and samples are stored after it.
  release_picture_target(t);
  // A new texture, maybe under the old one's name.
  note_shown_texture_change();
  t.size = size;
  t.samples = samples;
  const auto w = static_cast<GLsizei>(size.width), h = static_cast<GLsizei>(size.height);
  glCreateTextures(GL_TEXTURE_2D, 1, &t.picture);
  glTextureStorage2D(t.picture, 1, GL_RGBA8, w, h);
  glTextureParameteri(t.picture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(t.picture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glObjectLabel(GL_TEXTURE, t.picture, -1, "dorvek picture");
  glCreateFramebuffers(1, &t.resolve_fbo);
  glNamedFramebufferTexture(t.resolve_fbo, GL_COLOR_ATTACHMENT0, t.picture, 0);
  if (!with_depth) {
    t.draw_fbo = t.resolve_fbo;
    glObjectLabel(GL_FRAMEBUFFER, t.draw_fbo, -1, "dorvek pass");
    return true;
  }
  glCreateRenderbuffers(1, &t.depth);
  if (samples >= 2) {
    glCreateRenderbuffers(1, &t.msaa_colour);
    glNamedRenderbufferStorageMultisample(t.msaa_colour, static_cast<GLsizei>(samples), GL_RGBA8, w,
                                          h);
    glObjectLabel(GL_RENDERBUFFER, t.msaa_colour, -1, "dorvek target");
    glNamedRenderbufferStorageMultisample(t.depth, static_cast<GLsizei>(samples),
                                          GL_DEPTH24_STENCIL8, w, h);
    glCreateFramebuffers(1, &t.draw_fbo);
    glNamedFramebufferRenderbuffer(t.draw_fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   t.msaa_colour);
    glNamedFramebufferRenderbuffer(t.draw_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   t.depth);
    glObjectLabel(GL_FRAMEBUFFER, t.draw_fbo, -1, "dorvek pass");
  } else {
    glNamedRenderbufferStorage(t.depth, GL_DEPTH24_STENCIL8, w, h);
    glNamedFramebufferRenderbuffer(t.resolve_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   t.depth);
    t.draw_fbo = t.resolve_fbo;
    glObjectLabel(GL_FRAMEBUFFER, t.draw_fbo, -1, "dorvek pass");
  }
  glObjectLabel(GL_RENDERBUFFER, t.depth, -1, "dorvek target");
  // True also means the new picture's contents are undefined until something is drawn.
  return true;
}

void release_picture_target(PictureTarget& t) {
  // A shared framebuffer is left for the next line, so it is deleted once.
  if (t.draw_fbo && t.draw_fbo != t.resolve_fbo) glDeleteFramebuffers(1, &t.draw_fbo);
  if (t.resolve_fbo) glDeleteFramebuffers(1, &t.resolve_fbo);
  if (t.picture) glDeleteTextures(1, &t.picture);
  if (t.msaa_colour) glDeleteRenderbuffers(1, &t.msaa_colour);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  // With the names back at zero, a second release deletes nothing.
  t = {};
}

void resolve_picture_target(const PictureTarget& t) {
  if (t.draw_fbo == t.resolve_fbo) return;
  const auto w = static_cast<GLint>(t.size.width), h = static_cast<GLint>(t.size.height);
  // Resolving samples needs source and destination rectangles of equal size. Only colour is
  // copied; depth stays behind.
  glBlitNamedFramebuffer(t.draw_fbo, t.resolve_fbo, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
}

void resolve_picture_target(const PictureTarget& t, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, const float rgba[4]) {
  if (t.draw_fbo == t.resolve_fbo) return;
  const auto w = static_cast<std::int32_t>(t.size.width),
             h = static_cast<std::int32_t>(t.size.height);
  if (x <= 0 && y <= 0 && x + width >= w && y + height >= h) return resolve_picture_target(t);
  // Everything outside the rectangle ends up as rgba, so it has to match the colour the pass was
  // cleared with, or the rectangle's edge would show. Clears and blits both obey the scissor test,
  // so a scissor box left enabled would cut them.
  glClearNamedFramebufferfv(t.resolve_fbo, GL_COLOR, 0, rgba);
  if (width <= 0 || height <= 0) return;
  // Both corners are given, not a size: 48, 23, 104, 54 copies x 48 to 152 and y 23 to 77.
  glBlitNamedFramebuffer(t.draw_fbo, t.resolve_fbo, x, y, x + width, y + height, x, y, x + width,
                         y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace dorvek
