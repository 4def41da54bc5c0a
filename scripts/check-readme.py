#!/usr/bin/env python3
"""Holds README.md to the code it maps: every repository path it writes in backticks must exist,
and every function, type or other name of the code that its map's sections write in backticks
must stand in the project's code. Names of Windows' own (those of the MinGW-w64 headers) are
exempt. Prints one line a miss and ends with exit code 1 when there is any.

    check-readme.py [README]    the repository's README.md unless another one is named
"""
import re
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
# The sections that map the code: the names they give must be the code's.
MAP_SECTIONS = ("What the program is", "How a run flows through the code", "Where to add", "Layers and folders")
# Build output and Windows paths are not in the repository; placeholders stand for any name.
PLACEHOLDER = re.compile(r"(?<![A-Za-z])(?:NAME|X|SECONDS|HARNESS|FILE|PRESET)(?![A-Za-z])")
EXTENSIONS = (".cpp", ".h", ".in", ".py", ".sh", ".md", ".mc", ".ico", ".mjs", ".txt", ".json", ".cmake", ".rc",
              ".manifest", ".ini")
WINDOWS_HEADERS = Path("/usr/share/mingw-w64/include")
CODE_SUFFIXES = (".cpp", ".h", ".in", ".py", ".sh", ".cmake", ".mc", ".rc", ".mjs", ".txt", ".json", ".ini")


def tracked_files():
    listed = subprocess.run(["git", "ls-files"], cwd=REPO, capture_output=True, text=True, check=True).stdout
    return [line for line in listed.splitlines() if (REPO / line).exists()]


def sections(text):
    """(heading, body) for each level-2 section; what stands before the first one has none."""
    current, lines, found = "", [], []
    for line in text.splitlines():
        if line.startswith("## "):
            found.append((current, "\n".join(lines)))
            current, lines = line[3:].strip(), []
        else:
            lines.append(line)
    found.append((current, "\n".join(lines)))
    return found


def backticked(text):
    # Fenced blocks hold commands, not names.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return re.findall(r"`([^`\n]+)`", text)


def looks_like_path(word):
    return "\\" not in word and ":" not in word and (
        "/" in word.strip("/") or word.endswith("/") or word.endswith(EXTENSIONS)) and not word.startswith("-")


def path_exists(word, files, folders):
    word = word.removeprefix("./").rstrip("/")
    if word.startswith(("build/", "/")) or PLACEHOLDER.search(word):
        return True
    if word in files or word in folders:
        return True
    # A path named from inside its folder: the file or folder whose path ends with it.
    return any(f.endswith("/" + word) for f in files) or any(d.endswith("/" + word) for d in folders)


def names_of(token):
    """The names of the code in a backticked token: `Launch`, `InstallCalls`, `Quote`d, `Fail`
    and `CommandLineToArgvW` alike; calls lose their parentheses and arguments."""
    token = re.sub(r"\(.*", "", token)
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*", token):
        return []
    parts = token.split("::")
    # Plain lower-case words are the program's own words (modes, fixtures), not names to look up,
    # unless they are snake_case names of the build or the test bench.
    return [p for p in parts if re.search(r"[A-Z]", p) or "_" in p]


def words_in(paths):
    words = set()
    for path in paths:
        try:
            words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", path.read_text(errors="replace")))
        except OSError:
            pass
    return words


def main():
    readme = Path(sys.argv[1]) if len(sys.argv) > 1 else REPO / "README.md"
    files = set(tracked_files())
    folders = {str(p) for f in files for p in Path(f).parents if str(p) != "."}
    # The source checks plant wrong names of their own.
    code = words_in(REPO / f for f in files
                    if f.endswith(CODE_SUFFIXES) and not f.startswith(("docs/", "tests/source_checks/")))
    windows = words_in(WINDOWS_HEADERS.rglob("*.h")) if WINDOWS_HEADERS.is_dir() else set()
    misses = []
    for heading, body in sections(readme.read_text()):
        for token in backticked(body):
            for word in token.split():
                if looks_like_path(word) and not path_exists(word, files, folders):
                    misses.append(f"README.md ({heading or 'top'}): `{word}` is no path of the repository")
            if heading in MAP_SECTIONS and not looks_like_path(token):
                for name in names_of(token):
                    if name not in code and name not in windows:
                        misses.append(f"README.md ({heading}): `{name}` is named nowhere in the code")
    for miss in dict.fromkeys(misses):
        print(miss, file=sys.stderr)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
