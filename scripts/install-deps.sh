#!/usr/bin/env bash
# Installs what building and testing maskface needs on a Debian or Ubuntu machine:
# the host compiler and GoogleTest, the mingw-w64 cross compiler, Wine with its
# 32-bit part, Xvfb, xdotool, ImageMagick, the fonts the screens are laid out in,
# stb (the image library of maskface-stimuli), Boost's headers (the distributions
# of the results report), Chromium, in which a test opens the results report,
# poppler's tools, with which it reads the report printed to PDF, nlohmann-json,
# with which tests read the tool's JSON files, icoutils, whose wrestool reads the
# resources of the programs maskface-stimuli writes, osslsigncode and openssl, with
# which the release is signed (and a test signs it with a throw-away certificate),
# Node.js with BIDS's own
# validator (the npm package bids-validator at a fixed version, in
# /opt/maskface-bids-validator) and HED's (the npm package hed-validator, in
# /opt/maskface-hed-validator), which a test runs on the exported dataset, and R
# with lme4, lmerTest, emmeans and BayesFactor, with which analysis/mixed_models.R
# fits the mixed models that a test runs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32 xvfb xdotool imagemagick x11-utils
  fonts-liberation fonts-dejavu-core file python3 libstb-dev libboost-dev chromium poppler-utils
  nlohmann-json3-dev icoutils osslsigncode openssl clang-format
  r-base-core r-cran-lme4 r-cran-lmertest r-cran-emmeans r-cran-bayesfactor
)

# The validator's version, and where it goes (tests/CMakeLists.txt looks there).
bids_validator_version=1.14.14
bids_validator_prefix=/opt/maskface-bids-validator
hed_validator_version=4.2.0
hed_validator_prefix=/opt/maskface-hed-validator

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm from Debian, unless a node and an npm are there already.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -q
  # Through env, since sudo would drop a variable set in front of it.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The validator, into a folder of its own (nothing installed globally); about a
# minute and 700 MB the first time. It needs none of its packages' install scripts.
installed=$(node -p "require('$bids_validator_prefix/node_modules/bids-validator/package.json').version" \
  2>/dev/null || true)
if [ "$installed" != "$bids_validator_version" ]; then
  $sudo mkdir -p "$bids_validator_prefix"
  $sudo npm install --prefix "$bids_validator_prefix" --no-audit --no-fund --ignore-scripts \
    --loglevel=error "bids-validator@$bids_validator_version" </dev/null
fi

# HED's validator the same way (a few MB, with the HED vocabularies it checks against).
installed=$(node -p "require('$hed_validator_prefix/node_modules/hed-validator/package.json').version" \
  2>/dev/null || true)
if [ "$installed" != "$hed_validator_version" ]; then
  $sudo mkdir -p "$hed_validator_prefix"
  $sudo npm install --prefix "$hed_validator_prefix" --no-audit --no-fund --ignore-scripts \
    --loglevel=error "hed-validator@$hed_validator_version" </dev/null
fi
