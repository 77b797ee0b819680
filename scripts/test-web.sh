#!/usr/bin/env bash
# The page's tests: builds the page (tsc, then web/build.mjs) and runs web/tests in headless
# Chromium from file://, each view compared with the native program of the Release build.
# The page is put together around `make web`'s packed core where it was made (the one file
# build/web/farblabor.html), else around emscripten's own output of the SIMD build.
set -euo pipefail
cd "$(dirname "$0")/.."
web/node_modules/.bin/tsc -p web
core=build/web-core/simd/src/web
if [[ -f build/web/farblabor-core.js ]]; then
  node web/build.mjs --core build/web/farblabor-core.js --out build/web/farblabor.html
  export FARBLABOR_PAGE="$PWD/build/web/farblabor.html"
elif [[ -f $core/farblabor-core.js ]]; then
  node web/build.mjs --core $core/farblabor-core.js --wasm $core/farblabor-core.wasm
  export FARBLABOR_PAGE="$PWD/build/web-page/farblabor.html"
else
  # Without the core the page still compiles; its tests say they are skipped.
  node web/build.mjs
fi
export FARBLABOR_NATIVE="${FARBLABOR_NATIVE:-$PWD/build/release/src/app/farblabor}"
exec node --test --test-concurrency=2 web/tests/
