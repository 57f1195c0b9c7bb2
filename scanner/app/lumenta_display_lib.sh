# The helpers of lumenta's tests into tvo-pasteclient, sourced after
# tools/testing/tool_test_lib.sh: the client's output is $folder/client.out,
# lumenta's $folder/run.out.

# Counts a failure, showing what the client and lumenta printed.
fail() {
  echo "FAILED: $1"
  [ -f "$folder/client.out" ] && sed 's/^/  client: /' "$folder/client.out"
  [ -f "$folder/run.out" ] && sed 's/^/  lumenta: /' "$folder/run.out"
  failures=$((failures + 1))
}

# Waits (at most SECONDS, 5 unless given) for a line matching PATTERN in FILE.
wait_for() {
  local file=$1 pattern=$2 seconds=${3:-5}
  for _ in $(seq 1 $((seconds * 100))); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.01
  done
  return 1
}

# Runs COMMAND... until it succeeds (at most $wait_seconds, else 5 s);
# false when it never did.
wait_until() {
  for _ in $(seq 1 $((${wait_seconds:-5} * 100))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.01
  done
  return 1
}

# The window id in an xprop line ("_NET_ACTIVE_WINDOW(WINDOW): window id #
# 0x400005"), in decimal as xdotool gives it; empty when there is none.
window_of_xprop() {
  local id
  id=$(sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p' <<<"$1")
  [ -n "$id" ] && printf '%d\n' "$id"
}
