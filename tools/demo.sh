#!/usr/bin/env bash
# Starts the demo FTP server and Ferrow connected to it.
#
#   tools/demo.sh [BUILD_DIR]        (default BUILD_DIR: build)
#
# The server (tools/demo-server.py) serves a freshly generated sample tree on
# 127.0.0.1:2121 to user demo, password demo, and to anonymous read-only. When
# BUILD_DIR/app/ferrow exists it is started, connected to the server (under xvfb-run
# when there is no display), and the server stops when it ends. Otherwise the server
# keeps running until Ctrl+C; when stdin is not a terminal or
# FERROW_DEMO_NONINTERACTIVE=1, the script stops it after printing how to reach it.
#
# Environment: FERROW_DEMO_PORT (2121), FERROW_DEMO_ROOT (folder for the sample tree,
# default $XDG_RUNTIME_DIR/ferrow-demo or /tmp/ferrow-demo).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
port=${FERROW_DEMO_PORT:-2121}
demo_root=${FERROW_DEMO_ROOT:-${XDG_RUNTIME_DIR:-/tmp}/ferrow-demo}
source "$source_dir/tools/demo-server-control.sh"
trap stop_demo_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_demo_server "$port" "$demo_root"

cat <<EOF

Ferrow demo FTP server
  Host      127.0.0.1
  Port      $port
  User      demo
  Password  demo        (anonymous may read too)
  URL       ftp://demo:demo@127.0.0.1:$port/
  Files     $demo_root
  Try       curl -s ftp://demo:demo@127.0.0.1:$port/

EOF

program="$build_dir/app/ferrow"
if [ -x "$program" ]; then
  launcher=()
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if command -v xvfb-run >/dev/null; then
      echo "No display: running Ferrow under xvfb-run."
      launcher=(xvfb-run -a)
    else
      echo "No display and no xvfb-run (package xvfb): Ferrow cannot show its window." >&2
      exit 1
    fi
  fi
  echo "Starting $program; the server stops when it ends."
  status=0
  "${launcher[@]}" "$program" -c "127.0.0.1:$port" -u demo -p demo || status=$?
  exit "$status"
fi

echo "$program is not built yet: the main window comes in a later version."
if [ "${FERROW_DEMO_NONINTERACTIVE:-0}" = 1 ] || [ ! -t 0 ]; then
  echo "Not interactive: stopping the server."
  exit 0
fi
echo "The server keeps running; press Ctrl+C to stop it."
status=0
wait "$server_pid" || status=$?
server_pid=
if [ "$status" -eq 0 ]; then   # it got the Ctrl+C too and stopped cleanly
  echo "Demo server stopped."
  exit 0
fi
echo "The demo server ended unexpectedly (status $status):" >&2
cat "$server_log" >&2
exit 1
