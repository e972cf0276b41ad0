#!/usr/bin/env bash
# Installs what is missing, builds, packs the example shop into build/shop-order and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/orderform-tool pack examples/shop.form -o build/shop-order
if [ -x build/orderform ]; then
  exec build/shop-order
fi
