#!/usr/bin/env bash
# Installs the build into a temporary prefix, makes the prefix read-only and
# runs the installed launcher's start-up (to its first picture, offscreen)
# and every command's --help as a user whose home is another temporary
# folder; then checks that nothing was written outside that home, that the
# player's files went to the per-user game folder, and that every manual
# page holds its command's --help.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

# As root under /tmp itself: the other user must reach the home.
if [ "$(id -u)" = 0 ]; then work=$(mktemp -d /tmp/kv-install.XXXXXX); else work=$(mktemp -d "${TMPDIR:-/tmp}/kv-install.XXXXXX"); fi
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
home=$work/home
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
mkdir -p "$home/run"
chmod 700 "$home/run"

# Root ignores permission bits: as root the programs run as an otherwise
# unused user that owns nothing but the home, so the kernel itself refuses
# every write elsewhere. Anyone else runs them as themselves against a
# prefix without write bits.
chmod -R a-w "$prefix"
if [ "$(id -u)" = 0 ]; then
  uid=$((61000 + $$ % 3000))
  chown -R "$uid:$uid" "$home"
  as_user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --)
else
  uid=$(id -u)
  as_user=()
fi
find "$prefix" -printf '%p %s %m %T@\n' | sort >"$work/prefix.before"
stamp=$work/stamp
touch "$stamp"
sleep 1  # file times of later writes differ from the stamp's

run() { # command words...: runs with only the home and the offscreen display
  "${as_user[@]}" env -i HOME="$home" PATH="$prefix/games:/usr/bin:/bin" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$home/run" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    KORVANE_STARTUP_PROBE="$home/first-picture" "$@"
}

commands=(korvane korvane-query korvane-chat korvane-mods korvane-testnet kvds kvchatserv)
for cmd in "${commands[@]}"; do
  [ -L "$prefix/games/$cmd" ] || fail "$prefix/games/$cmd is not installed"
  (cd "$home" && run timeout 30 "$cmd" --help) >"$work/$cmd.help" 2>&1 || fail "$cmd --help: $(cat "$work/$cmd.help")"
  [ -s "$work/$cmd.help" ] || fail "$cmd --help printed nothing"
done

# The launcher from an unrelated working folder: it finds its installed data.
(cd / && run timeout 60 korvane -windowed) >"$work/korvane.log" 2>&1 || fail "korvane start-up: $(cat "$work/korvane.log")"
[ -s "$home/first-picture" ] || fail "the launcher showed no first picture: $(cat "$work/korvane.log")"
user_dir=$home/.local/share/korvane
[ -f "$user_dir/opl/config.cfg" ] || fail "no config.cfg in the per-user game folder: $(cd "$home" && find . | head -40)"

find "$prefix" -printf '%p %s %m %T@\n' | sort >"$work/prefix.after"
cmp -s "$work/prefix.before" "$work/prefix.after" || fail "the prefix changed: $(diff "$work/prefix.before" "$work/prefix.after" | head)"
# What the user could write besides the home: the shared temporary folders.
outside=$(find /tmp /var/tmp /dev/shm -xdev -newer "$stamp" -user "$uid" -not -path "$work" -not -path "$work/*" 2>/dev/null || true)
[ -z "$outside" ] || fail "written outside the home: $outside"

# The manual pages hold the help, line for line.
for cmd in "${commands[@]}"; do
  page=$prefix/share/man/man6/$cmd.6.gz
  [ -f "$page" ] || fail "no manual page $page"
  MANWIDTH=200 man --warnings -E ascii -l "$page" >"$work/$cmd.man" 2>"$work/$cmd.warn" || fail "man $cmd"
  [ ! -s "$work/$cmd.warn" ] || fail "manual page of $cmd: $(cat "$work/$cmd.warn")"
  squeeze() { tr -s ' \t' ' ' | sed 's/^ //; s/ $//'; }
  squeeze <"$work/$cmd.man" >"$work/$cmd.man.s"
  while IFS= read -r line; do
    line=$(printf '%s' "$line" | squeeze)
    line=${line#usage: }
    [ -z "$line" ] || grep -qF -- "$line" "$work/$cmd.man.s" || fail "the manual page of $cmd lacks the --help line: $line"
  done <"$work/$cmd.help"
done

# Desktop entry, icon and metainfo are where the desktop looks for them.
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/org.korvane.Korvane.png
  [ "$(head -c 4 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e47 ] || fail "no PNG icon $icon"
done
[ -f "$prefix/share/applications/org.korvane.Korvane.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/org.korvane.Korvane.metainfo.xml" ] || fail "no metainfo"
echo "installed launcher and tools ran as uid $uid; written only under $home"
