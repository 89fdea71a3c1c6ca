#!/usr/bin/env bash
# Cross-compiles the engine and its tests for 64-bit Windows with MinGW-w64
# and runs them under Wine, against a moto server on loopback.
#
# The libraries the engine needs are built for Windows once and cached
# outside the checkout, keyed by their versions and by the functions below
# that build them; a later run only rebuilds the engine and its tests.
# TLS goes through Schannel and hashes through BCrypt, so no OpenSSL is built.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

source scripts/packages.sh

require_commands "moto_server moto[server] (pip): scripts/setup.sh installs it"

# wine64 brings the 64-bit loader only; the wine, wineboot, winepath and wineserver commands come from wine.
install_missing_packages g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev cmake ninja-build googletest \
  nlohmann-json3-dev libfmt-dev libboost-dev curl ccache python3
require_commands "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix" "wine wine" "wineboot wine" \
  "winepath wine" "wineserver wine" "dpkg-source dpkg-dev" "cmake cmake" "ninja ninja-build" "curl curl" \
  "python3 python3" "ccache ccache"

if [ "$(id -u)" -eq 0 ]; then cache_root=/var/cache/skiff-windows; else cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/skiff-windows; fi
toolchain=$checkout/cmake/toolchains/mingw-w64.cmake
jobs=2

# Debian's source packages of curl and pugixml, unpacked into the current folder.
fetch_sources() {
  local list=/etc/apt/sources.list.d/skiff-windows-src.sources
  if ! apt-get source --print-uris -qq curl >/dev/null 2>&1; then
    # The same archives as the binary packages, for their sources.
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | sudo_if_needed tee "$list" >/dev/null
    sudo_if_needed apt-get update -qq
  fi
  apt-get source -qq curl pugixml >/dev/null 2>&1
}

# A static libcurl for HTTP and HTTPS only, TLS through Schannel.
build_curl() {
  local source
  source=$(find . -maxdepth 1 -type d -name 'curl-*' | head -1)
  cmake -S "$source" -B curl-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
    -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DHTTP_ONLY=ON -DCURL_CA_BUNDLE=none \
    -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF >/dev/null
  cmake --build curl-build -j "$jobs" >/dev/null
  cmake --install curl-build >/dev/null
}

build_pugixml() {
  local source
  source=$(find . -maxdepth 1 -type d -name 'pugixml-*' | head -1)
  cmake -S "$source" -B pugixml-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF >/dev/null
  cmake --build pugixml-build -j "$jobs" >/dev/null
  cmake --install pugixml-build >/dev/null
}

build_googletest() {
  cmake -S /usr/src/googletest -B googletest-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build googletest-build -j "$jobs" >/dev/null
  cmake --install googletest-build >/dev/null
}

# Header-only libraries: Debian's headers through links in a folder of their
# own (never /usr/include itself, whose C library headers are Linux's), with
# a CMake package each that names them.
stage_headers() {
  mkdir -p "$prefix/include" "$prefix/lib/cmake/nlohmann_json" "$prefix/lib/cmake/fmt"
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  ln -sfn /usr/include/fmt "$prefix/include/fmt"
  ln -sfn /usr/include/boost "$prefix/include/boost"
  header_package nlohmann_json nlohmann_json "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)" ""
  header_package fmt fmt "$(dpkg-query -W -f='${Version}' libfmt-dev)" FMT_HEADER_ONLY
}

# header_package NAMESPACE TARGET DEBIAN_VERSION DEFINITION
header_package() {
  local version=${3%%[-+]*}
  cat >"$prefix/lib/cmake/$1/$1Config.cmake" <<EOF
if(NOT TARGET $1::$2)
  add_library($1::$2 INTERFACE IMPORTED)
  set_target_properties($1::$2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include"
    INTERFACE_COMPILE_DEFINITIONS "$4")
endif()
EOF
  cat >"$prefix/lib/cmake/$1/$1ConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
EOF
}

# What the cached libraries depend on: the compiler, the packages they come
# from, this script's functions that build them and the toolchain file.
stamp=$( {
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest \
    nlohmann-json3-dev libfmt-dev libboost-dev
  apt-cache policy curl libpugixml-dev 2>/dev/null | grep -E '^[a-z]|Candidate'
  declare -f fetch_sources build_curl build_pugixml build_googletest stage_headers header_package
  cat "$toolchain"
} | sha256sum | cut -c1-16)
prefix=$cache_root/$stamp
if [ ! -f "$prefix/.complete" ]; then
  echo "== Windows libraries (curl, pugixml, GoogleTest) into $prefix"
  rm -rf "$prefix" "$prefix.work"
  mkdir -p "$prefix.work"
  (
    cd "$prefix.work"
    fetch_sources
    build_curl
    build_pugixml
    build_googletest
    stage_headers
  )
  rm -rf "$prefix.work"
  touch "$prefix/.complete"
  # Libraries of earlier stamps are of no more use; the Wine prefix stays.
  find "$cache_root" -mindepth 1 -maxdepth 1 ! -name "$stamp" ! -name wine-prefix -exec rm -rf {} +
fi

echo "== Windows engine and tests (MinGW-w64)"
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSKIFF_WINDOWS_DEPS="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DSKIFF_ENGINE_ONLY=ON -DSKIFF_BUILD_TESTS=ON \
  >/dev/null
cmake --build build-windows -j "$jobs"

echo "== Windows engine tests under Wine"
scratch=$(mktemp -d /tmp/skiff-windows-XXXXXX)
moto_pid=
# Unix names of the test files are UTF-8 whatever the caller's locale.
export WINEPREFIX=$cache_root/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
cleanup() {
  [ -n "$moto_pid" ] && kill "$moto_pid" 2>/dev/null && wait "$moto_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# A private prefix, made once: no display, no downloads of Wine's add-ons.
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'

# moto on loopback, without authentication, with one bucket.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
env -u INITIAL_NO_AUTH_ACTION_COUNT moto_server -H 127.0.0.1 -p "$port" >"$scratch/moto.log" 2>&1 &
moto_pid=$!
for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$moto_pid" 2>/dev/null || { cat "$scratch/moto.log" >&2; exit 1; }
  sleep 0.1
done
curl -sf --noproxy '*' -X PUT "http://127.0.0.1:$port/skiff-windows" >/dev/null

# Links of the file system beneath, which Windows programs see through.
links=$scratch/links
mkdir -p "$links/目标" "$links/选中" "$links/回环/子"
echo x >"$links/目标/里面.txt"
echo y >"$links/选中/普通.txt"
echo z >"$links/回环/a.txt"
ln -s ../目标 "$links/选中/链接"
ln -s ../目标/里面.txt "$links/选中/文件链接.txt"
ln -s ../.. "$links/回环/子/上"

tests=build-windows/engine/tests/skiff_windows_tests.exe
run_tests() { env -u http_proxy -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY timeout 900 wine "$tests" "$@"; }

# The proxy values as `reg add` writes them, read back through the engine.
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$settings" /v ProxyServer /t REG_SZ /d '127.0.0.1:3128' /f >/dev/null
SKIFF_EXPECTED_SYSTEM_PROXY=http://127.0.0.1:3128 run_tests --gtest_filter=WindowsProxy.ValuesWrittenByRegAddAreRead
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 0 /f >/dev/null

SKIFF_MOTO_ENDPOINT=http://127.0.0.1:$port SKIFF_MOTO_BUCKET=skiff-windows \
SKIFF_LINKED_FOLDER=$(wine winepath -w "$links" 2>/dev/null | tr -d '\r') \
  run_tests --gtest_filter=-WindowsProxy.ValuesWrittenByRegAddAreRead
echo "Windows engine tests under Wine: all passed"
