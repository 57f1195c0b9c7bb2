#!/usr/bin/env bash
# The engine's start and its answer to messages without requests beside
# dictd, in one run, on an engine home of FreeDict eng-fra, fra-eng, eng-deu
# and deu-eng (tvo-enginekit; the content map tvdmpers.dat written by a first
# start, so every start takes the map over) and dictd on the same four
# packaged databases:
#   start    tvo-engine request CFG EMPTY.xml: a process from its start
#            until it has printed the reply to a message without requests
#            (tvo_init, the message, tvo_terminate), beside dictd from its
#            start until it answers a DEFINE of a word of the last database;
#            median of 3 each, in milliseconds (target: faster than dictd)
#   messages tvo_processXMLBuffer of a message without requests, reply
#            freed, in a started engine, beside dictd answering STATUS on
#            one loopback connection, its client re-arming TCP_QUICKACK
#            before each read; messages per second, median of 3 passes each
#            (target: at least 10 times dictd's rate). Both loops are the C++
#            of empty_message_bench, so neither pays an interpreter's cost.
# The machine's load is printed first and last: figures from a busy machine
# do not compare with a quiet one's. Needs deps/lookup-bench.txt (dictd and
# the FreeDict packages).
#   startup_bench.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cmake --preset release > /dev/null
cmake --build build/release --target tvo-enginekit tvo-engine empty_message_bench -j3 > /dev/null
kit=build/release/tools/enginekit/tvo-enginekit
engine=build/release/tools/engine/tvo-engine
messages=build/release/bench/server/empty_message_bench
pairs=(eng-fra fra-eng eng-deu deu-eng)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # dictd drops its privileges and must still reach its files
export TVO_ENGINE_LOG="$work/Talvero.log"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
kit_args=()
for pair in "${pairs[@]}"; do kit_args+=(--glossary "freedict:$pair"); done
"$kit" home "$work/home" "${kit_args[@]}" > /dev/null
echo '<DOM_ServerMessage></DOM_ServerMessage>' > "$work/empty.xml"
# The first start writes the content map; the timed ones take it over.
"$engine" request "$work/home/CSConfig.xml" "$work/empty.xml" > /dev/null
[ -f "$work/home/glossaries/tvdmpers.dat" ] || { echo "no content map after the first start"; exit 1; }

conf="$work/dictd.conf"
{
  echo "global { limit_queries 100000000 pid_file $work/dictd.pid }"
  echo "access { allow 127.0.0.1 }"
  for pair in "${pairs[@]}"; do
    echo "database fd-$pair { data \"/usr/share/dictd/freedict-$pair.dict.dz\" index \"/usr/share/dictd/freedict-$pair.index\" }"
  done
} > "$conf"
chmod a+r "$conf"

python3 - "$engine" "$work/home/CSConfig.xml" "$work/empty.xml" "$conf" <<'EOF'
import socket, statistics, subprocess, sys, time
engine, config, empty, dictd_conf = sys.argv[1:5]

def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port

def start_dictd(port):
    return subprocess.Popen(['/usr/sbin/dictd', '-c', dictd_conf, '-p', str(port), '--listen-to', '127.0.0.1',
                             '-d', 'nodetach'], stderr=subprocess.DEVNULL)

def read_until(s, ends):
    answer = b''
    while not any(end in answer for end in ends):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        chunk = s.recv(65536)
        if not chunk:
            sys.exit('dictd closed the connection')
        answer += chunk
    return answer

def ours_start():
    start = time.perf_counter()
    done = subprocess.run([engine, 'request', config, empty], stdout=subprocess.PIPE, check=True)
    elapsed = time.perf_counter() - start
    if b'<DOM_ServerMessage>' not in done.stdout:
        sys.exit('tvo-engine request gave no reply')
    return elapsed

def dictd_start():
    port = free_port()
    start = time.perf_counter()
    server = start_dictd(port)
    try:
        while True:
            if server.poll() is not None:
                sys.exit('dictd ended at its start')
            try:
                with socket.create_connection(('127.0.0.1', port), timeout=30) as s:
                    s.sendall(b'DEFINE fd-deu-eng "Haus"\r\nQUIT\r\n')
                    answer = read_until(s, [b'\r\n221', b'\r\n552'])
                    if b'\r\n150 ' not in answer:
                        sys.exit('dictd does not know "Haus"')
                    return time.perf_counter() - start
            except (ConnectionRefusedError, ConnectionResetError):
                time.sleep(0.0005)
    finally:
        server.terminate()
        server.wait()

ours = statistics.median(ours_start() for _ in range(3)) * 1000
peer = statistics.median(dictd_start() for _ in range(3)) * 1000
print('start to answer:   tvo-engine request %.1f ms, dictd %.1f ms, dictd/ours %.2fx' % (ours, peer, peer / ours))
EOF
"$messages" "$work/home/CSConfig.xml"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
