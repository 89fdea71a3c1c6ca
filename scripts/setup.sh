#!/usr/bin/env bash
# Installs whatever is missing (Debian packages, the test S3 server, page
# packages) and builds Skiff into build/. Safe to run again: it only installs
# what is missing and only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libgl-dev
  nlohmann-json3-dev libfmt-dev libbrotli-dev googletest libgtest-dev libboost-dev libssl-dev
  # local database: SQLite, the system keychain (QtKeychain loads libsecret at run time);
  # the tests read the database file with the sqlite3 command
  libsqlite3-dev qtkeychain-qt6-dev libsecret-1-0 sqlite3
  # pictures prepared for upload: metadata edited with exiv2, WebP read by Qt's
  # plug-in and written with libwebp, PNG written with libpng and reduced to a
  # palette with libimagequant, HEIC/HEIF/AVIF read with libheif (its tests make
  # their pictures with heif-enc)
  libexiv2-dev qt6-image-formats-plugins libwebp-dev libpng-dev libimagequant-dev libheif-dev libheif-examples
  # animated WebP made for the end-to-end tests (img2webp)
  webp
  # a private Secret Service for the keychain test
  dbus-daemon dbus-bin gnome-keyring
  # S3 client, and the TLS front and proxy its tests start on loopback
  libcurl4-openssl-dev libssl-dev libpugixml-dev nginx openssl tinyproxy
  # end-to-end tests and running without a display
  xvfb xauth x11-utils xdotool xdg-utils fonts-noto-cjk
  # reads the metadata of uploaded pictures back in the end-to-end tests
  exiv2
  # the X clipboard for the upload screen's end-to-end tests
  xclip
  # paints the X root window a known colour for the capture tests
  x11-xserver-utils
  # tray, global shortcut and notifications: the X key grab, and the D-Bus
  # peers (tray watcher, notification server) their end-to-end tests start
  libxcb1-dev libxcb-keysyms1-dev python3-dbus python3-gi
  # peers of the upload benchmark, and GNU time for its figures
  rclone s3cmd time
  # the Debian package: its dependencies read from the executable, its desktop entry and AppStream record checked
  dpkg-dev file desktop-file-utils appstream
  # compiles only what changed since any earlier checkout on this machine
  ccache
  # the presigned-link and TLS tests fetch with it
  curl
  # the local upload server for editors reads HTTP with Node's http-parser; its end-to-end
  # test sends requests as another user with setpriv
  libhttp-parser-dev util-linux
)

install_missing_packages "${packages[@]}"
# A Node.js from another source already brings npm; only a machine without one gets Debian's.
node_packages=()
command -v node >/dev/null || node_packages+=(nodejs)
command -v npm >/dev/null || node_packages+=(npm)
[ ${#node_packages[@]} -eq 0 ] || install_missing_packages "${node_packages[@]}"

# Every command the build and the tests call, with the package that brings it.
require_commands "cmake cmake" "ninja ninja-build" "g++ g++" "pkg-config pkg-config" "git git" "ccache ccache" \
  "node nodejs" "npm npm" "python3 python3" "Xvfb xvfb" "xauth xauth" "xdotool xdotool" "xprop x11-utils" \
  "xwininfo x11-utils" "xdg-open xdg-utils" "xclip xclip" "xsetroot x11-xserver-utils" "exiv2 exiv2" "dbus-daemon dbus-daemon" "sqlite3 sqlite3" \
  "gnome-keyring-daemon gnome-keyring" "nginx nginx" "openssl openssl" "tinyproxy tinyproxy" "curl curl" \
  "rclone rclone" "s3cmd s3cmd" "/usr/bin/time time" "dpkg-shlibdeps dpkg-dev" "file file" \
  "desktop-file-validate desktop-file-utils" "appstreamcli appstream" \
  "heif-enc libheif-examples" "img2webp webp" "mkfifo coreutils" "setpriv util-linux"

# Vite needs a current Node.js; Debian 12's own is older.
node_version=$(node -p 'process.versions.node' 2>/dev/null || echo 0)
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' 2>/dev/null; then
  echo "Skiff's pages need Node.js 20.19 or newer (found $node_version)." >&2
  exit 1
fi

# The test S3 server and the AWS CLI come from pip where they are not already installed.
if [ "${SKIFF_SKIP_TEST_TOOLS:-0}" != 1 ]; then
  for tool in moto_server aws; do
    if ! command -v "$tool" >/dev/null; then
      echo "Installing $tool with pip"
      python3 -m pip install --quiet 'moto[server]' awscli
      break
    fi
  done
  require_commands "moto_server moto[server] (pip)" "aws awscli (pip)"
fi

[ -f build/CMakeCache.txt ] || cmake --preset default
cmake --build --preset default
