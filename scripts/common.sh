# Shared by scripts/run and scripts/test: install what is missing, configure and build.
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TAVRIX_BUILD_DIR:-$TOP/build}

PACKAGES=(
  build-essential cmake ninja-build pkg-config git lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-psql qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools linguist-qt6 qt6-translations-l10n libgl-dev
  libssl-dev libpq-dev postgresql-15 postgresql-client-15
  libxlsxwriter-dev libzip-dev libcpp-httplib-dev nlohmann-json3-dev
  fonts-noto-core fonts-dejavu-core poppler-utils python3 python3-cryptography python3-openpyxl
  libtiff-dev libsane-dev sane-utils cups-client alsa-utils libzint-dev zbar-tools
  libcurl4-openssl-dev libx11-dev libxtst-dev xvfb x11-xkb-utils xkb-data openbox xchm python3-pyftpdlib postgresql-contrib
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui libreoffice-draw-nogui
  xdg-utils
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else echo "Missing packages need root to install: run this once as root, or install: $*" >&2; exit 1
  fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build_tree TYPE [TARGET...]: configure once, then build the targets (all when none given).
build_tree() {
  local type=${1:-Debug}; shift || true
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$TOP" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$type"
  fi
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$BUILD" --parallel "$(nproc)" "${targets[@]}"
}
