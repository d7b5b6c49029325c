# bash completion for atsetup                              -*- shell-script -*-
#
# Everything offered comes from the program being completed: the options and
# what each takes from `atsetup --help`, the settings of --set and their values
# from `atsetup --list-settings` for the board the command line names.

# The options of the help text, one per line: the option, then the argument it
# takes as the help writes it (FILE, 286|386, NAME=VALUE, ...), if any.
_atsetup_options() {
    "$1" --help 2>/dev/null | awk '
        /^  -/ {  # one or more options, each followed by its description
            sub(/^ +(-[a-zA-Z], )?/, "")
            parts = split($0, part, /  +/)
            for (k = 1; k <= parts; k++) {
                if (part[k] !~ /^-/) continue
                n = split(part[k], spec, " ")
                argument = ""
                for (i = 2; i <= n; i++) argument = argument (i > 2 ? " " : "") spec[i]
                print spec[1] "\t" argument
            }
        }'
}

# The board options already on the line, which decide the settings on offer.
_atsetup_board() {
    local i
    for ((i = 1; i < cword - 1; i++)); do
        case ${words[i]} in
            --cpu | --chipset) board+=("${words[i]}" "${words[i + 1]}") ;;
        esac
    done
}

# The values of one setting in the listing (NAME TAB VALUE TAB MEANING, and
# TAB DETAIL for a fixed disk type), in the order of their numbers: each
# number, and each number of a range of at most 64 ("16-46"); not the ranges
# too wide to list, nor forms such as MM-DD-YYYY. A line a value: the value,
# its meaning and its detail, tab-separated.
_atsetup_values() {
    awk -F '\t' -v name="$1" '
        $1 != name { next }
        $2 ~ /^[0-9]+$/ { print $2 "\t" $3 "\t" $4 }
        $2 ~ /^[0-9]+-[0-9]+$/ {
            split($2, range, "-")
            if (range[2] - range[1] < 64) for (v = range[1]; v <= range[2]; v++) print v "\t" $3 "\t"
        }' | sort -t $'\t' -k1,1n -u
}

# The values of a setting that begin with what is typed, into COMPREPLY in the
# order of their numbers. Where the listing gives details (the geometry of a
# fixed disk type, which its number does not tell), a choice of several shows
# each value with its detail, or its meaning where it has none.
_atsetup_value_replies() {
    local typed=$2 value meaning detail described=
    local -a values=() texts=()
    while IFS=$'\t' read -r value meaning detail; do
        [[ $value == "$typed"* ]] || continue
        values+=("$value")
        texts+=("${detail:-$meaning}")
        [[ -n $detail ]] && described=1
    done < <(_atsetup_values "$1" <<<"$listing")
    COMPREPLY=("${values[@]}")
    if [[ -n $described && ${#values[@]} -gt 1 ]]; then
        local i
        for i in "${!values[@]}"; do COMPREPLY[i]="${values[i]}  (${texts[i]})"; done
    fi
    compopt -o nosort 2>/dev/null
}

# After --set: a setting's name followed by '=', then the values of that setting.
_atsetup_settings() {
    local -a board=()
    _atsetup_board
    local listing
    listing=$("$1" "${board[@]}" --list-settings 2>/dev/null) || return
    if [[ $cur == *=* ]]; then
        local name=${cur%%=*}
        _atsetup_value_replies "$name" "${cur#*=}"
        # Readline replaces only the text after the last '=' when '=' breaks words.
        [[ $COMP_WORDBREAKS == *=* ]] || COMPREPLY=("${COMPREPLY[@]/#/$name=}")
    else
        local names
        names=$(awk -F '\t' '!seen[$1]++ { print $1 "=" }' <<<"$listing")
        COMPREPLY=($(compgen -W "$names" -- "$cur"))
        compopt -o nospace
    fi
}

_atsetup() {
    local cur prev words cword
    _init_completion -n = || return

    local options
    options=$(_atsetup_options "$1")
    local argument
    argument=$(awk -F '\t' -v option="$prev" '$1 == option { print $2 }' <<<"$options")
    case $argument in
        "") ;;
        NAME=VALUE) _atsetup_settings "$1"; return ;;
        *FILE* | OLD*) _filedir; return ;;
        *"|"*) COMPREPLY=($(compgen -W "${argument//|/ }" -- "$cur")); return ;;
        *) return ;;  # free text: a number, keys, a date
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(cut -f1 <<<"$options")" -- "$cur"))
        return
    fi
    # The operands of --diff are the two images.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == --diff ]] && { _filedir; return; }
    done
} &&
    complete -F _atsetup atsetup

# ex: filetype=sh
