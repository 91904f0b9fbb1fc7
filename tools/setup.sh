#!/usr/bin/env bash
# Installs what is missing on a Debian 12 or macOS machine, builds Quelvara
# Brisel, then runs the program ("run") or every test ("test").
#
#   tools/setup.sh run  [program arguments...]
#   tools/setup.sh test
#
# Package lists live in tools/deps/: *.debian and *.brew name what the build
# needs; *.test.debian and *.test.brew name the oracle tools of the tests.
set -euo pipefail

mode=${1:-run}
[ $# -gt 0 ] && shift
case "$mode" in run|test) ;; *) echo "usage: tools/setup.sh run|test [arguments]" >&2; exit 2 ;; esac

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

lists() {
    local kind=$1
    local files=(tools/deps/*."$kind")
    if [ "$mode" = test ]; then
        for f in tools/deps/*.test."$kind"; do [ -e "$f" ] && files+=("$f"); done
    fi
    local f
    for f in "${files[@]}"; do
        case "$f" in *.test."$kind") [ "$mode" = test ] || continue ;; esac
        [ -e "$f" ] && sed -e 's/#.*//' "$f"
    done | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u
}

install_debian() {
    local wanted missing=()
    wanted=$(lists debian)
    for p in $wanted; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_brew() {
    command -v brew >/dev/null || { echo "Homebrew is needed: https://brew.sh" >&2; exit 1; }
    local p
    for p in $(lists brew); do
        brew list --versions "$p" >/dev/null 2>&1 || brew install "$p" || echo "warning: $p could not be installed" >&2
    done
}

case "$(uname -s)" in
    Linux) command -v apt-get >/dev/null && install_debian ;;
    Darwin) install_brew ;;
esac

jobs=$( (command -v nproc >/dev/null && nproc) || sysctl -n hw.ncpu 2>/dev/null || echo 2)
build=${QUELVARA_BUILD_DIR:-build}
cmake_args=(-S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QUELVARA_BUILD_TYPE:-Release})
[ "${QUELVARA_SANITIZE:-0}" = 1 ] && cmake_args+=(-DQUELVARA_SANITIZE=ON)
[ "$mode" = run ] && cmake_args+=(-DQUELVARA_TESTS=OFF -DQUELVARA_BENCH=OFF)
# The test build treats every compiler warning as an error.
[ "$mode" = test ] && cmake_args+=(-DQUELVARA_WERROR=ON)
cmake "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

if [ "$mode" = run ]; then
    exec "$build/libs/quelvara_app/quelvara-brisel" "$@"
fi
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs"
