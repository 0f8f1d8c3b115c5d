#!/usr/bin/env bash
# Sets up a Debian 12 machine for Kalvor, builds it and runs it or its tests.
#   scripts/dev.sh run          install what building and running need, build Kalvor, start it
#   scripts/dev.sh test         install what the tests need, build, run every test under en_US and de_DE
#   scripts/dev.sh sanitize     the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/dev.sh engine-only  build and test the engine alone, without Qt
#   scripts/dev.sh bench        build and run the benchmarks, each against its limit
set -euo pipefail
cd "$(dirname "$0")/.."

# What building and running Kalvor needs.
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev
              libcurl4-openssl-dev qtkeychain-qt6-dev fonts-dejavu-core)
# What the tests and benchmarks add: GoogleTest and Google Benchmark, a real X server with a window
# manager that has a tray, a faked clock, an SMTP server, a certificate tool, the locales tested,
# the AppStream validator, readelf, and a session bus without a keyring.
test_packages=("${run_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev clang-format
               xvfb icewm xdotool x11-utils faketime libfaketime python3-aiosmtpd openssl locales appstream binutils
               dbus-daemon libglib2.0-bin python3-icalendar)
test_locales=(en_US.UTF-8 de_DE.UTF-8)

# Root runs apt-get itself, others through sudo; without either, say what to install and stop.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        return 1
    fi
}

install_missing() { # package...
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    if ! { as_root apt-get update && DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends "${missing[@]}"; }; then
        echo "Could not install the packages Kalvor needs. As root, run:" >&2
        echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
}

# The tests run under each locale in test_locales; generate those that are missing.
generate_locales() {
    local name
    for name in "${test_locales[@]}"; do
        locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}" && continue
        if ! as_root localedef -i "${name%%.*}" -f UTF-8 "$name"; then
            echo "Could not generate the locale $name. As root, run: localedef -i ${name%%.*} -f UTF-8 $name" >&2
            exit 1
        fi
    done
}

build() { # build-folder cmake-options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

run_tests() { # build-folder locale...; every locale runs, and the result is whether all passed
    local dir=$1 name status=0
    shift
    for name in "$@"; do
        echo "== tests under $name"
        LANG=$name LC_ALL=$name QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" ||
            { status=1; echo "== some tests failed under $name"; }
    done
    return $status
}

case "${1:-}" in
run)
    install_missing "${run_packages[@]}"
    build build -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_BENCH=OFF
    exec build/src/kalvor
    ;;
test)
    install_missing "${test_packages[@]}"
    generate_locales
    build build -DKALVOR_BUILD_TESTS=ON -DKALVOR_BUILD_BENCH=ON
    run_tests build "${test_locales[@]}"
    ;;
sanitize)
    install_missing "${test_packages[@]}"
    generate_locales
    build build-sanitize -DKALVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize en_US.UTF-8
    ;;
engine-only)
    install_missing "${test_packages[@]}"
    build build-engine -DKALVOR_ENGINE_ONLY=ON -DKALVOR_BUILD_BENCH=OFF
    run_tests build-engine C.UTF-8
    ;;
bench)
    install_missing "${test_packages[@]}"
    build build -DKALVOR_BUILD_TESTS=ON -DKALVOR_BUILD_BENCH=ON
    status=0
    for b in build/bench/*_bench; do
        "$b" --benchmark_min_time=0.2 || status=1
    done
    exit $status
    ;;
*)
    sed -n '2,7p' "$0"
    exit 2
    ;;
esac
