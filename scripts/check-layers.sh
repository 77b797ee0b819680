#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer its own may not use, or when a layer
# without Qt includes a Qt header. Includes name their layer ("ops/filter.h"), so the first folder
# of each quoted include says where it comes from.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [image]="image"
  [ops]="ops image"
  [model]="model ops image"
  [lesson]="lesson model ops image"
  [platform]="platform image"
  [app]="app lesson model ops image platform"
  [web]="web lesson model ops image platform"
)
status=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r file; do
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      used=${header%%/*}
      if [[ "$header" != */* || " ${allowed[$layer]} " != *" $used "* ]]; then
        echo "$file: $layer may not include \"$header\"" >&2
        status=1
      fi
    done < <(grep -E '^#include "' "$file" || true)
    if [[ "$layer" =~ ^(image|ops|model|lesson|web)$ ]] && grep -qE '^#include <Q' "$file"; then
      echo "$file: $layer is plain C++ and includes Qt" >&2
      status=1
    fi
  done < <(git ls-files -co --exclude-standard -- "src/$layer/*.cpp" "src/$layer/*.h")
done
if (( status == 0 )); then
  echo "Layers of the includes checked."
fi
exit $status
