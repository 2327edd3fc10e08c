#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times `brx-offer bundle --unsigned` on a tender of 40 lots of 250 priced positions, every lot
# taken part in, against the separate commands it replaces, measured in the same run: for every
# lot `brx-offer xml` of the price and the technical offer and `brx-offer pdf` of both, 160
# programs in all. Writes the medians and the ratio to its section of bench/RESULTS.md. The goal:
# the bundle takes at most half the time of the separate commands.
# Run by hand: bench/submission_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_lib.sh
lots=${LOTS:-40}
per_lot=${PER_LOT:-250}
rounds=${ROUNDS:-3}
bench_start "${1:-build}"
# brx-offer under Bulgarian regional settings, as a bidder runs it.
brx() { env LC_ALL=bg_BG.UTF-8 "$brxoffer" "$@"; }

# The tender: every lot taken part in and every position priced below the authority's estimate
# (so that the check finds nothing to warn of), with its technical offer's values filled in.
"$tenderdb" generate --lots "$lots" --positions $((lots * per_lot)) \
    --description "$work/generated.json" "$work/generated.mdb" >/dev/null
jq '.SPECS[0] += {"IME_NA_FIRMATA": "ЕТ Иван", "KP1_NUMBER": 30, "KP2_NUMBER": 30,
                  "KP3_NUMBER": 30, "KP4_NUMBER": 30, "KP1_TEXT": "да", "KP2_TEXT": "да",
                  "KP3_TEXT": "да", "KP4_TEXT": "да"}
    | .PREDLOGENIA |= map(if .MASTER_CODE then . + {
          "PP1_NUMBER": ([((.MAX_CENA * 90) | floor) / 100, 0.01] | max),
          "PP2_TEXT": ("Медикс " + .INFO1), "PP3_TEXT": "Медицинска техника АД"}
      else . + {"PP2_TEXT": "Да"} end)' "$work/generated.json" >"$work/DB.json"
"$tenderdb" create "$work/DB.json" "$work/DB.mdb" >/dev/null
brx check "$work/DB.mdb" >/dev/null

separate() {
    local lot type
    for ((lot = 1; lot <= lots; lot++)); do
        for type in price technical; do
            brx xml "$work/DB.mdb" "$lot" --type "$type" -o "$work/separate.xml"
            brx pdf "$work/DB.mdb" "$lot" --type "$type" -o "$work/separate.pdf"
        done
    done
}
bundle() {
    rm -rf "$work/out"
    mkdir "$work/out"
    brx bundle "$work/DB.mdb" -o "$work/out" --unsigned
}
# "WALL USER SYSTEM" in seconds of running "$@", its output dropped.
measure() {
    local TIMEFORMAT='%R %U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1
}

# Both must do their work before they are timed: a failure inside a timed run would go unseen.
bundle >/dev/null
brx xml "$work/DB.mdb" "$lots" --type technical -o "$work/separate.xml" >/dev/null
brx pdf "$work/DB.mdb" "$lots" --type technical -o "$work/separate.pdf" >/dev/null

# Rounds taking the two in turn, so that other work on the machine weighs on both alike; every
# figure is the median over the rounds.
declare -A samples
for ((round = 1; round <= rounds; round++)); do
    for name in bundle separate; do
        read -r wall user system < <(measure "$name")
        samples[$name]+="$wall "
        samples[$name.cpu]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
    done
done
files=$(find "$work/out" -type f | wc -l)
bytes=$(du -sb "$work/out" | cut -f1)
load=$(cut -d' ' -f1-3 /proc/loadavg)
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
m() { median "${samples[$1]}"; }
wall_ratio=$(ratio "$(m bundle)" "$(m separate)")
cpu_ratio=$(ratio "$(m bundle.cpu)" "$(m separate.cpu)")
echo "bundle / separate commands: $wall_ratio wall, $cpu_ratio processor" >&2

section=$(cat <<REPORT
<!-- submission_bench.sh: begin -->
## brx-offer bundle of $lots lots × $per_lot positions, unsigned

Written by \`bench/submission_bench.sh\` on $(date -u +%Y-%m-%d) (commit $(git rev-parse --short HEAD)).

- Machine: $cpu, $(nproc) cores shared with other work; load average after the runs: $load;
  offscreen platform, ${build_type:-default} build
- Tender: \`tenderdb generate --lots $lots --positions $((lots * per_lot))\` with the company and
  tender parameters filled in, every lot taken part in, every position priced below its estimate
  and its technical values filled in; the shipped templates
- The bundle wrote $files files ($bytes bytes): per lot both offer files and both printed offers,
  and the contents
- $rounds rounds, each timing the bundle and then the separate commands once; the figures are
  medians over the rounds, measured in the same run
- Separate commands: for every lot \`brx-offer xml\` and \`brx-offer pdf\`, each with
  \`--type price\` and \`--type technical\`: $((lots * 4)) programs

| work | wall time | processor time (user + system) |
|---|---|---|
| \`brx-offer bundle --unsigned\` | $(m bundle) s | $(m bundle.cpu) s |
| the $((lots * 4)) separate commands | $(m separate) s | $(m separate.cpu) s |

bundle / separate commands: **$wall_ratio** in wall time, the bidder's wait (goal: at most 0.5);
**$cpu_ratio** in processor time. The bundle paints and compresses the printed offers, most of
its work and the same work as the separate commands do, on up to three threads while it reads
the next lot; what it saves in processor time is the start of $((lots * 4)) programs.
<!-- submission_bench.sh: end -->
REPORT
)

write_results_section submission_bench.sh "$section"
