# Sourced by the benchmark scripts, after they set repo (the source tree) and
# bench_name (the script, for its messages).

need() {
  command -v "$1" >/dev/null 2>&1 || { echo "$bench_name needs $1" >&2; exit 1; }
}

# Sets binary to the absolute path of the program to measure: the one named,
# or, when none is, a release build made in build-bench/; and texts to the
# tool that prints the screen texts the scripts wait for
# (tests/support/tool/screen_texts.cpp): the one beside the binary, or one
# built in build-bench/.
find_binary() {
  binary=${1:-}
  if [ -z "$binary" ]; then
    bench_build atsetup
    binary=$repo/build-bench/atsetup
  fi
  binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
  texts=$(dirname "$binary")/screen_texts
  if [ ! -x "$texts" ]; then
    bench_build screen_texts
    texts=$repo/build-bench/screen_texts
  fi
}

bench_build() {  # target
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release -DATSETUP_TESTS=ON >/dev/null
  cmake --build "$repo/build-bench" -j"$(nproc)" --target "$1" >/dev/null
}

# One screen text by its name (item_prompt, banner_286, ...).
screen_text() {
  "$texts" | awk -F '\t' -v name="$1" '$1 == name { print $2 }'
}

# Waits until the tmux pane shows the text; after the seconds, shows the pane
# and ends the script. tmux_ is the script's own tmux command.
wait_for() {  # pane, text, seconds
  local deadline=$((SECONDS + $3))
  until tmux_ capture-pane -p -t "$1" | grep -qF -- "$2"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$bench_name: pane $1 never showed '$2'" >&2
      tmux_ capture-pane -p -t "$1" >&2
      exit 1
    fi
    sleep 0.01
  done
}
