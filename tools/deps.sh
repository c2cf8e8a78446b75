#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
# Shared by test.sh and run.sh; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 ccache git clang-format
  # clang: the lock rule check (Clang's thread-safety analysis, syntax-only) and the fuzz targets
  clang
  # the LLVM linker: links the many test and benchmark programs in a third of the time
  lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev libicu-dev
  # poppler's C++ interface: the PDF converter's text extraction
  libpoppler-cpp-dev
  # pdftotext (the PDF converter's reference in tests and the benchmark) and qpdf (encrypts a test PDF); tests
  # skip when they are missing
  poppler-utils qpdf
  # Archives as folders; the other tools only check that written archives open elsewhere (tests skip without them)
  libarchive-dev libarchive-tools unzip zip p7zip-full
  # PCRE2: the oracle of the regex tests and the benchmark's reference, never linked into the programs
  libpcre2-dev
  # independent readers of old document and sheet formats: only the table and fixture generators use them
  libwpd-tools libwps-tools
  # Qt 6 (Core, Gui, Widgets, PrintSupport, Test, the platform plugins with offscreen) for the editor and the
  # window programs; DejaVu gives the offscreen widget tests a font
  qt6-base-dev fonts-dejavu-core
  # ---- HTTP client ----
  # libcurl: the HTTP and HTTPS requests of the scheme download dialogs
  libcurl4-openssl-dev
  # libsecret's headers: the proxy password goes to the desktop's secret store (loaded at run time)
  libsecret-1-dev
  # an X server without a screen: tvshot --display grabs dialogs from what a real X server draws (skipped without)
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
