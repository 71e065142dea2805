#pragma once

// For tests: a partition stream's frames as an independent reader sees them
// (Python's zlib, with its own frame walk and record walk). The stream's
// payload (its checksum framing taken off) is handed over in a file; Python
// walks the frames, inflates each gzip member with zlib (which checks the
// CRC-32 and ISIZE), joins the runs of one kind, walks their records
// (Adler-32 of every tagged body checked with zlib's) and checks the two
// words before every frame: [4 | 1 when it starts inside a record | 2 when
// it ends inside one][records whose header starts in it, + 1 for the end
// record]. It answers in JSON, read by Python's json module back into the
// re-printed form `python_json_reading` gives.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace quelmar::writeback_testing {

inline constexpr const char* kPythonFrameCheck = R"PY(
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
W = int(sys.argv[2])
out = {'frames': 0, 'max_record_bytes': 0, 'max_inflated': 0, 'inflate_faults': [], 'record_faults': [],
       'word_faults': [], 'words_checked': 0}
frames = []
h, n = 28, len(data)
while h + 16 <= n:
    S, R, kind, extra = struct.unpack_from('<4I', data, h)
    if S and h + 16 + S + 8 <= n and data[h + 16:h + 19] == b'\x1f\x8b\x08':
        d = zlib.decompressobj(31)
        try:
            inf = d.decompress(data[h + 16:h + 16 + S])
            if not d.eof: raise ValueError('member does not end')
        except Exception as e:
            out['inflate_faults'].append([h, str(e)]); inf = b''
        frames.append({'h': h, 'S': S, 'kind': kind, 'inf': inf, 'words': struct.unpack_from('<2I', data, h - 8)})
        h += 16 + S + 8
        continue
    j = data.find(b'\x1f\x8b\x08', h + 1)
    if j < 0: break
    h = max(h + 1, j - 16)
out['frames'] = len(frames)
i = 0
while i < len(frames):
    j = i + 1
    while j < len(frames) and frames[j]['kind'] == frames[i]['kind'] and \
            frames[j]['h'] == frames[j - 1]['h'] + 16 + frames[j - 1]['S'] + 8:
        j += 1
    run = frames[i:j]
    kind = run[0]['kind']
    i = j
    if kind not in (101, 102, 103): continue
    plain = kind == 101
    head = W + (4 if plain else 8)
    joined = b''.join(f['inf'] for f in run)
    spans, p, end_at = [], 0, None
    while p + head + 4 <= len(joined):
        rid = int.from_bytes(joined[p:p + W], 'little')
        L = struct.unpack_from('<I', joined, p + head - 4)[0]
        if rid == (1 << (8 * W)) - 1 and L == 0:
            end_at = p; break
        if p + head + L + 4 > len(joined) or struct.unpack_from('<I', joined, p + head + L)[0] != L:
            out['record_faults'].append([run[0]['h'], p, 'record does not close']); break
        if not plain and struct.unpack_from('<I', joined, p + W)[0] != zlib.adler32(joined[p + head:p + head + L]):
            out['record_faults'].append([run[0]['h'], p, 'Adler-32 differs'])
        spans.append((p, p + head + L + 4))
        p += head + L + 4
    if end_at is None or end_at + head + 4 != len(joined):
        out['record_faults'].append([run[0]['h'], p, 'run does not end with its end record'])
    start = 0
    for f in run:
        end = start + len(f['inf'])
        holds_end = end_at is not None and start <= end_at < end
        record_bytes = len(f['inf']) - (head + 4 if holds_end else 0)
        out['max_record_bytes'] = max(out['max_record_bytes'], record_bytes)
        out['max_inflated'] = max(out['max_inflated'], len(f['inf']))
        a, count = f['words']
        if 4 <= a <= 7:
            out['words_checked'] += 1
            starts = sum(1 for s, e in spans if start <= s < end)
            into = any(s < start < e for s, e in spans)
            past = any(s < end < e for s, e in spans)
            if a != 4 | (1 if into else 0) | (2 if past else 0) or count != starts + (1 if holds_end else 0):
                out['word_faults'].append([f['h'], a, count, starts, into, past, holds_end])
        start = end
print(json.dumps(out, sort_keys=True, separators=(',', ':')))
)PY";

// The JSON answer for `payload` (records with `id_width`-byte ids), or
// "ERROR: …" when Python could not be run.
inline std::string python_frame_check(const std::vector<std::uint8_t>& payload, unsigned id_width) {
  static int counter = 0;
  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem =
      "quelmar_frames_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  const auto data = dir / (stem + ".bin");
  const auto script = dir / (stem + ".py");
  std::ofstream(data, std::ios::binary)
      .write(reinterpret_cast<const char*>(payload.data()),
             static_cast<std::streamsize>(payload.size()));
  std::ofstream(script) << kPythonFrameCheck;
  const std::string command = "/usr/bin/python3 " + script.string() + " " + data.string() + " " +
                              std::to_string(id_width) + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (::pclose(pipe) != 0) out = "ERROR: " + out;
  } else {
    out = "ERROR: python3 could not be started";
  }
  std::filesystem::remove(data);
  std::filesystem::remove(script);
  return out;
}

}  // namespace quelmar::writeback_testing
