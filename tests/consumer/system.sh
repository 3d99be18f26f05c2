#!/usr/bin/env bash
# Builds and runs the consumer against the library installed in the system
# (the Debian packages), through find_package and through pkg-config, with
# nothing pointing at the library: the loader finds it by itself.
# Usage: system.sh WORK_DIR
set -euo pipefail
work=$1
generator=Ninja
make_program=$(command -v ninja)
cxx=$(command -v c++)
# shellcheck source=consume.sh
source "$(dirname "${BASH_SOURCE[0]}")/consume.sh"
consumer_init
consume system "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pkgconfig"
echo "the system's library works through find_package and pkg-config"
