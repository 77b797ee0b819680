#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing; downloads nothing else.
# libheif-dev brings libheif and, through its dependencies, the HEVC and AV1 codecs it uses;
# appstream's appstreamcli checks the package's AppStream metadata among the tests.
# With --fuzz it also installs what the fuzz target needs (clang and its runtime); with --bench
# the two decoders the load benchmarks time beside the program (djpeg, pngtopnm), which the
# program itself does not use; with --package what CPack's Debian generator calls to find the
# package's dependencies (dpkg-shlibdeps, file).
set -euo pipefail

packages=(cmake make g++ clang-format qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libheif-dev libgl-dev libgtest-dev libbenchmark-dev fonts-dejavu-core poppler-utils appstream)
# The browser's core, which `make web` builds and `make test` tests: emscripten with node, stb's
# PNG and JPEG code compiled into the core, googletest's source for its tests under node, python3
# for the packing into one file, and Chromium, in which the page's tests run headless.
packages+=(emscripten nodejs libstb-dev googletest python3 chromium)
# npm installs the page's own tools (web_tools below); some builds of nodejs bring it themselves.
command -v npm >/dev/null || packages+=(npm)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
elif [[ "${1:-}" == "--bench" ]]; then
  packages+=(libjpeg-turbo-progs netpbm)
elif [[ "${1:-}" == "--package" ]]; then
  packages+=(dpkg-dev file)
fi

# The page's build and test tools (TypeScript, playwright-core), as web/package-lock.json pins
# them; Chromium itself is Debian's.
web_tools() {
  local web
  web="$(dirname "$0")/../web"
  if command -v npm >/dev/null && ! npm ls --prefix "$web" >/dev/null 2>&1; then
    npm ci --prefix "$web" --no-audit --no-fund
  fi
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && { web_tools; exit 0; }

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "Please install as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
web_tools
