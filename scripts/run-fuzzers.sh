#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its corpus for the
# given number of seconds (default 60). Inputs up to the sizes the program
# reads: update records up to 1 MiB, imported files up to 16 MiB (capped at
# 1 MiB here to keep runs useful). An input that takes over 10 s is a hang,
# a finding like a crash (libFuzzer's own limit is 20 minutes). So is any
# single allocation over 512 MiB: the picture decode budget (128 MiB, what
# the decoder holds counted from the header) must keep every decode below it.
# The metafile targets start from seeds the tests' fixture writers make; the
# one that draws through the real helper allows 30 s an input (its deadline
# is 2 s), and only a wrong or missing answer on the program's side fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DMELVARO_FUZZ=ON -DMELVARO_BUILD_TESTS=OFF \
  -DMELVARO_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_update_record fuzz_import_text fuzz_preview_picture \
  fuzz_filter_rules fuzz_metafile_reply fuzz_metafile_check fuzz_metafile_helper \
  write_metafile_seeds
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# New inputs go to a scratch folder, so the committed corpus stays as it is;
# an input that fails a target is kept in build/fuzz/artifacts.
mkdir -p "$build/artifacts"
seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/write_metafile_seeds" "$seeds/metafile" "$seeds/metafile_reply"
# target, seed folder, limits
run() {
  local target="$1" corpus="$2"
  shift 2
  scratch="$(mktemp -d)"
  echo "== fuzz_$target for ${seconds} s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$build/artifacts/fuzz_$target-" \
    "$@" "$scratch" "$corpus"
  rm -rf "$scratch"
}
for target in update_record import_text preview_picture filter_rules; do
  run "$target" "fuzz/corpus/$target" -max_len=1048576 -timeout=10
done
run metafile_reply "$seeds/metafile_reply" -max_len=1048576 -timeout=10
run metafile_check "$seeds/metafile" -max_len=1048576 -timeout=10
run metafile_helper "$seeds/metafile" -max_len=65536 -timeout=30
