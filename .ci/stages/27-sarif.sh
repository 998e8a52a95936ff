#!/usr/bin/env bash
# Validates kvx-check's SARIF as a code-scanning service reads it, with the
# SARIF Multitool from npm (@microsoft/sarif-multitool-linux): the reports
# of the bundled example, of a control file full of mistakes, and of a
# report holding a finding of every code must give no error and no warning
# under `validate --rule-kind "Gh;Sarif"`. Skips with a NOTICE when npm
# cannot fetch the tool.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v npm >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends npm; } ||
    { echo "NOTICE: npm cannot be installed; the SARIF validation is skipped"; exit 0; }
fi

cmake --preset default
cmake --build --preset default

work=build/sarif-validation
rm -rf "$work"
mkdir -p "$work/tool" "$work/example" "$work/mistakes"
if ! npm install --prefix "$work/tool" --no-audit --no-fund --loglevel=error \
    @microsoft/sarif-multitool-linux >"$work/npm.log" 2>&1; then
  cat "$work/npm.log"
  echo "NOTICE: npm cannot fetch @microsoft/sarif-multitool-linux; the SARIF validation is skipped"
  exit 0
fi
tool="$work/tool/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
chmod u+x "$tool"
# The tool needs no ICU for this.
export DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1

check="$PWD/build/kvx-check/kvx-check"
cp examples/orbit.kvx examples/orbit.000 "$work/example/"
(cd "$work/example" && { "$check" --format=sarif orbit >orbit.sarif || [ $? -eq 1 ]; })

printf '%s\r\n' 'FRAMS=24' 'FRAMES=24' 'START=30' 'SKIP=0' '!CAMX 1 3O' '!CAMX 1 4' \
  '!CMAX 24 2' $'!Y\t1 0' 'COMMAND=nosuchprogram +Ianim.pov' '.BAT=NODIR\A.BAT' \
  '/ kvx-check: disable=KVX999' >"$work/mistakes/ANIM.KVX"
printf '%s\r\n' 'camera !CAMX !Q !CAMXPOS' >"$work/mistakes/ANIM.000"
touch "$work/mistakes/ANIM.500"
(cd "$work/mistakes" && { "$check" --format=sarif anim >anim.sarif || [ $? -eq 1 ]; })

build/tests/kvx-check/kvx_check_sarif_sample >"$work/every-code.sarif"

failed=0
for log in "$work/example/orbit.sarif" "$work/mistakes/anim.sarif" "$work/every-code.sarif"; do
  out="$log.validation"
  rm -f "$out"
  "$tool" validate --rule-kind "Gh;Sarif" --output "$out" "$log" >"$out.console" 2>&1 || true
  if [ ! -f "$out" ]; then
    cat "$out.console"
    echo "the SARIF Multitool gave no result for $log"
    failed=1
    continue
  fi
  # Every result that is an error or a warning (a result without a level is
  # a warning) fails the stage.
  if ! node -e '
    const log = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const bad = log.runs.flatMap(r => r.results || [])
      .filter(r => (r.level || "warning") === "error" || (r.level || "warning") === "warning");
    for (const r of bad) console.log(`${r.level || "warning"} ${r.ruleId}: ${JSON.stringify(r.message)}`);
    process.exit(bad.length === 0 ? 0 : 1);' "$out"; then
    echo "the SARIF of $log is refused (above)"
    failed=1
  else
    echo "valid: $log"
  fi
done
exit "$failed"
