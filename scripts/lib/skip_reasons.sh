# shellcheck shell=bash
# skip_reasons LOG: why the tests of a ctest run skipped, from its log
# (Testing/Temporary/LastTest.log), which holds every test's output whole,
# where CTest itself shows only the output of failed tests. A reason is what
# follows a check's "SKIPPED: " up to the end of its output, or GoogleTest's
# message after "FILE:LINE: Skipped" up to its "[  SKIPPED ]" line; a reason
# of several lines (one quoting a program's output, say) is joined into one.
# Prints "Why tests were skipped:" and a line "  TEST: REASON" for each, in
# order of name; nothing when no test skipped.
skip_reasons() {
  [ -f "$1" ] || return 0
  awk '
    function flush() {
      if (taking) print "  " test ": " reason
      taking = 0
      reason = ""
    }
    function take(line) {
      if (line != "") reason = reason == "" ? line : reason " " line
    }
    /^[0-9]+\/[0-9]+ Testing: / { flush(); sub(/^[0-9]+\/[0-9]+ Testing: /, ""); test = $0; next }
    taking && (/^\[  SKIPPED \]/ || /^<end of output>$/) { flush(); next }
    taking { take($0); next }
    /: Skipped$/ { taking = 1; next }
    /SKIPPED: / { sub(/^.*SKIPPED: /, ""); taking = 1; take($0); next }
    END { flush() }' "$1" | LC_ALL=C sort -u | sed '1i Why tests were skipped:'
}
