/*
 * Gives SolidOperand its destruction, moves, deep copy and equality, driven by explicit stacks, so
 * the depth of a tree costs vector space and not call stack. Each operand is the sole owner of its
 * shape; a move leaves the source with a null shape, which releasing and comparing both accept.
 * The destructor and the move assignment hand their tree to release, and the copy assignment
 * copies into a temporary and then moves from it.
 */
#include <utility>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// Boolean operand trees can be as deep as a snapshot allows (hundreds of
// levels) or deeper when built in memory; none of these walks recurses.

void SolidOperand::release(std::unique_ptr<SolidShape> root) {
  // This exit also ends the re-entry: a node dropped in the loop has emptied operands, whose
  // destructors call release with null and return here.
  if (!root || !std::holds_alternative<BooleanResult>(root->shape)) return;
  std::vector<std::unique_ptr<SolidShape>> pending;
  pending.push_back(std::move(root));
  while (!pending.empty()) {
    std::unique_ptr<SolidShape> node = std::move(pending.back());
    pending.pop_back();
    // Detach the operands first, so that dropping this node reaches no deeper
    // than itself.
    if (auto* b = std::get_if<BooleanResult>(&node->shape)) {
      if (b->operand_a.shape_) pending.push_back(std::move(b->operand_a.shape_));
      if (b->operand_b.shape_) pending.push_back(std::move(b->operand_b.shape_));
    }
  }
}

SolidOperand::SolidOperand() : shape_(std::make_unique<SolidShape>(SolidShape{FacetedBrep{}})) {}

SolidOperand::SolidOperand(SolidShape shape)
    : shape_(std::make_unique<SolidShape>(std::move(shape))) {}

SolidOperand::SolidOperand(SolidOperand&& other) noexcept : shape_(std::move(other.shape_)) {}

SolidOperand& SolidOperand::operator=(SolidOperand&& other) noexcept {
  if (this != &other) {
    // The old tree is set aside first and released last, so the assignment still works when
    // `other` lies inside the tree being replaced.
    std::unique_ptr<SolidShape> old = std::move(shape_);
    shape_ = std::move(other.shape_);
    release(std::move(old));
  }
  return *this;
}

SolidOperand::~SolidOperand() { release(std::move(shape_)); }

SolidOperand::SolidOperand(const SolidOperand& other) {
  struct Job {
    const SolidShape* from;
    std::unique_ptr<SolidShape>* into;
  };
  std::vector<Job> jobs{{other.shape_.get(), &shape_}};
  while (!jobs.empty()) {
    const Job job = jobs.back();
    jobs.pop_back();
    if (!job.from) continue;
    if (const auto* b = std::get_if<BooleanResult>(&job.from->shape)) {
      auto node = std::make_unique<SolidShape>();
      BooleanResult& copy = node->shape.emplace<BooleanResult>();
      copy.op = b->op;
      // Both slots lie inside the heap node, so their addresses stay valid when ownership of the
      // node moves to its parent's slot.
      jobs.push_back({b->operand_a.shape_.get(), &copy.operand_a.shape_});
      jobs.push_back({b->operand_b.shape_.get(), &copy.operand_b.shape_});
      *job.into = std::move(node);
    } else {
      *job.into = std::make_unique<SolidShape>(*job.from);  // holds no operands
    }
  }
}

SolidOperand& SolidOperand::operator=(const SolidOperand& other) {
  // The copy is complete before anything here changes, so a failed allocation leaves this operand
  // as it was.
  if (this != &other) *this = SolidOperand(other);
  return *this;
}

bool operator==(const SolidOperand& a, const SolidOperand& b) {
  std::vector<std::pair<const SolidShape*, const SolidShape*>> pending{
      {a.shape_.get(), b.shape_.get()}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Two null shapes are equal, and a null never equals a present shape.
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (x->shape.index() != y->shape.index()) return false;
    if (const auto* bx = std::get_if<BooleanResult>(&x->shape)) {
      // The indexes were just found equal, so this std::get cannot throw.
      const auto& by = std::get<BooleanResult>(y->shape);
      if (bx->op != by.op) return false;
      pending.emplace_back(bx->operand_a.shape_.get(), by.operand_a.shape_.get());
      pending.emplace_back(bx->operand_b.shape_.get(), by.operand_b.shape_.get());
    } else if (x->shape != y->shape) {  // no operands below this one
      return false;
    }
  }
  return true;
}

bool operator==(const SolidShape& a, const SolidShape& b) { return a.shape == b.shape; }

}  // namespace quelmar
