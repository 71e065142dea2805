// The element register's distances and per-element counts against numpy:
// a corpus model written as OBJ by the exporter, a cloud generated beside
// its walls, and the nearest triangle of every point found by brute force.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/base/units.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/export/mesh_obj/obj_writer.hpp"
#include "src/model/load_job.hpp"
#include "src/point_cloud/deviation/cloud_audit.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

// Reads the OBJ (millimetres, "g <category>_<id>" groups), then for each
// point (metres) prints the distance in millimetres to the nearest triangle
// and that triangle's element id.
constexpr const char* kBruteForce = R"PY(
import sys
import numpy as np
obj, pts_path, out_path = sys.argv[1:4]
verts, faces, owner, current = [], [], [], 0
for line in open(obj, encoding='utf-8'):
    if line.startswith('v '):
        verts.append([float(t) for t in line.split()[1:4]])
    elif line.startswith('g '):
        current = int(line.split()[1].rsplit('_', 1)[1])
    elif line.startswith('f '):
        faces.append([int(t.split('/')[0]) - 1 for t in line.split()[1:4]])
        owner.append(current)
V = np.array(verts, dtype=np.float64)
F = np.array(faces, dtype=np.int64)
owner = np.array(owner, dtype=np.int64)
A, B, C = V[F[:, 0]], V[F[:, 1]], V[F[:, 2]]
P = np.loadtxt(pts_path, ndmin=2) * 1000.0

def closest(p):
    # Closest point of each triangle to p (regions of Ericson's test).
    ab, ac, ap = B - A, C - A, p - A
    d1, d2 = (ab * ap).sum(1), (ac * ap).sum(1)
    bp = p - B
    d3, d4 = (ab * bp).sum(1), (ac * bp).sum(1)
    cp = p - C
    d5, d6 = (ab * cp).sum(1), (ac * cp).sum(1)
    va = d3 * d6 - d5 * d4
    vb = d5 * d2 - d1 * d6
    vc = d1 * d4 - d3 * d2
    with np.errstate(divide='ignore', invalid='ignore'):
        denom = va + vb + vc
        v = vb / denom
        w = vc / denom
        res = A + ab * v[:, None] + ac * w[:, None]
        tab = d1 / (d1 - d3)
        rab = vc <= 0
        m = rab & (d1 >= 0) & (d3 <= 0)
        res[m] = (A + ab * tab[:, None])[m]
        tac = d2 / (d2 - d6)
        m = (vb <= 0) & (d2 >= 0) & (d6 <= 0)
        res[m] = (A + ac * tac[:, None])[m]
        tbc = (d4 - d3) / ((d4 - d3) + (d5 - d6))
        m = (va <= 0) & ((d4 - d3) >= 0) & ((d5 - d6) >= 0)
        res[m] = (B + (C - B) * tbc[:, None])[m]
    for mask, corner in (((d1 <= 0) & (d2 <= 0), A), ((d3 >= 0) & (d4 <= d3), B),
                         ((d6 >= 0) & (d5 <= d6), C)):
        res[mask] = corner[mask]
    bad = ~np.isfinite(res).all(1)
    dist = np.linalg.norm(res - p, axis=1)
    dist[bad] = np.inf
    return dist

with open(out_path, 'w') as out:
    for p in P:
        d = closest(p)
        i = int(np.argmin(d))
        out.write('%.6f %d\n' % (d[i], owner[i]))
)PY";

// The process id in the name keeps test runs going on at the same time from overwriting each
// other's files.
std::filesystem::path scratch_dir() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("dorvek_register_numpy_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Audits a generated cloud against the loaded model, then measures the same points with the script
// against the exported OBJ. Distances are compared point by point, and the counts beyond the first
// threshold element by element, so both the nearest triangle and its owner have to agree.
TEST(CloudRegisterNumpyCorpusTest, DistancesAndElementRowsEqualABruteForceOverTheExportedModel) {
  const std::string name = "2020_revit-params-v20.rvt";  // four walls round a room
  LoadProgress progress;
  const LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;

  // Points in metres beside the middle stretch of each wall, from inside its
  // faces to 0.3 m away, so some fall within the first threshold and some
  // beyond.
  PointCloud cloud;
  cloud.title = "beside walls";
  cloud.points_id = next_cloud_points_id();
  // The box starts inside out, so the first point sets both its minimum and its maximum.
  cloud.local = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  std::size_t walls = 0;
  for (const auto& [id, element] : model.elements) {
    // Eight walls at most, which bounds the cloud at 192 points and with it the brute force, since
    // the script tries every triangle for each point.
    if (!element.wall_line || walls == 8) continue;
    const WallLine& w = *element.wall_line;
    const double dx = w.end[0] - w.start[0], dy = w.end[1] - w.start[1];
    const double length = std::hypot(dx, dy);
    // Skips walls shorter or lower than 3 ft, which also keeps the division by the length below
    // away from zero.
    if (length < 3.0 || w.height < 3.0) continue;
    ++walls;
    // The wall's direction turned by a quarter and scaled to length one: a wall running along (10,
    // 0) gives the normal (0, 1).
    const double nx = -dy / length, ny = dx / length;
    for (const double along : {0.3, 0.5, 0.7})
      for (const double off_m : {0.01, 0.04, 0.12, 0.3})
        for (const double side : {1.0, -1.0}) {
          // Half the thickness plus the offset, with metres turned into feet: 0.3 m adds about
          // 0.98 ft. Three places along, four offsets and two sides make 24 points per wall.
          const double off = w.thickness / 2 + off_m / kMetresPerFoot;
          const double x = w.start[0] + dx * along + side * nx * off;
          const double y = w.start[1] + dy * along + side * ny * off;
          const double z = w.start[2] + w.height * 0.45;
          // Wall lines are in feet, while the cloud stores metres as floats.
          const CloudPoint p{float(x * kMetresPerFoot), float(y * kMetresPerFoot),
                             float(z * kMetresPerFoot)};
          cloud.points.push_back(p);
          const float v[3] = {p.x, p.y, p.z};
          for (int i = 0; i < 3; ++i) {
            cloud.local.min[i] = std::min(cloud.local.min[i], double(v[i]));
            cloud.local.max[i] = std::max(cloud.local.max[i], double(v[i]));
          }
        }
  }
  // Stops here if too few walls passed the filters, as the comparisons below would then prove
  // little.
  ASSERT_GE(walls, 2u) << "the model has walls to measure against";

  // The audit works on a list and leaves its results in the clouds there, so the checks below read
  // clouds[0] and not the cloud built above.
  std::vector<PointCloud> clouds = {cloud};
  std::optional<CachedSurface> surface;
  const CloudAuditOutcome run =
      audit_cloud_against_model(clouds, model, {}, DeviationScale{}, std::nullopt,
                                {AuditRequest::Scope::All, 0, true}, false, {}, surface);
  ASSERT_TRUE(run.latest);
  // The audit has to count as current for exactly this cloud before its threshold and records are
  // read.
  ASSERT_EQ(audited_clouds(clouds, model, {}), std::vector<std::size_t>{0});
  const PointCloud& measured = clouds[0];
  const double t1 = measured.audit->first_threshold;

  const std::filesystem::path dir = scratch_dir();
  const std::vector<std::uint8_t> obj = write_obj(model);
  // Binary mode writes the exporter's bytes unchanged. The temporary stream closes at the end of
  // the statement, so the file is complete before the script reads it.
  std::ofstream(dir / "model.obj", std::ios::binary)
      .write(reinterpret_cast<const char*>(obj.data()), std::streamsize(obj.size()));
  {
    // The enclosing block closes this stream, which flushes the points to disk before Python
    // starts.
    std::ofstream pts(dir / "points.txt");
    char line[128];
    for (const CloudPoint& p : measured.points) {
      // Nine significant digits are enough to bring a float back exactly, so both sides measure
      // the same points.
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
      pts << line;
    }
    std::ofstream(dir / "brute.py") << kBruteForce;
  }
  // The single quotes keep a temporary path with spaces in one piece for the shell.
  const std::string command = "/usr/bin/python3 '" + (dir / "brute.py").string() + "' '" +
                              (dir / "model.obj").string() + "' '" + (dir / "points.txt").string() +
                              "' '" + (dir / "nearest.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << "numpy could not measure (python3-numpy?)";

  std::ifstream answers(dir / "nearest.txt");
  std::map<std::int64_t, std::uint64_t> beyond_by_numpy;
  std::size_t beyond_points = 0;
  for (std::size_t i = 0; i < measured.points.size(); ++i) {
    double mm = 0;
    std::int64_t id = 0;
    // The script writes one line per point in input order, so line i answers for point i. A short
    // file fails here.
    ASSERT_TRUE(answers >> mm >> id) << "numpy answered " << i << " points";
    ASSERT_TRUE(std::isfinite(measured.deviations[i])) << "point " << i;
    // Both distances are in millimetres. The tolerance leaves room for float rounding and for the
    // decimals written to the OBJ.
    EXPECT_NEAR(measured.deviations[i], mm, 0.1) << "point " << i << " (mm; 1e-4 m)";
    // Counts with numpy's own distance and strictly above the threshold: a point lying exactly on
    // it is not beyond.
    if (mm > t1) {
      ++beyond_by_numpy[id];
      ++beyond_points;
    }
  }
  // Some points have to lie beyond the threshold and some within it, or the counts could agree
  // without testing the limit.
  EXPECT_GT(beyond_points, 0u);
  EXPECT_LT(beyond_points, measured.points.size());
  std::map<std::int64_t, std::uint64_t> beyond_rows;
  // The numpy map has no entry for an element without points beyond, so rows with a zero count are
  // left out before comparing.
  for (const ElementDeviation& row : measured.element_records)
    if (row.beyond_first > 0) beyond_rows[row.id] = row.beyond_first;
  EXPECT_EQ(beyond_rows, beyond_by_numpy);
  // A failed ASSERT returns before this line and leaves the files for inspection, while a failed
  // EXPECT still gets here.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
