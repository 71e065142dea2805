/*
 * Finds which rectangles of a frame need painting by comparing its triangles with those of the
 * frame before. parts() has describe() turn the draw lists into pieces, each a hash and an extent,
 * in now_. It then pairs the lists of both frames by owner, trims equal pieces from both ends of
 * each pair and merges the extents of what remains. Every call ends by making the new frame the
 * shown one, so parts() must be called once for each painted frame, in order.
 */
#include "src/ui/frame_damage.hpp"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string_view>

namespace dorvek {
namespace {

// std::hash is only stable within one run, so keys may be compared between frames but not stored.
std::uint64_t hash_bytes(const void* bytes, std::size_t n) {
  return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(bytes), n));
}

bool is_empty(const ImVec4& r) { return r.z <= r.x || r.w <= r.y; }

// Rectangles that do not meet give an inverted result, which is_empty recognises: {0,0,10,10} with
// {20,0,30,10} gives {20,0,10,10}.
ImVec4 intersection(const ImVec4& a, const ImVec4& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

// Empty rectangles are not skipped here and would stretch the result, so callers filter them out
// first.
ImVec4 bounds(const ImVec4& a, const ImVec4& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

// With a gap of 24, a right edge at 100 is near a left edge at 123 but not at 124. Both axes must
// be near.
bool near(const ImVec4& a, const ImVec4& b, float gap) {
  return a.x - gap < b.z && b.x - gap < a.z && a.y - gap < b.w && b.y - gap < a.w;
}

// Without the empty check, two negative sides would multiply to a positive area.
float area(const ImVec4& r) { return is_empty(r) ? 0 : (r.z - r.x) * (r.w - r.y); }

// Adds `r` to disjoint rectangles, merging it with every one it comes near:
// they stay apart by at least the gap.
void add_part(std::vector<ImVec4>& parts, ImVec4 r, float gap) {
  // The search restarts after each merge, because the grown rectangle may now come near a part
  // already passed over. Each merge removes one part, so the loop ends.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (near(parts[i], r, gap)) {
        r = bounds(r, parts[i]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
        merged = true;
        break;
      }
  }
  parts.push_back(r);
}

}  // namespace

// Returning false leaves now_ half filled; parts() then clears valid_, so that frame is not
// compared with the next.
bool FrameDamage::describe(const ImDrawData& data, TextureChanges changes) {
  now_.resize(static_cast<std::size_t>(std::max(data.CmdListsCount, 0)));
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    List& entry = now_[static_cast<std::size_t>(l)];
    // The name is copied because it has to outlast this frame, while the list only borrows its
    // pointer.
    entry.owner = list._OwnerName ? list._OwnerName : "";
    std::vector<Piece>& out = entry.pieces;
    out.clear();
    for (const ImDrawCmd& c : list.CmdBuffer) {
      if (c.UserCallback) {
        // The toolkit's state reset draws nothing; any other callback draws
        // what it likes where it likes.
        if (c.UserCallback != ImDrawCallback_ResetRenderState) return false;
        // The empty extent lets a reset count when pieces are matched without ever adding a
        // rectangle.
        out.push_back({hash_bytes(&c.UserCallback, sizeof c.UserCallback), {0, 0, 0, 0}});
        continue;
      }
      if (c.IdxOffset + c.ElemCount > static_cast<unsigned>(list.IdxBuffer.Size)) return false;
      // The struct is hashed as raw bytes, so it must have no padding, whose contents are
      // undefined and could make equal states differ.
      struct {
        ImVec4 clip;
        ImTextureID texture;
        std::uint64_t changes;
      } state{c.ClipRect, c.TextureId, changes ? changes(c.TextureId) : 0};
      const std::uint64_t state_key = hash_bytes(&state, sizeof state);
      const ImDrawIdx* indices = list.IdxBuffer.Data + c.IdxOffset;
      for (unsigned t = 0; t + 3 <= c.ElemCount; t += 3) {
        ImDrawVert corners[3];
        // An inverted box is the neutral start for bounds(): the first corner replaces all four
        // sides.
        ImVec4 box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (int k = 0; k < 3; ++k) {
          const unsigned v = c.VtxOffset + indices[t + static_cast<unsigned>(k)];
          if (v >= static_cast<unsigned>(list.VtxBuffer.Size)) return false;
          corners[k] = list.VtxBuffer.Data[v];
          box =
              bounds(box, {corners[k].pos.x, corners[k].pos.y, corners[k].pos.x, corners[k].pos.y});
        }
        // A point around the triangle's box: the pixels its edges touch, at
        // any scale of the framebuffer.
        out.push_back({hash_bytes(corners, sizeof corners) * 0x9E3779B97F4A7C15ull ^ state_key,
                       intersection({box.x - 1, box.y - 1, box.z + 1, box.w + 1}, c.ClipRect)});
      }
    }
  }
  return true;
}

FrameParts FrameDamage::parts(const ImDrawData& data, bool whole, std::uint64_t unnamed,
                              TextureChanges changes) {
  // Runs even when the whole frame is asked for, since the next call compares with this one.
  const bool described = describe(data, changes);
  const bool same_display =
      valid_ && data.DisplayPos.x == display_pos_.x && data.DisplayPos.y == display_pos_.y &&
      data.DisplaySize.x == display_size_.x && data.DisplaySize.y == display_size_.y &&
      data.FramebufferScale.x == scale_.x && data.FramebufferScale.y == scale_.y;
  FrameParts result;
  if (described && same_display && !whole && unnamed == unnamed_) {
    result.whole = false;
    // The lists of both frames matched by their windows, in their order.
    const std::size_t n = shown_.size(), m = now_.size();
    // at(i, j) is the most lists that can be paired, in order, from shown_[i] and now_[j] onwards.
    // The extra row and column of zeros stand for a side that has run out, so the table fills from
    // the end.
    std::vector<std::uint16_t> common((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
      return common[i * (m + 1) + j];
    };
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        at(i, j) = shown_[i].owner == now_[j].owner
                       ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                       : std::max(at(i + 1, j), at(i, j + 1));
    const auto all_of = [&](const std::vector<Piece>& pieces) {
      for (const Piece& p : pieces)
        if (!is_empty(p.extent)) add_part(result.rects, p.extent, kMergeGap);
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      // For panel, view against panel, tooltip, view, the panels pair; then at(2, 1) = 0 is less
      // than at(1, 2) = 1, so the tooltip is taken as new, and the views pair.
      if (i < n && j < m && shown_[i].owner == now_[j].owner && at(i, j) == at(i + 1, j + 1) + 1) {
        const std::vector<Piece>& before = shown_[i++].pieces;
        const std::vector<Piece>& after = now_[j++].pieces;
        const std::size_t both = std::min(before.size(), after.size());
        std::size_t head = 0, tail = 0;
        while (head < both && before[head].key == after[head].key) ++head;
        // The limit keeps a piece from counting in both head and tail: three equal pieces against
        // four give head 3, tail 0, leaving one new piece.
        while (tail < both - head &&
               before[before.size() - 1 - tail].key == after[after.size() - 1 - tail].key)
          ++tail;
        // The old extents matter as much as the new ones: what a vanished or moved triangle
        // covered must be painted over.
        for (std::size_t k = head; k < before.size() - tail; ++k)
          if (!is_empty(before[k].extent)) add_part(result.rects, before[k].extent, kMergeGap);
        for (std::size_t k = head; k < after.size() - tail; ++k)
          if (!is_empty(after[k].extent)) add_part(result.rects, after[k].extent, kMergeGap);
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        all_of(shown_[i++].pieces);  // a list gone
      } else {
        all_of(now_[j++].pieces);  // a list come
      }
    }
    const ImVec4 display{data.DisplayPos.x, data.DisplayPos.y,
                         data.DisplayPos.x + data.DisplaySize.x,
                         data.DisplayPos.y + data.DisplaySize.y};
    if (result.rects.size() > kMostParts) {
      ImVec4 all = result.rects.front();
      for (const ImVec4& r : result.rects) all = bounds(all, r);
      result.rects = {all};
    }
    float covered = 0;
    // Clipping only shrinks the parts, so they stay disjoint and their areas can be added up.
    for (ImVec4& r : result.rects) {
      r = intersection(r, display);
      covered += area(r);
    }
    std::erase_if(result.rects, is_empty);
    // On an 800 by 600 display the limit is 288000 square points. The default FrameParts asks for
    // the whole frame and drops the rectangles.
    if (covered > kWholeShare * area(display)) result = FrameParts{};
  }
  valid_ = described;
  display_pos_ = data.DisplayPos;
  display_size_ = data.DisplaySize;
  scale_ = data.FramebufferScale;
  unnamed_ = unnamed;
  // Done on every path, so a frame painted whole also becomes the one to compare with; now_ gets
  // the old buffers to refill.
  shown_.swap(now_);
  return result;
}

}  // namespace dorvek
