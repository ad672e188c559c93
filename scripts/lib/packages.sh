# Sourced by the scripts: installs the Debian packages that are missing.
# apt-get update runs at most once, and only when something must be installed.

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "missing packages: ${missing[*]} (run as root to install them)" >&2; return 1; }
        sudo="sudo"
    fi
    echo "installing: ${missing[*]}"
    local log
    log=$(mktemp)
    if ! { $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
           $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "could not install: ${missing[*]}" >&2
        return 1
    fi
    rm -f "$log"
}

# What every build and its tests need (CLI11 and nlohmann-json: the command line and the JSON summary;
# MPFR: the reference the solvers' transcendental functions are tested against; help2man: the
# programs' manual pages).
BUILD_PACKAGES=(cmake make g++ pkg-config libgtest-dev python3 libcli11-dev nlohmann-json3-dev libmpfr-dev help2man)

# What the Python module arena_collisions needs to build (pybind11, Python's headers), to run
# (numpy) and to be tested (pytest).
PYTHON_PACKAGES=(pybind11-dev python3-dev python3-numpy python3-pytest)

# What the demo needs to build and to run: Allegro with its TrueType addon, the
# font it is given, Mesa's OpenGL for its window, xdpyinfo to check the display.
DEMO_PACKAGES=(liballegro5-dev liballegro-ttf5-dev fonts-dejavu-core libgl1-mesa-dri libglx-mesa0 x11-utils)

# What the demo's end-to-end tests need besides: a virtual X server, input,
# screenshots, the Xlib helper that asks the window to close, the test script.
E2E_PACKAGES=(xvfb xauth xdotool imagemagick libx11-dev)

# What the libFuzzer targets need (scripts/fuzz, and their corpus replay in
# scripts/test): clang with its fuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# What the Debian packages need (scripts/package, and their test when
# ARENA_TEST_PACKAGE=1): dpkg-shlibdeps for their dependencies, file, which
# CPack uses to find the programs among the files, and lintian.
PACKAGE_PACKAGES=(dpkg-dev file lintian)
