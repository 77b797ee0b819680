#!/usr/bin/env bash
# Times the browser's core in headless Chromium from file:// (bench/web/bench.html beside the
# packed core of `make web`) and prints its table: each press on a 6000 x 4000 picture beside a
# copy of the picture's bytes inside WebAssembly memory, for the SIMD and the scalar build;
# then bench/web/page-bench.mjs times the whole page (build/web/farblabor.html) where the
# figures need its window and panels.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/web-bench
mkdir -p "$out"
cp build/web/farblabor-core.js bench/web/bench.html "$out/"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# The whole page first: the core's table below waits for its Chromium to end.
echo "page (build/web/farblabor.html, SIMD):"
node bench/web/page-bench.mjs "$out"
# Chromium writes the page's console to stderr; the table's lines carry "BENCH".
HOME="$profile" timeout 300 chromium --headless=new --no-sandbox --disable-gpu \
  --user-data-dir="$profile" --enable-logging=stderr --v=0 "file://$PWD/$out/bench.html" 2>&1 |
  while IFS= read -r line; do
    [[ "$line" == *"BENCH "* ]] || continue
    line=${line#*BENCH }
    line=${line%%\", source*}
    [[ "$line" == DONE ]] && break
    echo "$line"
  done
