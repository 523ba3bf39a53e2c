#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev libicu-dev icu-devtools
      coinor-libclp-dev coinor-libcbc-dev coinor-libcoinutils-dev clang-format bison flex
      coinor-cbc glpk-utils libzip-dev python3-openpyxl unixodbc-dev libsqliteodbc libsqlite3-dev odbc-postgresql postgresql
      default-jdk-headless lld python3 locales)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
