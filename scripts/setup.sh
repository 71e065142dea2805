#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: apt only fetches what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache lld
  zlib1g-dev libdeflate-dev libtbb-dev libssl-dev libfmt-dev libspdlog-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-16 libclang-rt-16-dev
  libimgui-dev libglfw3-dev libepoxy-dev libglm-dev libegl-dev libegl-mesa0
  libcpp-httplib-dev libfreetype-dev libx11-dev libxrandr-dev libpng-dev
  fonts-inter fonts-noto-cjk fonts-dejavu-core
  xvfb xauth xdotool openbox x11-utils x11-apps x11-xserver-utils netpbm libgl1-mesa-dri
  zenity
  python3-cbor2
  nodejs
  python3-olefile python3-numpy
  python3-msgpack
  python3-stl python3-ezdxf
  python3-shapely python3-fonttools
  chromium
  libcairo2-dev librsvg2-bin libxml2-utils
  poppler-utils qpdf python3-pypdf
  libxlsxwriter-dev python3-openpyxl
  libfcl-dev libxml2-dev
  unrtf
  cargo rustc librust-serde-json-dev python3-jsonschema
)
# Debian ships npm as its own package; Node.js from other sources carries it
# (and conflicts with Debian's), so ask for it only when it is missing.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The standalone 3D view page is bundled at build time from three.js, pinned
# with its bundler in tools/client_view/package-lock.json.
npm ci --prefix "$(cd "$(dirname "$0")/.." && pwd)/tools/client_view" --no-audit --no-fund --silent
