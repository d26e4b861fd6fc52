#!/usr/bin/env bash
# Builds hamlib 4.7.2's library, rigctl and rigctld once, from the release
# source in third_party/, into a cache directory outside the source tree;
# later runs reuse it. The tests drive the server with this current
# client as well as with the distribution's 4.5.4.
#
# Prints the install prefix (with bin/, lib/, include/) as its last line.
# ZARRIKON_HAMLIB_CACHE chooses the cache directory (default
# /var/cache/zarrikon/hamlib-4.7.2, or ~/.cache/zarrikon/hamlib-4.7.2 when
# that is not writable); ZARRIKON_THIRD_PARTY the directory holding the
# tarball (default third_party/ in the repository). Whichever it is, the
# tarball must have the SHA-256 committed in
# third_party/hamlib-4.7.2.tar.xz.sha256.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=4.7.2
third_party=${ZARRIKON_THIRD_PARTY:-$root/third_party}
tarball=$third_party/hamlib-$version.tar.xz
expected=$(cut -d' ' -f1 "$root/third_party/hamlib-$version.tar.xz.sha256")
if [ -z "${ZARRIKON_HAMLIB_CACHE:-}" ]; then
  ZARRIKON_HAMLIB_CACHE=/var/cache/zarrikon/hamlib-$version
  if ! mkdir -p "$ZARRIKON_HAMLIB_CACHE" 2>/dev/null || [ ! -w "$ZARRIKON_HAMLIB_CACHE" ]; then
    ZARRIKON_HAMLIB_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/zarrikon/hamlib-$version
  fi
fi
cache=$ZARRIKON_HAMLIB_CACHE
prefix=$cache/prefix
stamp=$prefix/.built-from
mkdir -p "$cache"

# One build at a time: a second caller waits, then finds the stamp.
exec 9>"$cache/.lock"
flock 9

if [ ! -r "$tarball" ]; then
  echo "hamlib.sh: $tarball not found" >&2
  exit 1
fi
sum=$(sha256sum "$tarball" | cut -d' ' -f1)
if [ "$sum" != "$expected" ]; then
  echo "hamlib.sh: $tarball has SHA-256 $sum, not the committed $expected" \
    "(third_party/hamlib-$version.tar.xz.sha256); not building from it" >&2
  exit 1
fi
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ] && [ -x "$prefix/bin/rigctl" ]; then
  echo "$prefix"
  exit 0
fi

echo "hamlib.sh: building hamlib $version into $prefix (a few minutes, once)" >&2
rm -rf "$cache/src" "$prefix"
mkdir -p "$cache/src"
tar -xJf "$tarball" -C "$cache/src"
src=$cache/src/hamlib-$version
log=$cache/build.log
jobs=$(nproc)
if ! (
  cd "$src"
  ./bootstrap
  ./configure --prefix="$prefix" --without-cxx-binding --disable-static \
    --without-perl-binding --without-python-binding --without-tcl-binding \
    --without-lua-binding --disable-winradio --without-readline \
    --without-libusb --without-indi --without-xml-support
  nice make -j "$jobs"
  make install
) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "hamlib.sh: build failed, full log in $log" >&2
  exit 1
fi
echo "$sum" >"$stamp"
rm -rf "$cache/src"
echo "$prefix"
