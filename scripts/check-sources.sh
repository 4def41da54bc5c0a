#!/usr/bin/env bash
# Checks the program's sources (src/) against the committed .clang-format and .clang-tidy: every
# file must be formatted as clang-format would write it, and clang-tidy must find nothing (its
# naming check among them); and clang 14 must compile every translation unit without a warning;
# and the folders' includes must point down the layers (sys/ at the bottom, then console/, which
# writes through sys/, then product/, rules/, winint/, then setup/, service/ and uninstall/ beside
# each other, and the entry point in app/ on top: a file includes its own folder's headers and
# those of the layers below it only, and rules/ nothing but the C++ standard library, rules/ and
# product's names); and README.md's map must name only what the repository has. clang-tidy and
# clang read the
# code as the cross compiler builds it: the test build's compile database (its defines, include
# folders and warning flags, which make every warning an error), the MinGW-w64 target and that
# cross compiler's C++ and MinGW include folders, so the C++ library of its thread model, but not
# GCC's own include folder (clang brings its own intrinsics). Exit code 0 when all are clean.
#
#   scripts/check-sources.sh                     the README's map, and the four checks on every source
#   scripts/check-sources.sh format [FILE...]    only clang-format (FILE relative to src/)
#   scripts/check-sources.sh tidy [FILE...]      only clang-tidy
#   scripts/check-sources.sh compile [FILE...]   only the clang compile
#   scripts/check-sources.sh layers [FILE...]    only the include direction
#   scripts/check-sources.sh readme [README]     only the README's map against the code
#
# Run on every source (no FILE given, and src/ itself), format and tidy also check the C++ of the
# test bench (tests/unit, tests/helper_programs, tests/fuzz) and of the release tool
# (tools/release), with tests/.clang-tidy; the fuzz harnesses and the release tool's checker are
# native Linux programs, read as clang builds them there.
#
# The README's map must name only paths that exist and names that the code has
# (scripts/check-readme.py): a newcomer follows it into the code.
#
# KORVALE_CHECK_SOURCES names another source folder (a copy of src/) to check with the same
# settings and compile commands, as if it were src/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
shift || true
src=${KORVALE_CHECK_SOURCES:-$repo/src}
build="$repo/build/test"

for tool in clang-format clang-tidy clang++-14; do
  command -v "$tool" >/dev/null || { echo "check-sources: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 2; }
done
others=()  # repository paths
if [ $# -gt 0 ]; then
  sources=("$@")
else
  mapfile -t sources < <(cd "$src" && find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
  if [ "$src" = "$repo/src" ]; then
    mapfile -t others < <(cd "$repo" && find tests/unit tests/helper_programs tests/fuzz tools/release \
      -name '*.cpp' -o -name '*.h' | sort)
  fi
fi
status=0

if [ "$what" = readme ] || { [ "$what" = all ] && [ "$src" = "$repo/src" ]; }; then
  readme=("$@")
  [ "$what" = readme ] || readme=()
  if ! /usr/bin/python3 "$repo/scripts/check-readme.py" "${readme[@]}"; then
    echo "check-sources: README.md names the paths or names above, which the repository does not have" >&2
    status=1
  fi
  [ "$what" = readme ] && exit $status
fi

if [ "$what" = all ] || [ "$what" = format ]; then
  # --style=file reads the repository's .clang-format even for a copy of the sources elsewhere.
  if ! (cd "$src" && clang-format --dry-run --Werror --style="file:$repo/.clang-format" "${sources[@]}") ||
    { [ ${#others[@]} -gt 0 ] &&
      ! (cd "$repo" && clang-format --dry-run --Werror --style="file:$repo/.clang-format" "${others[@]}"); }; then
    echo "check-sources: clang-format would change the files above (clang-format -i FILE fixes them)" >&2
    status=1
  fi
fi

if [ "$what" = all ] || [ "$what" = layers ]; then
  layer() {
    case $1 in
      sys) echo 0 ;;
      console) echo 1 ;;
      product) echo 2 ;;
      rules) echo 3 ;;
      winint) echo 4 ;;
      setup | service | uninstall) echo 5 ;;
      app) echo 6 ;;
      *) echo unknown ;;
    esac
  }
  for f in "${sources[@]}"; do
    folder=${f%%/*}
    own=$(layer "$folder")
    if [ "$own" = unknown ]; then
      echo "$f: the folder $folder/ has no place among the layers" >&2
      status=1
      continue
    fi
    while read -r included; do
      other=${included%%/*}
      [ "$other" = "$folder" ] && continue
      below=$(layer "$other")
      if [ "$below" = unknown ] || [ "$below" -ge "$own" ]; then
        echo "$f: includes $included, which is not in a layer below $folder/" >&2
        status=1
      fi
    done < <(sed -n 's|^#include "\([a-z_]*/[^"]*\)".*|\1|p' "$src/$f")
    if [ "$folder" = rules ]; then
      # Standard C++ headers have no extension; a Windows, C or system header has one.
      while read -r included; do
        case $included in
          \<*.h\> | \<*/*\>) echo "$f: includes $included; rules/ takes only the C++ standard library" >&2; status=1 ;;
          \"rules/*\" | \"product/product.h\" | \"product/build_config.h\" | \<*\>) ;;
          *) echo "$f: includes $included; rules/ takes only the C++ standard library, rules/ and product's names" >&2; status=1 ;;
        esac
      done < <(sed -n 's|^ *# *include *\([<"][^>"]*[>"]\).*|\1|p' "$src/$f")
    fi
  done
fi

if [ "$what" = all ] || [ "$what" = tidy ] || [ "$what" = compile ]; then
  [ -f "$build/compile_commands.json" ] || (cd "$repo" && cmake --preset test >/dev/null)
  database="$build"
  if [ "$src" != "$repo/src" ]; then
    # The same compile commands, pointed at the other folder.
    database=$(mktemp -d)
    trap 'rm -rf "$database"' EXIT
    sed -e "s|$repo/src/|$src/|g" -e "s|-I$repo/src |-I$src |g" "$build/compile_commands.json" \
      >"$database/compile_commands.json"
  fi
  # The build's cross compiler (the toolchain file names it), and its include search list less
  # GCC's own include and include-fixed folders.
  cxx=$(sed -n '/^ *"command": /{s/^ *"command": "\([^ ]*\) .*/\1/p;q}' "$build/compile_commands.json")
  gcc_dir=$("$cxx" -print-libgcc-file-name | xargs dirname)
  target=(--target=x86_64-w64-mingw32 -nostdinc++)
  while read -r dir; do
    dir=$(realpath -m "$dir")
    [ "$dir" = "$gcc_dir/include" ] || [ "$dir" = "$gcc_dir/include-fixed" ] && continue
    target+=("-isystem$dir")
  done < <("$cxx" -E -v -x c++ /dev/null 2>&1 >/dev/null | sed -n '/#include <...> search starts here:/,/End of search list/p' | sed '1d;$d')
  units=()
  for f in "${sources[@]}"; do
    case "$f" in *.cpp) units+=("$src/$f") ;; esac
  done
  bench=()   # built by the test build for Windows, so in its compile database
  native=()  # built for Linux by the fuzz script and the release tool
  for f in "${others[@]}"; do
    case "$f" in
      tests/unit/*.cpp | tests/helper_programs/*.cpp) bench+=("$repo/$f") ;;
      *.cpp) native+=("$repo/$f") ;;
    esac
  done
fi

if [ "$what" = all ] || [ "$what" = tidy ]; then
  extra=()
  for arg in "${target[@]}"; do extra+=("--extra-arg=$arg"); done
  # clang-tidy's counts of what it generated and suppressed, which are not findings.
  quiet=(-e '^[0-9]* warnings* generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter'
         -e '^[0-9]* warnings* treated as errors*$')
  # Headers are checked through the sources that include them (the header filter of .clang-tidy).
  if [ ${#units[@]} -gt 0 ] && ! printf '%s\0' "${units[@]}" |
      xargs -0 -n 4 -P "$(nproc)" clang-tidy --quiet -p "$database" --config-file="$repo/.clang-tidy" "${extra[@]}" \
        2> >(grep -v "${quiet[@]}" >&2); then
    echo "check-sources: clang-tidy found the problems above" >&2
    status=1
  fi
  if [ ${#bench[@]} -gt 0 ] && ! printf '%s\0' "${bench[@]}" |
      xargs -0 -n 4 -P "$(nproc)" clang-tidy --quiet -p "$database" --config-file="$repo/tests/.clang-tidy" "${extra[@]}" \
        2> >(grep -v "${quiet[@]}" >&2); then
    echo "check-sources: clang-tidy found the problems above in the test bench" >&2
    status=1
  fi
  if [ ${#native[@]} -gt 0 ] && ! printf '%s\0' "${native[@]}" |
      xargs -0 -I{} clang-tidy --quiet --config-file="$repo/tests/.clang-tidy" {} -- -std=c++20 -Wall -Wextra \
        -I"$repo/src" -I"$build/generated" -I"$repo/tests/fuzz" 2> >(grep -v "${quiet[@]}" >&2); then
    echo "check-sources: clang-tidy found the problems above in the fuzz harnesses or the release tool" >&2
    status=1
  fi
fi

if [ "$what" = all ] || [ "$what" = compile ]; then
  # Each unit's compile command from the database, run by clang for the same target with the same
  # C++ library: the nearest check here that the code keeps to standard C++, as MSVC needs.
  # Syntax and semantics only; nothing is written.
  if [ ${#units[@]} -gt 0 ] && ! /usr/bin/python3 - "$database/compile_commands.json" "${target[@]}" -- "${units[@]}" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys

database, args = sys.argv[1], sys.argv[2:]
target, units = args[:args.index("--")], args[args.index("--") + 1:]
entries = {entry["file"]: entry for entry in json.load(open(database))}
missing = [unit for unit in units if unit not in entries]
if missing:
    sys.exit("check-sources: the test build does not compile " + ", ".join(missing))


def compile_unit(unit):
    command = shlex.split(entries[unit]["command"])[1:]
    output = command.index("-o")
    command = [arg for arg in command[:output] + command[output + 2:] if arg != "-c"]
    return subprocess.run(["clang++-14", *target, *command, "-fsyntax-only"], cwd=entries[unit]["directory"],
                          capture_output=True, text=True)


with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
    results = list(pool.map(compile_unit, units))
for result in results:
    sys.stderr.write(result.stdout + result.stderr)
sys.exit(1 if any(result.returncode for result in results) else 0)
PY
  then
    echo "check-sources: clang 14 does not compile the code above cleanly" >&2
    status=1
  fi
fi
exit $status
