#!/usr/bin/env bash
# Checks every tracked shell script with shellcheck (its settings are in
# .shellcheckrc: sourced files are followed). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v shellcheck >/dev/null 2>&1 || { echo "check_shell.sh: shellcheck is missing (scripts/setup.sh installs it)" >&2; exit 1; }

scripts=()
while IFS= read -r -d '' file; do
  case $file in
    *.sh) scripts+=("$file") ;;
    *) if head -n 1 "$file" | grep -q '^#!.*\(ba\)\?sh\b'; then scripts+=("$file"); fi ;;
  esac
done < <(git ls-files -z)
# git's failure (not a checkout, or one whose git directory is elsewhere)
# shows here only as an empty list.
if [ ${#scripts[@]} -eq 0 ]; then
  echo "check_shell.sh: git lists no shell scripts here (is $PWD a git checkout?)" >&2
  exit 1
fi
shellcheck "${scripts[@]}"
echo "check_shell.sh: ${#scripts[@]} shell scripts checked"
