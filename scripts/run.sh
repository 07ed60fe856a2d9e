#!/usr/bin/env bash
# Installs what is missing, builds, and starts build/ostrelin on the sample
# site in examples/site. Arguments are passed on to the program, for example:
#   scripts/run.sh show_gui
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A normal user may not bind ports 80 to 89 on Linux: the program then serves
# on 8080 to 8089 and says so. The capability lets it take port 80; it is only
# offered here (setcap needs root, and again after every build).
if [ "$(id -u)" -ne 0 ] && [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)" -gt 80 ]; then
  # getcap lives in /usr/sbin, which a normal user's PATH may lack.
  if ! PATH="$PATH:/usr/sbin:/sbin" getcap build/ostrelin 2>/dev/null | grep -q cap_net_bind_service; then
    echo "To serve on port 80 instead of 8080: sudo setcap cap_net_bind_service=+ep build/ostrelin"
  fi
fi
cd examples/site
exec ../../build/ostrelin "$@"
