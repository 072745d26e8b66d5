# shellcheck shell=bash
# The tree's files, sourced by the checks that read them all.

# Prints the tree's files, each ending in a NUL, relative to the current
# folder (the tree's top): git's where the tree is a clone git can read (those
# tracked and present), else every file outside .git and the build folders
# (a tree unpacked from a tarball, or a worktree whose repository is not
# reachable, as in a root where only the tree is mounted). Fails where
# neither can be listed.
tree_files() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    local file
    git ls-files -z | while IFS= read -r -d '' file; do
      [ -f "$file" ] && printf '%s\0' "$file"
    done
    return "${PIPESTATUS[0]}"
  fi
  find . -path ./.git -prune -o -path './build*' -prune -o -path './obj-*' -prune -o -path ./out -prune \
    -o -path ./Testing -prune -o -name __pycache__ -prune -o -type f -printf '%P\0'
}
