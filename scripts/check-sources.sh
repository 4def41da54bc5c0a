#!/usr/bin/env bash
# Checks the program's sources (src/) against the committed .clang-format and .clang-tidy: every
# file must be formatted as clang-format would write it, and clang-tidy must find nothing.
# clang-tidy reads the code as the cross compiler builds it: the test build's compile database,
# the MinGW-w64 target and the cross compiler's C++ and MinGW include folders, but not GCC's
# own include folder (clang brings its own intrinsics). Exit code 0 when both are clean.
#
#   scripts/check-sources.sh                    both checks on every source
#   scripts/check-sources.sh format [FILE...]   only clang-format (FILE relative to src/)
#   scripts/check-sources.sh tidy [FILE...]     only clang-tidy
#
# KORVALE_CHECK_SOURCES names another source folder (a copy of src/) to check with the same
# settings and compile commands, as if it were src/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
shift || true
src=${KORVALE_CHECK_SOURCES:-$repo/src}
build="$repo/build/test"
cxx=x86_64-w64-mingw32-g++-posix

for tool in clang-format clang-tidy "$cxx"; do
  command -v "$tool" >/dev/null || { echo "check-sources: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 2; }
done
if [ $# -gt 0 ]; then
  sources=("$@")
else
  mapfile -t sources < <(cd "$src" && find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
fi
status=0

if [ "$what" = all ] || [ "$what" = format ]; then
  # --style=file reads the repository's .clang-format even for a copy of the sources elsewhere.
  if ! (cd "$src" && clang-format --dry-run --Werror --style="file:$repo/.clang-format" "${sources[@]}"); then
    echo "check-sources: clang-format would change the files above (clang-format -i FILE fixes them)" >&2
    status=1
  fi
fi

if [ "$what" = all ] || [ "$what" = tidy ]; then
  [ -f "$build/compile_commands.json" ] || (cd "$repo" && cmake --preset test >/dev/null)
  database="$build"
  if [ "$src" != "$repo/src" ]; then
    # The same compile commands, pointed at the other folder.
    database=$(mktemp -d)
    trap 'rm -rf "$database"' EXIT
    sed -e "s|$repo/src/|$src/|g" -e "s|-I$repo/src |-I$src |g" "$build/compile_commands.json" \
      >"$database/compile_commands.json"
  fi
  # The cross compiler's include search list, less GCC's own include and include-fixed folders.
  gcc_dir=$("$cxx" -print-libgcc-file-name | xargs dirname)
  extra=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
  while read -r dir; do
    dir=$(realpath -m "$dir")
    [ "$dir" = "$gcc_dir/include" ] || [ "$dir" = "$gcc_dir/include-fixed" ] && continue
    extra+=("--extra-arg=-isystem$dir")
  done < <("$cxx" -E -v -x c++ /dev/null 2>&1 >/dev/null | sed -n '/#include <...> search starts here:/,/End of search list/p' | sed '1d;$d')
  units=()
  for f in "${sources[@]}"; do
    case "$f" in *.cpp) units+=("$src/$f") ;; esac
  done
  # Headers are checked through the sources that include them (the header filter of .clang-tidy).
  if [ ${#units[@]} -gt 0 ] && ! printf '%s\0' "${units[@]}" |
      xargs -0 -n 4 -P "$(nproc)" clang-tidy --quiet -p "$database" --config-file="$repo/.clang-tidy" "${extra[@]}" \
        2> >(grep -v -e '^[0-9]* warnings* generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' \
                     -e '^[0-9]* warnings* treated as errors*$' >&2); then
    echo "check-sources: clang-tidy found the problems above" >&2
    status=1
  fi
fi
exit $status
