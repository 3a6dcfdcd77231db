#!/usr/bin/env bash
# Every project include carries its folder, and no include runs up a layer.
# Layers, bottom to top; the feature folders share one rank.
set -uo pipefail
cd "$(dirname "$0")/../src"
rank() {
  case "$1" in
    shared) echo 0 ;; resources | filter) echo 1 ;; browser) echo 2 ;; pageguard) echo 3 ;;
    runtime) echo 4 ;; shell) echo 5 ;; app) echo 7 ;; payloads) echo 0 ;; *) echo 6 ;;
  esac
}
status=0
while IFS=: read -r file line text; do
  target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
  from=${file%%/*}
  [[ "$target" == *.moc ]] && continue
  if [[ "$target" != */* ]]; then
    echo "$file:$line: include without its folder: $target"
    status=1
    continue
  fi
  to=${target%%/*}
  if [[ ! -d "$to" ]]; then
    continue # a generated or third-party header
  fi
  if (($(rank "$to") > $(rank "$from"))); then
    echo "$file:$line: $from includes $target, a higher layer"
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '#include "' .  | sed 's|^\./||')
# A file past this has grown past its seams: split it where its parts meet.
max_lines=500
while read -r lines file; do
  if ((lines > max_lines)); then
    echo "$file: $lines lines, over $max_lines"
    status=1
  fi
done < <(find . -name '*.h' -o -name '*.cpp' | xargs wc -l | grep -v ' total$' | sed 's|\./||')
exit $status
