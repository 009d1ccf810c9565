#!/usr/bin/env bash
# The dependency guard (scripts/check-deps.sh) fails where a fresh install
# would, each way shown with a small fixture:
#   1. a program no package owns, first in PATH, fails by name;
#   2. the closure is what apt would install on a fresh root: the first of
#      `a | b` unless the other is asked for, one provider of a virtual
#      package (a small archive of its own);
#   3. the face fontconfig picks is checked by who ships it: a face no
#      package owns fails by name.
set -uo pipefail
cd "$(dirname "$0")/../.."
guard=$PWD/scripts/check-deps.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
clean_path=/usr/sbin:/usr/bin:/sbin:/bin

# A build folder with nothing in it: the guard then judges the screens' QML
# modules, the programs, the run-time files and the fonts.
mkdir -p "$tmp/build"
: > "$tmp/build/CMakeCache.txt"
: > "$tmp/build/build.ninja"

echo "== the machine as it is: the guard passes"
PATH=$clean_path "$guard" "$tmp/build" > "$tmp/base.out" 2>&1 || fail "the guard fails on the machine as it is: $(cat "$tmp/base.out")"

echo "== 1. a copy of xauth first in PATH"
mkdir -p "$tmp/bin"
cp "$(PATH=$clean_path command -v xauth)" "$tmp/bin/xauth"
if PATH=$tmp/bin:$clean_path "$guard" "$tmp/build" > "$tmp/one.out" 2>&1; then
  fail "the guard passed with $tmp/bin/xauth first in PATH"
fi
grep -qF "owned by no package: the program xauth ($tmp/bin/xauth)" "$tmp/one.out" \
  || fail "the copy of xauth is not named: $(cat "$tmp/one.out")"

echo "== 2. the closure of a small archive, as apt plans it on a fresh root"
apt_dir=$tmp/apt
mkdir -p "$apt_dir/repo" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" \
         "$apt_dir/prefs"
entry() { # name, extra fields
  printf 'Package: %s\nVersion: 1\nArchitecture: all\nMaintainer: Fixture <fixture@example.com>\n' "$1"
  printf 'Filename: ./%s_1_all.deb\nSize: 1\nDescription: fixture\n' "$1"
  [ -z "${2:-}" ] || printf '%s\n' "$2"
  echo
}
{
  entry base-tool "Essential: yes
Priority: required"
  entry app "Depends: first-choice | second-choice, virtual-thing"
  entry first-choice
  entry second-choice
  entry provider-a "Provides: virtual-thing"
  entry provider-b "Provides: virtual-thing"
} > "$apt_dir/repo/Packages"
# The machine's records: the fixture's base, installed.
printf 'Package: base-tool\nStatus: install ok installed\nPriority: required\nEssential: yes\nVersion: 1\nArchitecture: all\nDescription: fixture\n\n' \
  > "$apt_dir/status"
echo "deb [trusted=yes] file:$apt_dir/repo ./" > "$apt_dir/sources.list"
cat > "$apt_dir/apt.conf" <<CONF
Dir::State "$apt_dir/";
Dir::State::status "$apt_dir/status";
Dir::State::Lists "$apt_dir/lists/";
Dir::Cache "$apt_dir/cache/";
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/parts/";
Dir::Etc::PreferencesParts "$apt_dir/prefs/";
Dir::Etc::Preferences "$apt_dir/preferences";
APT::Architecture "amd64";
APT::Architectures { "amd64"; };
Acquire::Languages "none";
CONF
export APT_CONFIG=$apt_dir/apt.conf
apt-get update -qq > "$tmp/update.out" 2>&1 || fail "the fixture archive does not load: $(cat "$tmp/update.out")"
closure=$("$guard" --closure app 2>&1) || fail "no closure: $closure"
for p in base-tool app first-choice; do
  grep -qx "$p" <<<"$closure" || fail "$p is not in the closure of app: $closure"
done
grep -qx second-choice <<<"$closure" && fail "the second alternative is in the closure of app: $closure"
providers=$(grep -cxE 'provider-a|provider-b' <<<"$closure")
[ "$providers" = 1 ] || fail "$providers providers of virtual-thing in the closure of app (apt installs one): $closure"
closure=$("$guard" --closure app second-choice 2>&1) || fail "no closure: $closure"
grep -qx second-choice <<<"$closure" || fail "second-choice asked for is not in the closure: $closure"
grep -qx first-choice <<<"$closure" && fail "first-choice is in the closure though second-choice is asked for: $closure"
unset APT_CONFIG

echo "== 3. a face no package owns, the one fontconfig picks"
mkdir -p "$tmp/fonts" "$tmp/fc-cache"
cp /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf "$tmp/fonts/"
cat > "$tmp/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$tmp/fonts</dir><cachedir>$tmp/fc-cache</cachedir></fontconfig>
CONF
if FONTCONFIG_FILE=$tmp/fonts.conf PATH=$clean_path "$guard" "$tmp/build" > "$tmp/three.out" 2>&1; then
  fail "the guard passed with a face no package owns"
fi
grep -qF "owned by no package: the face fontconfig picks for \"Roboto\" ($tmp/fonts/Roboto-Regular.ttf)" \
  "$tmp/three.out" || fail "the face is not named: $(cat "$tmp/three.out")"

[ $failed = 0 ] && echo "PASS: the guard fails where a fresh install would"
exit $failed
