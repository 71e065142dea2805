#pragma once

// The full font atlas (the common ideographs and every Hangul syllable
// besides the interface's own characters) baked on a worker thread. Baking
// it takes seconds on a loaded machine; done between two frames on the
// interface thread it froze the window right after it appeared. The worker
// builds an atlas of its own, which the window swaps in between two frames
// once it is ready.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "src/ui/interface_fonts.hpp"

namespace dorvek {

class FullFontAtlasJob {
 public:
  struct Result {
    // Allocated with the toolkit's allocator (IM_NEW): whoever takes it frees
    // it with IM_DELETE, or hands it to the toolkit's context as its atlas.
    // Null when the atlas could not be built.
    ImFontAtlas* atlas = nullptr;
    InstalledFonts fonts;
  };

  // Starts the worker; `on_ready` runs on the worker once the atlas is built
  // (to wake the window's loop).
  explicit FullFontAtlasJob(std::function<void()> on_ready);
  // Waits for the worker and frees an atlas that nobody took.
  ~FullFontAtlasJob();
  FullFontAtlasJob(const FullFontAtlasJob&) = delete;
  FullFontAtlasJob& operator=(const FullFontAtlasJob&) = delete;

  bool ready() const { return ready_.load(std::memory_order_acquire); }
  // The result, once, after ready(); none before that or the second time.
  std::optional<Result> take();
  // After ready(): whether the atlas came from the per-user cache, and why a
  // freshly baked one could not be written there (for the log).
  bool from_cache() const { return from_cache_; }
  const std::optional<std::string>& store_error() const { return store_error_; }

 private:
  Result result_;
  bool from_cache_ = false;
  std::optional<std::string> store_error_;
  std::atomic<bool> ready_{false};
  bool taken_ = false;
  std::jthread worker_;
};

}  // namespace dorvek
