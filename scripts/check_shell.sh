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
shellcheck "${scripts[@]}"
echo "check_shell.sh: ${#scripts[@]} shell scripts checked"
