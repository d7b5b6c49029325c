# Sourced by the run and test scripts: makes sure the Debian packages named
# are installed, installing them when run as root, naming them otherwise.
#
# Before installing it names each group of missing packages (what they are
# for) with what apt says it will download and put on disk, then lets apt show
# its progress. Another apt or dpkg holding the lock (common on a new machine,
# where the system updates itself) is waited for, up to APT_LOCK_WAIT seconds.
APT_LOCK_WAIT=${APT_LOCK_WAIT:-300}

wait_text() {
  if [ $((APT_LOCK_WAIT % 60)) -eq 0 ]; then echo "$((APT_LOCK_WAIT / 60)) minutes"
  else echo "$APT_LOCK_WAIT seconds"; fi
}

# apt-get update, which does not wait for the lock of the package lists: while
# another apt holds it, says so and tries again until APT_LOCK_WAIT seconds
# have gone. (apt-get install waits by itself with DPkg::Lock::Timeout and
# shows "Waiting for cache lock" meanwhile.)
apt_update_waiting() {
  local err status waited=0
  err=$(mktemp)
  while :; do
    status=0
    apt-get update 2>"$err" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$err" ||
      [ "$waited" -ge "$APT_LOCK_WAIT" ]; then
      cat "$err" >&2
      rm -f "$err"
      return "$status"
    fi
    [ "$waited" -gt 0 ] ||
      echo "atsetup: waiting up to $(wait_text) for the lock of the package lists: $(grep -m1 -o 'held by .*' "$err")"
    sleep 5
    waited=$((waited + 5))
  done
}

# What apt would fetch and add on disk for these packages and what they need
# that is not installed: two numbers of bytes.
install_bytes() {
  LC_ALL=C apt-get install --assume-no --no-install-recommends -o Debug::NoLocking=1 "$@" 2>/dev/null |
    awk 'function bytes(n, unit) {
           return n * (unit == "kB" ? 1e3 : unit == "MB" ? 1e6 : unit == "GB" ? 1e9 : 1)
         }
         /^Need to get/ { sub(/\/.*/, "", $5); get = bytes($4, $5) }
         /^After this operation/ { disk = bytes($4, $5) }
         END { printf "%.0f %.0f\n", get, disk }'
}

megabytes() {
  awk -v n="$1" 'BEGIN { printf (n >= 1e7 || n == 0 ? "%.0f MB" : "%.1f MB"), n / 1e6 }'
}

# The group a package is listed in, by the lists below.
package_group() {
  local p=$1 group listed
  for group in BUILD WEB PACKAGE TEST; do
    local -n list="${group}_PACKAGES"
    for listed in "${list[@]}"; do
      [ "$listed" = "$p" ] && { echo "$group"; return; }
    done
  done
  echo OTHER
}

declare -A PACKAGE_GROUP_PURPOSE=(
  [BUILD]="to build atsetup"
  [TEST]="to run the tests"
  [WEB]="to build and test the page"
  [PACKAGE]="to build and test the Debian package"
  [OTHER]="for this script"
)

# Names each group of the missing packages with its size; a later group's
# size leaves out what the groups before it bring.
describe_packages() {
  local group before=() p get disk all_get=0 all_disk=0
  for group in BUILD WEB PACKAGE TEST OTHER; do
    local these=()
    for p in "$@"; do [ "$(package_group "$p")" = "$group" ] && these+=("$p"); done
    [ ${#these[@]} -eq 0 ] && continue
    before+=("${these[@]}")
    read -r get disk < <(install_bytes "${before[@]}")
    echo "  ${PACKAGE_GROUP_PURPOSE[$group]} ($(megabytes $((get - all_get))) to download," \
      "$(megabytes $((disk - all_disk))) on disk): ${these[*]}"
    all_get=$get all_disk=$disk
  done
  echo "  in all: $(megabytes "$all_get") to download, $(megabytes "$all_disk") on disk"
}

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    echo "atsetup: updating apt's package lists"
    apt_update_waiting || { echo "atsetup: apt-get update failed; nothing was installed" >&2; exit 1; }
    echo "atsetup: installing Debian packages"
    describe_packages "${missing[@]}"
    echo "  (apt waits up to $(wait_text) for another apt or dpkg to finish)"
    apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" install -y --no-install-recommends "${missing[@]}" ||
      { echo "atsetup: apt-get install failed" >&2; exit 1; }
  else
    echo "these Debian packages are needed:" >&2
    describe_packages "${missing[@]}" >&2
    echo "install them with: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}
BUILD_PACKAGES=(cmake make g++ libncurses-dev mtools nlohmann-json3-dev)
TEST_PACKAGES=(libgtest-dev tmux dosbox nasm clang libclang-rt-dev binutils python3)
# Bochs as a test bed for the images --match makes: headless on its term display.
TEST_PACKAGES+=(bochs bochsbios vgabios bochs-term)
WEB_PACKAGES=(emscripten chromium)
# The page's tests run on Node.js with puppeteer-core from npm: Debian's
# nodejs and npm, unless a node with its own npm is installed already.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  WEB_PACKAGES+=(nodejs npm)
fi
TEST_PACKAGES+=("${WEB_PACKAGES[@]}")
# The Debian package (scripts/package) and its test.
PACKAGE_PACKAGES=(build-essential dpkg-dev debhelper fakeroot lintian man-db bash-completion zsh)
TEST_PACKAGES+=("${PACKAGE_PACKAGES[@]}")
