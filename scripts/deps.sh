#!/usr/bin/env bash
# Installs what the project needs to build, run and test on Debian 12.
# dpkg-dev (dpkg-shlibdeps) and file serve cpack's DEB generator;
# desktop-file-utils, appstream, lintian and man-db check the packaging;
# stress-ng loads the cores for the tick benchmark (bench/tick).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++ make cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev \
  qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth x11-utils openbox fonts-dejavu-core time \
  dpkg-dev file desktop-file-utils appstream lintian man-db libhamlib-utils stress-ng >/dev/null
