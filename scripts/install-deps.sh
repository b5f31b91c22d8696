#!/usr/bin/env bash
# Installs the Debian packages Kelvaro needs, only those missing. Idempotent.
#   scripts/install-deps.sh          build and test
#   scripts/install-deps.sh bench    also what the benchmarks compare against
#   scripts/install-deps.sh fuzz     also the fuzzing compiler
set -euo pipefail

build=(g++ make cmake ninja-build pkg-config libicu-dev libssl-dev nlohmann-json3-dev libboost-dev libglib2.0-dev
       libturbojpeg0-dev libspng-dev libgif-dev libmagic-dev)
test=(libgtest-dev libgmock-dev chromium iproute2)
# The browser tests need node and npm; a node installed another way (with its own npm)
# is used as it is.
command -v node >/dev/null || test+=(nodejs)
command -v npm >/dev/null || test+=(npm)
bench=(libbenchmark-dev gdu coreutils jdupes rdfind rmlint fdupes libvips-tools imagemagick)
fuzz=(clang libclang-rt-14-dev)

want=("${build[@]}" "${test[@]}")
for group in "$@"; do
  case "$group" in
    bench) want+=("${bench[@]}") ;;
    fuzz) want+=("${fuzz[@]}") ;;
    all) want+=("${bench[@]}" "${fuzz[@]}") ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
