#!/usr/bin/env bash
# Quillvane: the bash completion of qvcat, as bash runs it for a word being typed: commands,
# options, catalog names, folders of a catalog (given with /) and drive letters.
# Usage: completion_test.sh COMPLETION_FILE QVCAT
set -euo pipefail
completion=$1
qvcat_dir=$(cd "$(dirname "$2")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
export PATH=$qvcat_dir:$PATH LC_ALL=C.UTF-8
cd "$tmp"
printf 'C:\\usr\\\r\nC:\\usr\\share\\\r\nC:\\usr\\share\\doc\\\r\nC:\\usr\\share\\doc\\a.zip\\\r\nC:\\usr\\share\\dict\\\r\nC:\\usr\\my docs\\\r\nC:\\usr\\notes.txt\r\n' >'WORK(c).qvl'
printf 'D:\\x\r\n' >'Other(d).QVL'
printf 'not a catalog\n' >notes.txt

source "$completion"
compopt() { :; } # only bash's own completion may set its options
status=0
# expect WANTED WORDS...: completes the last of WORDS and compares the candidates, one a line.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qvcat
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    if [[ $got != "$(printf '%s' "$wanted" | sort)" ]]; then
        printf 'FAIL: %s\n  wanted: %s\n  got:    %s\n' "$*" "${wanted//$'\n'/ }" "${got//$'\n'/ }" >&2
        status=1
    fi
}
expect $'search\nscan' qvcat s
expect $'export' qvcat ex
expect $'ls\nsearch' qvcat export ''
expect $'Other(d).QVL\nWORK(c).qvl' qvcat ls ''
expect $'WORK(c).qvl' qvcat remove W
expect $'usr/' qvcat ls 'WORK\(c\).qvl' ''
expect $'usr/share/\nusr/my\\ docs/' qvcat ls 'WORK\(c\).qvl' usr/
expect $'usr/share/doc/\nusr/share/dict/' qvcat export ls --dirs 'WORK\(c\).qvl' usr/share/d
expect $'usr/share/doc/a.zip/' qvcat ls "'WORK(c).qvl'" usr/share/doc/
expect $'--dirs\n--disk-names' qvcat export search --d
expect $'--deep\n--no-archives' qvcat scan --
expect $'c' qvcat scan c
expect '' qvcat rename 'WORK\(c\).qvl' ''
expect $'932\n936' qvcat --codepage 93
expect $'Other(d).QVL\nWORK(c).qvl' qvcat --codepage 850 ls ''
[[ $status == 0 ]] && echo "completion: ok"
exit $status
