#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, checks what
# it put on the system, and starts the installed program once under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

cmake --build --preset default --target package
deb="$(ls -t build/skiff_*.deb | head -n1)"
echo "check.sh: installing $deb"
sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "./$deb"

app_id=dev.skiff.Skiff
expected=(
  /usr/bin/skiff
  "/usr/share/applications/$app_id.desktop"
  "/usr/share/metainfo/$app_id.metainfo.xml"
  /usr/share/doc/skiff/copyright
  "/usr/share/kio/servicemenus/$app_id.upload.desktop"
  "/usr/share/skiff/nautilus-scripts/Upload with Skiff"
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
)
for size in 16 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
installed="$(dpkg -L skiff)"
for f in "${expected[@]}"; do
  grep -qx -- "$f" <<<"$installed" || { echo "check.sh: the package does not install $f" >&2; exit 1; }
done
# Dependencies were read from the executable, not written by hand.
depends="$(dpkg-query -W -f='${Depends}' skiff)"
for lib in libqt6webenginecore6 libcurl4 libsqlite3-0 libexiv2; do
  grep -q "$lib" <<<"$depends" || { echo "check.sh: $lib missing from Depends: $depends" >&2; exit 1; }
done

desktop-file-validate "/usr/share/applications/$app_id.desktop"
# File managers run what they find only when it may be executed.
for f in "/usr/share/kio/servicemenus/$app_id.upload.desktop" "/usr/share/skiff/nautilus-scripts/Upload with Skiff"; do
  [ -x "$f" ] || { echo "check.sh: $f is not executable" >&2; exit 1; }
done
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
grep -qx "License: GPL-3.0-or-later" /usr/share/doc/skiff/copyright \
  || { echo "check.sh: the copyright file does not name Skiff's license" >&2; exit 1; }

SKIFF_BIN=/usr/bin/skiff bash tests/e2e/run.sh "$PWD/tests/package/installed.test.mjs"
