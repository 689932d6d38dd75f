#!/usr/bin/env bash
# check-module-code.sh OBJDUMP MODULE...
# What a gauge module's machine code may hold, checked on the linked files
# (the toolchain's static helpers included): fails, naming the module and
# each offending instruction, when a module's code uses
#   - an instruction the Pentium and K6-class processors of the panel's era
#     lack, which would stop the simulator with an illegal instruction there:
#     the conditional moves and the x87 compares into EFLAGS that came with
#     the Pentium Pro (cmovCC, fcmovCC, fcomi, fucomi and their popping
#     forms), MMX and SSE of any generation (an %mm or %xmm register, their
#     control and cache instructions), or the later single instructions
#     (fisttp, popcnt, ...);
#   - an instruction that writes the x87 control word (fldcw, fldenv,
#     frstor, fxrstor, finit, and fnsave and fnstenv, which change it after
#     storing it): the unit is the simulator's, set as it runs every gauge.
set -euo pipefail
objdump=$1
shift
beyond_pentium='^(cmov[a-z]+|fcmov[a-z]+|fu?comip?|fisttp[a-z]*|emms|femms|[ls]dmxcsr|stmxcsr|prefetch[a-z0-9]*|[lms]fence|movnti|clflush[a-z]*|popcnt|lzcnt|tzcnt|movbe|crc32[a-z]*|sysenter|sysexit|rdpmc|fxsave)$'
control_word='^(fldcw|fldenv|frstor|fxrstor|fn?init|fn?save|fn?stenv)$'
status=0
checked=0
for module in "$@"; do
  # Lines of "address: bytes  mnemonic operands"; the mnemonic is the first
  # word after the second tab.
  listing=$("$objdump" -d --no-show-raw-insn "$module" | awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ { print $1 "\t" $2 }')
  [ -n "$listing" ] || { echo "check-module-code: $module: no code disassembled" >&2; exit 1; }
  checked=$((checked + 1))
  found=$(awk -F'\t' -v beyond="$beyond_pentium" -v cw="$control_word" '
    { split($2, words, " "); m = words[1]
      if (m ~ /^(rep|repz|repnz|lock|data16|addr16)$/) m = words[2]
      if (m ~ beyond || $2 ~ /%x?mm[0-9]/) print "  " $1 " " $2 " (not on the era'"'"'s Pentium and K6)"
      else if (m ~ cw) print "  " $1 " " $2 " (writes the x87 control word)" }' <<<"$listing")
  if [ -n "$found" ]; then
    echo "check-module-code: $(basename "$module"):" >&2
    head -n 20 <<<"$found" >&2
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "check-module-code: no modules given" >&2; exit 1; }
exit "$status"
