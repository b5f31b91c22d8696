#!/bin/sh
# Builds every libFuzzer target of the parsers of outside bytes with clang and runs
# each for a bounded time. Usage: fuzz/run.sh [seconds per target, default 30]
#
# The targets are built straight from the parser sources, without CMake and without
# the rest of the program, so that they need nothing the fuzzing compiler lacks.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$root/build/fuzz"
seconds="${1:-30}"
cxx="${CXX_FUZZ:-clang++}"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I $root/src"

mkdir -p "$out"

# name: sources (relative to src/) and libraries
build() {
  name=$1
  shift
  echo "building $name"
  # shellcheck disable=SC2086
  $cxx $flags -o "$out/$name" "$here/$name.cpp" "$@"
}

build mountinfo_fuzz "$root/src/platform/linux/mountinfo.cpp"
build user_dirs_fuzz "$root/src/platform/linux/user_dirs.cpp" "$root/src/platform/paths.cpp" \
  "$root/src/common/text.cpp" -licuuc
build body_decode_fuzz "$root/src/server/body_decode.cpp" "$root/src/common/text.cpp" -licuuc
build exif_fuzz "$root/src/media/exif.cpp"
build cover_art_fuzz "$root/src/media/cover_art.cpp"
build image_decode_fuzz "$root/src/media/decode.cpp" "$root/src/media/jpeg.cpp" "$root/src/media/png.cpp" \
  "$root/src/media/gif.cpp" "$root/src/media/shrink.cpp" -lturbojpeg -lspng -lgif

# Seeds: a few well-formed inputs to start from (the fuzzer finds the rest).
seed() {
  mkdir -p "$out/corpus/$1"
  printf '%b' "$3" > "$out/corpus/$1/$2"
}
seed mountinfo_fuzz desktop '22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n23 22 0:21 / /proc rw - proc proc rw\n24 22 8:17 / /media/a/MY\\040STICK rw - vfat /dev/sdb1 rw\n25 22 8:2 /x /srv/x rw - ext4 /dev/sda2 rw\n'
seed mountinfo_fuzz container '500 450 0:60 / / rw master:200 - overlay overlay rw\n510 500 254:1 /c/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n511 500 0:27 /@home /home rw - btrfs /dev/loop3 rw\n512 500 0:43 / /tank rw - zfs tank rw\n'
seed mountinfo_fuzz label 'My\\x20Disk\\x2fA\\xZZ'
seed body_decode_fuzz request '{"paths":["/a","/b"],"PATH":"x\\u00e9","flag":true,"n":12,"other":[1,{"a":null}]}'
# A JPEG head with an APP1 EXIF block: IFD0 with orientation 6, IFD1 with a 4-byte preview.
seed exif_fuzz app1 '\377\330\377\341\000\104Exif\000\000II*\000\010\000\000\000\001\000\022\001\003\000\001\000\000\000\006\000\000\000\032\000\000\000\002\000\001\002\004\000\001\000\000\000\070\000\000\000\002\002\004\000\001\000\000\000\004\000\000\000\000\000\000\000\377\330\377\331\377\332'
# An ID3v2.3 tag with a front cover, a FLAC file with a PICTURE block, and an M4A item list.
seed cover_art_fuzz id3 'ID3\003\000\000\000\000\000\036APIC\000\000\000\024\000\000\000image/png\000\003d\000\211PNG\001\002'
seed cover_art_fuzz flac 'fLaC\206\000\000\053\000\000\000\003\000\000\000\001a\000\000\000\002bc\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\010\377\330\377\340\001\002\003\004'
seed cover_art_fuzz m4a '\000\000\000\014ftypM4A \000\000\000\100moov\000\000\000\070udta\000\000\000\060meta\000\000\000\000\000\000\000\044ilst\000\000\000\034covr\000\000\000\024data\000\000\000\015\000\000\000\000\377\330\377\331'
seed user_dirs_fuzz generated '\001# comment\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\nXDG_DOCUMENTS_DIR="/data/Doc\\"s"\n'

# Binary seeds (small pictures) and inputs that once failed live in fuzz/seeds/<target>.
for dir in "$here"/seeds/*/; do
  [ -d "$dir" ] || continue
  name=$(basename "$dir")
  mkdir -p "$out/corpus/$name"
  cp "$dir"* "$out/corpus/$name/"
done

status=0
for name in mountinfo_fuzz user_dirs_fuzz body_decode_fuzz exif_fuzz cover_art_fuzz image_decode_fuzz; do
  echo "running $name for ${seconds}s"
  mkdir -p "$out/corpus/$name" "$out/artifacts"
  if ! "$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$name-" "$out/corpus/$name" 2>"$out/$name.log"; then
    echo "$name FAILED, see $out/$name.log"
    status=1
  fi
  tail -n 12 "$out/$name.log" | grep -E '^(stat::|Done|INFO: Done)' || true
done
exit $status
