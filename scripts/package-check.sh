#!/usr/bin/env bash
# Builds the Debian package, checks its files, its Depends and Recommends, runs
# Debian's own checks on it (lintian: no error, no warning), installs it on this
# machine with apt-get, starts the installed program with no settings on a virtual
# screen until the set-up wizard's window is up, and purges it again: nothing of it
# may stay but the user's own files.
# The build folder is build-package, configured without the tests, or PELQUIN_BUILD_DIR
# (CI: the test suite's build/, whose program is built already).
# Runs as root (CI: a fresh Debian 12, after the test suite has built the tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build-package}
app_id=com.tarvo.Pelquin
fail() { echo "package check: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "run it as root: it installs and purges the package"

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELQUIN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/pelquin_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
echo "package check: $(basename "$deb")"

scratch=$(mktemp -d /tmp/pelquin-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# --- What the package holds.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$scratch/files"
expected=(/usr/bin/pelquin
          /usr/share/pelquin/data/InitScript.sql
          /usr/share/pelquin/data/Upgrade.sql
          /usr/share/pelquin/data/Rights.sql
          "/usr/share/applications/$app_id.desktop"
          "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
          "/usr/share/metainfo/$app_id.metainfo.xml"
          /usr/share/man/man1/pelquin.1.gz
          /usr/share/doc/pelquin/copyright
          /usr/share/doc/pelquin/changelog.gz
          /usr/share/lintian/overrides/pelquin)
for report in "$root"/reports/*.rpt; do
  expected+=("/usr/share/pelquin/reports/$(basename "$report")")
done
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
if ! diff -u "$scratch/expected" "$scratch/files"; then
  fail "the package's files are not those above (- missing, + unexpected)"
fi

[ "$(dpkg-deb -f "$deb" Package)" = pelquin ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
has_dependency() { tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep -x "$1" >/dev/null; }
# Loaded or drawn with at run time, not linked: named in the package by hand.
for p in libqt6sql6-mysql qt6-qpa-plugins fonts-dejavu-core fonts-dejavu-extra; do
  has_dependency "$p" || fail "Depends lacks $p"
done
# Every library the program links comes from a package named in Depends.
dpkg-deb -x "$deb" "$scratch/root"
for lib in $(readelf -d "$scratch/root/usr/bin/pelquin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldconfig -p | awk -v l="$lib" '!found && $1 == l && /x86-64/ {print $NF; found = 1}')
  [ -n "$path" ] || fail "$lib, which the program links, is not on this machine"
  owner=$( (dpkg -S "$(readlink -f "$path")" || dpkg -S "$path") 2>/dev/null | sed -n '1s/:.*//p')
  has_dependency "$owner" || fail "Depends lacks $owner, the package of $lib"
done
# The MySQL driver the program loads comes from a package in Depends.
driver=$(find /usr/lib -path '*/qt6/plugins/sqldrivers/libqsqlmysql.so' -print -quit)
[ -n "$driver" ] || fail "Qt's MySQL driver is not on this machine"
has_dependency "$(dpkg -S "$driver" | sed -n '1s/:.*//p')" || fail "Depends lacks the package of Qt's MySQL driver"

# The program runs xdg-open (the spreadsheet export, the e-mail drafts) and nothing
# else: apt installs what is recommended, so nothing more is.
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = xdg-utils ] || fail "Recommends: $recommends, not xdg-utils alone"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>$' <<<"$maintainer" || fail "Maintainer: $maintainer is not a name and a mail address"

# The manual page names every option of --help, and no other.
"$scratch/root/usr/bin/pelquin" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sort >"$scratch/help-options"
[ -s "$scratch/help-options" ] || fail "pelquin --help lists no option"
zcat "$scratch/root/usr/share/man/man1/pelquin.1.gz" | sed -n '/^\.TP/{n;p}' | grep -o '\\-\\-[a-z\\-]*' \
  | sed 's/\\-/-/g' | sort >"$scratch/man-options"
if ! diff -u "$scratch/help-options" "$scratch/man-options"; then
  fail "the manual page's options are not those of pelquin --help (- only in --help, + only in the page)"
fi
changelog_version=$(zcat "$scratch/root/usr/share/doc/pelquin/changelog.gz" | sed -n '1s/^pelquin (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's last entry is ${changelog_version:-none}, not $version"

# Debian's own checks, down to the pedantic ones: any tag that packaging/lintian-overrides
# does not explain fails (a misspelt message of ours among them).
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" \
  || fail "lintian found what is above"

desktop-file-validate "$scratch/root/usr/share/applications/$app_id.desktop"
grep -qx 'Name=Pelquin' "$scratch/root/usr/share/applications/$app_id.desktop" || fail "the menu entry is not named Pelquin"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml"
grep -q "<release version=\"$version\"" "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml" \
  || fail "the AppStream release is not $version"

# --- Installed, started, purged.
# apt's and dpkg's own records and logs change with any installation.
snapshot() {
  find /usr /etc /opt /var -xdev 2>/dev/null \
    | grep -Ev '^/var/(lib/dpkg|lib/apt|cache|log|tmp)(/|$)' | sort
}
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^ii/ {print $2}' | sort; }
snapshot >"$scratch/before"
installed_packages >"$scratch/packages-before"
cp "$deb" "$scratch/"
chmod 755 "$scratch"
chmod 644 "$scratch/$(basename "$deb")"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$scratch/$(basename "$deb")"

[ "$(command -v pelquin)" = /usr/bin/pelquin ] || fail "pelquin is not on the PATH"
[ "$(pelquin --version)" = "pelquin $version" ] || fail "pelquin --version: $(pelquin --version)"
[[ "$(pelquin --help)" == "Usage: pelquin "* ]] || fail "pelquin --help"

# A new user's first start from the desktop menu: the working folder is the home
# folder, no settings file anywhere; the set-up wizard must come up.
home="$scratch/home"
mkdir -m 700 "$home"
pelquin_help=$(cd "$home" && env -u XDG_CONFIG_HOME HOME="$home" pelquin --help)
grep -qx "Settings file: $home/.config/pelquin/configs.ini" <<<"$pelquin_help" \
  || fail "the installed program does not keep its settings in ~/.config/pelquin: $pelquin_help"
grep -qx "Reports and set-up scripts: /usr/share/pelquin" <<<"$pelquin_help" \
  || fail "the installed program does not read from /usr/share/pelquin: $pelquin_help"
cat >"$scratch/first-start.sh" <<'SH'
#!/usr/bin/env bash
# On the virtual screen: starts the program, waits for the wizard's window.
cd "$HOME"
pelquin >"$HOME/pelquin.log" 2>&1 &
pid=$!
for _ in $(seq 1 60); do
  if xwininfo -root -tree | grep -q '"System Configurator"'; then
    xwininfo -root -tree | grep '"' | grep -v '(has no name)' >"$HOME/windows"
    kill "$pid"; wait "$pid" || true
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
xwininfo -root -tree >"$HOME/windows" 2>&1 || true
kill "$pid" 2>/dev/null || true
exit 1
SH
chmod +x "$scratch/first-start.sh"
if ! env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" \
     xvfb-run -a -s "-screen 0 1280x800x24" "$scratch/first-start.sh"; then
  cat "$home/windows" "$home/pelquin.log" >&2 || true
  fail "the installed program started with no settings did not show the set-up wizard"
fi
echo "Windows on the screen at the first start:"
cat "$home/windows"
[ -d "$home/.local/share/pelquin/orders" ] || fail "the data folder was not made in the user's home"

# The package and what its installation brought along (its recommendations), no more.
mapfile -t brought < <(installed_packages | comm -13 "$scratch/packages-before" -)
echo "Installed: ${brought[*]}"
apt-get purge -y -q "${brought[@]}"
snapshot >"$scratch/after"
if ! diff -u "$scratch/before" "$scratch/after"; then
  fail "the purge left files behind, or took some (- gone, + left)"
fi
[ -d "$home/.local/share/pelquin" ] || fail "the purge took the user's own files"
echo "package check: passed"
