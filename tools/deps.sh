#!/usr/bin/env bash
# Installs what building and testing need on Debian, when it is missing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev clang libclang-rt-14-dev dpkg-dev groff-base man-db mandoc)
packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64)  # refolder.exe, tested under Wine
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
