#!/usr/bin/env bash
# Builds the fuzz harnesses with clang in build-fuzz and runs each for SECONDS, side by side,
# starting from the committed corpora. Fails when any harness reports a finding (a crash, a
# sanitizer report, a leak or a timeout); what it found is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run_fuzzers.sh SECONDS}
harnesses=(fuzz_open_read fuzz_acm_decoder fuzz_run)

CXX=clang++ cmake -S . -B build-fuzz -DENABLE_FUZZERS=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)" --target "${harnesses[@]}"

pids=()
for harness in "${harnesses[@]}"; do
  work=build-fuzz/work/$harness
  findings=build-fuzz/findings/$harness
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  dict=()
  [ -f "fuzz/$harness.dict" ] && dict=(-dict="fuzz/$harness.dict")
  # New inputs go to the scratch folder; the committed corpus is only read.
  "build-fuzz/fuzz/$harness" "$work" "fuzz/corpus/$harness" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 \
    >"build-fuzz/findings/$harness.log" 2>&1 </dev/null &
  pids+=($!)
done

status=0
for i in "${!harnesses[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${harnesses[$i]}: no finding"
  else
    echo "${harnesses[$i]}: FINDING, see build-fuzz/findings/${harnesses[$i]}.log"
    tail -n 40 "build-fuzz/findings/${harnesses[$i]}.log"
    status=1
  fi
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "build-fuzz/findings/${harnesses[$i]}.log" || true
done
exit $status
