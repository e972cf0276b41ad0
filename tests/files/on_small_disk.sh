#!/bin/sh
# Runs the given command with OF_SMALL_DISK naming a 1 MB tmpfs that only it can see: a private
# mount namespace, so nothing else on the machine is touched and the mount goes with the
# command. Where that is not allowed (not root, no unshare), the command runs without it and its
# tests skip with a message.
dir=$(mktemp -d "${TMPDIR:-/tmp}/of-small-disk-XXXXXX") || exit 1
if unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private sh -c \
    'mount -t tmpfs -o size=1m of-small-disk "$0" && export OF_SMALL_DISK="$0"; exec "$@"' \
    "$dir" "$@"
else
  "$@"
fi
status=$?
rmdir "$dir"
exit $status
