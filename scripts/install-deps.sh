#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running shoal need.
# Only missing packages are installed; nothing is fetched from anywhere else.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git
  liblua5.4-dev rapidjson-dev libssl-dev zlib1g-dev libcurl4-openssl-dev
  libzip-dev libsqlite3-dev libpng-dev libjpeg-dev libglm-dev libfmt-dev
  libcli11-dev libcpp-httplib-dev libvorbis-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  libegl1 libegl-mesa0 libgl1 libgl1-mesa-dri
  libbullet-dev libwebkit2gtk-4.1-dev xvfb xauth xdotool
  clang libclang-rt-14-dev lua-cjson
  curl coreutils python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
