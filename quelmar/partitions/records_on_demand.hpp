#pragma once

// Records read again after the walk that met them has let their bytes go.
// The open decodes while it walks only what the model needs at once; of a
// record that only a later step may need, the walk notes where it lies
// (record_place.hpp), and the step that needs it has its body read again:
// only the frames that hold it inflated once more, found from the sizes the
// walk's frames inflated to.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/record_place.hpp"
#include "quelmar/partitions/run_scan.hpp"

namespace quelmar {

class RvtFile;

// What a walk over a partition's frames of one kind knew of them.
struct WalkedStream {
  std::string name;
  std::vector<StreamedFrameEntry> frames;  // as the walk had them
  std::uint64_t max_inflated_bytes = 0;    // the walk's frame limit
  std::vector<InflatedFrame> inflated;     // in stream order (`RunScanRequest::inflated_frames`)
};

// A body read again: the place's `len` bytes from its class tag on.
using RecordBody = std::vector<std::uint8_t>;

// The bodies at `places` in `stream`, in the order asked; a frame that holds
// several is inflated once. A place the walk's frames do not hold, or one
// whose frames no longer inflate to the sizes the walk found (a damaged
// frame, a file that changed), is a MalformedData error of its own; a
// stream that does not open fails every place.
std::vector<RvtResult<RecordBody>> read_records_again(const RvtFile& file,
                                                      const WalkedStream& stream,
                                                      std::span<const RecordPlace> places);

// The records a walk noted, each read on its first ask and kept: safe to
// ask from any thread, and a body once read is never read again. The file
// must outlive the object. Every note comes before the first ask.
class RecordsOnDemand {
 public:
  explicit RecordsOnDemand(const RvtFile& file);
  ~RecordsOnDemand();
  RecordsOnDemand(const RecordsOnDemand&) = delete;
  RecordsOnDemand& operator=(const RecordsOnDemand&) = delete;

  // The number `bodies` knows the record by.
  std::size_t note(const StreamRecordPlace& place);
  std::size_t size() const { return notes_.size(); }

  // The bodies of `numbers` (each below `size()`), in the order asked; those
  // of one stream not read before are read together.
  std::vector<const RvtResult<RecordBody>*> bodies(std::span<const std::size_t> numbers) const;
  const RvtResult<RecordBody>& body(std::size_t number) const;
  // How many reads of a stream the asks so far took.
  std::size_t reads() const;

 private:
  const RvtFile& file_;
  std::vector<StreamRecordPlace> notes_;
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<const RvtResult<RecordBody>>> read_;
  mutable std::size_t reads_ = 0;
};

}  // namespace quelmar
