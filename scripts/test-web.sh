#!/usr/bin/env bash
# The page's tests: builds the page (tsc, then web/build.mjs) and runs web/tests in headless
# Chromium from file://, each view compared with the native program of the Release build.
# The page tested is `make web`'s one file where it was made, else the page put together here
# around the core's own build.
set -euo pipefail
cd "$(dirname "$0")/.."
# The SIMD build of the core, where the web build left it.
core=build/web-core/simd
[[ -f $core/farblabor-core.js ]] || core=build/web-core/simd/src/web
web/node_modules/.bin/tsc -p web
if [[ -f build/web/farblabor.html ]]; then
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
