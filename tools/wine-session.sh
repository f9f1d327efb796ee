#!/bin/sh
# The Wine session that the tests of the Windows build run in, in the prefix
# named by WINEPREFIX.
#
#   wine-session.sh start   makes the prefix (once), starts its server
#   wine-session.sh stop    ends the server and the processes of the prefix
#
# The prefix is made on the first start only (Wine's first start takes some
# seconds); a prefix that an interrupted start left half made is made again,
# a directory that this script did not make is left alone. Then a server
# that outlives the tests' processes is started, with Wine's background
# programs, from here and with no standard streams: a server started by a
# test would keep that test's standard error open after its exit, and the
# caller reading it would wait until the server ends. The server ends by
# itself a minute after the last process of the prefix, should stop not come.
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
ready="$WINEPREFIX/.discgraft-ready"
making="$WINEPREFIX/.discgraft-making"

make_prefix() {
  if [ -e "$making" ]; then
    rm -rf "$WINEPREFIX"
  elif [ -e "$WINEPREFIX" ]; then
    echo "$WINEPREFIX exists but was not made by $0: remove it first" >&2
    exit 1
  fi
  echo "Making the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  touch "$making"
  wineboot -i </dev/null
  # Wine finishes the prefix in the background: wait until its server is gone.
  wineserver -w
  mv "$making" "$ready"
}

case "${1:-}" in
  start)
    [ -e "$ready" ] || make_prefix
    # Fails harmlessly when a server of this prefix is running already.
    wineserver -p60 </dev/null >/dev/null 2>&1 || true
    wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    # Fails harmlessly when no server is running.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
