# Quillvane: bash completion of qvcat: commands and options, the catalogs of the current
# directory, folders of a catalog (written with /, which qvcat ls takes as \) and drive letters.

# The catalog names of the current directory (*.qvl, any letter case).
_qvcat_catalogs() {
    local f
    for f in *; do
        [[ ${f,,} == *.qvl ]] && printf '%s\n' "$f"
    done
}

# A word as the shell will pass it: quotes and backslash escapes removed.
_qvcat_dequote() {
    local w=$1
    w=${w//\'/}
    w=${w//\"/}
    printf '%s' "${w//\\/}"
}

_qvcat() {
    # --codepage CP before the command: a few DOS code pages for CP, then as if it were not there.
    if [[ ${COMP_WORDS[1]} == --codepage ]] && ((COMP_CWORD >= 2)); then
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W $'437\n850\n852\n866\n737\n932\n936\n949\n950' -- "${COMP_WORDS[2]}"))
            return
        fi
        local -a COMP_WORDS=("${COMP_WORDS[0]}" "${COMP_WORDS[@]:3}")
        local COMP_CWORD=$((COMP_CWORD - 2))
    fi
    local cur=${COMP_WORDS[COMP_CWORD]} cmd=${COMP_WORDS[1]} first=2 words=() i
    local IFS=$'\n'
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W $'drives\nscan\narchive\nls\nsearch\nrename\nremove\nexport\n--codepage\n--help\n--version' -- "$cur"))
        return
    fi
    if [[ $cmd == export ]]; then
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W $'ls\nsearch' -- "$cur"))
            return
        fi
        cmd="export ${COMP_WORDS[2]}"
        first=3
    fi
    # The operands before the current word (options and their values left out).
    for ((i = first; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -o | --output) ((i++)) ;;
        -*) ;;
        *) words+=("$(_qvcat_dequote "${COMP_WORDS[i]}")") ;;
        esac
    done
    case ${COMP_WORDS[COMP_CWORD - 1]} in
    -o | --output)
        compopt -o filenames
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        local options=
        case $cmd in
        scan) options=$'--no-archives\n--deep' ;;
        archive) options=$'--deep' ;;
        ls) options=$'-v\n--verbose' ;;
        search) options=$'-v\n--verbose\n--dirs\n--locate' ;;
        "export ls") options=$'-o\n--output\n--full-paths\n--dirs\n--files' ;;
        "export search") options=$'-o\n--output\n--full-paths\n--disk-names\n--dirs' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $cmd in
    scan)
        ((${#words[@]} == 0)) || return
        # The letters of `qvcat drives` and the mount points.
        COMPREPLY=($(compgen -W "$(qvcat drives 2>/dev/null | awk -F'\t' 'NR > 1 { print $1; print $4 }')" -- "$cur"))
        ;;
    archive)
        compopt -o filenames
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    rename | remove)
        [[ $cmd == rename ]] && ((${#words[@]} > 0)) && return
        compopt -o filenames
        COMPREPLY=($(compgen -W "$(_qvcat_catalogs)" -- "$cur"))
        ;;
    ls | "export ls")
        if ((${#words[@]} == 0)); then
            compopt -o filenames
            COMPREPLY=($(compgen -W "$(_qvcat_catalogs)" -- "$cur"))
            return
        fi
        # A folder: the folders of the level the word's path names so far.
        local typed path=
        typed=$(_qvcat_dequote "$cur")
        [[ $typed == */* ]] && path=${typed%/*}/
        local folders=() name
        for name in $(qvcat ls "${words[@]}" "$path" 2>/dev/null); do
            [[ $name == *\\ ]] && folders+=("$path${name%\\}/")
        done
        compopt -o nospace
        COMPREPLY=($(compgen -W "${folders[*]}" -- "$typed"))
        # Inserted as typed words: quoted where the shell would split or expand them.
        for i in "${!COMPREPLY[@]}"; do
            COMPREPLY[i]=$(printf '%q' "${COMPREPLY[i]}")
        done
        ;;
    esac
}
complete -F _qvcat qvcat
