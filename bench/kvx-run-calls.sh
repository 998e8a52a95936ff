#!/usr/bin/env bash
# Counts what one rendered `--frame` task of kvx-run asks of the animation
# folder itself (the shared folder, an NFS mount on a farm, where each call
# is a round trip to the file server): the file and descriptor system calls
# of kvx-run and its command whose path, or whose descriptor, lies in the
# folder, and how many of them list it whole. Traced with `strace -f -y`, in
# a folder of 52 and of 10,000 entries, scratch on another folder as a
# node's local disk would be. The counts must not grow with the folder.
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}/kvx-run-calls
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)"; exit 1; }

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target kvx kvx-run >/dev/null
kvx=$build/driver/kvx
run=$build/kvx-run/kvx-run

# A fresh animation folder of `entries` entries in all: 4 frames of
# `command`, a 4 KiB scene file, and other files.
prepare() {
  local entries=$1 command=$2
  rm -rf "$work" && mkdir -p "$work/anim" "$work/scratch" && cd "$work/anim"
  printf 'FRAMES=4\r\nCOMMAND_VAR=ON\r\nCOMMAND=%s\r\n!X 1 0\r\n!X 4 100\r\n' \
    "$command" > ANIM.KVX
  printf 'x=!X\r\n' > ANIM.000
  "$kvx" anim >/dev/null
  head -c 4096 /dev/zero > SCENE.POV
  local have
  have=$(ls -A | wc -l)
  seq -f 'e%g.dat' 1 $((entries - have)) | xargs -r touch
}

# The calls of the trace in $1 on the folder $2: "calls listings".
count() {
  perl -e '
    my ($trace, $folder) = @ARGV;
    my $in = sub { my $p = shift; return $p eq $folder || index($p, "$folder/") == 0; };
    my ($calls, $lists) = (0, 0);
    open(my $t, "<", $trace) or die;
    while (my $line = <$t>) {
      next unless $line =~ /^\d+\s+(\w+)\((.*)$/;
      my ($call, $args) = ($1, $2);
      # A relative path is from the descriptor before it (the process'"'"'s
      # folder for AT_FDCWD); a symbolic link'"'"'s target is no access.
      my @paths;
      my $dir = "";
      my $first = 1;
      while ($args =~ /\G\s*(?:(AT_FDCWD|\d+)<([^>]*)>|"((?:[^"\\]|\\.)*)"|[^,]*?)\s*(?:,|\)|$)/gc) {
        if (defined $2) { $dir = $2; push @paths, $2 unless $1 eq "AT_FDCWD"; }
        elsif (defined $3) {
          my $p = $3;
          if (!($first && $call =~ /^symlink/)) {
            push @paths, substr($p, 0, 1) eq "/" ? $p : "$dir/$p";
          }
          $first = 0;
        }
        last if pos($args) >= length($args);
      }
      next unless grep { $in->($_) } @paths;
      $calls++;
      $lists++ if $call =~ /^open/ && $line =~ /O_DIRECTORY/ && $line =~ /= \d+<\Q$folder\E>/;
    }
    print "$calls $lists\n";
  ' "$1" "$2"
}

echo "kvx-run: calls on the animation folder by one rendered --frame task (strace -f -y)"
echo
echo "| command | folder entries | calls on the folder | full listings |"
echo "|---|---:|---:|---:|"
for command in 'cp ANIM.VAR OUT!EXT.TXT' 'cat SCENE.POV ANIM.VAR > OUT!EXT.TXT'; do
  for entries in 52 10000; do
    prepare "$entries" "$command"
    strace -f -y -qq -o "$work/trace" -e trace=%file,%desc \
      "$run" --scratch-dir "$work/scratch" --frame 2 ANIM.BAT >/dev/null 2>&1
    read -r calls lists < <(count "$work/trace" "$work/anim")
    printf '| %s | %d | %d | %d |\n' "$command" "$entries" "$calls" "$lists"
  done
done
cd "$repo" && rm -rf "$work"
