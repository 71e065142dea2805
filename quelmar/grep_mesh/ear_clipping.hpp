#pragma once

// Triangulation of a simple polygon with holes by ear clipping, in the
// plane. Our own code: the kept libraries have no polygon triangulation
// (geometry kernels that do are far too heavy for one face at a time), and
// Revit's faces need exactly this: holes bridged into the outer ring, then
// ears cut, with fallbacks that remove collinear runs and duplicate points,
// cure small self-intersections and split the rest along a diagonal, so
// that slivers and degenerate loops of real files still give triangles or
// nothing, never a hang.
//
// Cost: O(n²) in the number of points. Callers bound n.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelmar {

// Buffers kept between calls so that a node's faces allocate once.
struct EarClipWorkspace {
  struct Node {
    std::uint32_t index = 0;  // into the caller's points
    double x = 0, y = 0;
    std::uint32_t prev = 0, next = 0;
    bool steiner = false;
    // Whether the node is reflex or flat between its neighbours (1), turns
    // left (0) or is yet to be told (kUntold): told again once they change.
    static constexpr std::int8_t kUntold = -1;
    std::int8_t turn = kUntold;
  };
  std::vector<Node> nodes;
  std::vector<std::uint32_t> hole_queue;
  struct Job {
    std::uint32_t ear;
    int pass;
  };
  std::vector<Job> jobs;
  // A caller's points as it hands them over (a face's loops scaled to its
  // surface), kept here so that they too are allocated once.
  std::vector<std::array<double, 2>> points;
};

// `points`: the outer ring, then each hole's ring; `hole_starts`: where each
// hole begins in `points`. Appends triangles (index triples into `points`)
// to `triangles`, all wound counter-clockwise when the outer ring is.
void ear_clip(std::span<const std::array<double, 2>> points,
              std::span<const std::uint32_t> hole_starts, EarClipWorkspace& workspace,
              std::vector<std::uint32_t>& triangles);
// The same by walking the linked ring alone, even for the rings of three to
// six points `ear_clip` cuts in closed form: the triangles that form must
// give, one for one.
void ear_clip_walked(std::span<const std::array<double, 2>> points,
                     std::span<const std::uint32_t> hole_starts, EarClipWorkspace& workspace,
                     std::vector<std::uint32_t>& triangles);

}  // namespace quelmar
