#!/usr/bin/env bash
# Builds the Debian package from the test build's tree, checks what it holds, runs lintian on it,
# installs it into a scratch root with dpkg and runs the installed program from there, then
# purges it. Exits 77 (skipped) where the packaging tools are missing.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail

readonly BUILD_DIR=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate man systemd-analyze; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (scripts/test installs it)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvante-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The package, from the tree the tests were built in (CPack strips the binary).
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(echo "$work"/out/orvante_*.deb)
[[ -f $deb ]] || { echo "FAIL: no package in $work/out" >&2; exit 1; }

echo "--- contents"
dpkg-deb --contents "$deb" | awk '{ print $1, substr($6, 2) }' >"$work/contents"
expected=(
    "-rwxr-xr-x /usr/bin/orvante"
    "-rw-r--r-- /usr/share/applications/orvante.desktop"
    "-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/orvante.svg"
    "-rw------- /etc/orvante/orvante.conf"
    "-rw-r--r-- /etc/orvante/sys.txt"
    "-rw-r--r-- /etc/orvante/banco.txt"
    "-rw-r--r-- /lib/systemd/system/orvante-load.service"
    "-rw-r--r-- /lib/systemd/system/orvante-load.timer"
    "-rw-r--r-- /usr/share/man/man1/orvante.1.gz"
    "-rw-r--r-- /usr/share/doc/orvante/copyright"
    "-rw-r--r-- /usr/share/doc/orvante/changelog.gz"
)
for entry in "${expected[@]}"; do
    grep -qxF -- "$entry" "$work/contents" || fail "the package lacks \"$entry\""
done

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for package in libqt6sql6-mysql libmariadb3 libqt6widgets6 libsqlite3-0 libstdc++6; do
    [[ $depends == *"$package"* ]] || fail "Depends lacks $package"
done

echo "--- lintian"
# Root gets a notice from lintian; the tags are the lines "E: ..." and "W: ...".
lintian --pedantic "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
if grep -E '^[EW]: ' "$work/lintian" >/dev/null; then
    fail "lintian reports errors or warnings"
fi

echo "--- installing into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the libraries; the program runs on this machine's.
dpkg --root="$root" --force-depends --force-not-root --install "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --install"; }
status=$(dpkg-query --admindir="$root/var/lib/dpkg" --show --showformat='${Status}\n${Conffiles}\n' orvante)
echo "$status"
[[ $status == "install ok installed"* ]] || fail "not installed: $status"
for conffile in /etc/orvante/orvante.conf /etc/orvante/sys.txt /etc/orvante/banco.txt; do
    [[ $status == *" $conffile "* ]] || fail "$conffile is not a conffile"
done
[[ $(stat -c %a "$root/etc/orvante/orvante.conf") == 600 ]] || fail "orvante.conf is not mode 600 once installed"

version=$("$root/usr/bin/orvante" --version) || fail "orvante --version failed"
echo "$version"
[[ $version == "orvante "[0-9]* ]] || fail "orvante --version printed \"$version\""

# The installed program answers its commands' help without a display, and the manual page names
# every option the help does.
manual=$(zcat "$root/usr/share/man/man1/orvante.1.gz")
for command in load history; do
    if ! help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/orvante" "$command" --help 2>&1); then
        # A tree built before orvante history existed answers with the general usage.
        if [[ $command == history && $help != *--json* ]]; then
            echo "note: this build has no orvante history yet"
            continue
        fi
        fail "orvante $command --help failed: $help"
        continue
    fi
    for option in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
        escaped=${option//-/\\-}
        grep -qF -- "$escaped" <<<"$manual" || fail "the manual page does not mention orvante $command $option"
    done
done

# The settings file as shipped reads without a warning: every key in it is commented out or valid.
if grep -vE '^[[:space:]]*(#|$)' "$root/etc/orvante/orvante.conf"; then
    fail "orvante.conf sets a value as shipped"
fi
for key in password fallback_password history_path history_keep_days retry_for parallel compression tls tls_ca_file; do
    grep -qE "^#$key ?=" "$root/etc/orvante/orvante.conf" || fail "orvante.conf does not document $key"
    grep -q "^\.B $key\$" <(zcat "$root/usr/share/man/man1/orvante.1.gz") || fail "the manual page does not document $key"
done

echo "--- desktop entry, units and manual page"
desktop-file-validate "$root/usr/share/applications/orvante.desktop" || fail "desktop entry"
grep -q '^Exec=orvante$' "$root/usr/share/applications/orvante.desktop" || fail "desktop entry runs something else"
# /usr/bin/orvante is not on this machine, only in the scratch root: that one complaint is expected.
units=$(cd "$root/lib/systemd/system" &&
        systemd-analyze verify --man=no ./orvante-load.service ./orvante-load.timer 2>&1 |
        grep -v 'Command /usr/bin/orvante is not executable' || true)
[[ -z $units ]] || fail "systemd-analyze: $units"
grep -qxF 'ExecStart=/usr/bin/orvante load --all --retry-for 2h --wait-free' \
    "$root/lib/systemd/system/orvante-load.service" || fail "the service runs another command"
man_warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/orvante.1.gz" 2>&1 >"$work/man.txt")
[[ -z $man_warnings ]] || fail "the manual page has troff warnings: $man_warnings"
for section in SYNOPSIS COMMANDS SETTINGS FILES "EXIT STATUS"; do
    grep -qx "$section" "$work/man.txt" || fail "the manual page has no $section section"
done

echo "--- purging"
dpkg --root="$root" --force-depends --force-not-root --purge orvante >>"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
[[ ! -e $root/etc/orvante && ! -e $root/usr/bin/orvante ]] || fail "purge left files behind"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed: $deb"
