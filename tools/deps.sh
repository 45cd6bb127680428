#!/usr/bin/env bash
# Installs what building and testing need on Debian, when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(cmake g++ make libgtest-dev clang libclang-rt-14-dev dpkg-dev groff-base man-db mandoc)
packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64)  # refolder.exe, tested under Wine
packages+=(emscripten chromium); command -v npm >/dev/null || packages+=(nodejs npm)  # the page
packages+=(python3 notmuch dovecot-core)  # the mail software that reads refolder-mail's exports back
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  # Installing dovecot-core would start its server, which no test needs: no service starts
  # while these are installed.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy"
    made_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ "$made_policy" = 1 ]; then $sudo rm -f "$policy"; fi
fi
# The page's npm packages as web/package-lock.json pins them; Playwright never fetches a browser.
cmp -s "$root/web/package-lock.json" "$root/web/node_modules/.installed-lock.json" || { PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$root/web" --no-audit --no-fund && cp "$root/web/package-lock.json" "$root/web/node_modules/.installed-lock.json"; }
