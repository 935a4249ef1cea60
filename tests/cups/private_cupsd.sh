#!/bin/sh
# A CUPS server of the tests' own, in a directory of its own, reached through a local
# socket only (no TCP port, no systemd), with one queue "capture" whose backend writes
# every job it gets into the directory's capture/ folder.
#
#   private_cupsd.sh start DIR    start cupsd, wait until it answers, add the queue
#   private_cupsd.sh stop DIR     stop the cupsd started there (by its pid)
#
# Clients reach it with CUPS_SERVER=DIR/cups.sock.
set -eu
action=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
}

case $action in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log" \
         "$dir/bin/backend" "$dir/capture"
# Filters and helpers are the system's; the backends are the system's plus the capture one.
for sub in /usr/lib/cups/*; do
  name=$(basename "$sub")
  [ "$name" = backend ] || ln -sfn "$sub" "$dir/bin/$name"
done
for b in /usr/lib/cups/backend/*; do ln -sfn "$b" "$dir/bin/backend/$(basename "$b")"; done
cp "$here/capture_backend.sh" "$dir/bin/backend/capture"
# Without permissions for others the backend runs as the user that runs cupsd.
chmod 0700 "$dir/bin/backend/capture"
chmod 0777 "$dir/capture"

group=$(id -gn)
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir/etc
ServerBin $dir/bin
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
SystemGroup $group
FileDevice No
CONF
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel debug
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
cp "$dir/cupsd.conf" "$dir/etc/cupsd.conf"

/usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"

export CUPS_SERVER="$dir/cups.sock"
# lpstat -r exits with 0 whether or not the scheduler answers: read its words.
export LC_ALL=C
i=0
until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
    echo "cupsd did not start:" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    stop
    exit 1
  fi
  sleep 0.1
done
# A raw queue (no driver): CUPS hands the job's bytes to the backend unchanged.
lpadmin -p capture -v "capture:$dir/capture" -E
cupsenable capture
cupsaccept capture
