#!/usr/bin/env bash
# Fuzzes the parsers of what comes from outside: the release manifest, the two typed answers and
# the settings file's domain. Each harness is built natively with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer from the same sources as the program, then runs for SECONDS
# starting from its committed seed corpus. Any crash, hang, sanitizer report or broken invariant
# fails the run; the input that caused it is kept under the work folder's findings/.
#
# Usage: scripts/fuzz.sh SECONDS [HARNESS...]   (harnesses: manifest input_rules settings_domain)
# KORVALE_FUZZ_DIR: work folder (default build/fuzz). KORVALE_FUZZ_SRC: the program sources the
# harnesses are built from (default src/).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# Every harness builds with all of src/rules/, the one list of the rules that need no Windows,
# as the program and the release tool's checker do.
harness_names=(manifest input_rules settings_domain)
seconds=${1:-}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS [HARNESS...]" >&2
  exit 2
fi
shift
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${harness_names[@]}")
for name in "${harnesses[@]}"; do
  [[ " ${harness_names[*]} " == *" $name "* ]] || { echo "fuzz: no harness named $name" >&2; exit 2; }
done

"$repo/scripts/bootstrap.sh"
work=${KORVALE_FUZZ_DIR:-$repo/build/fuzz}
src=${KORVALE_FUZZ_SRC:-$repo/src}
mkdir -p "$work/bin"
# The harnesses take the test build's settings (its setup-code prefix, like the seed corpus) from
# the header that configuring the build writes.
generated="$repo/build/test/generated"
[ -f "$generated/product/build_config.h" ] || (cd "$repo" && cmake --preset test >/dev/null)

flags=(-std=c++20 -g -O1 -Wall -Wextra -Werror -D_GLIBCXX_ASSERTIONS
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I"$src" -I"$generated" -I"$repo/tests/fuzz")
failed=()
for name in "${harnesses[@]}"; do
  exe="$work/bin/$name"
  units=("$src"/rules/*.cpp)
  clang++-14 "${flags[@]}" "$repo/tests/fuzz/${name}_fuzz.cpp" "${units[@]}" -o "$exe"
  corpus="$work/corpus/$name"
  findings="$work/findings/$name"
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $name for ${seconds}s"
  # New inputs go into the work corpus; the committed seeds are only read.
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      -dict="$repo/tests/fuzz/$name.dict" -artifact_prefix="$findings/" \
      "$corpus" "$repo/tests/fuzz/corpus/$name" 2>"$work/$name.log"; then
    failed+=("$name")
    tail -n 40 "$work/$name.log" >&2
    for finding in "$findings"/*; do
      [ -e "$finding" ] && echo "fuzz: $name found a problem; reproduce with: $exe $finding" >&2
    done
  fi
  grep -E '^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)' "$work/$name.log" | sed "s|^|fuzz: $name: |" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no findings"
