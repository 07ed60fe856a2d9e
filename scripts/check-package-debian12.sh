#!/usr/bin/env bash
# Tries the Debian package as a new user would, on a fresh Debian 12 made with
# debootstrap (kept in $DEBIAN12_ROOT for the next run, as making it is slow):
# the package installs with its dependencies, a normal user starts the
# program on a folder through the desktop entry's command line, the browser
# is sent to a name that resolves and gets the page on port 80, and removing
# the package leaves the user's files. Run as root; about a minute once the
# system is made, as it downloads the dependencies from Debian.
# Usage: scripts/check-package-debian12.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
ROOTFS=${DEBIAN12_ROOT:-/var/tmp/ostrelin-debian12}
APP_ID=com.corvanesystems.Ostrelin

[ "$(id -u)" = 0 ] || { echo "run as root: it makes a system in $ROOTFS and chroots into it" >&2; exit 1; }
scripts/install-missing.sh debootstrap iproute2 util-linux >/dev/null

if [ ! -f "$ROOTFS/etc/debian_version" ]; then
  echo "making a fresh Debian 12 in $ROOTFS"
  debootstrap --variant=minbase bookworm "$ROOTFS" http://deb.debian.org/debian >"$ROOTFS.log" 2>&1 \
    || { tail -20 "$ROOTFS.log"; exit 1; }
fi
# What the installer of a real machine writes; debootstrap writes none.
[ -f "$ROOTFS/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$ROOTFS/etc/hosts"

cmake --build "$BUILD_DIR" ${JOBS:+-j "$JOBS"} >/dev/null
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/ostrelin_*_amd64.deb | head -n 1)
cp "$deb" "$ROOTFS/tmp/ostrelin.deb"
cp /etc/resolv.conf "$ROOTFS/etc/resolv.conf"

# Inside the system: install, as root, with the network.
cat >"$ROOTFS/tmp/install.sh" <<'EOF'
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq /tmp/ostrelin.deb curl >/tmp/install.log 2>&1 || { tail -30 /tmp/install.log; exit 1; }
echo "installed: $(dpkg-query -W -f '${Package} ${Version} ${Status}' ostrelin)"
echo "capability: $(getcap /usr/bin/ostrelin)"
id alice >/dev/null 2>&1 || useradd -m -s /bin/bash alice
EOF

# The normal user: a folder with a page, and a "browser" that records the
# address it is sent to and loads it, resolving the name as a browser does
# (the system's resolver; names under .localhost go to the loopback address).
cat >"$ROOTFS/tmp/user.sh" <<'EOF'
set -u
rm -rf ~/site ~/browser.* && mkdir -p ~/site
echo '<h1>served by ostrelin</h1>' >~/site/index.html
# An include page, which the site has no ssi.exe of its own for: the one
# installed in /usr/libexec/ostrelin serves it.
echo '<!--#set var="who" value="included by the installed ssi.exe" --><p><!--#echo var="who" --></p>' >~/site/page.shtml
cat >~/browser.sh <<'BROWSER'
#!/bin/sh
echo "$1" >"$HOME/browser.url"
for i in $(seq 50); do
  curl -s -o "$HOME/browser.page" "$1" && break
  sleep 0.2
done
curl -s -o "$HOME/browser.shtml" "${1}page.shtml"
BROWSER
chmod +x ~/browser.sh
printf '[OPTIONS]\nbrowserpath=%s %%1\n' "$HOME/browser.sh" >~/site/ostrelin.ini
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/com.corvanesystems.Ostrelin.desktop | head -n 1)
command=${exec_line//%f/$HOME/site}
echo "as $(id -un), without any capability of its own: $command"
# The server ends by itself once the browser has gone.
timeout 60 $command </dev/null >~/server.out 2>&1
echo "server exit status: $?"
sed 's/^/  server: /' ~/server.out
url=$(cat ~/browser.url 2>/dev/null)
host=$(sed -E 's|^http://([^/:]+).*|\1|' <<<"$url")
echo "browser sent to: $url"
case $host in
  localhost|*.localhost) echo "the name $host resolves: to the loopback address, as browsers resolve .localhost" ;;
  *) getent hosts "$host" >/dev/null && echo "the name $host resolves: $(getent hosts "$host")" \
       || echo "the name $host DOES NOT resolve" ;;
esac
grep -q 'served by ostrelin' ~/browser.page 2>/dev/null && echo "page loaded in the browser" || echo "page NOT loaded"
[[ $url =~ ^http://[^/:]+/ ]] && echo "port 80" || echo "not port 80"
grep -q '<p>included by the installed ssi.exe</p>' ~/browser.shtml 2>/dev/null && echo "include page served" \
  || echo "include page NOT served: $(head -c 300 ~/browser.shtml 2>/dev/null)"
EOF

cat >"$ROOTFS/tmp/remove.sh" <<'EOF'
set -e
export DEBIAN_FRONTEND=noninteractive
find /home/alice -type f | sort >/tmp/user-files.before
apt-get purge -y -qq ostrelin >/dev/null 2>&1
[ ! -e /usr/bin/ostrelin ] && echo "removed: /usr/bin/ostrelin gone"
find /home/alice -type f | sort >/tmp/user-files.after
echo "user's files kept: $(wc -l </tmp/user-files.after) of $(wc -l </tmp/user-files.before)"
comm -23 /tmp/user-files.before /tmp/user-files.after | sed 's/^/LOST: /'
EOF

# Mounts live in a namespace of their own and vanish with it. The server runs
# in a network namespace too, so that its port 80 is nobody else's.
unshare --mount --propagation private bash -c "
  mount -t proc proc '$ROOTFS/proc' && mount --rbind /dev '$ROOTFS/dev'
  chroot '$ROOTFS' /bin/bash /tmp/install.sh"
unshare --mount --propagation private --net --pid --fork --mount-proc="$ROOTFS/proc" bash -c "
  ip link set lo up && mount --rbind /dev '$ROOTFS/dev'
  chroot '$ROOTFS' su - alice -c 'bash /tmp/user.sh'" | tee "$ROOTFS/tmp/user.log"
unshare --mount --propagation private bash -c "
  mount -t proc proc '$ROOTFS/proc' && mount --rbind /dev '$ROOTFS/dev'
  chroot '$ROOTFS' /bin/bash /tmp/remove.sh" | tee "$ROOTFS/tmp/remove.log"

! grep -q 'DOES NOT\|NOT loaded\|not port 80\|NOT served' "$ROOTFS/tmp/user.log" && ! grep -q LOST "$ROOTFS/tmp/remove.log"
