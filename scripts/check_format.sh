#!/usr/bin/env bash
# Checks that every C++ file of the tree is as clang-format (with the
# repository's .clang-format) would write it. Prints clang-format's findings
# and the files to fix with `clang-format -i FILE`; fails if there are any,
# or if no file could be found to check.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tree_files.sh
. scripts/tree_files.sh

command -v clang-format >/dev/null 2>&1 || { echo "check_format.sh: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 1; }

all=$(mktemp)
trap 'rm -f "$all"' EXIT
tree_files >"$all" || { echo "check_format.sh: the tree's files could not be listed" >&2; exit 1; }
files=()
while IFS= read -r -d '' file; do
  case $file in *.cpp | *.h) files+=("$file") ;; esac
done <"$all"
if [ ${#files[@]} -eq 0 ]; then
  echo "check_format.sh: no C++ file found in $PWD" >&2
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
echo "check_format.sh: ${#files[@]} C++ files formatted ($(clang-format --version | sed 's/.*version \([0-9.]*\).*/clang-format \1/'))"
