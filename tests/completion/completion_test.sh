#!/usr/bin/env bash
# bash completion of kvx, kvx-run and kvx-check, in a real bash with the
# completion file sourced: each case's line is split into COMP_WORDS as
# bash splits it (at blanks, and at the characters of COMP_WORDBREAKS such
# as "="), the program's completion function runs, and what it offers is
# compared. The programs are the build tree's, whose --help lists the
# options. Then, where tmux is installed, an interactive bash completes a
# line for real: readline itself puts the name in place.
#
# Usage: completion_test.sh COMPLETION_FILE SCRATCH_FOLDER PROGRAM_FOLDER...
set -uo pipefail
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s' "$PWD/$1" ;; esac; }
completion=$(absolute "$1") scratch=$(absolute "$2")
shift 2
for folder; do PATH=$(absolute "$folder"):$PATH; done
export PATH

rm -rf "$scratch"
mkdir -p "$scratch/files/sub" "$scratch/files/Scenes"
cd "$scratch/files" || exit 1
touch BOUNCE.BAT orbit.bat anim.KVX bouncing.kvx c.Kvx notes.txt sub/inner.kvx sub/INNER.BAT

failures=0

# What completing the line (up to its end) offers, sorted, one blank
# after each: $1 is the line.
offered() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    line=$2
    # bash splits the line into words at blanks, and gives a run of the
    # other COMP_WORDBREAKS characters a word of its own.
    words=() word= kind=
    for ((i = 0; i < ${#line}; i++)); do
      c=${line:i:1}
      if [[ $c == [[:blank:]] ]]; then
        [[ -n $word ]] && words+=("$word")
        word= kind=
      elif [[ $COMP_WORDBREAKS == *"$c"* ]]; then
        [[ -n $word && $kind != break ]] && words+=("$word") && word=
        word+=$c kind=break
      else
        [[ -n $word && $kind == break ]] && words+=("$word") && word=
        word+=$c kind=plain
      fi
    done
    words+=("$word")
    COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
    function=$(complete -p "${words[0]}" | sed "s/.* -F \([^ ]*\) .*/\1/")
    "$function" "${words[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1" | LC_ALL=C sort | sed '/^$/d' | tr '\n' ' '
}

expect() {  # the line, then what it offers (sorted, each followed by a blank)
  local got
  got=$(offered "$1")
  if [ "$got" != "$2" ]; then
    echo "FAIL: completing '$1' offers '$got', not '$2'"
    failures=$((failures + 1))
  fi
}

halts="never now,done=1 now,fail=1 now,success=1 soon,done=1 soon,fail=1 soon,success=1 "
codes=$(kvx-check --format=sarif - </dev/null | grep -o '"id":"KVX[0-9]*"' | cut -d'"' -f4 | tr '\n' ' ')
[ -n "$codes" ] || { echo "FAIL: kvx-check's SARIF report lists no codes"; failures=$((failures + 1)); }

# kvx: control files in any case, folders, its options; nothing after the
# control file's name.
expect "kvx " "Scenes anim.KVX bouncing.kvx c.Kvx sub "
expect "kvx b" "bouncing.kvx "
expect "kvx B" "bouncing.kvx "
expect "kvx A" "anim.KVX "
expect "kvx s" "Scenes sub "
expect "kvx sub/" "sub/inner.kvx "
expect "kvx --" "--help --no-hints --quiet --version "
expect "kvx -q C" "c.Kvx "
expect "kvx anim " ""

# kvx-run: batch files in any case, folders, its options and their values
# in both forms.
expect "kvx-run " "BOUNCE.BAT Scenes orbit.bat sub "
expect "kvx-run b" "BOUNCE.BAT "
expect "kvx-run O" "orbit.bat "
expect "kvx-run sub/i" "sub/INNER.BAT "
expect "kvx-run --res" "--resume "
expect "kvx-run -j 4 o" "orbit.bat "
expect "kvx-run --halt " "$halts"
expect "kvx-run --halt n" "never now,done=1 now,fail=1 now,success=1 "
expect "kvx-run --halt now,fail=" "1 "
expect "kvx-run --halt=so" "soon,done=1 soon,fail=1 soon,success=1 "
expect "kvx-run --ha" "--halt "
expect "kvx-run -C " "Scenes sub "
expect "kvx-run --log-dir s" "Scenes sub "
expect "kvx-run --scratch-dir=Sc" "Scenes "
expect "kvx-run --control " "Scenes anim.KVX bouncing.kvx c.Kvx sub "
expect "kvx-run --depends n" "notes.txt "
expect "kvx-run --joblog=N" "notes.txt "
expect "kvx-run ORBIT.BAT --frames " ""

# kvx-check: control files, its options, and every value it takes.
expect "kvx-check " "Scenes anim.KVX bouncing.kvx c.Kvx sub "
expect "kvx-check b" "bouncing.kvx "
expect "kvx-check --form" "--format= "
expect "kvx-check --format " "gcc json sarif text "
expect "kvx-check --format=j" "json "
expect "kvx-check -f s" "sarif "
expect "kvx-check --severity=" "error note warning "
expect "kvx-check --severity w" "warning "
expect "kvx-check --color=a" "always auto "
expect "kvx-check --explain " "$codes"
expect "kvx-check --explain KVX20" "KVX201 KVX202 KVX203 KVX204 "
expect "kvx-check --explain=kvx11" "KVX110 KVX111 KVX112 KVX113 KVX114 KVX115 KVX116 KVX117 KVX118 KVX119 "
expect "kvx-check --disable=KVX101,KVX20" "KVX101,KVX201 KVX101,KVX202 KVX101,KVX203 KVX101,KVX204 "
expect "kvx-check --enable KVX10" "KVX101 KVX102 KVX103 KVX104 KVX105 KVX106 KVX107 KVX108 KVX109 "
expect "kvx-check --table n" "notes.txt "
expect "kvx-check --plot=s" "Scenes sub "

# Every option that --help shows with a value in the next word takes it
# there: the completion offers no batch or control file for it.
for program in kvx-run kvx-check; do
  for option in $("$program" --help | sed -n 's/^ *\(-., \)\{0,1\}\(--[a-z-]*\)[ =][A-Z][A-Z.]*\( .*\)\{0,1\}$/\2/p'); do
    got=$(offered "$program $option ")
    case $got in
      *BOUNCE.BAT* | *bouncing.kvx*) ;;
      *) continue ;;
    esac
    case $option in
      --control | --table | --plot | --depends | --joblog) continue ;;  # files are its values
    esac
    echo "FAIL: '$program $option ' offers the program's files ($got): the completion does not know that $option takes a value"
    failures=$((failures + 1))
  done
done

# readline itself: an interactive bash in tmux completes "kvx-run b" to
# BOUNCE.BAT and "kvx-check --format j" to json.
if command -v tmux >/dev/null; then
  socket=sock  # relative, short whatever the depth of the folder
  cat >"$scratch/bashrc" <<RC
PS1='\$ '
source "$completion"
RC
  tmux -S "$socket" -f /dev/null new-session -d -x 200 -y 20 \
    "env -i PATH='$PATH' HOME='$scratch' TERM=screen bash --noprofile --rcfile '$scratch/bashrc' -i" ||
    { echo "FAIL: tmux cannot start"; failures=$((failures + 1)); }
  screen() { tmux -S "$socket" capture-pane -p | sed '/^$/d' | tail -n 1; }
  # Waits up to 10 seconds for the screen's last line to be $1.
  shows() {
    local i
    for i in $(seq 100); do
      [ "$(screen)" = "$1" ] && return 0
      sleep 0.1
    done
    return 1
  }
  typed() {  # the keys, then the line the screen must show after a Tab
    tmux -S "$socket" send-keys "$1" Tab
    if ! shows "$2"; then
      echo "FAIL: in an interactive bash, '$1' and Tab give '$(screen)', not '$2'"
      failures=$((failures + 1))
    fi
    tmux -S "$socket" send-keys C-u
    shows '$' || true
  }
  if shows '$'; then
    tmux -S "$socket" send-keys "cd '$scratch/files' && clear" Enter
    shows '$' || true
    typed "kvx-run b" '$ kvx-run BOUNCE.BAT'
    typed "kvx-check --format j" '$ kvx-check --format json'
    typed "kvx-check --explain=kvx20" '$ kvx-check --explain=KVX20'
  else
    echo "FAIL: the interactive bash shows no prompt: $(screen)"
    failures=$((failures + 1))
  fi
  tmux -S "$socket" kill-server 2>/dev/null
  rm -f "$socket"
else
  echo "NOTICE: no tmux; completion is not tried in an interactive bash"
fi

cd / && rm -rf "$scratch"
if [ "$failures" -gt 0 ]; then
  echo "$failures completion cases failed"
  exit 1
fi
echo "bash completion offers every case's names, options and values"
