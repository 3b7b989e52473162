#!/usr/bin/env bash
# Installs the two packages into a fresh minimal Debian 12 root made with debootstrap, the way a
# user does (apt-get install ./snapvane*.deb, from the same Debian registry), and uses them there
# as a user: snapvane-cli --version; the installed app's login window under Xvfb; then, with a
# session bus and keyring, snapvane-devservice and snapvane-cli login, events and an upload of
# three photos, and a login through the app's window. Finally both packages are purged and
# nothing of them may be left outside the user's own data.
#
#   tests/packaging/debian_install_test.sh [PACKAGE_DIR]      (as root; default build-package)
#
# The debootstrap root (as a tarball), apt's package lists and the downloaded .debs are kept in
# $SNAPVANE_CI_CACHE (default /var/cache/snapvane-ci) for the next run; without them they are
# made from nothing. The programs run in a network namespace of their own, so the service's
# port never meets one on the machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(realpath "${1:-build-package}")
cache=${SNAPVANE_CI_CACHE:-/var/cache/snapvane-ci}
suite=bookworm
arch=$(dpkg --print-architecture)
started=$SECONDS

step() { echo "== [$((SECONDS - started))s] $*"; }
die() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot, mounts)"
shopt -s nullglob
debs=("$packages"/snapvane_*_"$arch".deb "$packages"/snapvane-devservice_*_"$arch".deb)
shopt -u nullglob
((${#debs[@]} == 2)) || die "no snapvane and snapvane-devservice packages in $packages (scripts/package makes them)"

# The tools this test runs on the machine itself.
tools=(debootstrap iproute2 util-linux xvfb xdotool x11-utils imagemagick)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The machine's own Debian mirrors, as apt knows them.
mirror_of() { apt-cache policy | awk -v s="$1/main" '$3 == s && $2 ~ /^https?:/ { print $2; exit }'; }
mirror=$(mirror_of "$suite")
[ -n "$mirror" ] || die "no Debian $suite mirror in the machine's apt sources"
updates=$(mirror_of "$suite-updates")
security=$(mirror_of "$suite-security")

work=$(mktemp -d /tmp/snapvane-debian-test.XXXXXX)
root=$work/root
# What the steps printed, kept for people to look at.
logs=$packages/install-test
rm -rf "$logs"
mkdir -p "$logs"
mounts=()
xvfb_pid=""
processes_in_root() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
  done
  return 0
}
cleanup() {
  set +e
  local pids
  pids=$(processes_in_root)
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"
  done
  # Never remove a tree that still has something mounted in it.
  if grep -qF " $work/" /proc/self/mounts; then
    echo "still mounted below $work, left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
mount_in() {
  mount "$@"
  mounts+=("${*: -1}")
}
# Runs a command in the root as root, with the network (apt).
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
# Runs a command in the root as the test user, without the machine's network: a loopback of its own.
as_user() {
  unshare --net -- sh -c 'ip link set lo up && exec "$@"' as_user \
    chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    HOME=/home/tester USER=tester "$@"
}

# ---- the base root, made once and cached ----
mkdir -p "$cache/debootstrap" "$cache/apt-archives/partial" "$cache/apt-lists/partial"
base=$cache/base-$suite-$arch.tar
base_key="$suite $arch $mirror minbase"
if [ ! -f "$base" ] || [ "$(cat "$base.key" 2>/dev/null)" != "$base_key" ] ||
  [ -n "$(find "$base" -mtime +30)" ]; then
  step "debootstrap $suite ($arch) from $mirror"
  building=$work/base
  debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$suite" "$building" "$mirror" \
    >"$logs/debootstrap.log" 2>&1 || {
    tail -30 "$logs/debootstrap.log"
    die "debootstrap failed"
  }
  {
    echo "deb $mirror $suite main"
    [ -n "$updates" ] && echo "deb $updates $suite-updates main"
    [ -n "$security" ] && echo "deb $security $suite-security main"
  } >"$building/etc/apt/sources.list"
  # No services start inside the root; only translations of no use here are skipped.
  printf '#!/bin/sh\nexit 101\n' >"$building/usr/sbin/policy-rc.d"
  chmod 755 "$building/usr/sbin/policy-rc.d"
  echo 'Acquire::Languages "none";' >"$building/etc/apt/apt.conf.d/99no-translations"
  tar --numeric-owner -C "$building" -cf "$base.part" .
  mv "$base.part" "$base"
  echo "$base_key" >"$base.key"
  rm -rf "$building"
else
  step "base root from the cache ($base)"
fi
mkdir "$root"
tar --numeric-owner -C "$root" -xpf "$base"

mount_in -t proc proc "$root/proc"
mount_in -t sysfs -o ro sysfs "$root/sys"
mount_in -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount_in --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
mount_in --bind "$cache/apt-lists" "$root/var/lib/apt/lists"
mkdir -p "$root/tmp/.X11-unix" "$root/tmp/debs"
chmod 1777 "$root/tmp/.X11-unix"

step "apt-get update in the root"
in_root apt-get update -q >"$logs/apt-update.log" 2>&1 || {
  cat "$logs/apt-update.log"
  die "apt-get update failed"
}
in_root useradd --create-home --shell /bin/bash tester
cp "${debs[@]}" "$root/tmp/debs/"

# ---- install as a user would: only what the packages declare comes with them ----
step "apt-get install ./snapvane*.deb"
in_root sh -c 'cd /tmp/debs && apt-get install -y -q --no-install-recommends ./snapvane*.deb' \
  >"$logs/install.log" 2>&1 || {
  tail -40 "$logs/install.log"
  die "the packages did not install"
}
grep -E '^(Setting up|Unpacking) snapvane' "$logs/install.log"
echo "packages pulled in with them: $(grep -c '^Setting up' "$logs/install.log")"
owned=$(in_root dpkg-query -L snapvane snapvane-devservice)
touch "$root/tmp/.before-use"

step "snapvane-cli --version"
version=$(as_user snapvane-cli --version) || die "snapvane-cli --version failed: $version"
echo "$version"
[[ $version == "snapvane-cli "[0-9]* ]] || die "snapvane-cli --version printed [$version]"

# ---- the app's login window, on an X server of this test ----
step "snapvane under Xvfb"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$logs/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
display=":$(cat "$work/display")"
# The X server's socket, and nothing else of the machine's /tmp, is seen inside the root.
mount_in --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
as_user env DISPLAY="$display" snapvane >"$logs/app-start.log" 2>&1 &
window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Snapvane$' | head -1) ||
  true
[ -n "$window" ] || {
  cat "$logs/app-start.log"
  die "no Snapvane window appeared"
}
geometry=$(DISPLAY=$display xwininfo -id "$window")
echo "$geometry" | grep -E 'Width|Height|Map State'
echo "$geometry" | grep -q 'Map State: IsViewable' || die "the window is not shown"
# Painted: the splash picture on the left, the form on the right (as the app's own start test).
colours() { convert "$logs/login.png" -crop "$1" +repage -format %k info:; }
painted=""
for _ in $(seq 1 60); do
  if import -display "$display" -window "$window" "$logs/login.png" 2>/dev/null &&
    (($(colours 640x720+0+0) > 20 && $(colours 640x720+640+0) > 5)); then
    painted=yes
    break
  fi
  sleep 0.5
done
[ -n "$painted" ] || {
  cat "$logs/app-start.log"
  die "the login window was not painted"
}
echo "login window painted: $(identify -format '%wx%h' "$logs/login.png"), $(colours 640x720+0+0) colours in the splash, $(colours 640x720+640+0) in the form"
pids=$(processes_in_root)
# shellcheck disable=SC2086
[ -n "$pids" ] && kill -TERM $pids
for _ in $(seq 1 50); do
  [ -z "$(processes_in_root)" ] && break
  sleep 0.1
done
if grep -E 'qrc:/|module ".*" is not installed|Could not load the Qt platform plugin' "$logs/app-start.log"; then
  die "the app reported missing parts"
fi

# Nothing the programs did so far wrote outside the user's folder and the temporary ones.
written_outside_home() {
  (cd "$root" && find . -xdev -newer "$root/$1" \( -type f -o -type l \) \
    -not -path './home/tester/*' -not -path './tmp/*' -not -path './run/*' | sort)
}
outside=$(written_outside_home tmp/.before-use)
[ -z "$outside" ] || die "the programs wrote outside the user's data: $outside"

# ---- the session: bus, keyring, the dev service and snapvane-cli, the app's login ----
step "session tools in the root (dbus, gnome-keyring, xdotool)"
in_root apt-get install -y -q --no-install-recommends dbus dbus-x11 gnome-keyring xdotool \
  >"$logs/tools.log" 2>&1 || {
  tail -30 "$logs/tools.log"
  die "the session tools did not install"
}
mkdir -p "$root/home/tester/party"
colours=("" "#1d3557-#e76f51" "#2a9d8f-#e9c46a" "#264653-#f4a261")
for i in 1 2 3; do
  convert -size 1600x1200 "gradient:${colours[i]}" -quality 92 "$root/home/tester/party/IMG_$i.jpg"
done
cp "$here/debian_session.sh" "$root/home/tester/session.sh"
in_root chown -R tester:tester /home/tester
touch "$root/tmp/.before-session"

step "dev service, snapvane-cli and the app's login in a session"
as_user env DISPLAY="$display" bash /home/tester/session.sh 2>&1 | tee "$logs/session.log"
status=${PIPESTATUS[0]}
mkdir -p "$logs/user"
cp "$root/home/tester/"*.log "$root/home/tester/"*.err "$logs/user/" 2>/dev/null || true
[ "$status" = 0 ] || die "the session failed ($status)"
outside=$(written_outside_home tmp/.before-session)
[ -z "$outside" ] || die "the programs wrote outside the user's data: $outside"

# ---- purge, and nothing of them is left outside the user's data ----
step "apt-get purge snapvane snapvane-devservice"
touch "$root/tmp/.before-purge"
in_root apt-get purge -y -q snapvane snapvane-devservice >"$logs/purge.log" 2>&1 || {
  cat "$logs/purge.log"
  die "purge failed"
}
grep -E '^(Removing|Purging)' "$logs/purge.log"
known=$(in_root dpkg-query -W -f='${Package} ${Status}\n' snapvane snapvane-devservice 2>/dev/null || true)
[ -z "$known" ] || die "dpkg still knows: $known"
left=()
while IFS= read -r path; do
  [ -n "$path" ] && [ "$path" != /. ] || continue
  if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
    # A folder may stay when another package has it too.
    in_root dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path/")
  elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
    left+=("$path")
  fi
done <<<"$owned"
((${#left[@]} == 0)) || die "left after purge: ${left[*]}"
named=$(cd "$root" && find . -xdev -iname '*snapvane*' -not -path './home/tester/*' \
  -not -path './tmp/*' -not -path './var/log/*' -not -path './var/cache/apt/*' | sort)
[ -z "$named" ] || die "left after purge: $named"
# What the purge itself changed may name the packages only in dpkg's and apt's records.
mentions=$(cd "$root" && find . -xdev -newer tmp/.before-purge -type f -not -path './var/lib/dpkg/*' \
  -not -path './var/log/*' -not -path './var/cache/apt/*' -not -path './var/lib/apt/*' \
  -not -path './tmp/*' -exec grep -l -i snapvane {} + 2>/dev/null | sort || true)
[ -z "$mentions" ] || die "files still mention snapvane after purge: $mentions"
echo "nothing of the packages is left; the user's own data stays:"
(cd "$root/home/tester" && find . -path ./party -prune -o -type f -print | sort | sed "s|^\./|  ~/|")

step "passed"
