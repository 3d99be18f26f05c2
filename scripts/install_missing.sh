#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing: as root
# directly, otherwise through sudo. Without either it says in one line what
# to install, and fails. Usage: scripts/install_missing.sh CALLER PACKAGE...
# (CALLER: the script to run as root instead, named in that line).
set -euo pipefail
caller=$1
shift
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
((${#missing[@]})) || exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "${caller##*/}: missing Debian packages; as root, run: apt-get install ${missing[*]} (or run $caller as root)" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "${caller##*/}: installing ${missing[*]}"
# Another apt-get at work (unattended upgrades) is waited for, not a failure.
apt=(apt-get -qq -o DPkg::Lock::Timeout=300)
"${as_root[@]}" "${apt[@]}" update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends \
  "${missing[@]}" >/dev/null
