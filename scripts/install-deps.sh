#!/usr/bin/env bash
# Installs the Debian packages the app, the local booking service and the tests need.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-pdf-dev libqt6opengl6-dev qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qtquick-shapes qml6-module-qtquick-pdf
  qt6-webengine-dev qml6-module-qtwebengine qml6-module-qtwebchannel
  qt6-qpa-plugins libgl1-mesa-dri
  qtkeychain-qt6-dev nlohmann-json3-dev libqrencode-dev
  fonts-noto-core fonts-roboto-unhinted fonts-material-design-icons-iconfont
  libqt6sql6-sqlite qt6-translations-l10n
  xvfb xauth dbus gnome-keyring openssl lld llvm libzbar-dev poppler-utils faketime
  at-spi2-core python3-pyatspi
)

# The list itself, for the dependency guard (scripts/check-deps.sh).
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
