#!/usr/bin/env bash
# The manual page renders without a warning, and documents every setting of
# ostrelin.ini and every OSTRELIN_ variable that the code reads, so that a
# setting added later cannot be left out of it.
# Usage: check_man_page.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
page=$source_dir/share/man/ostrelin.1
failed=0

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    echo "man reports on $page:"; echo "$warnings"; failed=1
  fi
fi

# What the page shows, as text: a name counts once it appears in it.
text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$page")

# The server's settings, and those ssi.exe reads from the root folder's file.
settings=$( (grep -rhoE 'ReadIniSetting\("OPTIONS", "[A-Za-z_]+"' "$source_dir/src"
  grep -rhoE 'Setting\(strRoot, "[A-Za-z_]+"' "$source_dir/tools/ssi") | sed -E 's/.*"([A-Za-z_]+)"$/\1/' | sort -u)
variables=$(grep -rhoE 'getenv\("OSTRELIN_[A-Z_]+"\)' "$source_dir/src" "$source_dir/tools" | sed -E 's/.*"(OSTRELIN_[A-Z_]+)".*/\1/' | sort -u)
for name in $settings; do
  grep -qE "(^|[^A-Za-z])$name=" <<<"$text" || { echo "setting $name is not in $page"; failed=1; }
done
for name in $variables; do
  grep -qw "$name" <<<"$text" || { echo "environment variable $name is not in $page"; failed=1; }
done
[ -n "$settings" ] || { echo "no settings found in the sources"; failed=1; }
exit $failed
