# Prints, from the output of ctest --output-on-failure, each test that did not
# pass with what it printed: its result line with the padding of the name
# taken out, then its output up to the next test's line.
# Usage: awk -f scripts/ctest_failures.awk CTEST_LOG
function ends_output(line) {
  return line ~ /^ *Start +[0-9]+: / || line ~ /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / ||
         line ~ /^[0-9]+% tests passed/
}
showing && ends_output($0) { showing = 0 }
showing { print; next }
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ && $0 !~ /\*\*\*Skipped/ {
  line = $0
  sub(/^ +/, "", line)
  gsub(/ ?\.\.\.+ ?/, " ", line)
  gsub(/  +/, " ", line)
  print line
  showing = 1
}
