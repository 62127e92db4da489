#!/usr/bin/env bash
# A real feed reader shows a feed: newsboat, in a tmux session of its own, subscribes to FEED,
# fetches it, and its list of the feed's entries shows TITLE.
#   newsboat_check.sh FEED TITLE
# Exits 0 when it does; otherwise prints what the reader showed and exits 1.
set -euo pipefail
feed=$1
title=$2
work=$(mktemp -d)
session=qw-newsboat-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT
echo "$feed" >"$work/urls"
echo "auto-reload no" >"$work/config"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
tmux -L "$session" new-session -d -s "$session" -x 160 -y 40 \
  "newsboat -u '$work/urls' -c '$work/cache.db' -C '$work/config' -r"
tmux() { command tmux -L "$session" "$@"; }

# Waits until the screen holds the text; false after 30 s.
shows() {
  for _ in $(seq 300); do
    tmux capture-pane -t "$session" -p >"$work/screen" 2>/dev/null || true
    grep -qF -- "$1" "$work/screen" && return 0
    sleep 0.1
  done
  return 1
}

if shows "Quillwatch" && { tmux send-keys -t "$session" Enter; shows "$title"; }; then
  exit 0
fi
echo "newsboat never showed \"$title\"; its screen:" >&2
cat "$work/screen" >&2
exit 1
