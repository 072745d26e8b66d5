#!/usr/bin/env bash
# Checks that every tracked C++ file is as clang-format (with the
# repository's .clang-format) would write it. Prints clang-format's findings
# and the files to fix with `clang-format -i FILE`; fails if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null 2>&1 || { echo "check_format.sh: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 1; }

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
# git's failure (not a checkout, or one whose git directory is elsewhere)
# shows here only as an empty list.
if [ ${#files[@]} -eq 0 ]; then
  echo "check_format.sh: git lists no C++ files here (is $PWD a git checkout?)" >&2
  exit 1
fi
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check_format.sh: not formatted (run clang-format -i on them): ${unformatted[*]}" >&2
  exit 1
fi
echo "check_format.sh: ${#files[@]} C++ files formatted"
