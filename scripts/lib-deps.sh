# Shared by scripts/test and scripts/demo (sourced, not run): the Debian packages the build, the
# rig and the window need, installed only when missing, and the build of the tree.

readonly ORVANTE_PACKAGES=(
    cmake make ninja-build g++ pkg-config
    qt6-base-dev libqt6sql6-mysql libmariadb-dev
    libsqlite3-dev qt6-charts-dev libqt6opengl6-dev
    mariadb-server mariadb-client
    libgtest-dev googletest
    xvfb xauth fonts-dejavu-core
    iproute2 util-linux procps time
    openssl
    dpkg-dev lintian desktop-file-utils man-db systemd
    socat
)

orvante_log() { echo "==> $*" >&2; }

orvante_install_missing() {
    local missing=() package
    for package in "${ORVANTE_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    (( ${#missing[@]} == 0 )) && return 0

    orvante_log "installing ${missing[*]}"
    local sudo=()
    if [[ $(id -u) != 0 ]]; then
        command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# orvante_build DIR [cmake options...]: configures DIR (Release with debug info unless an option
# says otherwise) and builds it with two jobs.
orvante_build() {
    local dir=$1; shift
    orvante_log "configuring $dir"
    cmake -S "$ORVANTE_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    orvante_log "building $dir"
    cmake --build "$dir" -j2
}

# orvante_in_private_network FUNCTION ARGS...: runs the shell function in a network namespace of
# its own with the loopback up, where the rig's servers cannot meet any other server. Where no
# namespace can be made (a container without the right), it runs in the current one instead.
orvante_in_private_network() {
    local function=$1; shift
    local body
    body="$(declare -f "$function"); ip link set lo up; $function \"\$@\""
    local userns=()
    [[ $(id -u) == 0 ]] || userns=(--map-root-user)
    if unshare --net "${userns[@]}" true 2>/dev/null; then
        unshare --net "${userns[@]}" bash -c "$body" "$function" "$@"
    else
        orvante_log "cannot make a private network namespace here; the servers use this one's loopback"
        bash -c "$(declare -f "$function"); $function \"\$@\"" "$function" "$@"
    fi
}
