# Shared by the project scripts: where things are and how to build them.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${DRUMVEX3_BUILD_DIR:-$ROOT/build}"
JOBS="${DRUMVEX3_JOBS:-$(nproc)}"

# The compiler cache (CMake makes ccache the compiler launcher) hits across
# checkouts: paths under the project root are hashed relative to it, and the
# working folder is left out of the hash. Only the environment is set, so the
# user's own ccache configuration stays untouched.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

missing_packages() {
    local missing=()
    while read -r pkg; do
        [ -z "$pkg" ] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$ROOT/scripts/packages.txt"
    echo "${missing[@]}"
}

install_packages() {
    local missing
    missing="$(missing_packages)"
    [ -z "$missing" ] && return 0
    echo "Installing: $missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

# configure [CMake options...]
configure() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

# build [--target NAME...]: everything by default
build() {
    cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
}

configure_and_build() {
    configure "$@"
    build
}

# The product's data folder, as the product finds it: the first line of
# ~/.config/Brumvale/Drumvex3/DataPath (blanks around it ignored) when it is
# the absolute path of an existing folder, else ~/.config/Brumvale/Drumvex3.
data_folder() {
    local product="$HOME/.config/Brumvale/Drumvex3" chosen=""
    if [ -f "$product/DataPath" ]; then
        IFS= read -r chosen < "$product/DataPath" || true
        chosen="$(printf '%s' "$chosen" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//')"
    fi
    case "$chosen" in
        /*) [ -d "$chosen" ] && { printf '%s\n' "$chosen"; return; } ;;
    esac
    printf '%s\n' "$product"
}

# Copies the shipped colour schemes into the data folder's "ColorSchemes"
# folder; a scheme file already there (the user's own) is left as it is.
install_colour_schemes() {
    local target scheme
    target="$(data_folder)/ColorSchemes"
    mkdir -p "$target"
    for scheme in "$ROOT"/resources/ColorSchemes/*.xml; do
        [ -e "$target/$(basename "$scheme")" ] || cp "$scheme" "$target/"
    done
}
