#!/usr/bin/env bash
# The speed benchmarks in one table: builds a release tree, generates log databases of each
# size (the benchmarks' fixed generator: the same records every run), runs every pass beside
# its floor in the same run, and prints the ratios with the goal beside each. Timewarrior,
# where Debian has it, runs as a peer on the same number of intervals (up to 100,000 by
# default: it takes minutes beyond). Nothing here is part of the test suite.
#
#   tools/bench.sh                         sizes 10000 100000 1000000 2000000
#   CHRONOTAB_BENCH_SIZES="10000 100000" tools/bench.sh
#   CHRONOTAB_PEER_MAX=0 tools/bench.sh    without the peer
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${CHRONOTAB_BENCH_BUILD:-$top/build-release}
sizes=${CHRONOTAB_BENCH_SIZES:-"10000 100000 1000000 2000000"}
peer_max=${CHRONOTAB_PEER_MAX:-100000}
reps=${CHRONOTAB_BENCH_REPS:-5}
# short paths: the export file name is typed into a field of 43 characters
work=$(mktemp -d /tmp/ctb.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The peer, installed here only (the suite does not need it).
if [ "$peer_max" -gt 0 ] && ! command -v timew >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends timewarrior >&2 || true
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target logman_bench reports_bench clock_start_bench clock_resident_bench CTLOGP CHRONTBP -j "$(nproc)" >&2

# the clock program in a pseudo terminal: its first frame beside /bin/echo's, and the time from
# a key to its echo at the resident shell's prompt beside a bare bash's
echo "bench: first frame and key echo" >&2
"$build/bench/clock_start_bench" --benchmark_repetitions="$reps" --benchmark_format=json >"$work/start.json" 2>/dev/null || true
"$build/bench/clock_resident_bench" --benchmark_filter='BM_KeyEcho' --benchmark_repetitions="$reps" \
  --benchmark_format=json >"$work/echo.json" 2>/dev/null || true

for n in $sizes; do
  echo "bench: $n records" >&2
  CHRONOTAB_BENCH_RECORDS=$n CHRONOTAB_BENCH_DIR=$work/logman "$build/bench/logman_bench" \
    --benchmark_filter='BM_CatFile|BM_DisplayTotals|BM_MassTag|BM_InactivateAll|BM_TerminalTotals' --benchmark_repetitions="$reps" \
    --benchmark_format=json >"$work/logman-$n.json" 2>/dev/null
  CHRONOTAB_BENCH_RECORDS=$n CHRONOTAB_BENCH_DIR=$work/reports "$build/bench/reports_bench" \
    --benchmark_filter='BM_CpSync|BM_Zap|BM_Export' --benchmark_repetitions="$reps" \
    --benchmark_format=json >"$work/reports-$n.json" 2>/dev/null
  if [ "$n" -le "$peer_max" ] && command -v timew >/dev/null; then
    # the same number of intervals in Timewarrior's own data files, one a minute apart
    db=$work/timew-$n; mkdir -p "$db/data"; : >"$db/timewarrior.cfg"
    python3 - "$db/data" "$n" <<'PY'
import datetime, sys
out, n = sys.argv[1], int(sys.argv[2])
files = {}
t = datetime.datetime(1990, 1, 1, 9, 0, 0)
for i in range(1, n + 1):
    s = t + datetime.timedelta(minutes=2 * i); e = s + datetime.timedelta(seconds=(i % 60) + 1)
    name = f"{out}/{s:%Y-%m}.data"
    files.setdefault(name, []).append(f"inc {s:%Y%m%dT%H%M%SZ} - {e:%Y%m%dT%H%M%SZ} # {'ABC' if i % 3 else 'NONE'}\n")
for name, lines in files.items():
    open(name, "w").writelines(lines)
PY
    for cmd in "summary :all" "export"; do
      for r in $(seq "$reps"); do
        TIMEWARRIORDB=$db /usr/bin/time -f "%e %M" -o "$work/t" timew $cmd >/dev/null 2>&1 || true
        echo "$n|$cmd|$(cat "$work/t" | tail -1)" >>"$work/peer.txt"
      done
    done
  fi
done

python3 - "$work" "$sizes" <<'PY'
import json, os, statistics, sys
work, sizes = sys.argv[1], [int(s) for s in sys.argv[2].split()]
def runs(path):
    if not os.path.exists(path): return {}
    out = {}
    for b in json.load(open(path)).get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"): continue
        name = b["run_name"].split("/iterations")[0].replace("/manual_time", "")
        out.setdefault(name, []).append(b)
    return out
med = statistics.median
rows = []
for n in sizes:
    lm, rp = runs(f"{work}/logman-{n}.json"), runs(f"{work}/reports-{n}.json")
    def ms(d, k): return med(b["real_time"] for b in d[k]) if k in d else None
    def ratio(d, k, c): return med(b[c] for b in d[k]) if k in d and c in d[k][0] else None
    cat, cpsync = ms(lm, "BM_CatFile"), ms(rp, "BM_CpSync")
    rows.append((n, "Display Totals, every record", ms(lm, "BM_DisplayTotals/0"), "cat DB", ratio(lm, "BM_DisplayTotals/0", "times_read"), "<= 2x"))
    rows.append((n, "Display Totals, one-year range", ms(lm, "BM_DisplayTotals/1"), "cat DB", ratio(lm, "BM_DisplayTotals/1", "times_read"), "<= 2x"))
    # tags are kept only up to 300,000 records: no Mass Tag beyond
    rows.append((n, "Mass Tag (up to 300,000 records)", ms(lm, "BM_MassTag"), "cat DB", ratio(lm, "BM_MassTag", "times_read"), "<= 2x"))
    for a, name in ((1, "CSV"), (2, "fixed length"), (3, "dBASE III")):
        k = f"BM_Export/{a}"
        rows.append((n, f"export {name}", ms(rp, k), "cat OUT >NEW", ratio(rp, k, "times_out_write"), "<= 1.5x"))
    rows.append((n, "Inactivate All, every record", ms(lm, "BM_InactivateAll/0"), "cp DB X && sync X",
                 ratio(lm, "BM_InactivateAll/0", "times_copy_sync"), "<= 0.6x"))
    rows.append((n, "zap, half inactive", ms(rp, "BM_Zap"), "cp DB X && sync X", ratio(rp, "BM_Zap", "times_copy_sync"), "<= 0.6x"))
print("Each ratio: the median over the repetitions of a pass's times against its floor's, each floor measured")
print("beside its pass (every pair of a repetition counts);")
print("the floors do in this process what the command does (read in 128 KiB blocks, write them to a")
print("new file, force the copy to the disk), so that starting a program does not hide the work.")
print(f"{'records':>9}  {'pass':32} {'ms':>9}  {'floor':18} {'ratio':>7}  goal")
for n, name, t, floor, r, goal in rows:
    print(f"{n:>9}  {name:32} {'-' if t is None else round(t, 2):>9}  {floor:18} {'-' if r is None else f'{r:.2f}x':>7}  {goal}")
# cost as N grows: the spread of each pass's ratio over the sizes
print()
print("ratio spread over the sizes (goal: flat within 25%)")
for name in dict.fromkeys(r[1] for r in rows):
    rs = [r[4] for r in rows if r[1] == name and r[4]]
    if len(rs) > 1: print(f"  {name:32} {max(rs) / min(rs):.2f}")
def counter(path, name, c):
    return [b[c] for b in runs(path).get(name, []) if c in b]
first = {a: counter(f"{work}/start.json", f"BM_FirstFrame/{a}", "median_ms") for a in (0, 1)}
echo = {a: counter(f"{work}/echo.json", f"BM_KeyEcho/{a}", "p95_us") for a in (0, 1, 2)}
print()
print("the clock program in a pseudo terminal (medians over the repetitions)")
if first[0] and first[1]:
    print(f"  first frame: CHRONTBP {med(first[1]):.2f} ms, /bin/echo {med(first[0]):.2f} ms"
          f" (+{med(first[1]) - med(first[0]):.2f} ms)   goal: <= 5 ms")
if echo[0]:
    for a, name in ((1, "legacy terminal"), (2, "kitty terminal")):
        if echo[a]:
            print(f"  key echo p95, {name}: {med(echo[a]) / 1000:.3f} ms, bare bash {med(echo[0]) / 1000:.3f} ms"
                  f" (+{(med(echo[a]) - med(echo[0])) / 1000:.3f} ms)   goal: <= +1 ms")

# peak memory: CTLOGP itself in a pseudo terminal, from its start through Display Totals over
# every record (the process's VmHWM), and the peer's commands (GNU time's maximum resident set)
peer = os.path.join(work, "peer.txt")
got = {}
if os.path.exists(peer):
    for line in open(peer):
        n, cmd, fig = line.strip().split("|")
        if len(fig.split()) == 2:
            got.setdefault((int(n), cmd), []).append([float(x) for x in fig.split()])
print()
print("peak memory (median KB) and wall time (median s)")
print(f"{'records':>9}  {'program':34} {'peak KB':>9} {'s':>9}")
for n in sizes:
    lm = runs(f"{work}/logman-{n}.json")
    tt = lm.get("BM_TerminalTotals", [])
    if tt and "peak_MB" in tt[0]:
        print(f"{n:>9}  {'CTLOGP start-up + Display Totals':34} {med(b['peak_MB'] for b in tt) * 1024:9.0f} "
              f"{med(b['startup_ms'] + b['real_time'] for b in tt) / 1000:9.3f}")
    for cmd in ("summary :all", "export"):
        v = got.get((n, cmd))
        if v:
            print(f"{n:>9}  {'timew ' + cmd:34} {med(x[1] for x in v):9.0f} {med(x[0] for x in v):9.3f}")
PY
