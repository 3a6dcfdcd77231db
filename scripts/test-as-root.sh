#!/usr/bin/env bash
# The rows about another user's file or folder give an entry to another
# user, which only root may do, so they skip where an ordinary user runs
# the suites, as CI does. This runs the suites that hold them once more, as
# root, on a tree that user configured and built with the ci preset:
#   bash scripts/test-as-root.sh [TREE]    (TREE: a clone with build/ci; default this one)
# There such a row fails rather than skips (MELVARO_ROOT_ROWS, see
# tests/support/OtherUser.h), and what the run writes into the tree is
# given back to the tree's owner.
set -euo pipefail
tree="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
if [[ $(id -u) -ne 0 ]]; then
  echo "test-as-root.sh: these rows need root" >&2
  exit 1
fi
suites='^(test_safe_file|test_editor_core|test_tool_files|test_tool_buttons|test_single_instance_core)$'
cd "$tree"
status=0
MELVARO_ROOT_ROWS=1 ctest --preset ci -j 2 -R "$suites" || status=$?
find build/ci -user 0 -exec chown --no-dereference --reference=. {} +
exit "$status"
