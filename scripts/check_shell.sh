#!/usr/bin/env bash
# Checks every shell script of the tree with shellcheck (its settings are in
# .shellcheckrc: sourced files are followed). Fails on any finding, or if no
# script could be found to check.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tree_files.sh
. scripts/tree_files.sh

command -v shellcheck >/dev/null 2>&1 || { echo "check_shell.sh: shellcheck is missing (scripts/setup.sh installs it)" >&2; exit 1; }

all=$(mktemp)
trap 'rm -f "$all"' EXIT
tree_files >"$all" || { echo "check_shell.sh: the tree's files could not be listed" >&2; exit 1; }
scripts=()
while IFS= read -r -d '' file; do
  case $file in
    *.sh) scripts+=("$file") ;;
    *) if head -n 1 "$file" | grep -q '^#!.*\(ba\)\?sh\b'; then scripts+=("$file"); fi ;;
  esac
done <"$all"
if [ ${#scripts[@]} -eq 0 ]; then
  echo "check_shell.sh: no shell script found in $PWD" >&2
  exit 1
fi
shellcheck "${scripts[@]}"
echo "check_shell.sh: ${#scripts[@]} shell scripts checked (shellcheck $(shellcheck --version | sed -n 's/^version: //p'))"
