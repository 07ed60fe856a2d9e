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
cd examples/site
exec ../../build/ostrelin "$@"
