# Sourced by the run and test scripts: makes sure the Debian packages named
# are installed, installing them when run as root, naming them otherwise.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "these Debian packages are needed: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
BUILD_PACKAGES=(cmake make g++ libncurses-dev mtools nlohmann-json3-dev)
TEST_PACKAGES=(libgtest-dev tmux dosbox nasm clang libclang-rt-dev binutils python3)
WEB_PACKAGES=(emscripten chromium)
# The page's tests run on Node.js with puppeteer-core from npm: Debian's
# nodejs and npm, unless a node with its own npm is installed already.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  WEB_PACKAGES+=(nodejs npm)
fi
TEST_PACKAGES+=("${WEB_PACKAGES[@]}")
# The Debian package (scripts/package) and its test.
PACKAGE_PACKAGES=(dpkg-dev debhelper fakeroot lintian man-db bash-completion zsh)
TEST_PACKAGES+=("${PACKAGE_PACKAGES[@]}")
