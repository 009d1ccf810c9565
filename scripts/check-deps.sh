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
[ $# -gt 0 ] || { echo "usage: check-deps.sh BUILD_DIR..." >&2; exit 2; }

# --- What a fresh machine will have ----------------------------------------
mapfile -t listed < <(./scripts/install-deps.sh --list)
leave_out=" ${BUS_DEPS_LEAVE_OUT:-} "
wanted=()
for p in "${listed[@]}"; do
  [[ "$leave_out" == *" $p "* ]] || wanted+=("$p")
done
# A fresh root starts with the essential packages, apt, git and sudo.
mapfile -t essential < <(dpkg-query -W -f='${Package}\t${Essential}\n' | awk '$2 == "yes" { print $1 }')
allowed=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances "${wanted[@]}" "${essential[@]}" apt git sudo ca-certificates \
          | grep -v '^ ' | sed 's/:.*//' | sort -u)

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
            dbus-run-session gnome-keyring-daemon openssl qtpaths6; do
  path=$(command -v "$tool" || true)
  if [ -z "$path" ]; then
    missing_modules+=("the program $tool")
  else
    use "$path" "the program $tool"
  fi
done
for file in "$plugin_dir/platforms/libqxcb.so" "$plugin_dir/sqldrivers/libqsqlite.so" \
            /usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf \
            /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf \
            /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf \
            "$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)/qtbase_ar.qm"; do
  if [ -e "$file" ]; then use "$file" "the run-time file $file"; else missing_modules+=("the file $file"); fi
done
for file in /usr/lib/*/dri/swrast_dri.so; do use "$file" "the software renderer the screens draw with"; done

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
for m in "${missing_modules[@]+"${missing_modules[@]}"}"; do
  failures+=("not installed at all: $m")
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "The dependency guard: these come from packages scripts/install-deps.sh does not install" >&2
  echo "(nor pull in through its packages' dependencies); a fresh machine would not have them:" >&2
  printf '  %s\n' "${failures[@]}" | sort >&2
  echo "Add each package named to the list in scripts/install-deps.sh." >&2
  exit 1
fi
echo "The dependency guard: every package the build, the screens and the tests use is installed by scripts/install-deps.sh (${#why[@]} files checked)."
