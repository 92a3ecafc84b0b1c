#!/usr/bin/env bash
# The server road as the README walks it: zomws's and zomserver's command
# lines (usage, exit statuses, one line per failure), then the sample stored
# with zomws into "local" and into a zomserver on loopback (with a log-in),
# shown through a viewer page (qorzeq and the page host) and viewer_render:
# the pictures equal those of the local file.
# Usage: server_road_test.sh ZOMWS ZOMSERVER QORZEQ ZOMPAGEHOST VIEWER_RENDER SAMPLE_DIR
set -uo pipefail
zomws=$1 zomserver=$2 qorzeq=$3 pagehost=$4 render=$5 samples=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/zom-road-XXXXXX")
server_pid=
stop_server() {
  [ -n "$server_pid" ] || return 0
  exec 3>&-
  wait "$server_pid"
  server_pid=
}
trap 'stop_server; rm -rf "$work"' EXIT
failures=0
failed() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # what, expected status, expected start of the program's line ("" any), command...
  local what=$1 want=$2 start=$3 rc; shift 3
  (cd "$work" && "$@") >"$work/out" 2>"$work/err"; rc=$?
  # The program's own lines (the libraries may add notes of their own).
  local name; name=$(basename -- "$1")
  local err; err=$(grep "^$name: " "$work/err")
  if [ "$rc" != "$want" ] || [ -n "$start" -a "${err#"$start"}" = "$err" ]; then
    failed "$what: status $rc (want $want): $(cat "$work/err")"
  elif [ "$want" != 0 ] && [ "$1" = "$zomws" -o "$1" = "$zomserver" ] && [ "$(grep -c . <<<"$err")" != 1 ]; then
    failed "$what: not one line of $name: $(cat "$work/err")"
  fi
}
# Starts zomserver with these arguments; its port in $port.
start_server() {
  rm -f "$work/in" "$work/port"
  mkfifo "$work/in"
  "$zomserver" "$@" <"$work/in" >"$work/port" 2>"$work/server.err" &
  server_pid=$!
  exec 3>"$work/in"
  for _ in $(seq 200); do
    port=$(head -n 1 "$work/port" 2>/dev/null)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  failed "zomserver $* printed no port: $(cat "$work/server.err")"
  return 1
}
export TEMP=$work/tmp TMPDIR=$work/pages ZOM_REGISTRY_DIR=$work/registry
# Under LeakSanitizer the programs' own suppressions are not listed on
# standard error: the failure rows count its lines.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
unset TMP ZEQ_SERVER ZEQ_JZV_USERNAME ZEQ_JZV_PASSWORD
mkdir -p "$TEMP" "$TMPDIR" "$work/got" "$work/pictures"

# ---- The command lines ----
check "zomws --help" 0 "" "$zomws" --help
grep -q "^usage: zomws" "$work/out" || failed "zomws --help: $(cat "$work/out")"
check "zomws without arguments" 2 "zomws: give a command" "$zomws"
check "zomws --bogus" 2 "zomws: unknown option --bogus" "$zomws" --bogus list local
check "zomws of an unknown command" 2 "zomws: unknown command fetch" "$zomws" fetch local x
check "zomws put without files" 2 "zomws: put needs files" "$zomws" put local
check "zomws get without an out-dir" 2 "zomws: get needs" "$zomws" get local sample.asm
check "zomws put of a missing file" 3 "zomws: $work/none.prt.1: No such file" "$zomws" put local "$work/none.prt.1"
check "zomws get of a missing document" 3 "zomws: no such document in workspace Default_WS: none.asm" \
  "$zomws" get local none.asm "$work/got"
check "zomws remove of a missing document" 3 "zomws: no such document in workspace Default_WS: none.asm" \
  "$zomws" remove local none.asm
check "zomws list of a dead server" 1 "zomws: cannot connect to 127.0.0.1:1" "$zomws" list http://127.0.0.1:1
check "zomserver --help" 0 "" "$zomserver" --help
grep -q "^usage: zomserver" "$work/out" || failed "zomserver --help: $(cat "$work/out")"
check "zomserver without a database" 2 "zomserver: give --imitation DIR" "$zomserver"
check "zomserver --port x" 2 "zomserver: --port needs" "$zomserver" --imitation "$work/db" --port x
check "viewer_render of a server document without a server" 2 "viewer_render: ozvws:/Default_WS/sample.asm: no server" \
  "$render" ozvws:/Default_WS/sample.asm "$work/got"
check "qorzeq of a server document without a server" 2 "qorzeq: ozvws:/Default_WS/sample.asm: no server" \
  "$qorzeq" ozvws:/Default_WS/sample.asm

# ---- The local file's pictures ----
rm -rf "$TEMP/zeq"
check "register the page host" 0 "" "$pagehost" --register --picture-folder pictures
check "register the control" 0 "" "$pagehost" --register-control "$pagehost"
check "qorzeq of the sample file" 0 "" "$qorzeq" "$samples/sample.asm"
cp "$work/pictures/zeq_sample.asm.bmp" "$work/file.bmp" 2>/dev/null || failed "no page picture of the sample file"
check "viewer_render of the sample file" 0 "" "$render" --size 240x180 -o "$work/file-render.bmp" "$samples/sample.asm"
# A local file makes nothing of the server road in the temporary folder.
[ ! -e "$TEMP/zeq" ] || failed "a local file left $(cd "$TEMP" && find zeq | tr '\n' ' ')"
# Shows ozvws:/Default_WS/sample.asm of the server through a page and
# through viewer_render; both pictures must equal the file's.
shows_sample() {  # what, server
  rm -f "$work/pictures/zeq_sample.asm.bmp"
  check "qorzeq of the sample in $1" 0 "" "$qorzeq" --server "$2" ozvws:/Default_WS/sample.asm
  cmp -s "$work/pictures/zeq_sample.asm.bmp" "$work/file.bmp" || failed "the page of the sample in $1 differs"
  check "viewer_render of the sample in $1" 0 "" env ZEQ_SERVER="$2" "$render" --size 240x180 \
    -o "$work/served.bmp" ozvws:/Default_WS/sample.asm
  cmp -s "$work/served.bmp" "$work/file-render.bmp" || failed "viewer_render's picture of the sample in $1 differs"
}

# ---- "local" ----
check "zomws put local" 0 "" "$zomws" put local "$samples/sample.prt.1" "$samples/sample.asm.1"
[ "$(cat "$work/out")" = "$(printf 'sample.prt\nsample.asm')" ] || failed "zomws put local printed: $(cat "$work/out")"
check "zomws list local" 0 "" "$zomws" list local Default_WS
[ "$(sort "$work/out")" = "$(printf 'sample.asm\nsample.prt')" ] || failed "zomws list local: $(cat "$work/out")"
shows_sample '"local"' local
check "zomws put local again" 0 "" "$zomws" put local "$samples/sample.prt.1"
check "zomws get local" 0 "" "$zomws" get local sample.prt "$work/got"
cmp -s "$work/got/sample.prt" "$samples/sample.prt.1" || failed "the part fetched from local differs"
check "zomws remove local" 0 "" "$zomws" remove local sample.prt
check "zomws list local after the removal" 0 "" "$zomws" list local
[ "$(cat "$work/out")" = sample.asm ] || failed "zomws list local after the removal: $(cat "$work/out")"

# ---- zomserver, restarted on its port ----
start_server --imitation "$work/served" --auth zeq:s3cret || exit 1
first=$port
stop_server
start_server --imitation "$work/served" --auth zeq:s3cret --port "$first" || exit 1
[ "$port" = "$first" ] || failed "zomserver --port $first listens on $port"
url=http://127.0.0.1:$port
export ZEQ_JZV_USERNAME=zeq ZEQ_JZV_PASSWORD=wrong
check "zomws put with a wrong password" 1 "zomws: " "$zomws" put "$url" "$samples/sample.prt.1"
export ZEQ_JZV_PASSWORD=s3cret
check "zomws put to the server" 0 "" "$zomws" put "$url" "$samples/sample.prt.1" "$samples/sample.asm.1"
# A fresh local storage: the pictures come over the server.
rm -rf "$TEMP/zeq"
check "zomws list of the server" 0 "" "$zomws" list "$url" Default_WS
[ "$(sort "$work/out")" = "$(printf 'sample.asm\nsample.prt')" ] || failed "zomws list of the server: $(cat "$work/out")"
rm -rf "$TEMP/zeq"
shows_sample "the server" "$url"
rm -rf "$TEMP/zeq"
check "zomws get from the server" 0 "" "$zomws" get "$url" sample.asm "$work/got"
cmp -s "$work/got/sample.asm" "$samples/sample.asm.1" || failed "the assembly fetched from the server differs"

# ---- One reason per failure, alike in the three programs ----
# Each row: exit status, exactly one line on standard error holding the
# words, nothing on standard output but $promised (what the program's
# --help promises there: the page host's picture path).
promised=
row() {  # what, expected status, words, command...
  local what=$1 want=$2 words=$3 rc; shift 3
  (cd "$work" && "$@") </dev/null >"$work/out" 2>"$work/err"; rc=$?
  if [ "$rc" != "$want" ]; then
    failed "$what: status $rc (want $want): $(cat "$work/err")"
  elif [ "$(grep -c . "$work/err")" != 1 ] || ! grep -qF -- "$words" "$work/err"; then
    failed "$what: not one line with \"$words\": $(cat "$work/err")"
  elif [ -s "$work/out" ] && [ "$(cat "$work/out")" != "$promised" ]; then
    failed "$what: wrote on standard output: $(cat "$work/out")"
  fi
}
# The three programs on one failure: zomws, viewer_render, qorzeq (whose
# line is the page host's).
# $before_each, when set, runs before each program (a peer that must be
# started anew for each).
before_each=
rows() {  # what, server, words, [env assignments...]
  local what=$1 server=$2 words=$3; shift 3
  rm -rf "$TEMP/zeq"
  $before_each
  row "zomws: $what" 1 "$words" env "$@" "$zomws" get "$server" sample.asm "$work/got"
  $before_each
  row "viewer_render: $what" 1 "$words" env "$@" ZEQ_SERVER="$server" "$render" -o "$work/x.bmp" \
    ozvws:/Default_WS/sample.asm
  promised=$work/pictures/zeq_sample.asm.bmp
  $before_each
  row "qorzeq: $what" 1 "$words" env "$@" "$qorzeq" --server "$server" ozvws:/Default_WS/sample.asm
  promised=
}
rows "a wrong password" "$url" "log-in refused by $url" ZEQ_JZV_PASSWORD=wrong
rows "no credentials" "$url" "log-in needed by $url: no user name given" -u ZEQ_JZV_USERNAME -u ZEQ_JZV_PASSWORD
rows "a dead server" http://127.0.0.1:1 "cannot connect to 127.0.0.1:1"
rows "a dead server on ::1" "http://[::1]:1" "cannot connect to [::1]:1"
rows "a missing temporary folder" "$url" "the temporary folder $work/none does not exist" TEMP="$work/none"
for bad in "htp://127.0.0.1:$port" "127.0.0.1:$port" "$url/some/path" http://127.0.0.1:99999; do
  rows "the server $bad" "$bad" "not a server URL: $bad"
done
row "zomws get of a missing document" 3 "no such document in workspace Default_WS: none.asm" \
  "$zomws" get "$url" none.asm "$work/got"
# A workspace the server does not hold: the programs that only read say so
# alike for both databases, and leave the local storage as they found it
# (no folder for the workspace, the cache index unchanged); a put makes it.
storage_kept() {  # what
  local now; now=$(cd "$TEMP/zeq" && find . | sort)
  [ "$now" = "$storage" ] || failed "$1 left in the local storage: $(diff <(echo "$storage") <(echo "$now") | grep '^[<>]' | tr '\n' ' ')"
  cmp -s "$TEMP/zeq/.kqz/.kqzwsi" "$work/index.before" || failed "$1 changed the cache index"
}
for server in "$url" local; do
  rm -rf "$TEMP/zeq"
  check "zomws list of Default_WS of $server, first" 0 "" "$zomws" list "$server" Default_WS
  storage=$(cd "$TEMP/zeq" && find . | sort)
  cp "$TEMP/zeq/.kqz/.kqzwsi" "$work/index.before" || failed "no cache index after a list of $server"
  row "zomws list of a missing workspace of $server" 1 "zomws: no such workspace NoSuchWS" \
    "$zomws" list "$server" NoSuchWS
  storage_kept "zomws list of a missing workspace of $server"
  row "zomws get from a missing workspace of $server" 1 "zomws: no such workspace NoSuchWS" \
    "$zomws" --workspace NoSuchWS get "$server" sample.asm "$work/got"
  storage_kept "zomws get from a missing workspace of $server"
  row "zomws remove from a missing workspace of $server" 1 "zomws: no such workspace NoSuchWS" \
    "$zomws" --workspace NoSuchWS remove "$server" sample.asm
  storage_kept "zomws remove from a missing workspace of $server"
  row "viewer_render of a missing workspace of $server" 1 "no such workspace NoSuchWS" \
    env ZEQ_SERVER="$server" "$render" -o "$work/x.bmp" ozvws:/NoSuchWS/sample.asm
  storage_kept "viewer_render of a missing workspace of $server"
  promised=$work/pictures/zeq_sample.asm.bmp
  row "qorzeq of a missing workspace of $server" 1 "no such workspace NoSuchWS" \
    "$qorzeq" --server "$server" ozvws:/NoSuchWS/sample.asm
  promised=
  storage_kept "qorzeq of a missing workspace of $server"
  check "zomws put into a new workspace of $server" 0 "" "$zomws" put "$server" --workspace New_WS "$samples/sample.prt.1"
  check "zomws list of the new workspace of $server" 0 "" "$zomws" list "$server" New_WS
  grep -qx sample.prt "$work/out" || failed "zomws list of the new workspace of $server: $(cat "$work/out")"
  # Its documents are its own: Default_WS does not list them, nor it Default_WS's.
  check "zomws put of a drawing into the new workspace of $server" 0 "" \
    "$zomws" put "$server" --workspace New_WS "$samples/sample.drw.1"
  check "zomws list of the new workspace of $server again" 0 "" "$zomws" list "$server" New_WS
  [ "$(sort "$work/out")" = "$(printf 'sample.drw\nsample.prt')" ] ||
    failed "zomws list of the new workspace of $server: $(cat "$work/out")"
  check "zomws list of Default_WS of $server" 0 "" "$zomws" list "$server" Default_WS
  ! grep -qx sample.drw "$work/out" || failed "Default_WS of $server lists New_WS's drawing: $(cat "$work/out")"
  row "zomws get of the new workspace's drawing from Default_WS of $server" 3 \
    "zomws: no such document in workspace Default_WS: sample.drw" "$zomws" get "$server" sample.drw "$work/got"
done
# https: a certificate nobody vouches for, a CA file that cannot be read,
# a proxy that is not there.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 -keyout "$work/tls.key" \
  -out "$work/tls.crt" >/dev/null 2>&1
tls_port=$(free_port)
openssl s_server -quiet -accept "$tls_port" -cert "$work/tls.crt" -key "$work/tls.key" -www \
  </dev/null >/dev/null 2>&1 &
tls_pid=$!
for _ in $(seq 100); do (exec 9<>"/dev/tcp/127.0.0.1/$tls_port") 2>/dev/null && break; sleep 0.05; done
tls=https://127.0.0.1:$tls_port
rows "an untrusted certificate" "$tls" "the certificate of 127.0.0.1 is not trusted"
rows "an unreadable CA file" "$tls" "the CA file /nonexistent.pem (ZOM_CA_FILE) cannot be read" \
  ZOM_CA_FILE=/nonexistent.pem
rows "a dead proxy" "$tls" "cannot connect to the proxy 127.0.0.1:1" https_proxy=http://127.0.0.1:1
kill "$tls_pid"; wait "$tls_pid" 2>/dev/null
# A server that dies in the middle of a download: a peer that passes every
# exchange on to zomserver, and ends once it has passed 3000 bytes of the
# first download's body, as a server killed there; what the program tries
# after that finds nobody.
cut_port=$(free_port) cut_pid=
start_cut_peer() {
  [ -z "$cut_pid" ] || { kill "$cut_pid" 2>/dev/null; wait "$cut_pid" 2>/dev/null; }
  python3 -c '
import os, socket, sys, threading
here, there = int(sys.argv[1]), int(sys.argv[2])
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", here)); s.listen(16)
def head_and_rest(c, data):
    while b"\r\n\r\n" not in data:
        more = c.recv(65536)
        if not more: break
        data += more
    head, _, rest = data.partition(b"\r\n\r\n")
    return head, rest
def length(head):
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length": return int(value)
    return 0
def serve(c):
    head, body = head_and_rest(c, b"")
    if not head: return
    while len(body) < length(head):
        more = c.recv(65536)
        if not more: break
        body += more
    u = socket.create_connection(("127.0.0.1", there))
    u.sendall(head + b"\r\n\r\n" + body)
    cut = b"DownloadND" in head.split(b"\r\n")[0]
    answer_head, answer = head_and_rest(u, b"")
    c.sendall(answer_head + b"\r\n\r\n")
    passed = 0
    while True:
        if cut and passed + len(answer) >= 3000:
            c.sendall(answer[:3000 - passed]); os._exit(0)
        c.sendall(answer); passed += len(answer)
        answer = u.recv(65536)
        if not answer: break
    c.close(); u.close()
def guarded(c):
    try: serve(c)
    except OSError: c.close()
while True:
    c, _ = s.accept()
    threading.Thread(target=guarded, args=(c,), daemon=True).start()
' "$cut_port" "$port" &
  cut_pid=$!
  for _ in $(seq 100); do (exec 9<>"/dev/tcp/127.0.0.1/$cut_port") 2>/dev/null && break; sleep 0.05; done
}
before_each=start_cut_peer
rows "a server killed in the middle of a download" "http://127.0.0.1:$cut_port" \
  "the connection to 127.0.0.1:$cut_port was lost after 3000 of "
before_each=
kill "$cut_pid" 2>/dev/null; wait "$cut_pid" 2>/dev/null
# zomws's options stay options wherever they stand.
row "zomws put local --bogus" 2 "zomws: unknown option --bogus" "$zomws" put local --bogus
row "zomws list local --x" 2 "zomws: unknown option --x" "$zomws" list local --x
row "zomws put local -- -odd.prt.1" 3 "zomws: -odd.prt.1: No such file or directory" "$zomws" put local -- -odd.prt.1
# A second server on the same database: in use.
row "zomserver on a database in use" 1 "zomserver: the imitation database in $work/served/DB is in use" \
  "$zomserver" --imitation "$work/served"
# The page host takes only a picture folder that is there.
row "register a missing picture folder" 1 "cannot use the picture folder $work/none/new" \
  "$pagehost" --register --picture-folder "$work/none/new"

# Off line: the cached document is shown, and the line says so.
rm -rf "$TEMP/zeq"
check "viewer_render fills the cache" 0 "" env ZEQ_SERVER="$url" "$render" -o "$work/x.bmp" ozvws:/Default_WS/sample.asm
stop_server
promised=$work/x.bmp
row "viewer_render off line" 0 "viewer_render: the model of ozvws:/Default_WS/sample.asm is the cached version of" \
  env ZEQ_SERVER="$url" "$render" -o "$work/x.bmp" ozvws:/Default_WS/sample.asm
promised=

# A server that takes the request and never answers: the time-out names it.
start_server --imitation "$work/served" --silent || exit 1
rows "a server that does not answer" "http://127.0.0.1:$port" "no answer from 127.0.0.1:$port within 1 s" \
  YKV_READ_TIMEOUT=1 YKV_CONNECT_TIMEOUT=1
stop_server
# A server that answers 400 to everything (as a TLS port does to plain http).
bad_port=$(free_port)
python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(16)
while True:
    c, _ = s.accept(); c.recv(65536)
    c.sendall(b"HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n"); c.close()
' "$bad_port" &
bad_pid=$!
for _ in $(seq 100); do (exec 9<>"/dev/tcp/127.0.0.1/$bad_port") 2>/dev/null && break; sleep 0.05; done
rows "a server answering 400" "http://127.0.0.1:$bad_port" "the server answered 400 Bad Request for http://127.0.0.1:$bad_port/"
kill "$bad_pid"; wait "$bad_pid" 2>/dev/null
echo "server road test: $failures failed"
[ "$failures" = 0 ]
