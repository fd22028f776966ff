#!/usr/bin/env bash
# Quillvane: `cmake --install` of the system-wide files into a temporary prefix. Every file is
# there, the menu entry and the AppStream data validate, qvcat's manual page documents every
# command of its usage text, nothing of the per-user installation is written, and the menu
# launcher starts the installed qvane in the user's catalog folder.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
launched=
cleanup() {
  if [[ -n $launched ]]; then
    kill "$launched" 2>/dev/null || true
    wait "$launched" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# A user of our own, so that nothing is written into a real home folder.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
unset XDG_DATA_HOME
mkdir -p "$HOME"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" --component Unspecified >"$tmp/install.log"

id=org.example.quillvane
for f in bin/qvane bin/qvcat bin/qvane-launch \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/qvane.svg \
         share/man/man1/qvcat.1.gz share/man/man1/qvane.1.gz share/man/man1/qvane-launch.1.gz \
         share/bash-completion/completions/qvcat; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done
for f in bin/qvane bin/qvcat bin/qvane-launch; do
  [[ -x $prefix/$f ]] || fail "not executable: $f"
done
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/qvane.png
  if [[ ! -f $png ]]; then fail "not installed: $png"; continue; fi
  # The PNG header's width and height (big-endian, bytes 16 to 23).
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
                  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ $w == "$size" && $h == "$size" ]] || fail "$png is ${w}x${h}"
done
[[ ! -e $HOME/.local/share/applications && ! -e $XDG_CONFIG_HOME/Morvath ]] ||
  fail "the system-wide install registered a per-user installation"

entry=$prefix/share/applications/$id.desktop
grep -qx 'Icon=qvane' "$entry" || fail "the menu entry's icon is not qvane"
exec_cmd=$(sed -n 's/^Exec=//p' "$entry")
[[ -x $prefix/bin/$exec_cmd ]] || fail "the menu entry starts '$exec_cmd', which is not installed"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$prefix/share/metainfo/$id.metainfo.xml" || fail "the AppStream data names another menu entry"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
else
  echo "skipped: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"
else
  echo "skipped: appstreamcli is not installed"
fi

# Every command of qvcat's usage text has its entry in the manual page: the tag line of a .TP
# paragraph of its COMMANDS section.
tags=$(gzip -dc "$prefix/share/man/man1/qvcat.1.gz" | sed 's/\\-/-/g' |
       awk '/^\.SH/ { in_commands = ($2 == "COMMANDS") } in_commands && tag { print; tag = 0 }
            in_commands && /^\.TP/ { tag = 1 }')
commands=$("$prefix/bin/qvcat" --help | sed -n 's/^  \([a-z-][a-z-]*\).*/\1/p')
[[ -n $commands ]] || fail "qvcat --help lists no commands"
for c in $commands; do
  grep -Eq "^\.B[IR]? \"?$c( |\"|$)" <<<"$tags" || fail "qvcat.1 does not document '$c'"
done
# The completion loads in bash and completes qvcat.
bash -c 'source "$1" && complete -p qvcat' _ "$prefix/share/bash-completion/completions/qvcat" \
  >/dev/null || fail "the bash completion does not load"
if command -v groff >/dev/null; then
  for p in qvcat qvane; do
    warnings=$(gzip -dc "$prefix/share/man/man1/$p.1.gz" | groff -man -ww -z 2>&1 || true)
    [[ -z $warnings ]] || fail "$p.1: $warnings"
  done
fi

# The launcher: the installed qvane, running, in the catalog folder it made. Once with the
# default data folder, once with XDG_DATA_HOME set.
launch() { # expected catalog folder, environment assignments...
  local want=$1 pid exe="" i
  shift
  env "$@" QT_QPA_PLATFORM=offscreen "$prefix/bin/qvane-launch" >"$tmp/launch.log" 2>&1 &
  pid=$!
  launched=$pid
  for ((i = 0; i < 100; i++)); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    [[ $exe == "$prefix/bin/qvane" ]] && break
    sleep 0.05
  done
  sleep 0.5 # qvane must still be running: it started and waits in its message loop
  if [[ $exe != "$prefix/bin/qvane" ]] || ! kill -0 "$pid" 2>/dev/null; then
    fail "qvane-launch did not start the installed qvane ($exe): $(cat "$tmp/launch.log")"
  else
    [[ $(readlink "/proc/$pid/cwd") == "$want" ]] ||
      fail "qvane runs in $(readlink "/proc/$pid/cwd"), not in $want"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  launched=
  [[ -d $want ]] || fail "the catalog folder $want was not made"
}
launch "$HOME/.local/share/quillvane/catalogs"
launch "$tmp/data/quillvane/catalogs" XDG_DATA_HOME="$tmp/data"
launch "$HOME/.local/share/quillvane/catalogs" XDG_DATA_HOME=relative/data

[[ $status == 0 ]] && echo "installed files: ok"
exit $status
