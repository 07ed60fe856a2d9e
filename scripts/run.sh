#!/usr/bin/env bash
# Installs what is missing, builds, and starts build/ostrelin on the sample
# site in examples/site. Arguments are passed on to the program, for example:
#   scripts/run.sh show_gui
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The server-side-include program is found in the site's root folder.
if [ -x build/ssi.exe ]; then
  install -m 0755 build/ssi.exe examples/site/ssi.exe
fi
# A normal user may not bind ports 80 to 89 on Linux: give the program the
# one capability it needs for that (again after every build, which replaces
# the file), unless the system lets every program bind them.
if [ "$(id -u)" -ne 0 ] && [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)" -gt 80 ]; then
  # setcap and getcap live in /usr/sbin, which a normal user's PATH may lack.
  export PATH="$PATH:/usr/sbin:/sbin"
  if ! getcap build/ostrelin 2>/dev/null | grep -q cap_net_bind_service; then
    command -v setcap >/dev/null 2>&1 || sudo apt-get install -y -qq libcap2-bin || true
    echo "Letting build/ostrelin bind ports 80 to 89 (sudo setcap cap_net_bind_service=+ep)"
    sudo setcap cap_net_bind_service=+ep build/ostrelin || echo "Could not: the program will say which ports it was refused"
  fi
fi
cd examples/site
exec ../../build/ostrelin "$@"
