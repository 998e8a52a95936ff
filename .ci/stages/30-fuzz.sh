#!/usr/bin/env bash
# Fuzzing: builds the fuzz preset (clang, libFuzzer, address and
# undefined-behaviour sanitizers) and runs the whole-run target on the seed
# inputs, then kvx-check against whole runs, kvx-run's batch-file reader
# and plan, the marker-replacement and template-plan targets, and kvx-run's
# scheduler, records and claims. A crash, a sanitizer report, a broken
# check of a run or a run that does not end is printed with its input in
# base64, to be kept in fuzz/regressions/; it
# fails the stage when the input fails again run alone.
#
# The whole-run target runs in one process per CPU, all at once, so the
# stage takes the same time on any machine and a larger one explores more
# (a find that shows once in a million runs needs them); fewer processes
# where memory is short (about 1 GiB each under the sanitizers).
#
# Settings (environment): KVX_FUZZ_SECONDS (whole-run target, default 60),
# KVX_FUZZ_JOBS (parallel fuzzing processes, default as above), KVX_FUZZ_WORK
# (a folder that keeps the corpus and the inputs found across runs; default
# a scratch folder removed at the end).
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)
command -v llvm-symbolizer >/dev/null || need+=(llvm)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake --preset fuzz
cmake --build --preset fuzz

seconds="${KVX_FUZZ_SECONDS:-60}"
if [ -n "${KVX_FUZZ_JOBS:-}" ]; then
  jobs="$KVX_FUZZ_JOBS"
else
  jobs="$(nproc)"
  memory_gib=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) / 1048576))
  if [ "$memory_gib" -lt "$jobs" ]; then jobs="$memory_gib"; fi
  if [ "$jobs" -lt 1 ]; then jobs=1; fi
fi
if [ -n "${KVX_FUZZ_WORK:-}" ]; then
  work="$(realpath -m "$KVX_FUZZ_WORK")"
  mkdir -p "$work"
else
  work="$(mktemp -d /tmp/kvx-fuzz-ci.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi
# The runs' boxes of an earlier session (a process cannot remove its own
# box, which only it may write) go first.
rm -rf "$work/scratch"
mkdir -p "$work/corpus" "$work/found" "$work/scratch"
rm -f "$work"/fuzz-*.log  # a kept work folder's logs of an earlier session
# The runs' scratch folders; the fuzzing processes may write nowhere else
# but here and in the work folder (see fuzz/confine.h).
export KVX_FUZZ_SCRATCH="$work/scratch"

# A sound run can take seconds under the sanitizers: 999 frames with ZIP=ON
# start the interpreter 999 times, and a 4 KiB source full of markers makes
# 999 frame files of 26 KiB (about 2 s here). A run that has not ended
# after 10 s is a hang.
common=(-timeout=10 -max_len=4096 -print_final_stats=1 "-artifact_prefix=$work/found/")
parallel=()
if [ "$jobs" -gt 1 ]; then parallel=("-jobs=$jobs" "-workers=$jobs"); fi

status=0
echo "== whole runs: ${seconds} s, ${jobs} process(es)"
(cd "$work" && "$root/build-fuzz/fuzz/kvx_fuzzer" "${common[@]}" "${parallel[@]}" \
  "-max_total_time=$seconds" "-dict=$root/fuzz/kvx.dict" corpus "$root/fuzz/seeds" \
  >"$work/whole.log" 2>&1) || status=1
if [ "$jobs" -gt 1 ]; then
  # Each process's figures are in its own log; the runs add up.
  cat "$work"/fuzz-*.log | awk '/^stat::number_of_executed_units:/ { runs += $2; n++ }
    END { printf "%d runs in %d processes\n", runs, n }'
else
  grep -a '^stat::' "$work/whole.log" || true
fi

# kvx-check on the whole-run inputs, against whole runs (fuzz/one_check.h);
# kvx-run's batch-file reader and plan on batch files (fuzz/one_batch.h).
echo "== check: 30 s"
mkdir -p "$work/check-corpus" "$work/batch-corpus"
(cd "$work" && "$root/build-fuzz/fuzz/kvx_check_fuzzer" "${common[@]}" -max_total_time=30 \
  "-dict=$root/fuzz/kvx.dict" check-corpus "$root/fuzz/seeds" "$root/fuzz/regressions" \
  >"$work/check.log" 2>&1) || status=1
grep -a '^stat::' "$work/check.log" || true
echo "== batch: 15 s"
(cd "$work" && "$root/build-fuzz/fuzz/kvx_batch_fuzzer" "${common[@]}" -max_total_time=15 \
  batch-corpus "$root/fuzz/batch-seeds" "$root/fuzz/batch-regressions" \
  >"$work/batch.log" 2>&1) || status=1
grep -a '^stat::' "$work/batch.log" || true

# replaceAll, and a frame's markers applied in one scan, against the plain
# definition of their result; frame files from the template plan against
# the line-by-line path.
for target in replace markers plan; do
  echo "== ${target}: 15 s"
  mkdir -p "$work/$target-corpus"
  (cd "$work" && "$root/build-fuzz/fuzz/kvx_${target}_fuzzer" "${common[@]}" -max_len=256 \
    -max_total_time=15 "$target-corpus" >"$work/$target.log" 2>&1) || status=1
  grep -a '^stat::' "$work/$target.log" || true
done

# kvx-run's scheduler through a fake frame runner the input drives, and
# its records and claims on an in-memory disk, from their seeds.
for target in schedule records; do
  echo "== ${target}: 15 s"
  mkdir -p "$work/$target-corpus"
  (cd "$work" && "$root/build-fuzz/fuzz/kvx_${target}_fuzzer" "${common[@]}" -max_len=512 \
    -max_total_time=15 "$target-corpus" "$root/fuzz/$target-seeds" \
    >"$work/$target.log" 2>&1) || status=1
  grep -a '^stat::' "$work/$target.log" || true
done

shopt -s nullglob

# The runs write in their boxes only (fuzz/confine.h): anything else in the
# work folder, its corpora or its finds was written by a run that got out.
strays=()
leaked=0
for entry in "$work"/* "$work"/.[!.]*; do
  case "$(basename "$entry")" in
    scratch | found | *.log) ;;
    corpus | *-corpus)
      for unit in "$entry"/* "$entry"/.[!.]*; do
        [[ "$(basename "$unit")" =~ ^[0-9a-f]{40}$ ]] || strays+=("$unit")
      done
      ;;
    *) strays+=("$entry") ;;
  esac
done
for unit in "$work"/found/* "$work"/found/.[!.]*; do
  case "$(basename "$unit")" in
    crash-* | timeout-* | oom-* | leak-* | slow-unit-*) ;;
    *) strays+=("$unit") ;;
  esac
done
if [ ${#strays[@]} -gt 0 ]; then
  echo "---- runs wrote outside their boxes:"
  printf '%s\n' "${strays[@]#"$work/"}"
  leaked=1
fi

# What a failing log says: the check's own report, sanitizer and fuzzing
# engine errors, a broken comparison. (A plain "ERROR: " would also match
# the engine's dictionary entries.) grep -m, not head: under pipefail a
# closed pipe would end the stage before the inputs are shown.
report='^kvx fuzz: |==[0-9]+==ERROR|runtime error:|^SUMMARY:|^ERROR: libFuzzer|deadly signal|^replaceAll |^MarkerSet |^TemplatePlan '
show_failures() {
  for log in "$work"/whole.log "$work"/fuzz-*.log "$work"/{check,batch,replace,markers,plan,schedule,records}.log; do
    if grep -aqE "$report" "$log"; then
      echo "---- $log"
      grep -a -m 40 -E "$report" "$log" || true
    fi
  done
}

# Every input found is run again alone, five times. One that fails again
# fails the stage; one that does not is shown with its report and its
# bytes, to be kept and looked into, but a find that depends on what the
# other runs of its process did cannot hold up every change.
confirmed=0
found=("$work"/found/*)
for input in "${found[@]}"; do
  name="$(basename "$input")"
  target=kvx_fuzzer
  for candidate in check batch replace markers plan schedule records; do
    if grep -aq "$name" "$work/$candidate.log" 2>/dev/null; then target="kvx_${candidate}_fuzzer"; fi
  done
  again=0
  for _ in 1 2 3 4 5; do
    (cd "$work" && "$root/build-fuzz/fuzz/$target" "$input" >"$work/again.log" 2>&1) || again=1
  done
  if [ "$again" -ne 0 ]; then
    confirmed=1
    echo "---- $name fails again when run alone with $target (base64; keep it in fuzz/regressions/):"
  else
    echo "---- $name did not fail again alone; look into it (base64; keep it in fuzz/regressions/):"
  fi
  base64 -w 0 "$input"
  echo
done
if [ "$status" -ne 0 ] || [ ${#found[@]} -gt 0 ]; then show_failures; fi
if [ "$confirmed" -ne 0 ] || [ "$leaked" -ne 0 ] ||
  { [ "$status" -ne 0 ] && [ ${#found[@]} -eq 0 ]; }; then
  echo "FUZZING FAILED"
  exit 1
fi
if [ ${#found[@]} -gt 0 ]; then
  echo "fuzzing found inputs that did not fail again alone: see above"
else
  echo "fuzzing found nothing"
fi
