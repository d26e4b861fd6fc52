#!/usr/bin/env bash
# Builds the arm64 Debian package (a Raspberry Pi 3, 4 or 5 on Raspberry Pi
# OS 12 or Debian 12, 64-bit) on an amd64 Debian 12 machine, and checks it:
# lintian, its dependencies resolved against Debian 12's arm64 packages, and
# the program run from it under qemu-user: --version, and --no-window
# --rigctld answering `f` with the simulated transceiver.
#
#   sudo bash scripts/arm64.sh            # package in build/arm64/deb/
#
# Not part of scripts/test.sh: it installs the cross toolchain and the arm64
# development packages (about 1 GB) and cross-compiles the whole program,
# which takes longer than the test command's budget. It adds arm64 as a
# foreign architecture (dpkg --add-architecture) and refuses to install
# anything if apt would remove a package to do so. Ends with "arm64-ok"
# and exit code 0 when every check passed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ZARRIKON_ARM64_BUILD:-$root/build/arm64}
export DEBIAN_FRONTEND=noninteractive
# What the program links, for arm64: the -dev packages that multiarch lets
# stand beside the host's, and the run-time libraries of libftdi1 and
# http-parser, whose -dev packages cannot (they are not Multi-Arch: same, so
# apt would remove the host's): their headers are the host's (the same
# version, the same for every architecture) and the link names are made
# below. The host's Qt tools (moc, rcc) come with qt6-base-dev-tools.
packages=(crossbuild-essential-arm64 qemu-user-static cmake ninja-build pkg-config
          dpkg-dev file lintian qt6-base-dev-tools libftdi1-dev libhttp-parser-dev
          qt6-base-dev:arm64 libgl-dev:arm64 libusb-1.0-0-dev:arm64
          libftdi1-2:arm64 libhttp-parser2.9:arm64)

step() { printf '\n== %s\n' "$*"; }
fail() { echo "arm64.sh: $*" >&2; exit 1; }

step "arm64 as a foreign architecture, and the packages"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
apt-get update -qq
plan=$(apt-get install -s --no-install-recommends "${packages[@]}")
if grep -q '^Remv ' <<<"$plan"; then
  grep '^Remv ' <<<"$plan" >&2
  fail "apt would remove the packages above to install the arm64 ones; nothing installed"
fi
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null

step "cross build (tests and benchmark off)"
# The link names and libftdi1's pkg-config file for arm64, as libftdi1-dev
# and libhttp-parser-dev would install them.
extra=$build/cross-dev
arm=/usr/lib/aarch64-linux-gnu
mkdir -p "$extra/lib/pkgconfig"
ln -sfn "$arm/libftdi1.so.2" "$extra/lib/libftdi1.so"
ln -sfn "$(readlink -f "$arm/libhttp_parser.so.2.9")" "$extra/lib/libhttp_parser.so"
sed "s|^libdir=.*|libdir=$extra/lib|" /usr/lib/x86_64-linux-gnu/pkgconfig/libftdi1.pc \
  >"$extra/lib/pkgconfig/libftdi1.pc"
export PKG_CONFIG_PATH=$extra/lib/pkgconfig
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARRIKON_BUILD_TESTS=OFF -DZARRIKON_BUILD_BENCH=OFF \
  -DZARRIKON_HTTP_PARSER="$extra/lib/libhttp_parser.so" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "built in $(( $(date +%s) - start )) s"
file "$build/src/app/zarrikon" | grep -q 'ARM aarch64' || fail "the program is not an arm64 binary"

step "package"
version=$(sed -n 's/^project(zarrikon VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
rm -rf "$build/deb"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/deb" >/dev/null
deb=$build/deb/zarrikon_${version}_arm64.deb
[ -f "$deb" ] || fail "cpack made no $deb"
ls -l "$deb"
dpkg-deb -f "$deb" Package Version Architecture Depends

step "lintian"
lintian --fail-on error "$deb" || fail "lintian found errors"

step "dependencies for arm64 (a simulated install)"
apt-get install -s --no-install-recommends "$deb" | grep -E '^(Inst|Conf) ' | sed -n '1,40p'
apt-get install -s --no-install-recommends "$deb" >/dev/null \
  || fail "the package's dependencies do not resolve for arm64"

step "smoke test under qemu-user"
unpacked=$build/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/zarrikon
# The arm64 libraries are the multiarch ones, where the arm64 loader looks.
qemu=(qemu-aarch64-static)
out=$("${qemu[@]}" "$program" --version)
echo "--version: $out"
[ "$out" = "zarrikon ${version%.*}" ] || fail "--version answered '$out'"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
home=$(mktemp -d)
HOME="$home" "${qemu[@]}" "$program" --no-window --rigctld "127.0.0.1:$port" >"$home/out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
answer=$(python3 - "$port" <<'PY'
import socket, sys, time
deadline = time.time() + 120  # qemu starts Qt slowly on a loaded machine
while True:
    try:
        s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
        break
    except OSError:
        if time.time() > deadline:
            sys.exit("no rigctld server came up")
        time.sleep(0.5)
s.sendall(b"f\n")
data = b""
while not data.endswith(b"\n"):
    chunk = s.recv(100)
    if not chunk:
        break
    data += chunk
print(data.decode().strip())
PY
)
echo "f: $answer"
kill -TERM "$pid"
wait "$pid" || fail "the program under qemu ended with $?: $(cat "$home/out")"
[ "$answer" = 14088000 ] || fail "f answered '$answer', not 14088000"
echo "arm64-ok $deb"
