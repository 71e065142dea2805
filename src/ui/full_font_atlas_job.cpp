#include "src/ui/full_font_atlas_job.hpp"

#include <imgui.h>

#include "src/ui/font_atlas_cache.hpp"

namespace dorvek {

FullFontAtlasJob::FullFontAtlasJob(std::function<void()> on_ready)
    : worker_([this, on_ready = std::move(on_ready)] {
        // The toolkit's allocator also counts allocations in the current
        // context, unsynchronised; that statistic may come out slightly off
        // while this runs, nothing else of the context is touched. The font
        // files are read under their cache's lock, and the range lists this
        // coverage uses were made on the interface thread before.
        ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
        // A run before this one may have left the same bake in the cache:
        // reading it takes milliseconds where the bake takes seconds.
        std::optional<InstalledFonts> fonts = load_cached_font_atlas(FontCoverage::Full, *atlas);
        if (!fonts) {
          InstalledFonts baked = add_interface_fonts(*atlas, FontCoverage::Full);
          if (atlas->Build()) {
            store_error_ = store_font_atlas(FontCoverage::Full, *atlas, baked);
            fonts = std::move(baked);
          }
        } else {
          from_cache_ = true;
        }
        if (fonts) {
          result_ = {atlas, std::move(*fonts)};
        } else {
          IM_DELETE(atlas);
        }
        ready_.store(true, std::memory_order_release);
        if (on_ready) on_ready();
      }) {}

FullFontAtlasJob::~FullFontAtlasJob() {
  if (worker_.joinable()) worker_.join();
  if (!taken_ && result_.atlas) IM_DELETE(result_.atlas);
}

std::optional<FullFontAtlasJob::Result> FullFontAtlasJob::take() {
  if (!ready() || taken_) return std::nullopt;
  taken_ = true;
  return std::move(result_);
}

}  // namespace dorvek
