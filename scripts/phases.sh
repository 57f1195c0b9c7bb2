# Phase accounting for the build scripts (sourced, not run).
#
#   phase NAME COMMAND [ARG...]   runs the command and records its wall time
#                                 and the processor time (user + system) of
#                                 everything it started and waited for
#   phase_table                   prints the table of the phases so far
#
# The processor time is what a machine with fewer cores pays for the same
# work, whatever the cores this run had, so it is the figure the CI budget
# is stated in. It is read from the shell's `times`, which adds up the
# children this shell has reaped: ninja's compilers and ctest's test
# programs count, a daemon left running does not.

phase_names=()
phase_walls=()
phase_cpus=()

# Sets _phase_cpu to the children's user + system time so far, in
# milliseconds. It must run in this shell, not in a command substitution:
# a subshell's children are not ours. So `times` writes to a file.
_phase_children_ms() {
  local f line user sys
  f=$(mktemp)
  times > "$f"
  line=$(tail -n 1 "$f")
  rm -f "$f"
  # "0m12.345s 0m1.234s"
  user=${line%% *}
  sys=${line##* }
  _phase_cpu=$(( $(_phase_ms "$user") + $(_phase_ms "$sys") ))
}

# "12m3.456s" -> milliseconds.
_phase_ms() {
  local t=$1 min sec whole frac
  min=${t%%m*}
  sec=${t#*m}
  sec=${sec%s}
  whole=${sec%.*}
  frac=${sec#*.}
  [ "$frac" = "$sec" ] && frac=0
  frac=$(printf '%-3s' "$frac" | tr ' ' 0)
  echo $(( (10#$min * 60 + 10#$whole) * 1000 + 10#${frac:0:3} ))
}

_phase_now_ms() {
  echo $(( $(date +%s%N) / 1000000 ))
}

phase() {
  local name=$1
  shift
  local w0 c0 rc=0
  w0=$(_phase_now_ms)
  _phase_children_ms
  c0=$_phase_cpu
  "$@" || rc=$?
  _phase_children_ms
  phase_names+=("$name")
  phase_walls+=($(( $(_phase_now_ms) - w0 )))
  phase_cpus+=($(( _phase_cpu - c0 )))
  return "$rc"
}

_phase_seconds() {
  printf '%d.%d' $(( $1 / 1000 )) $(( ($1 % 1000) / 100 ))
}

phase_table() {
  local i wall=0 cpu=0
  [ ${#phase_names[@]} -eq 0 ] && return 0
  echo
  echo "== What this run cost (processor time: user + system, children included)"
  printf '%-22s %10s %10s\n' "phase" "wall s" "cpu s"
  for i in "${!phase_names[@]}"; do
    printf '%-22s %10s %10s\n' "${phase_names[$i]}" \
      "$(_phase_seconds "${phase_walls[$i]}")" "$(_phase_seconds "${phase_cpus[$i]}")"
    wall=$(( wall + phase_walls[i] ))
    cpu=$(( cpu + phase_cpus[i] ))
  done
  printf '%-22s %10s %10s\n' "total" "$(_phase_seconds "$wall")" "$(_phase_seconds "$cpu")"
}
