#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its metadata and (when lintian
# can be installed in time) lintian's findings, installs it, runs the
# installed kvx on the bundled example and through the installed archiver
# commands, and checks that every manual page renders without warnings and
# that bash completion offers each program's options and files.
#
# As root, with no kvx package installed before, the package is installed
# with dpkg and removed afterwards; otherwise, or with
# KVX_PACKAGE_INSTALL=scratch, it is unpacked into a scratch root. Lintian's errors and warnings fail the stage; its informational and
# pedantic notes are only shown.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)

export DEBIAN_FRONTEND=noninteractive
need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)   # dependency list
command -v file >/dev/null || need+=(file)                 # used by cpack for it
command -v man >/dev/null || need+=(man-db)
command -v mandoc >/dev/null || need+=(mandoc)
command -v groff >/dev/null || need+=(groff-base)
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
updated=no
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  updated=yes
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
lintian=yes
if ! command -v lintian >/dev/null; then
  if [ "$updated" = no ] && ! apt-cache show lintian >/dev/null 2>&1; then
    timeout 300 apt-get update -qq || lintian=no
  fi
  if [ "$lintian" = yes ]; then
    timeout 900 apt-get install -y -qq --no-install-recommends lintian || lintian=no
  fi
  command -v lintian >/dev/null || lintian=no
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package is built as Debian builds its own: its hardening flags, no
# tests, and no GoogleTest (asking for it would fail the configure step).
build=$source/build-package
rm -rf "$build" "$build-notests"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --no-warn-unused-cli -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DKVX_BUILD_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
# BUILD_TESTING=OFF needs no GoogleTest either.
cmake --no-warn-unused-cli -S . -B "$build-notests" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
rm -rf "$build-notests"
# Ninja builds on every core (CMAKE_BUILD_PARALLEL_LEVEL sets fewer).
cmake --build "$build"
(cd "$build" && cpack -G DEB)

# The README's own package commands, as a user types them, build the same
# package on every core: the configure line picks Ninja, whose builds are
# parallel, and the build line does not make them serial again.
readme_package=$(awk '/^or build a Debian package/ { on = 1; next }
  on && /^    / { sub(/^    /, ""); print; next } on && /^$/ && seen++ { exit }' README.md)
grep -q '^cmake -S \. -B build-package -G Ninja ' <<<"$readme_package" ||
  fail "the README's package commands do not configure with Ninja: $readme_package"
grep -q '^cmake --build build-package$' <<<"$readme_package" ||
  fail "the README's package commands do not build build-package as Ninja does"
readme_build=$build-readme
rm -rf "$readme_build"
# Every line but the install, with the folder a scratch one.
(set -e; eval "$(grep -v '^dpkg -i' <<<"$readme_package" | sed "s|build-package|$readme_build|g")") \
  >"$build.readme.log" 2>&1 || { tail -n 30 "$build.readme.log"; fail "the README's package commands failed"; }
rm -f "$build.readme.log"

version=$(sed -n 's/^project(kvx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$build/kvx_${version}_${arch}.deb
[ -f "$deb" ] || fail "no package $deb"
readme_deb=$readme_build/$(basename "$deb")
[ -f "$readme_deb" ] || fail "the README's package commands made no $(basename "$deb")"
[ "$(dpkg-deb --contents "$readme_deb" | awk '{print $6}')" = "$(dpkg-deb --contents "$deb" | awk '{print $6}')" ] ||
  fail "the README's package holds other files than the stage's"
rm -rf "$readme_build"
echo "== package $(basename "$deb")"
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kvx ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Recommends)" = "zip, unzip, bash-completion" ] || fail "Recommends: $(field Recommends)"
[ "$(field Maintainer)" = "The KVX developers <kvx@example.org>" ] ||
  fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description missing"
# The sixth column is the path (a link's target follows it).
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in usr/bin/kvx usr/bin/kvx-run usr/bin/kvx-check usr/libexec/kvx/pkzip \
  usr/libexec/kvx/pkunzip usr/share/man/man1/kvx.1.gz usr/share/man/man1/kvx-run.1.gz \
  usr/share/man/man1/kvx-check.1.gz usr/share/bash-completion/completions/kvx \
  usr/share/bash-completion/completions/kvx-run usr/share/bash-completion/completions/kvx-check \
  usr/share/doc/kvx/README.md usr/share/doc/kvx/copyright usr/share/doc/kvx/changelog.gz \
  usr/share/doc/kvx/docs/behaviour.md usr/share/doc/kvx/examples/orbit.kvx; do
  grep -qx "\./$path" <<<"$contents" || fail "the package lacks /$path"
done

work=$(mktemp -d)
installed_with_dpkg=no
cleanup() {
  if [ "$installed_with_dpkg" = yes ]; then dpkg --remove kvx >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$lintian" = yes ]; then
  echo "== lintian"
  verdict=0
  lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.txt" 2>&1 ||
    verdict=$?
  grep -v 'running with root privileges' "$work/lintian.txt" || true
  [ "$verdict" = 0 ] || fail "lintian reports errors or warnings"
else
  echo "NOTICE: lintian could not be installed; the package is not checked by it."
fi

if [ "${KVX_PACKAGE_INSTALL:-dpkg}" = dpkg ] && [ "$(id -u)" = 0 ] &&
  ! dpkg-query --status kvx >/dev/null 2>&1; then
  echo "== dpkg --install"
  installed_with_dpkg=yes
  # Machines that leave out manual pages and documentation still get these.
  dpkg --path-include='/usr/share/man/*' --path-include='/usr/share/doc/kvx/*' --install "$deb"
  root=
  [ "$(command -v kvx)" = /usr/bin/kvx ] || fail "kvx is not /usr/bin/kvx on PATH"
  [ "$(man -w kvx)" = /usr/share/man/man1/kvx.1.gz ] || fail "man kvx does not find the page"
else
  echo "== unpacked into a scratch root"
  root=$work/root
  dpkg-deb --extract "$deb" "$root"
fi
kvx=$root/usr/bin/kvx
doc=$root/usr/share/doc/kvx

# The bundled example: the installed kvx writes what the tested build does.
reference=$source/build/driver/kvx
[ -x "$reference" ] || reference=$build/driver/kvx
for who in installed reference; do
  mkdir "$work/$who"
  cp "$doc"/examples/orbit.* "$work/$who/"
done
(cd "$work/installed" && "$kvx" orbit >console.txt)
(cd "$work/reference" && "$reference" orbit >console.txt)
grep -q 'KVX run complete\.' "$work/installed/console.txt" || fail "the example did not complete"
diff -r "$work/reference" "$work/installed" || fail "the installed kvx wrote other bytes"
printf '%s\r\n' '// Frame 7 of the orbit animation (written by kvx).' '#declare MoonAngle = 90;' \
  '#declare CameraHeight = 4.181819;' '#declare MoonGlow = .4823529;' >"$work/frame7"
cmp "$work/frame7" "$work/installed/ORBIT.007" || fail "ORBIT.007 differs from the README"
echo "example: $(ls "$work/installed" | grep -c '^ORBIT\.[0-9]') frame files, as the build writes them"

# ZIP=ON through the installed archiver commands, from a control file with
# LF line ends.
mkdir "$work/zip"
printf 'FRAMES=2\nZIP=ON\n' >"$work/zip/anim.kvx"
printf 'frame !FRAME\r\n' >"$work/zip/anim.000"
# No change to PATH: kvx finds the archiver in its own libexec/kvx.
if command -v pkzip >/dev/null; then
  echo "NOTICE: $(command -v pkzip) is on PATH and comes before the bundled pkzip."
fi
(cd "$work/zip" && "$kvx" ./anim.kvx >console.txt)
grep -q 'KVX run complete\.' "$work/zip/console.txt" || fail "the ZIP=ON run did not complete"
[ "$(unzip -Z1 "$work/zip/ANIM.ZIP" | sort | tr '\n' ' ')" = "ANIM.001 ANIM.002 " ] ||
  fail "the archive does not hold the two frame files"
[ ! -e "$work/zip/ANIM.001" ] || fail "the archiver left ANIM.001 behind"

# A locale every Debian system has, so that man itself has nothing to say.
export LC_ALL=C.UTF-8
# Every manual page in the package, the companion programs' too.
pages=$(grep '^\./usr/share/man/.*\.gz$' <<<"$contents" | sed 's/^\.//')
[ -n "$pages" ] || fail "no manual pages"
for page in $pages; do
  MANWIDTH=80 man --warnings -l "$root$page" >"$work/page.txt" 2>"$work/page.err" ||
    { cat "$work/page.err"; fail "$page does not render"; }
  [ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "$page renders with warnings"; }
  gzip -dc "$root$page" >"$work/page.man"
  mandoc -Tlint "$work/page.man" >"$work/page.err" 2>&1 ||
    { cat "$work/page.err"; fail "mandoc -Tlint finds fault with $page"; }
  for section in 'EXIT STATUS' ENVIRONMENT EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" "$work/page.txt" || fail "$page has no $section section"
  done
  echo "man page $page renders without warnings, passes mandoc -Tlint and has every section"
done

# bash completion offers each program's files in any case, folders and its
# options: on its own and with the bash-completion package's helpers
# loaded. The programs are the installed ones, whose --help lists the
# options.
mkdir -p "$work/complete/sub"
touch "$work/complete/"{a.kvx,B.KVX,c.Kvx,d.txt,E.KVX.OLD,f.bat,G.BAT}
completions=$root/usr/share/bash-completion/completions
complete_line() {  # helpers, then the words, the last one being completed
  (cd "$work/complete" && PATH="$root/usr/bin:$PATH" bash -c 'source "$1"; source "$2/$3"
    shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$1" | sed "s/.* -F \([^ ]*\) .*/\1/")
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$@" | LC_ALL=C sort | tr '\n' ' ')
}
expect_completion() {  # helpers, offered, words...
  local helpers=$1 wanted=$2
  shift 2
  local offered
  offered=$(complete_line "$helpers" "$completions" "$@")
  [ "$offered" = "$wanted" ] || fail "completing '$*' offers: $offered (with $helpers)"
}
for helpers in /dev/null /usr/share/bash-completion/bash_completion; do
  expect_completion "$helpers" "B.KVX a.kvx c.Kvx sub " kvx ""
  expect_completion "$helpers" "--help --no-hints --quiet --version " kvx --
  expect_completion "$helpers" "B.KVX a.kvx c.Kvx sub " kvx -q ""
  expect_completion "$helpers" "G.BAT f.bat sub " kvx-run ""
  expect_completion "$helpers" "--resume " kvx-run --res
  expect_completion "$helpers" "B.KVX a.kvx c.Kvx sub " kvx-check ""
  expect_completion "$helpers" "--format= " kvx-check --form
done
echo "bash completion offers the files and options of kvx, kvx-run and kvx-check"

# --version names the licence.
"$kvx" --version | grep -qx 'License MIT: its terms come with every copy of KVX.' ||
  fail "kvx --version names no licence"

# A plain `cmake --install` lays out the same files.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for path in bin/kvx libexec/kvx/pkzip share/man/man1/kvx.1 share/doc/kvx/README.md \
  share/bash-completion/completions/kvx share/bash-completion/completions/kvx-run; do
  [ -e "$work/prefix/$path" ] || fail "cmake --install left out $path"
done

if [ "$installed_with_dpkg" = yes ]; then
  dpkg --remove kvx >/dev/null
  installed_with_dpkg=no
  [ ! -e /usr/bin/kvx ] || fail "dpkg --remove left /usr/bin/kvx"
fi
echo "package stage passed"
