/*
 * Reduces a cloud of any size to a bounded sample and turns that sample into a PointCloud.
 * Fixed-size records go through check_points_fit and then read_sampled_records, which seeks from
 * run to run; text goes through CloudLineReader, and a stream of points of unknown length can be
 * thinned by CloudReservoir. Both samplers drop points with a non-finite coordinate, so
 * finish_loaded_cloud can compute bounds without testing for them.
 */
#include "src/point_cloud/import/cloud_sampling.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "src/i18n/tr.hpp"
#include "src/point_cloud/import/spread_runs.hpp"

namespace dorvek {

namespace {
// Shared by the whole process and atomic, so a change on one thread can be read on another without
// a data race.
std::atomic<std::size_t> reservation_limit{std::numeric_limits<std::size_t>::max()};
}  // namespace

std::size_t cloud_reservation_limit() { return reservation_limit.load(); }
void set_cloud_reservation_limit(std::size_t bytes) { reservation_limit.store(bytes); }

bool cloud_point_finite(const CloudPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

float cloud_f32(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  // The sign is lost, so -1e300 also becomes +infinity; callers only need the result to be
  // non-finite.
  if (std::abs(v) > std::numeric_limits<float>::max())
    return std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

std::expected<std::vector<CloudPoint>, std::string> read_sampled_records(
    CloudInput& input, std::uint64_t data_offset, std::uint64_t record_size, std::uint64_t count,
    std::uint64_t budget, const std::function<CloudPoint(std::span<const std::uint8_t>)>& decode) {
  const std::uint64_t wanted = std::min(budget, count);
  std::vector<CloudPoint> out;
  out.reserve(wanted);
  // A zero record size must leave here, because the block size below divides by it.
  if (wanted == 0 || record_size == 0) return out;
  SpreadRuns runs(count, budget);
  // Long runs are read in blocks of at most 1 MiB: 20-byte records give 52428 to a block. A record
  // larger than the limit still gets a block of one.
  const std::uint64_t block_records = std::max<std::uint64_t>(kCloudLineLimit / record_size, 1);
  std::vector<std::uint8_t> buffer;
  while (const std::optional<SpreadRun> run = runs.next()) {
    const std::uint64_t run_len = run->count;
    // The product and sum cannot overflow once check_points_fit has passed for this region.
    if (auto s = input.seek(data_offset + run->first * record_size); !s)
      return std::unexpected(s.error());
    for (std::uint64_t done = 0; done < run_len;) {
      const std::uint64_t n = std::min(block_records, run_len - done);
      const std::size_t bytes = static_cast<std::size_t>(n * record_size);
      if (buffer.size() < bytes) buffer.resize(bytes);
      if (auto rd = input.read_exact(buffer.data(), bytes); !rd) return std::unexpected(rd.error());
      for (std::uint64_t i = 0; i < n; ++i) {
        const CloudPoint p = decode(std::span<const std::uint8_t>(
            buffer.data() + i * record_size, static_cast<std::size_t>(record_size)));
        // A dropped point is not replaced, so the result may hold fewer points than the budget.
        if (cloud_point_finite(p)) out.push_back(p);
      }
      done += n;
    }
  }
  return out;
}

CloudReservoir::CloudReservoir(std::uint64_t budget) : budget_(budget) {
  // The first reservation is capped, so a large budget costs little memory when the stream is
  // short; the vector grows past it as needed.
  points_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(budget, 65'536)));
}

void CloudReservoir::offer(const CloudPoint& p) {
  if (!cloud_point_finite(p)) return;
  // Only finite points are counted, which makes seen_ the population the sample is drawn from and
  // at least 1 at the modulo below.
  ++seen_;
  if (points_.size() < budget_) {
    points_.push_back(p);
    return;
  }
  // An xorshift step from a fixed non-zero seed, so the same stream gives the same sample. The
  // newest point takes slot j if j is below the budget: with a budget of 100 and 400 points seen,
  // it enters with a chance of about one in four.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  const std::uint64_t j = state_ % seen_;
  if (j < budget_) points_[static_cast<std::size_t>(j)] = p;
}

// A small file needs no full-size buffer; chunking does not change the lines.
CloudLineReader::CloudLineReader(CloudInput& input)
    : input_(input),
      buffer_(
          static_cast<std::size_t>(std::clamp<std::uint64_t>(input.length(), 1, kCloudLineLimit))) {
}

std::expected<bool, std::string> CloudLineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    // The buffer is refilled only once it is used up, so a line may be gathered from several
    // fills.
    if (begin_ == end_) {
      auto got = input_.read_some(buffer_.data(), buffer_.size());
      if (!got) return std::unexpected(got.error());
      begin_ = 0;
      end_ = *got;
      // At the end of the input, a last line without a line feed is still handed out; the call
      // after it finds the line empty and returns false.
      if (end_ == 0) return !line.empty();
    }
    const std::uint8_t* start = buffer_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    const std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - start) + 1
           : end_ - begin_;
    // Checked before appending, so the line never grows past the limit.
    if (line.size() + take > kCloudLineLimit)
      return std::unexpected(std::string("Строка облака точек превышает 1 МиБ."));
    line.append(reinterpret_cast<const char*>(start), take);
    begin_ += take;
    consumed_ += take;
    if (nl) return true;
  }
}

std::expected<void, std::string> check_points_fit(std::uint64_t data_offset,
                                                  std::uint64_t record_size, std::uint64_t count,
                                                  std::uint64_t length, std::string_view label) {
  // The first comparison keeps the subtraction from wrapping, and dividing avoids an overflow in
  // count * record_size. With a length of 279, an offset of 227 and 26-byte records, 52 / 26 = 2,
  // so a count of 2 passes and 3 fails.
  if (record_size != 0 && length >= data_offset && (length - data_offset) / record_size >= count)
    return {};
  return std::unexpected(tr_format("Файл {0} обрывается до последней заявленной точки.", label));
}

std::expected<PointCloud, std::string> finish_loaded_cloud(std::string name, const char* label,
                                                           std::uint64_t total,
                                                           std::vector<CloudPoint> points) {
  if (points.empty())
    return std::unexpected(std::string(tr("В файле облака точек не найдено ни одной точки.")));
  PointCloud cloud;
  const double inf = std::numeric_limits<double>::infinity();
  // The box starts inside out, so the first point sets both of its corners.
  cloud.local = {{inf, inf, inf}, {-inf, -inf, -inf}};
  for (const CloudPoint& p : points) {
    const double v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      cloud.local.min[a] = std::min(cloud.local.min[a], v[a]);
      cloud.local.max[a] = std::max(cloud.local.max[a], v[a]);
    }
  }
  // Survey text exports in millimetres are common; a span over 3 km in a
  // local frame is far more likely millimetres than metres.
  const double span =
      std::max(cloud.local.max[0] - cloud.local.min[0], cloud.local.max[1] - cloud.local.min[1]);
  // A span of 5000 starting at x = 100, y = 0 is taken as millimetres; the same span starting at x
  // = 2,500,000 stays in metres.
  const bool mm = span > 3000.0 && std::abs(cloud.local.min[0]) < 2'000'000.0 &&
                  std::abs(cloud.local.min[1]) < 2'000'000.0;
  cloud.transform.unit = mm ? CloudUnit::Mm : CloudUnit::M;
  // Copied after the unit is set, so that the base transform carries the guessed unit too.
  cloud.base_transform = cloud.transform;
  cloud.title = std::move(name);
  cloud.format = label;
  // The total the caller passes, not the size of the sample.
  cloud.source_points = total;
  cloud.points = std::move(points);
  cloud.points_id = next_cloud_points_id();
  return cloud;
}

}  // namespace dorvek
