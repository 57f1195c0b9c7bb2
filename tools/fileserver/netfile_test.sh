# End-to-end: a file served by tvo-fileserver comes back whole through
# tvo-netfile, and the sample configuration places files as expected.
# usage: netfile_test.sh <tvo-fileserver> <tvo-netfile> <samples folder>
server_bin=$1 netfile=$2 samples=$3
. "$(dirname "$0")/../testing/tool_test_lib.sh"

mkdir "$folder/served"
head -c 3000000 /dev/urandom >"$folder/served/big.tvd"
"$server_bin" --root "$folder/served" --port 0 --port-file "$folder/port" >/dev/null &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 100); do [ -s "$folder/port" ] && break; sleep 0.05; done
port=$(cat "$folder/port")

check "copy a served file" 0 "$netfile" get 127.0.0.1 "$port" big.tvd "$folder/copy.tvd"
cmp -s "$folder/served/big.tvd" "$folder/copy.tvd" || { echo "FAILED: the copy differs"; failures=$((failures + 1)); }
check "size" 0 "$netfile" size 127.0.0.1 "$port" big.tvd
grep -qx 3000000 "$folder/out" || { echo "FAILED: size"; cat "$folder/out"; failures=$((failures + 1)); }
check "statistics" 0 "$netfile" stats 127.0.0.1 "$port"
grep -q "Files opened: 1" "$folder/out" || { echo "FAILED: statistics"; cat "$folder/out"; failures=$((failures + 1)); }
printf 'old\n' >"$folder/kept"
check "a missing served file" 1 "$netfile" get 127.0.0.1 "$port" missing.tvd "$folder/kept"
check "the local file is kept" 0 cmp -s "$folder/kept" <(printf 'old\n')
check "copy to standard output" 0 bash -c '"$0" get 127.0.0.1 "$1" big.tvd - | cmp -s - "$2"' \
  "$netfile" "$port" "$folder/served/big.tvd"
check "copy into a missing folder" 1 "$netfile" get 127.0.0.1 "$port" big.tvd "$folder/none/copy.tvd"
expect "missing folder" "none/copy.tvd"
check "a port that is no number" 2 "$netfile" size 127.0.0.1 90x big.tvd
check "a port out of range" 2 "$netfile" stats 127.0.0.1 70000
check "a path out of the served folder" 1 "$netfile" get 127.0.0.1 "$port" ../port "$folder/stolen"
check "no server" 1 "$netfile" size 127.0.0.1 1 big.tvd

check "placement" 0 "$netfile" place "$samples/servers.cfg" --client DEMO-CLIENT g70=70 g60=60 g50=50 g40=40
expected=$(printf 'g70\t0\tfiles-a\ng60\t1\tfiles-b\ng50\t2\tfiles-c\ng40\t0\tfiles-a\nserver 0 files-a capacity 100 remaining -10\nserver 1 files-b capacity 80 remaining 20\nserver 2 files-c capacity 80 remaining 30')
[ "$(cat "$folder/out")" = "$expected" ] || { echo "FAILED: placement"; cat "$folder/out"; failures=$((failures + 1)); }

: >"$folder/empty.cfg"
check "placement without servers" 1 "$netfile" place "$folder/empty.cfg" g70=70
expect "no servers" "no file server is configured"
check "placement with a missing configuration" 1 "$netfile" place "$folder/none.cfg" g70=70
expect "missing configuration" "none.cfg: No such file or directory"
check "placement of a missing file" 1 "$netfile" place "$samples/servers.cfg" --client DEMO-CLIENT "$folder/none.tvd"
expect "missing file" "none.tvd: No such file or directory"
check "a size that is no number" 2 "$netfile" place "$samples/servers.cfg" --client DEMO-CLIENT g70=7x
check "no command" 2 "$netfile"
expect "no command" "Try 'tvo-netfile --help'"
check "an unknown command" 2 "$netfile" put 127.0.0.1 "$port"
check "too few arguments" 2 "$netfile" get 127.0.0.1 "$port" big.tvd
check "help" 0 "$netfile" --help
expect "help" "place CONFIG"
check "help of a command" 0 "$netfile" place --help
expect "help of a command" "--client NAME"
check "version" 0 "$netfile" --version

# The server refuses a folder it cannot serve rather than serving nothing
# (timeout: a server that starts anyway would run until killed).
check "serve a missing folder" 1 timeout 10 "$server_bin" --root "$folder/nonexistent" --port 0
expect "missing folder" "nonexistent: No such file or directory"
grep -q Serving "$folder/out" && { echo "FAILED: claimed to serve a missing folder"; failures=$((failures + 1)); }
check "serve a file" 1 timeout 10 "$server_bin" --root "$folder/served/big.tvd" --port 0
expect "a file" "Not a directory"
check "serve without a folder" 2 timeout 10 "$server_bin" --port 0
check "a port out of range" 2 timeout 10 "$server_bin" --root "$folder/served" --port 70000
check "server help" 0 "$server_bin" --help
expect "server help" "--port-file FILE"

exit $((failures > 0))
