#!/usr/bin/env bash
# Installs everything Keel needs on a Debian 12 machine and unpacks V8 10.2
# (from Debian's libnode packages) into a local prefix. Idempotent: when all
# is present it only checks and returns.
#
# Prints the V8 prefix on its last line of stdout, for the build scripts.
set -euo pipefail

KEEL_DEPS_DIR="${KEEL_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/keel}"
V8_PREFIX="$KEEL_DEPS_DIR/v8"

APT_PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake ninja-build ccache pkg-config
  # the sanitized test builds (clang and its sanitizer runtimes) and the linker
  clang libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the tests' TLS server makes its certificate with OpenSSL
  libssl-dev
  # libraries the runtime is built on
  zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libwebp-dev libtinyxml2-dev
  libminizip-dev rapidjson-dev libsqlite3-dev libfreetype-dev uthash-dev
  # the Linux platform layer
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm1 libx11-dev
  libopenal-dev libopenal1 libsndfile1-dev libcurl4-openssl-dev
  # the input method's server is reached over an XCB connection of keel's
  # own; the window tests' own server is built on libxcb-imdkit
  libxcb1-dev libxcb-imdkit-dev
  libcairo2-dev libfontconfig-dev fonts-dejavu-core
  # the windowed tests: an X server of their own, and the driver's extensions
  # (synthetic input, damage reports); an input method's server, and the
  # locale sources it is served in
  xvfb libxtst-dev libxdamage-dev uim-xim locales
  # the cut-save tests (as root) make XFS drives on loop devices
  xfsprogs
  # what libnode (V8) links against
  libuv1 libicu72 libc-ares2 libnghttp2-14 libbrotli1 libssl3
)

log() { echo "setup: $*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local pkg status
  for pkg in "${APT_PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || echo "$pkg"
  done
}

install_apt_packages() {
  local missing
  missing=$(missing_packages)
  [ -z "$missing" ] && return 0
  log "installing: $(echo $missing | tr '\n' ' ')"
  export DEBIAN_FRONTEND=noninteractive
  local apt_log
  apt_log=$(mktemp)
  # shellcheck disable=SC2086
  if ! { as_root apt-get update -qq && as_root apt-get install -y -qq --no-install-recommends $missing; } \
      >"$apt_log" 2>&1; then
    cat "$apt_log" >&2
    log "apt-get failed"
    exit 1
  fi
  rm -f "$apt_log"
}

v8_present() {
  [ -f "$V8_PREFIX/include/node/v8-version.h" ] &&
    ls "$V8_PREFIX"/lib/*/libnode.so* >/dev/null 2>&1
}

# The machine's Node.js package conflicts with libnode108, so the packages are
# downloaded and unpacked instead of installed.
unpack_v8() {
  v8_present && return 0
  log "unpacking V8 from libnode108 + libnode-dev into $V8_PREFIX"
  local work
  work=$(mktemp -d)
  chmod 755 "$work" # apt's download sandbox user must be able to write here
  (cd "$work" && apt-get download -qq libnode108 libnode-dev >&2) || {
    as_root apt-get update -qq >&2
    (cd "$work" && apt-get download -qq libnode108 libnode-dev >&2)
  }
  rm -rf "$V8_PREFIX.tmp"
  mkdir -p "$V8_PREFIX.tmp"
  for deb in "$work"/*.deb; do dpkg -x "$deb" "$V8_PREFIX.tmp"; done
  mkdir -p "$KEEL_DEPS_DIR"
  rm -rf "$V8_PREFIX"
  mv "$V8_PREFIX.tmp/usr" "$V8_PREFIX"
  rm -rf "$V8_PREFIX.tmp" "$work"
  v8_present || { log "V8 headers or library missing after unpacking"; exit 1; }
}

install_apt_packages
unpack_v8
echo "$V8_PREFIX"
