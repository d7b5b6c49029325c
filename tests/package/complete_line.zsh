# Completes a line in an interactive zsh on a pseudo-terminal with the
# completion functions of FOLDER and the programs of BIN first on the path,
# and prints what the completion offered: "match:WORD" for each candidate and
# "shown:TEXT" for each line of a description list (a value with its meaning).
# Usage: zsh complete_line.zsh FOLDER BIN LINE
zmodload zsh/zpty
folder=$1 bin=$2 line=$3
log=$(mktemp) ready=$(mktemp -u)

# Waits until the shell has run a command that creates $ready.
await_shell() {
  local i
  for i in {1..200}; do [[ -e $ready ]] && { rm -f $ready; return 0; }; sleep 0.05; done
  print -u2 "zsh did not answer"; exit 1
}

zpty -b shell "zsh -f -i"
zpty -w shell "fpath=(${(q)folder} \$fpath); path=(${(q)bin} \$path); autoload -U compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' menu no"
# Every candidate passes through compadd: record them, and the display list.
zpty -w shell 'compadd() {
  local -a found; builtin compadd -O found "$@"; print -rl -- "match:"$^found >>'$log'
  local i; for (( i = 1; i < $#; i++ )); do
    [[ ${@[i]} == -d ]] && print -rl -- "shown:"${(P)@[i+1]} >>'$log'
  done
  builtin compadd "$@"
}'
zpty -w shell "PS1=''; : >$ready"
await_shell
zpty -n -w shell "$line"$'\t'
# Keys typed while the completion is about to start would cancel it: wait for its first word.
for i in {1..200}; do [[ -s $log ]] && break; sleep 0.05; done
sleep 0.3
zpty -n -w shell $'\x15'": >$ready"$'\n'
await_shell
zpty -d shell
sort -u $log
rm -f $log
