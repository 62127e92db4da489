#!/usr/bin/env bash
# Runs a program as under a desktop whose screen reader is on: a virtual X display, a session
# bus and the accessibility bus, with Qt's accessibility bridge switched on.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
  done
  status=0
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" || status=$?
  kill "$launcher" 2>/dev/null || true
  exit "$status"' bash "$@"
