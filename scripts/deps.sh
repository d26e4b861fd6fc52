#!/usr/bin/env bash
# Installs what the project needs to build, run and test on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++ make cmake ninja-build pkg-config clang-format \
  qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth x11-utils openbox fonts-dejavu-core time >/dev/null
