#!/usr/bin/env bash
# Installs what the project needs to build, run and test on Debian 12.
# dpkg-dev (dpkg-shlibdeps) and file serve cpack's DEB generator;
# desktop-file-utils, appstream, lintian and man-db check the packaging;
# sigrok-cli decodes the VCD trace in the tests and scripts/compare-capture.sh;
# libftdi1-dev drives FTDI USB adapters (FT232R, FT232H, FT2232) in bit-bang
# mode for --port ftdi: it finds the adapter, detaches and gives back the
# kernel's serial driver, and moves the pin states over USB.
# autoconf, automake, libtool, texinfo and xz-utils build hamlib 4.7.2 from
# its release source for the tests (scripts/hamlib.sh).
# at-spi2-core, python3-pyatspi, dbus-x11, orca and speech-dispatcher run
# the screen-reader tests (Orca speaks to speech-dispatcher; the tests read
# its debug log, so no sound is needed).
# x11-xserver-utils (xrdb) sets the X resources of the placement test's
# screens; stress-ng loads the machine to show that no test needs a quiet one.
# tlf (a console contest logger on hamlib's library) and tmux, its terminal,
# run a real logger against the rigctld server in the tests.
# xdotool turns the mouse wheel over the frequency fields in the reader tests
# (AT-SPI can move and click the pointer but not turn a wheel).
# imagemagick grabs the screen and names the controls in the README's
# picture (docs/picture.sh).
# libhttp-parser-dev parses the flrig server's HTTP requests (its callbacks
# let a request be refused by its headers before its body is read).
# chromium, headless, plays the web page that posts rigctld requests to the
# port, to show that a browser's request is closed before anything runs.
# fldigi (4.1.23), in its flrig mode under Xvfb, reads and retunes the radio
# through the flrig server in the tests.
# systemd's systemd-analyze verifies the service's unit and rates its
# hardening in the tests (systemd need not be running).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++ make cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev \
  qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth x11-utils openbox fonts-dejavu-core time \
  dpkg-dev file desktop-file-utils appstream lintian man-db libhamlib-utils sigrok-cli \
  autoconf automake libtool texinfo xz-utils libftdi1-dev \
  at-spi2-core python3-pyatspi dbus-x11 orca speech-dispatcher \
  x11-xserver-utils stress-ng tlf tmux xdotool imagemagick libhttp-parser-dev chromium fldigi systemd >/dev/null
