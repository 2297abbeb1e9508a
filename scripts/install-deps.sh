#!/usr/bin/env bash
# Installs what building and testing maskface needs on a Debian or Ubuntu machine:
# the host compiler and GoogleTest, the mingw-w64 cross compiler, Wine with its
# 32-bit part, Xvfb, xdotool, ImageMagick, the fonts the screens are laid out in,
# stb (the image library of maskface-stimuli), Boost's headers (the distributions
# of the results report) and Chromium, in which a test opens the results report.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32 xvfb xdotool imagemagick x11-utils
  fonts-liberation fonts-dejavu-core file python3 libstb-dev libboost-dev chromium nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
# Through env, since sudo would drop a variable set in front of it.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
