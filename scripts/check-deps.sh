#!/usr/bin/env bash
# The dependency guard: fails, naming the package, when the build, a screen
# or a test uses a file from a Debian package that scripts/install-deps.sh
# neither installs nor pulls in through its packages' dependencies. A machine
# that has run the project before holds such a package anyway and hides the
# gap; a newcomer's fresh machine does not.
#
#   check-deps.sh BUILD_DIR...
#   BUS_DEPS_LEAVE_OUT="pkg ..."   check as if these were not on the list
#
# What is checked, each by the package that owns it (dpkg -S):
#   - every package configuration CMake loaded and every file it found
#     (the <Package>_DIR and FILEPATH entries of each build's cache);
#   - every QML module a screen or test imports, with the modules those import;
#   - the programs and run-time files the two commands use.
set -euo pipefail
cd "$(dirname "$0")/.."
# --- What a fresh machine will have ----------------------------------------
# apt's own answer: what `apt-get install --no-install-recommends` would install
# on a root that holds only what every Debian root starts with (the essential
# and required packages, known from this machine's records), with apt's own
# choices: the first of `a | b` unless another is asked for, the provider apt
# picks for a virtual package. APT_CONFIG may point at another archive.
#   check-deps.sh --closure PKG...   prints that closure for these packages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fresh_closure() {
  local status
  status=$(apt-config dump --format '%v%n' Dir::State::status)
  [ -n "$status" ] || status=/var/lib/dpkg/status
  case "$status" in /*) ;; *) status="/var/lib/dpkg/$status" ;; esac
  # The base every root starts with: the essential and required packages.
  local base
  base=$(awk 'BEGIN { RS = "" }
              /(^|\n)Status: install ok installed/ && /(^|\n)(Essential: yes|Priority: required)(\n|$)/ {
                if (match($0, /(^|\n)Package: [^\n]+/)) print substr($0, RSTART, RLENGTH)
              }' "$status" | sed 's/^.*Package: //')
  : > "$work/empty-status"
  local plan
  # shellcheck disable=SC2086 # the base is one name a line
  if ! plan=$(apt-get -s -q -o Dir::State::status="$work/empty-status" -o Dir::Cache::pkgcache= \
                -o Dir::Cache::srcpkgcache= -o APT::Install-Recommends=false install $base "$@" 2>&1); then
    echo "The dependency guard: apt cannot plan the install on a fresh root:" >&2
    printf '%s\n' "$plan" >&2
    return 1
  fi
  printf '%s\n' "$plan" | awk '$1 == "Inst" { sub(/:.*/, "", $2); print $2 }'
}
if [ "${1:-}" = "--closure" ]; then
  shift
  fresh_closure "$@" | sort -u
  exit "${PIPESTATUS[0]}"
fi
[ $# -gt 0 ] || { echo "usage: check-deps.sh BUILD_DIR... | --closure PKG..." >&2; exit 2; }

mapfile -t listed < <(./scripts/install-deps.sh --list)
leave_out=" ${BUS_DEPS_LEAVE_OUT:-} "
wanted=()
for p in "${listed[@]}"; do
  [[ "$leave_out" == *" $p "* ]] || wanted+=("$p")
done
# A fresh root also has apt, git and sudo (the README's first steps).
allowed=$(fresh_closure "${wanted[@]}" apt git sudo ca-certificates | sort -u) || exit 2

# --- What the project uses --------------------------------------------------
declare -A why=() # file -> what uses it
use() { [ -e "$1" ] && why["$1"]="${why[$1]:-$2}"; return 0; }

for build in "$@"; do
  cache="$build/CMakeCache.txt"
  [ -f "$cache" ] || { echo "No CMake cache in $build: configure it first." >&2; exit 2; }
  while IFS='=' read -r key value; do
    name=${key%%:*}
    case "$key" in
      *_DIR:PATH)
        [ -d "$value" ] || continue
        for config in "$value"/*Config.cmake "$value"/*-config.cmake; do
          use "$config" "CMake's package ${name%_DIR}"
        done ;;
      CMAKE_C_COMPILER:FILEPATH | CMAKE_CXX_COMPILER:FILEPATH | CMAKE_MAKE_PROGRAM:FILEPATH)
        [ -f "$value" ] && use "$value" "CMake's $name" ;;
    esac
  done < <(grep -E '^[A-Za-z0-9_.+-]+:(PATH|FILEPATH)=/' "$cache")
  # What the build links and runs: CMake also records what it merely found
  # (an optional library, say), which the build may never use.
  while IFS= read -r file; do
    [ -f "$file" ] && use "$file" "the build (linked or run by $build/build.ninja)"
  done < <(grep -ohE '/usr/[A-Za-z0-9_./+-]+' "$build/build.ninja" | sort -u)
done

qml_dir=$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)
plugin_dir=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
missing_modules=()
declare -A seen_module=()
follow_module() { # URI, what imports it
  local uri=$1 by=$2
  [ -n "${seen_module[$uri]:-}" ] && return 0
  seen_module[$uri]=1
  local qmldir="$qml_dir/${uri//.//}/qmldir"
  if [ ! -f "$qmldir" ]; then
    # The project's own modules are registered in its sources; a module that
    # one of Qt's imports and that has no folder of its own is built into it.
    case "$by" in */*) grep -rqF "\"$uri\"" src/ 2>/dev/null || missing_modules+=("$uri (imported by $by)") ;; esac
    return 0
  fi
  use "$qmldir" "QML module $uri (imported by $by)"
  local next
  for next in $(awk '$1 == "import" || $1 == "depends" { print $2 }' "$qmldir"); do
    follow_module "$next" "$uri"
  done
}
while IFS=: read -r file uri; do
  follow_module "$uri" "$file"
done < <(grep -rHoE '^\s*import\s+[A-Za-z][A-Za-z0-9_.]*' qml tests --include='*.qml' \
           | sed -E 's/:\s*import\s+/:/' | sort -u -t: -k2,2
         grep -rHoE '(^|"|\\n|R"\()\s*import\s+Qt[A-Za-z0-9_.]*' tests src --include='*.cpp' \
           | sed -E 's/:.*import\s+/:/' | sort -u -t: -k2,2)

for tool in cmake ninja pkg-config clang clang++ ld.lld llvm-symbolizer python3 xvfb-run Xvfb xauth \
            dbus-run-session dbus-send gnome-keyring-daemon openssl qtpaths6 fc-match faketime pdftotext; do
  path=$(command -v "$tool" || true)
  if [ -z "$path" ]; then
    missing_modules+=("the program $tool")
  else
    use "$path" "the program $tool"
  fi
done
for file in "$plugin_dir/platforms/libqxcb.so" "$plugin_dir/sqldrivers/libqsqlite.so" \
            /usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf \
            /usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf \
            /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf \
            /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf \
            "$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)/qtbase_ar.qm"; do
  if [ -e "$file" ]; then use "$file" "the run-time file $file"; else missing_modules+=("the file $file"); fi
done
for file in /usr/lib/*/dri/swrast_dri.so; do use "$file" "the software renderer the screens draw with"; done
# The screen reader's session the screen tests run in (scripts/with-reader.sh).
if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  use /usr/libexec/at-spi-bus-launcher "the accessibility bus of scripts/with-reader.sh"
else
  missing_modules+=("the accessibility bus launcher /usr/libexec/at-spi-bus-launcher")
fi
if pyatspi=$(/usr/bin/python3 -c 'import pyatspi; print(pyatspi.__file__)' 2>/dev/null); then
  use "$pyatspi" "the listener of scripts/with-reader.sh (python3 pyatspi)"
else
  missing_modules+=("the python3 module pyatspi")
fi

# The faces fontconfig picks for what the screens and the PDF ask for: the
# families they name, in both weights, and the fallbacks Qt asks for Arabic
# and Latin text a named family lacks. A face from a package a fresh root
# lacks would be replaced there by another, drawn differently.
if command -v fc-match >/dev/null 2>&1; then
  for pattern in "Roboto" "Roboto:bold" "Material Icons" "Noto Naskh Arabic" "Noto Naskh Arabic:bold" \
                 "Noto Sans Arabic" "Noto Sans" "Noto Sans:bold" "sans-serif" "sans-serif:bold" \
                 "sans-serif:lang=ar" "sans-serif:lang=ar:bold"; do
    face=$(fc-match -f '%{file}' "$pattern" 2>/dev/null || true)
    [ -n "$face" ] && use "$face" "the face fontconfig picks for \"$pattern\""
  done
fi

# --- Who owns each file, and is it on the list ------------------------------
# One dpkg query for every file, by the path used and by the path it leads to
# (dpkg knows some files by their /lib or /bin name).
declare -A candidate_of=() # path dpkg is asked about -> file used
for file in "${!why[@]}"; do
  real=$(readlink -f "$file")
  for c in "$file" "$real" "${real/#\/usr\/lib\//\/lib\/}" "${real/#\/usr\/bin\//\/bin\/}"; do
    candidate_of["$c"]=$file
  done
done
declare -A owner=() # file used -> package
while IFS= read -r line; do
  case "$line" in diversion*) continue ;; esac
  path=${line#*: }
  package=${line%%: *}
  package=${package%%,*}
  package=${package%%:*}
  file=${candidate_of[$path]:-}
  [ -n "$file" ] && [ -z "${owner[$file]:-}" ] && owner["$file"]=$package
done < <(dpkg -S "${!candidate_of[@]}" 2>/dev/null || true)

failures=()
declare -A reported=() allowed_set=()
while IFS= read -r p; do allowed_set["$p"]=1; done <<<"$allowed"
for file in "${!owner[@]}"; do
  package=${owner[$file]}
  [ -n "${allowed_set[$package]:-}" ] && continue
  [ -n "${reported[$package]:-}" ] && continue
  reported[$package]=1
  failures+=("$package: ${why[$file]} ($file)")
done
# A file no package owns (a copy put first in PATH, a face in a private
# folder) is on no fresh machine.
project=$(pwd -P)
for file in "${!why[@]}"; do
  [ -n "${owner[$file]:-}" ] && continue
  case "$(readlink -f "$file")" in "$project"/*) continue ;; esac
  failures+=("owned by no package: ${why[$file]} ($file)")
done
for m in "${missing_modules[@]+"${missing_modules[@]}"}"; do
  failures+=("not installed at all: $m")
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "The dependency guard: these come from packages scripts/install-deps.sh does not install" >&2
  echo "(nor pull in through its packages' dependencies); a fresh machine would not have them:" >&2
  printf '  %s\n' "${failures[@]}" | sort >&2
  echo "Add each package named to the list in scripts/install-deps.sh; a file no package owns has no place on the road (take it off PATH or out of the fonts)." >&2
  exit 1
fi
echo "The dependency guard: every package the build, the screens and the tests use is installed by scripts/install-deps.sh (${#why[@]} files checked)."
