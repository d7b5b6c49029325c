# Completes a command line through the bash completion registered for its
# first word, as readline would at the end of the line, and prints each
# candidate as the whole word it would leave on the line, one per line.
# Usage (after sourcing bash_completion and the completion): complete_line LINE

# Outside of a real completion compopt has nothing to set.
compopt() { :; }

complete_line() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Words as bash splits them: at blanks, and each run of COMP_WORDBREAKS
    # characters other than blanks ('=' and ':') a word of its own.
    local -a split=()
    local word='' c i
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $c == [[:blank:]] ]]; then
            [[ -n $word ]] && split+=("$word")
            word=''
        elif [[ $COMP_WORDBREAKS == *"$c"* ]]; then
            [[ -n $word && $word != *[=:] ]] && { split+=("$word"); word=''; }
            word+=$c
        else
            [[ $word == *[=:] ]] && { split+=("$word"); word=''; }
            word+=$c
        fi
    done
    split+=("$word")  # the word being completed, maybe empty
    COMP_WORDS=("${split[@]}")
    COMP_CWORD=$((${#split[@]} - 1))
    COMPREPLY=()
    local function
    function=$(complete -p "${split[0]##*/}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$function" "${split[0]}" "${split[COMP_CWORD]}" "${split[COMP_CWORD - 1]}"
    # Readline replaces the text after the last word break character.
    local kept=${line##*[[:blank:]]}
    local cur=${COMP_WORDS[COMP_CWORD]}
    [[ $cur == *[=:] ]] && cur=''
    kept=${kept%"$cur"}
    for word in "${COMPREPLY[@]}"; do
        printf '%s\n' "$kept$word"
    done
}
