#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, if any is missing.
#   scripts/install-deps.sh            the Linux build, its tests and benchmarks
#   scripts/install-deps.sh --windows  and the Windows build and its tests under Wine
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core            # a real font, so printed PDFs hold text
  poppler-utils                # pdftotext, for the printing tests
  python3 python3-aiosmtpd python3-cryptography   # loopback SMTP server and test oracles
  libssl-dev openssl           # libcrypto: the key agreement's arithmetic and SHA-1
  libsodium-dev                # sealed boxes for the sealed report section; the portable file's hash
  python3-nacl                 # an independent reader of sealed sections in the tests
  lua5.4                       # the interpreter benchmark's reference
  xdg-utils                    # opening mailto links
  curl                         # the mail benchmark's reference client
  libxcb1-dev                  # the window hints written for the window manager
  libzstd-dev patchelf binutils   # the portable runtime: compress, collect
  debootstrap bubblewrap       # a Debian 12 root without Qt for the portable file's tests
  xvfb openbox xdotool x11-utils imagemagick   # the real-X tests: server, window manager, input, xprop, screenshots
  xclip                        # the real-X tests: pasting the order after the program has ended
  clang libclang-rt-14-dev     # the fuzz targets (libFuzzer and the sanitizers' run-time)
  libgmime-3.0-dev libcurl4-openssl-dev libsqlite3-dev   # the seller's order book: mail, IMAP, SQLite
  dovecot-imapd                # a real IMAP server for the order book's tests
  osslsigncode                 # signing packed Windows files (pack --sign) and its tests
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix wine64 wine   # the Windows build and its tests under Wine
    python3-pil                  # reading the Windows tool's page pictures in its tests
    ghostscript                  # reading back what Wine's PostScript driver printed
    dpkg-dev autoconf automake libtool      # the Windows libraries built from Debian's sources
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
