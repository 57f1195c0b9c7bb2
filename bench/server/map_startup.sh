#!/usr/bin/env bash
# The start of the map of installed glossaries beside dictd's start, in one
# run, for N = 10, 100 and 1000 small glossaries (tvo-enginekit --many N:
# slices of FreeDict eng-fra, each a glossary with a URI of its own):
#   take-over  tvo-engine map CFG: the map taken over from tvdmpers.dat,
#              every record checked against its file by a stat
#   scan       tvo-engine map CFG --scan: every glossary file read
#   dictd      dictd on the same N slices as N databases (dictfmt -c5 on
#              the same entries), from its start until it answers a DEFINE
#              of a word of the last database
# Each side is a process from its start until it is ready; the median of 3
# runs each, in milliseconds, and the ratios (targets at N = 1000: the
# take-over at least 10 times faster than the scan, and faster than dictd).
# The machine's load is printed first and last: figures from a busy machine
# do not compare with a quiet one's. Needs deps/glossary-source.txt and
# deps/lookup-bench.txt (dictd, dictfmt).
#   map_startup.sh [N...]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cmake --preset release > /dev/null
cmake --build build/release --target tvo-enginekit tvo-engine tvo_compiler_peer_inputs -j3 > /dev/null
kit=build/release/tools/enginekit/tvo-enginekit
engine=build/release/tools/engine/tvo-engine
peer_inputs=build/release/bench/compiler/tvo_compiler_peer_inputs
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 1000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # dictd drops its privileges and must still reach its files
export TVO_ENGINE_LOG="$work/Talvero.log"
# dictd keeps two files open per database.
ulimit -n 8192

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%6s %12s %10s %10s %12s %12s\n' N take-over scan dictd scan/take dictd/take
for n in "${sizes[@]}"; do
  kit_home="$work/home-$n"
  "$kit" home "$kit_home" --many "$n" > /dev/null
  # The first take-over scans the folder and writes tvdmpers.dat.
  "$engine" map "$kit_home/CSConfig.xml" > "$work/first.txt"
  grep -q "^glossaries: $((n))$" "$work/first.txt" || { echo "the map of N=$n holds:"; head -5 "$work/first.txt"; exit 1; }
  dictd_dir="$work/dictd-$n"
  mkdir -p "$dictd_dir"
  : > "$dictd_dir/dictd.conf"
  echo "global { limit_queries 1000000 pid_file $dictd_dir/dictd.pid }" >> "$dictd_dir/dictd.conf"
  echo "access { allow 127.0.0.1 }" >> "$dictd_dir/dictd.conf"
  for ((i = 1; i <= n; i++)); do
    part="freedict-eng-fra-part-$i"
    "$peer_inputs" "$kit_home/work/$part/freedict-eng-fra" "$dictd_dir/$part" > /dev/null
    dictfmt -c5 --utf8 --quiet -s "$part" "$dictd_dir/$part" < "$dictd_dir/$part.c5"
    echo "database $part { data \"$dictd_dir/$part.dict\" index \"$dictd_dir/$part.index\" }" >> "$dictd_dir/dictd.conf"
  done
  # A word of the last database that holds any (slices past the end of the
  # dictionary are empty).
  word=
  for ((i = n; i >= 1 && ${#word} == 0; i--)); do word=$(sed -n '3p' "$dictd_dir/freedict-eng-fra-part-$i.c5"); done
  chmod -R a+rX "$dictd_dir"
  python3 - "$engine" "$kit_home/CSConfig.xml" "$dictd_dir/dictd.conf" "$word" "$n" <<'EOF'
import socket, statistics, subprocess, sys, time
engine, config, dictd_conf, word, n = sys.argv[1:6]

def ours(*extra):
    start = time.perf_counter()
    done = subprocess.run([engine, 'map', config, *extra], stdout=subprocess.PIPE, check=True)
    elapsed = time.perf_counter() - start
    if b'glossaries: ' + n.encode() + b'\n' not in done.stdout:
        sys.exit('tvo-engine map did not take the ' + n + ' glossaries over')
    return elapsed

def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port

def dictd():
    port = free_port()
    start = time.perf_counter()
    server = subprocess.Popen(['/usr/sbin/dictd', '-c', dictd_conf, '-p', str(port), '--listen-to', '127.0.0.1',
                               '-d', 'nodetach'], stderr=subprocess.DEVNULL)
    try:
        while True:
            if server.poll() is not None:
                sys.exit('dictd ended at its start')
            try:
                with socket.create_connection(('127.0.0.1', port), timeout=30) as s:
                    s.sendall(('DEFINE * "' + word + '"\r\nQUIT\r\n').encode())
                    answer = b''
                    while b'\r\n221' not in answer and b'\r\n552' not in answer:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        answer += chunk
                    if b'\r\n150 ' in answer or b'\r\n552' in answer:
                        if b'\r\n552' in answer:
                            sys.exit('dictd does not know "' + word + '"')
                        return time.perf_counter() - start
            except (ConnectionRefusedError, ConnectionResetError):
                time.sleep(0.0005)
    finally:
        server.terminate()
        server.wait()

take = statistics.median(ours() for _ in range(3)) * 1000
scan = statistics.median(ours('--scan') for _ in range(3)) * 1000
peer = statistics.median(dictd() for _ in range(3)) * 1000
print('%6s %10.1fms %8.1fms %8.1fms %11.1fx %11.1fx' % (n, take, scan, peer, scan / take, peer / take))
EOF
  rm -rf "$kit_home" "$dictd_dir"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
