#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (octave-parallel for the parallel example),
# when they are missing. Usage: scripts/deps.sh [extra packages]
set -euo pipefail
need=(cmake g++ make googletest libgtest-dev octave liboctave-dev octave-parallel "$@")
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
