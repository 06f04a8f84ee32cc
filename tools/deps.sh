#!/usr/bin/env bash
# Installs the Debian packages Quillmar needs to build, run and test. Quick when all are present.
# Usage: tools/deps.sh [run|test]
set -euo pipefail
what=${1:-test}

pkgs=(g++ cmake ninja-build pkg-config
      qt6-base-dev qt6-qpa-plugins libgl-dev
      libfreetype-dev libfontconfig-dev zlib1g-dev libicu-dev libssl-dev libgif-dev
      fonts-liberation2 fonts-urw-base35)
if [ "$what" = test ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth x11-utils x11-xkb-utils xdotool imagemagick poppler-utils python3)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
