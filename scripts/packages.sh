# Sourced by the set-up scripts: installs Debian packages that are missing and
# checks, right after, that every command a script is about to call is there,
# so that a missing install step stops the run at once with the package to
# blame instead of failing with status 127 half an hour later.

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# install_missing_packages PACKAGE...
install_missing_packages() {
  local pkg missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing Debian packages: ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# require_commands "COMMAND PACKAGE"...: stops when any COMMAND is not on PATH,
# naming every one that is missing and the package that brings it.
require_commands() {
  local pair command package missing=0
  for pair in "$@"; do
    command=${pair%% *} package=${pair#* }
    if ! command -v "$command" >/dev/null 2>&1; then
      echo "$(basename "$0"): the command '$command' is missing; it comes from the package '$package'" >&2
      missing=1
    fi
  done
  [ "$missing" -eq 0 ] || exit 1
}
