#include "quelmar/writeback/checksum_reblock.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/check.hpp"
#include "quelmar/container/bch_parity.hpp"

namespace quelmar {
namespace {

std::uint64_t max_padding(std::uint64_t block_len) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block_len);
  if (!g.encodable) return 0;
  return (std::uint64_t{1} << g.padding_bits) - 1;
}

// Payload plus padding fill the block's capacity exactly and the count fits
// its field: what the encoder needs to write the entry at all.
bool entry_encodable(const BlockLayout& e, const ChecksumBlockGeometry& g) {
  if (!g.encodable || e.block_len < e.payload_len) return false;
  if (e.padding >= (std::uint64_t{1} << g.padding_bits)) return false;
  return e.payload_len + e.padding == g.capacity;
}

RvtError read_back_error() {
  return RvtError::verification_failed("re-blocked stream does not read back");
}

struct BlockJob {
  std::uint64_t out_offset = 0;
  std::uint64_t payload_offset = 0;
  BlockLayout layout;
};

RvtResult<void> encode_block(std::span<std::uint8_t> block, std::span<const std::uint8_t> payload,
                             const BlockJob& job, bool read_back) {
  const auto slice = payload.subspan(job.payload_offset, job.layout.payload_len);
  if (auto r = encode_checksum_block_into(block, slice, job.layout.padding); !r)
    return fail(r.error());
  if (!read_back) return {};
  const BlockLayout back = checksum_block_payload_len(block);
  if (back != job.layout) return fail(read_back_error());
  if (!std::equal(slice.begin(), slice.end(), block.begin())) return fail(read_back_error());
  return {};
}

RvtResult<void> encode_and_verify_block(std::span<std::uint8_t> buffer,
                                        std::span<const std::uint8_t> payload,
                                        const BlockJob& job) {
  return encode_block(buffer.subspan(job.out_offset, job.layout.block_len), payload, job, true);
}

// One after another on this thread, up to the first block that fails.
RvtResult<void> encode_and_verify_blocks(std::span<std::uint8_t> buffer,
                                         std::span<const std::uint8_t> payload,
                                         std::span<const BlockJob> jobs) {
  for (const BlockJob& job : jobs)
    if (auto r = encode_and_verify_block(buffer, payload, job); !r) return r;
  return {};
}

// Few blocks go on this thread, where the pool would cost more than it
// saves; more go on the pool (disjoint output ranges), and the first failure
// in block order is reported either way.
RvtResult<void> run_block_jobs(std::span<std::uint8_t> buffer,
                               std::span<const std::uint8_t> payload,
                               std::span<const BlockJob> jobs) {
  if (jobs.size() < kParallelBlockJobs) return encode_and_verify_blocks(buffer, payload, jobs);
  std::vector<std::optional<RvtError>> errors(jobs.size());
  tbb::parallel_for(std::size_t{0}, jobs.size(), [&](std::size_t i) {
    if (auto r = encode_and_verify_block(buffer, payload, jobs[i]); !r) errors[i] = r.error();
  });
  for (auto& e : errors)
    if (e) return fail(std::move(*e));
  return {};
}

}  // namespace

RvtResult<std::vector<BlockLayout>> reblock_payload(std::span<const BlockLayout> source,
                                                    std::uint64_t payload_len) {
  // A framed stream always holds something; an empty one is never what an
  // edit means to produce.
  if (payload_len == 0) return fail(RvtError::malformed("empty stream"));
  std::vector<BlockLayout> layout;
  if (!source.empty()) {
    std::uint64_t stored_total = 0;
    for (const BlockLayout& e : source) stored_total += e.payload_len;
    const BlockLayout& last = source.back();
    const std::uint64_t before_last = stored_total - last.payload_len;
    // p' = n − (S − p) and d' = d + S − n, both as signed quantities.
    if (payload_len > before_last) {
      const std::uint64_t new_payload = payload_len - before_last;
      const std::uint64_t room = last.payload_len + last.padding;
      if (new_payload <= room) {
        const std::uint64_t new_padding = room - new_payload;
        if (new_padding <= max_padding(last.block_len)) {
          layout.assign(source.begin(), source.end());
          layout.back() = {new_payload, new_padding, last.block_len};
        }
      }
    }
  }
  if (layout.empty()) {
    std::uint64_t rest = payload_len;
    layout.reserve(rest / checksum_block_payload_bytes + 1);
    while (rest > checksum_block_payload_bytes) {
      layout.push_back({checksum_block_payload_bytes, 0, checksum_block_bytes});
      rest -= checksum_block_payload_bytes;
    }
    const auto last = final_checksum_block_layout(rest);
    if (!last) {
      return fail(RvtError::not_supported(
          fmt::format("unsupported RVT checksum framing for a {}-byte final payload", rest)));
    }
    layout.push_back(*last);
  }
  // A large stream's layout is thousands of blocks of one length: the
  // geometry is worked out once per run of equal lengths.
  ChecksumBlockGeometry g = checksum_block_geometry(layout.front().block_len);
  for (const BlockLayout& e : layout) {
    if (e.block_len != g.block_len) g = checksum_block_geometry(e.block_len);
    if (!entry_encodable(e, g)) return fail(RvtError::malformed("block padding out of range"));
  }
  return layout;
}

std::size_t count_unchanged_leading_blocks(std::span<const BlockLayout> source,
                                           std::span<const BlockLayout> fresh,
                                           std::uint64_t unchanged_prefix) {
  std::size_t count = 0;
  std::uint64_t covered = 0;
  while (count < source.size() && count < fresh.size() && source[count] == fresh[count]) {
    covered += source[count].payload_len;
    if (covered > unchanged_prefix) break;
    ++count;
  }
  return count;
}

RvtResult<void> check_final_block_framing(std::span<const BlockLayout> source,
                                          std::span<const BlockLayout> fresh,
                                          bool stored_final_reproduced) {
  const std::uint64_t stored_final = source.empty() ? 0 : source.back().block_len;
  if (!stored_final_reproduced && !source.empty()) {
    return fail(RvtError::not_supported(fmt::format(
        "unsupported RVT checksum framing in the source ({}-byte final block)", stored_final)));
  }
  if (fresh.empty()) return {};
  const std::uint64_t new_final = fresh.back().block_len;
  if (!checksum_block_geometry(new_final).encodable) {
    return fail(RvtError::not_supported(
        fmt::format("unsupported RVT checksum framing for a new {}-byte final block", new_final)));
  }
  return {};
}

RvtResult<std::vector<std::uint8_t>> reblock_stream(std::vector<std::uint8_t> stored,
                                                    std::span<const BlockLayout> source,
                                                    std::span<const std::uint8_t> payload,
                                                    std::uint64_t unchanged_prefix) {
  auto fresh = reblock_payload(source, payload.size());
  if (!fresh) return fail(fresh.error());
  const std::vector<BlockLayout>& layout = *fresh;

  std::uint64_t stored_layout_total = 0;
  for (const BlockLayout& e : source) stored_layout_total += e.block_len;
  // The source layout must describe the stored bytes, or "kept as stored"
  // would keep bytes of some other block.
  QUELMAR_CHECK(source.empty() || stored_layout_total == stored.size(),
                "the source layout describes the stored stream");

  const bool final_kept = [&] {
    if (source.empty() || source.size() != layout.size()) return false;
    if (!std::equal(source.begin(), source.end(), layout.begin())) return false;
    const BlockLayout& last = layout.back();
    const auto stored_final = std::span<const std::uint8_t>(stored).subspan(
        stored.size() - last.block_len, last.payload_len);
    const auto new_final = payload.subspan(payload.size() - last.payload_len);
    return std::equal(stored_final.begin(), stored_final.end(), new_final.begin());
  }();
  if (!final_kept) {
    const bool reproduced = !source.empty() && stored_final_block_reproduced(stored);
    if (auto r = check_final_block_framing(source, layout, source.empty() || reproduced); !r)
      return fail(r.error());
  }

  std::uint64_t new_total = 0;
  for (const BlockLayout& e : layout) new_total += e.block_len;
  const std::size_t unchanged = count_unchanged_leading_blocks(source, layout, unchanged_prefix);

  // Decide every block before any is written: a block stays only where the
  // stored block of the same layout sits at the same offset and carries the
  // same payload bytes, so it is that stored block, parity and all.
  std::vector<BlockJob> jobs;
  std::uint64_t payload_at = 0;
  std::uint64_t block_at = 0;
  bool offsets_match = true;
  for (std::size_t j = 0; j < layout.size(); ++j) {
    const BlockLayout& e = layout[j];
    bool keep = false;
    if (offsets_match && j < source.size() && source[j] == e) {
      keep = std::memcmp(stored.data() + block_at, payload.data() + payload_at, e.payload_len) == 0;
      if (!keep && j < unchanged) return fail(read_back_error());
    }
    if (!(j < source.size() && source[j] == e)) offsets_match = false;
    if (!keep) jobs.push_back({block_at, payload_at, e});
    payload_at += e.payload_len;
    block_at += e.block_len;
  }
  stored.resize(new_total, 0);

  if (auto r = run_block_jobs(stored, payload, jobs); !r) return fail(r.error());
  return stored;
}

struct BlockJobs {
  std::vector<BlockJob> jobs;
  std::uint64_t out_bytes = 0;  // the encoded blocks, end to end
};

// The blocks from `first_block` on, each with where it goes in the output
// and where its bytes lie in `payload`, which holds the blocks from
// `payload_block` on.
BlockJobs block_jobs(std::span<const BlockLayout> layout, std::span<const std::uint8_t> payload,
                     std::size_t payload_block, std::size_t first_block) {
  QUELMAR_CHECK(payload_block <= first_block, "the payload holds the blocks to encode");
  BlockJobs out;
  std::uint64_t payload_at = 0;
  for (std::size_t j = payload_block; j < layout.size(); ++j) {
    if (j >= first_block) {
      out.jobs.push_back({out.out_bytes, payload_at, layout[j]});
      out.out_bytes += layout[j].block_len;
    }
    payload_at += layout[j].payload_len;
  }
  QUELMAR_CHECK(payload_at == payload.size(), "the layout carries the whole payload");
  return out;
}

RvtResult<UninitBytes> encode_blocks_from(std::span<const BlockLayout> layout,
                                          std::span<const std::uint8_t> payload,
                                          std::size_t payload_block, std::size_t first_block) {
  const auto [jobs, out_at] = block_jobs(layout, payload, payload_block, first_block);
  // Not zero-filled: the jobs cover the buffer end to end and each block is
  // encoded whole, then read back before it is handed on.
  UninitBytes out(out_at);
  QUELMAR_CHECK(jobs.empty() || jobs.back().out_offset + jobs.back().layout.block_len == out.size(),
                "the encoded blocks fill the buffer");
  if (auto r = run_block_jobs(out, payload, jobs); !r) return fail(r.error());
  return out;
}

RvtResult<void> encode_blocks_into(std::span<const BlockLayout> layout,
                                   std::span<const std::uint8_t> payload, std::size_t payload_block,
                                   std::size_t first_block,
                                   std::span<const std::span<std::uint8_t>> out, bool read_back) {
  const auto [jobs, out_at] = block_jobs(layout, payload, payload_block, first_block);
  std::uint64_t room = 0;
  for (const auto& span : out) room += span.size();
  QUELMAR_CHECK(room == out_at, "the spans hold the encoded blocks end to end");
  // Where each block goes: the span it lies in, or none when it straddles
  // two (then it is encoded aside and copied in piece by piece).
  std::vector<std::optional<std::span<std::uint8_t>>> places(jobs.size());
  std::size_t span_at = 0;
  std::uint64_t span_start = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const BlockJob& job = jobs[i];
    while (span_start + out[span_at].size() <= job.out_offset) span_start += out[span_at++].size();
    if (job.out_offset + job.layout.block_len <= span_start + out[span_at].size())
      places[i] = out[span_at].subspan(job.out_offset - span_start, job.layout.block_len);
  }
  const auto scatter = [&](std::span<const std::uint8_t> block, std::uint64_t at) {
    std::size_t k = 0;
    std::uint64_t start = 0;
    while (start + out[k].size() <= at) start += out[k++].size();
    for (std::size_t done = 0; done < block.size(); start += out[k++].size()) {
      const std::uint64_t from = at + done - start;
      const std::size_t n = std::min<std::size_t>(block.size() - done, out[k].size() - from);
      std::memcpy(out[k].data() + from, block.data() + done, n);
      done += n;
    }
  };
  const auto run = [&](std::size_t i) -> RvtResult<void> {
    if (places[i]) return encode_block(*places[i], payload, jobs[i], read_back);
    std::vector<std::uint8_t> aside(jobs[i].layout.block_len);
    if (auto r = encode_block(aside, payload, jobs[i], read_back); !r) return r;
    scatter(aside, jobs[i].out_offset);
    return {};
  };
  if (jobs.size() < kParallelBlockJobs) {
    for (std::size_t i = 0; i < jobs.size(); ++i)
      if (auto r = run(i); !r) return r;
    return {};
  }
  std::vector<std::optional<RvtError>> errors(jobs.size());
  tbb::parallel_for(std::size_t{0}, jobs.size(), [&](std::size_t i) {
    if (auto r = run(i); !r) errors[i] = r.error();
  });
  for (auto& e : errors)
    if (e) return fail(std::move(*e));
  return {};
}

RvtResult<std::vector<std::uint8_t>> reblock_stream_from_slice(
    std::span<const std::uint8_t> stored, std::span<const BlockLayout> source,
    std::span<const std::uint8_t> payload, std::uint64_t unchanged_prefix) {
  return reblock_stream(std::vector<std::uint8_t>(stored.begin(), stored.end()), source, payload,
                        unchanged_prefix);
}

}  // namespace quelmar
