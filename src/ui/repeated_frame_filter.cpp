#include "src/ui/repeated_frame_filter.hpp"

#include <cstring>

namespace dorvek {
namespace {

// Hands `sink` every byte that decides the pixels the renderer fills: the
// display rectangle and scale, each list's vertices and indices, and each
// command's clip rectangle, texture and range. Fields one at a time, so that
// no padding byte is compared.
template <typename Sink>
void each_deciding_byte(const ImDrawData& data, Sink&& sink) {
  sink(&data.DisplayPos, sizeof data.DisplayPos);
  sink(&data.DisplaySize, sizeof data.DisplaySize);
  sink(&data.FramebufferScale, sizeof data.FramebufferScale);
  sink(&data.CmdListsCount, sizeof data.CmdListsCount);
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    const int sizes[] = {list.VtxBuffer.Size, list.IdxBuffer.Size, list.CmdBuffer.Size};
    sink(sizes, sizeof sizes);
    sink(list.VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<std::size_t>(list.VtxBuffer.Size));
    sink(list.IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<std::size_t>(list.IdxBuffer.Size));
    for (const ImDrawCmd& c : list.CmdBuffer) {
      sink(&c.ClipRect, sizeof c.ClipRect);
      sink(&c.TextureId, sizeof c.TextureId);
      sink(&c.VtxOffset, sizeof c.VtxOffset);
      sink(&c.IdxOffset, sizeof c.IdxOffset);
      sink(&c.ElemCount, sizeof c.ElemCount);
      sink(&c.UserCallback, sizeof c.UserCallback);
    }
  }
}

// A callback draws what it likes, however equal the lists are; the toolkit's
// own state reset is the one that draws nothing.
bool has_drawing_callback(const ImDrawData& data) {
  for (int i = 0; i < data.CmdListsCount; ++i)
    for (const ImDrawCmd& c : data.CmdLists[i]->CmdBuffer)
      if (c.UserCallback && c.UserCallback != ImDrawCallback_ResetRenderState) return true;
  return false;
}

}  // namespace

bool RepeatedFrameFilter::shows(const ImDrawData& data) const {
  std::size_t at = 0;
  bool same = true;
  each_deciding_byte(data, [&](const void* bytes, std::size_t n) {
    if (!same || n == 0) return;
    same = at + n <= lists_.size() && std::memcmp(lists_.data() + at, bytes, n) == 0;
    at += n;
  });
  return same && at == lists_.size();
}

void RepeatedFrameFilter::keep(const ImDrawData& data) {
  lists_.clear();
  each_deciding_byte(data, [&](const void* bytes, std::size_t n) {
    if (n == 0) return;
    const auto* first = static_cast<const unsigned char*>(bytes);
    lists_.insert(lists_.end(), first, first + n);
  });
}

RepeatedFrameFilter::Paint RepeatedFrameFilter::paint(const ImDrawData& data,
                                                      const FrameSurroundings& now) {
  const bool callback = has_drawing_callback(data);
  const bool whole = !painted_ || now.damaged || callback ||
                     now.framebuffer_width != shown_.framebuffer_width ||
                     now.framebuffer_height != shown_.framebuffer_height ||
                     now.seconds - shown_.seconds >= kRepaintSeconds;
  if (!whole && now.texture_changes == shown_.texture_changes && shows(data)) return Paint::None;
  keep(data);
  // The time of the last whole picture: a part painted since may have missed
  // what the filter does not see.
  const double whole_at = whole ? now.seconds : shown_.seconds;
  shown_ = now;
  shown_.seconds = whole_at;
  // A frame a callback drew can never be known to be shown again.
  painted_ = !callback;
  return whole ? Paint::Whole : Paint::Changes;
}

}  // namespace dorvek
