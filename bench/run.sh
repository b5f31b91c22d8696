#!/usr/bin/env bash
# Benchmarks. Builds the release preset with the benchmark programs, then runs the
# sections asked for and prints one table per section.
#
#   bench/run.sh [all | SECTION...]        sections: scan api dupes thumbs page
#
# Each section is a function bench_<name>; add a new one by writing the function and
# naming it in SECTIONS.
#
# Environment:
#   KELVARO_BENCH_RUNS     timed runs per tool, the median is reported (5)
#   KELVARO_BENCH_FILES    files in the generated scan tree (1000000)
#   KELVARO_BENCH_FOLDERS  folders in the generated scan tree (100000)
#   KELVARO_BENCH_DATA     where data sets and raw results go (bench/data, git-ignored)
#   KELVARO_BENCH_BUILD    build folder (default: the release preset's)
#   KELVARO_JOBS           parallel build jobs (number of processors)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DATA=${KELVARO_BENCH_DATA:-$ROOT/bench/data}
RUNS=${KELVARO_BENCH_RUNS:-5}
JOBS=${KELVARO_JOBS:-$(nproc)}
BUILD=${KELVARO_BENCH_BUILD:-$ROOT/build/release}
BIN=$BUILD/bench
SECTIONS=(scan api dupes thumbs page)

say() { printf '%s\n' "$*" >&2; }
die() { say "bench: $*"; exit 1; }

# value KEY FILE: the value of a "key value" line.
value() { awk -v k="$1" '$1 == k { print $2; exit }' "$2"; }

# median: of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

build() {
  local conf=(--preset release -DKELVARO_BENCH=ON)
  [[ -n ${KELVARO_BENCH_BUILD:-} ]] && conf+=(-B "$BUILD")
  say "== building benchmarks in $BUILD"
  mkdir -p "$DATA"
  if ! (cd "$ROOT" && cmake "${conf[@]}" && cmake --build "$BUILD" --target benchmarks -j "$JOBS") \
    >"$DATA/build.log" 2>&1; then
    tail -40 "$DATA/build.log" >&2
    die "build failed; see $DATA/build.log"
  fi
}

# time_runs DIR TOOL...: for each tool (the name of an array holding its command), one
# untimed run to warm the caches, then RUNS timed runs taken in turns, so that a burst
# of load on the machine spreads over all tools instead of hitting one. Each run leaves
# DIR/TOOL.N.out (the command's output) and DIR/TOOL.N.time (runcmd's report).
time_runs() {
  local dir=$1 tool n
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  for tool in "$@"; do
    local -n cmd=$tool
    "$BIN/runcmd" -o "$dir/$tool.warm.time" -- "${cmd[@]}" >"$dir/$tool.warm.out" 2>&1 ||
      die "$tool failed: $(tail -3 "$dir/$tool.warm.out")"
    unset -n cmd
  done
  for ((n = 1; n <= RUNS; n++)); do
    for tool in "$@"; do
      local -n cmd=$tool
      "$BIN/runcmd" -o "$dir/$tool.$n.time" -- "${cmd[@]}" >"$dir/$tool.$n.out" 2>&1 ||
        die "$tool failed: $(tail -3 "$dir/$tool.$n.out")"
      unset -n cmd
    done
  done
}

# Median wall seconds and largest peak RSS (MB) over the timed runs of one tool.
median_wall() { local f; for f in "$1/$2".[0-9]*.time; do value wall_s "$f"; done | median; }
max_rss_mb() {
  local f
  for f in "$1/$2".[0-9]*.time; do value maxrss_kb "$f"; done | sort -g | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}

# ---------------------------------------------------------------------------------
# Scan: the scanner against a bare parallel walker, du and gdu on one generated tree.

ensure_scan_tree() {
  local dir=$DATA/scan-tree files=${KELVARO_BENCH_FILES:-1000000} folders=${KELVARO_BENCH_FOLDERS:-100000}
  local p=$dir/params
  if [[ -f $p && $(value format "$p") == $("$BIN/gen_tree" --format) &&
        $(value requested_files "$p") == "$files" && $(value requested_folders "$p") == "$folders" ]]; then
    return
  fi
  say "== generating the scan tree ($files files, $folders folders) in $dir"
  rm -rf "$dir"
  mkdir -p "$DATA"
  "$BIN/runcmd" -o "$DATA/scan-tree.time" -- "$BIN/gen_tree" "$dir" "$files" "$folders" >"$DATA/scan-tree.log" ||
    die "gen_tree failed; see $DATA/scan-tree.log"
  say "   done in $(value wall_s "$DATA/scan-tree.time") s"
}

bench_scan() {
  ensure_scan_tree
  local tree=$DATA/scan-tree/home params=$DATA/scan-tree/params out=$DATA/results/scan
  local files folders
  files=$(value files "$params")
  folders=$(value folders "$params")

  # The commands, one array per tool; time_runs reaches them by name.
  # shellcheck disable=SC2034
  local kelvaro=("$BIN/scan_bench" "$tree") \
    bare=("$BIN/bare_walk" "$tree") \
    du=(du -s "$tree") \
    gdu=(gdu --non-interactive --no-progress --summarize "$tree")
  local tools=(kelvaro bare du)
  if command -v gdu >/dev/null; then tools+=(gdu); else say "   gdu is not installed: left out"; fi

  say "== scan: $RUNS timed runs per tool after one warm-up ($(cut -d' ' -f1-3 /proc/loadavg) load)"
  time_runs "$out" "${tools[@]}"

  # Every walker must have seen the whole tree, or its time means nothing.
  local t got
  for t in kelvaro bare; do
    got=$(value files "$out/$t.1.out")
    [[ $got == "$files" ]] || say "   WARNING: $t counted $got files, the tree has $files"
    got=$(value folders "$out/$t.1.out")
    [[ $got == "$folders" ]] || say "   WARNING: $t counted $got folders, the tree has $folders"
  done

  local -A label=([kelvaro]="Kelvaro scan" [bare]="bare walker" [du]="du -s" [gdu]="gdu")
  local -A secs rate
  printf '\nScan, warm cache: %s files, %s folders; median of %s runs\n' "$files" "$folders" "$RUNS"
  printf '%-14s %10s %12s %13s\n' tool "median s" "files/s" "peak RSS MB"
  for t in "${tools[@]}"; do
    secs[$t]=$(median_wall "$out" "$t")
    rate[$t]=$(awk -v f="$files" -v s="${secs[$t]}" 'BEGIN { printf "%.0f", f / s }')
    printf '%-14s %10.3f %12s %13s\n' "${label[$t]}" "${secs[$t]}" "${rate[$t]}" "$(max_rss_mb "$out" "$t")"
  done

  local after inner teardown f
  after=$(for f in "$out"/kelvaro.[0-9]*.out; do value rss_after_kb "$f"; done | median)
  inner=$(for f in "$out"/kelvaro.[0-9]*.out; do value seconds "$f"; done | median)
  teardown=$(for f in "$out"/kelvaro.[0-9]*.out; do value teardown_s "$f"; done | median)
  printf '\nKelvaro inside the process: scan %.3f s, index teardown %.3f s (median)\n' "$inner" "$teardown"
  awk -v a="$after" 'BEGIN { printf "Kelvaro resident after the scan: %.1f MB (goal <= 80 MB)\n", a / 1024 }'
  if [[ -n ${rate[gdu]:-} ]]; then
    awk -v k="${rate[kelvaro]}" -v g="${rate[gdu]}" \
      'BEGIN { printf "Kelvaro / gdu files/s:         %.2fx (goal >= 2x)\n", k / g }'
  fi
  awk -v k="${rate[kelvaro]}" -v b="${rate[bare]}" \
    'BEGIN { printf "Kelvaro / bare walker files/s: %.2fx (goal >= 0.8x)\n", k / b }'
  printf 'Raw results: %s\n' "$out"
}

bench_api() {
  ensure_scan_tree
  local tree=$DATA/scan-tree/home
  say "== api: list and tree endpoints over the index of the scan tree ($(cut -d' ' -f1-3 /proc/loadavg) load)"
  printf '\nAPI endpoints through the request handler (goals: list search <= 50 ms, tree of a wide folder <= 20 ms)\n'
  "$BIN/api_bench" "$tree" 20
}

# ---------------------------------------------------------------------------------
# Duplicates: the search against other duplicate finders and the SHA-256 floor on a
# generated set with a known answer.

# ensure_set NAME GENERATOR WHAT: the data set DATA/NAME, made again by bench/GENERATOR
# when missing or when the generator's format has changed since.
ensure_set() {
  local name=$1 gen=$2 what=$3
  local dir=$DATA/$name p=$DATA/$name/params
  [[ -f $p && $(value format "$p") == $("$BIN/$gen" --format) ]] && return
  say "== generating $what in $dir"
  rm -rf "$dir"
  mkdir -p "$DATA"
  "$BIN/runcmd" -o "$DATA/$name.time" -- "$BIN/$gen" "$dir" >"$DATA/$name.log" ||
    die "$gen failed; see $DATA/$name.log"
  say "   done in $(value wall_s "$DATA/$name.time") s"
}
# Groups in the truth file's form (paths sorted within a line, lines sorted) from the
# blank-line-separated lists that most tools print.
groups_from_blocks() {
  LC_ALL=C awk 'BEGIN { RS = ""; FS = "\n" }
    { for (i = 1; i <= NF; i++) { v = $i; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
      s = a[1]; for (i = 2; i <= NF; i++) s = s "\t" a[i]; print s }' "$1" |
    LC_ALL=C sort
}
# The same from rdfind's results file: files of one group share the id's magnitude.
groups_from_rdfind() {
  awk '!/^#/ && NF >= 8 { id = $2 < 0 ? -$2 : $2; p = $0; for (i = 1; i < 8; i++) sub(/^[^ ]+ /, "", p); g[id] = (id in g) ? g[id] "\n" p : p }
       END { for (id in g) print g[id] "\n" }' "$1" | groups_from_blocks /dev/stdin
}

bench_dupes() {
  ensure_set dupes-set gen_dupes "the duplicates set"
  local set=$DATA/dupes-set out=$DATA/results/dupes
  local files=$set/files truth=$set/truth
  # shellcheck disable=SC2034
  local kelvaro=("$BIN/dupes_bench" "$files") \
    floor=("$BIN/sha_floor" "$set/floor") \
    jdupes=(jdupes -r -q -X "size+=:524288" "$files") \
    rdfind=(rdfind -dryrun true -minsize 524288 -outputname "$out/rdfind.results" "$files") \
    rmlint=(rmlint -T df --size 524288 -o "fdupes:$out/rmlint.results" "$files") \
    fdupes=(fdupes -r -q -G 524288 "$files")
  local tools=(kelvaro floor) t
  for t in jdupes rdfind rmlint fdupes; do
    if command -v "$t" >/dev/null; then tools+=("$t"); else say "   $t is not installed: left out"; fi
  done

  say "== dupes: $RUNS timed runs per tool after one warm-up ($(cut -d' ' -f1-3 /proc/loadavg) load)"
  time_runs "$out" "${tools[@]}"

  local -A label=([kelvaro]="Kelvaro search" [floor]="SHA-256 floor" [jdupes]="jdupes" [rdfind]="rdfind"
                  [rmlint]="rmlint" [fdupes]="fdupes")
  local -A secs
  printf '\nDuplicate search, warm cache: %s files, %s MB, %s groups; median of %s runs\n' \
    "$(value files "$set/params")" "$(($(value bytes "$set/params") / 1000000))" "$(value groups "$set/params")" "$RUNS"
  printf '%-16s %10s %13s  %s\n' tool "median s" "peak RSS MB" groups
  for t in "${tools[@]}"; do
    local verdict=""
    case $t in
      kelvaro) grep -v -E '^(seconds|groups|total|read) ' "$out/kelvaro.1.out" | LC_ALL=C sort >"$out/kelvaro.groups" ;;
      rdfind) groups_from_rdfind "$out/rdfind.results" >"$out/rdfind.groups" ;;
      rmlint) groups_from_blocks "$out/rmlint.results" >"$out/rmlint.groups" ;;
      jdupes | fdupes) groups_from_blocks "$out/$t.1.out" >"$out/$t.groups" ;;
    esac
    if [[ $t != floor ]]; then
      if cmp -s "$out/$t.groups" "$truth"; then verdict="exact"; else verdict="WRONG ($(wc -l <"$out/$t.groups") groups, see $out/$t.groups)"; fi
    fi
    secs[$t]=$(median_wall "$out" "$t")
    if [[ $t == kelvaro ]]; then
      # The search alone, from its start to its end; the wall time adds the scan.
      secs[$t]=$(for f in "$out"/kelvaro.[0-9]*.out; do value seconds "$f"; done | median)
    elif [[ $t == floor ]]; then
      secs[$t]=$(for f in "$out"/floor.[0-9]*.out; do value seconds "$f"; done | median)
    fi
    printf '%-16s %10.3f %13s  %s\n' "${label[$t]}" "${secs[$t]}" "$(max_rss_mb "$out" "$t")" "$verdict"
  done
  printf 'SHA-256 floor: %s files, %s MB hashed in full\n' "$(value files "$out/floor.1.out")" \
    "$(($(value bytes "$out/floor.1.out") / 1000000))"
  for t in rdfind rmlint fdupes; do
    [[ -n ${secs[$t]:-} ]] && awk -v k="${secs[kelvaro]}" -v o="${secs[$t]}" -v t="$t" \
      'BEGIN { printf "Kelvaro / %-7s time: %.2fx (goal < 1x)\n", t, k / o }'
  done
  [[ -n ${secs[jdupes]:-} ]] && awk -v k="${secs[kelvaro]}" -v o="${secs[jdupes]}" \
    'BEGIN { printf "Kelvaro / jdupes  time: %.2fx (goal <= 1.5x)\n", k / o }'
  awk -v k="${secs[kelvaro]}" -v o="${secs[floor]}" 'BEGIN { printf "Kelvaro / floor   time: %.2fx (goal <= 1.2x)\n", k / o }'
  printf 'Raw results: %s\n' "$out"
}

# ---------------------------------------------------------------------------------
# Thumbnails: /thumb with 4 clients against vipsthumbnail and ImageMagick on one
# generated photo set.

bench_thumbs() {
  ensure_set photo-set gen_photos "the photo set"
  local set=$DATA/photo-set out=$DATA/results/thumbs made=$DATA/results/thumbs-made
  local files=$set/files images
  images=$(value images "$set/params")
  # The other tools get the pictures only: none of them reads a song's cover.
  local pick='cd "$1" && ls | grep -E "\.(jpg|png|gif)$"'
  # shellcheck disable=SC2034
  local kelvaro=("$BIN/thumbs_bench" "$files" 4) \
    vips_each=(sh -c "$pick"' | xargs -P4 -I{} vipsthumbnail -s 240 -o "$2/%s.jpg" "$1/{}"' sh "$files" "$made/vips_each") \
    vips_one=(sh -c 'cd "$1" && vipsthumbnail -s 240 -o "$2/%s.jpg" *.jpg *.png *.gif' sh "$files" "$made/vips_one") \
    magick=(sh -c "$pick"' | xargs -P4 -I{} convert-im6.q16 -define jpeg:size=480x480 "$1/{}[0]" -thumbnail 240x240 "$2/{}.jpg"' \
      sh "$files" "$made/magick")
  local tools=(kelvaro) t
  command -v vipsthumbnail >/dev/null && tools+=(vips_each vips_one) || say "   vipsthumbnail is not installed: left out"
  command -v convert-im6.q16 >/dev/null && tools+=(magick) || say "   ImageMagick is not installed: left out"

  say "== thumbs: $RUNS timed runs per tool after one warm-up ($(cut -d' ' -f1-3 /proc/loadavg) load)"
  rm -rf "$made"
  mkdir -p "$made/vips_each" "$made/vips_one" "$made/magick"
  time_runs "$out" "${tools[@]}"

  local -A label=([kelvaro]="Kelvaro /thumb, 4 clients" [vips_each]="vipsthumbnail per file, 4 at a time"
                  [vips_one]="vipsthumbnail, one process" [magick]="ImageMagick per file, 4 at a time")
  local -A rate
  printf '\nThumbnails at 240 px, warm cache: %s pictures (%s); median of %s runs\n' "$images" \
    "$(cd "$files" && ls | sed 's/.*\.//' | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')" "$RUNS"
  printf '%-38s %10s %10s %13s\n' tool "median s" "images/s" "peak RSS MB"
  for t in "${tools[@]}"; do
    local secs f
    if [[ $t == kelvaro ]]; then
      secs=$(for f in "$out"/kelvaro.[0-9]*.out; do value pictures_seconds "$f"; done | median)
    else
      secs=$(median_wall "$out" "$t")
    fi
    rate[$t]=$(awk -v n="$images" -v s="$secs" 'BEGIN { printf "%.1f", n / s }')
    printf '%-38s %10.3f %10s %13s\n' "${label[$t]}" "$secs" "${rate[$t]}" "$(max_rss_mb "$out" "$t")"
  done
  local songs
  songs=$(for f in "$out"/kelvaro.[0-9]*.out; do value songs_seconds "$f"; done | median)
  printf 'Kelvaro cover art: %s songs in %.3f s; failures: %s\n' "$(value songs "$out/kelvaro.1.out")" "$songs" \
    "$(($(value pictures_failed "$out/kelvaro.1.out") + $(value songs_failed "$out/kelvaro.1.out")))"
  [[ -n ${rate[vips_each]:-} ]] && awk -v k="${rate[kelvaro]}" -v o="${rate[vips_each]}" \
    'BEGIN { printf "Kelvaro / vipsthumbnail per file images/s: %.2fx (goal >= 3x)\n", k / o }'
  [[ -n ${rate[vips_one]:-} ]] && awk -v k="${rate[kelvaro]}" -v o="${rate[vips_one]}" \
    'BEGIN { printf "Kelvaro / one vipsthumbnail images/s:      %.2fx (goal >= 2x)\n", k / o }'
  [[ -n ${rate[magick]:-} ]] && awk -v k="${rate[kelvaro]}" -v o="${rate[magick]}" \
    'BEGIN { printf "Kelvaro / ImageMagick images/s:            %.2fx\n", k / o }'
  printf 'Raw results: %s\n' "$out"
}

# ---------------------------------------------------------------------------------
# Page: headless Chromium against the release executable (tests/browser's packages).

bench_page() {
  local browser=$ROOT/tests/browser
  command -v node >/dev/null || die "page: node is not installed (scripts/install-deps.sh)"
  [[ -d $browser/node_modules/playwright-core ]] || (cd "$browser" && npm ci --no-audit --no-fund) >&2 ||
    die "page: npm ci failed in $browser"
  if ! cmake --build "$BUILD" --target kelvaro -j "$JOBS" >>"$DATA/build.log" 2>&1; then
    tail -40 "$DATA/build.log" >&2
    die "page: building kelvaro failed"
  fi
  say "== page: home view and storage analysis in headless Chromium ($(cut -d' ' -f1-3 /proc/loadavg) load)"
  printf '\nPage in headless Chromium (goals: home view <= 300 ms, analysis of 3000 entries <= 150 ms)\n'
  page_run node "$ROOT/bench/page_bench.mjs" "$RUNS"
  printf '\nCategory view (goals: first page of 100,000 files <= 200 ms, no long task over 50 ms while scrolling)\n'
  page_run node "$ROOT/bench/page2_bench.mjs"
}

# page_run COMMAND...: with the program's fixed port free (as root, in a network
# namespace of its own).
page_run() {
  if [[ $(id -u) -eq 0 ]]; then
    KELVARO_EXE=$BUILD/kelvaro unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    KELVARO_EXE=$BUILD/kelvaro "$@"
  fi
}

# ---------------------------------------------------------------------------------

main() {
  local want=("$@") s
  [[ ${#want[@]} -eq 0 || ${want[0]} == all ]] && want=("${SECTIONS[@]}")
  for s in "${want[@]}"; do
    declare -F "bench_$s" >/dev/null || die "unknown section '$s' (known: all ${SECTIONS[*]})"
  done
  build
  for s in "${want[@]}"; do "bench_$s"; done
}

main "$@"
