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
check "a path out of the served folder" 1 "$netfile" get 127.0.0.1 "$port" ../port "$folder/stolen"
check "no server" 1 "$netfile" size 127.0.0.1 1 big.tvd

check "placement" 0 "$netfile" place "$samples/servers.cfg" --client DEMO-CLIENT g70=70 g60=60 g50=50 g40=40
expected=$(printf 'g70\t0\tfiles-a\ng60\t1\tfiles-b\ng50\t2\tfiles-c\ng40\t0\tfiles-a\nserver 0 files-a capacity 100 remaining -10\nserver 1 files-b capacity 80 remaining 20\nserver 2 files-c capacity 80 remaining 30')
[ "$(cat "$folder/out")" = "$expected" ] || { echo "FAILED: placement"; cat "$folder/out"; failures=$((failures + 1)); }

exit $((failures > 0))
