#!/usr/bin/env bash
# Runs every benchmark program of a build (build/bin/bench_*) one after another and prints
# one ratio line per figure: each measurement against the reference measured in the same
# run. Google Benchmark programs are read from their JSON output; other programs print
# their own figure lines, which are passed through.
#
#   scripts/bench-all.sh [build-dir]      (default: build)
#   BENCH_FILTER=regex scripts/bench-all.sh   passes --benchmark_filter to every program
set -euo pipefail

build="${1:-build}"
shopt -s nullglob
programs=("$build"/bin/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no benchmark programs in $build/bin (build with -DOVN_BUILD_BENCH=ON)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

for program in "${programs[@]}"; do
  name="$(basename "$program")"
  [ -x "$program" ] || continue
  echo "== $name"
  if "$program" --benchmark_list_tests=true >/dev/null 2>&1; then
    args=(--benchmark_out="$work/$name.json" --benchmark_out_format=json)
    [ -n "${BENCH_FILTER:-}" ] && args+=(--benchmark_filter="$BENCH_FILTER")
    if ! "$program" "${args[@]}" >"$work/$name.txt" 2>&1; then
      echo "  FAILED (see output below)"; sed 's/^/  | /' "$work/$name.txt"; status=1; continue
    fi
    python3 - "$name" "$work/$name.json" <<'PY'
import json, re, sys

program, path = sys.argv[1], sys.argv[2]
# Which measurement is read against which anchor. A benchmark whose name holds
# "Reference" is an anchor for every other benchmark of its program.
ANCHORS = {
    "bench_frames": [(r"^I420_(?!Libyuv|OpenCv)", ["I420_Libyuv", "I420_OpenCv", "Bgr_Memcpy"]),
                     (r"^Nv12_(?!Libyuv|OpenCv)", ["Nv12_Libyuv", "Nv12_OpenCv", "Bgr_Memcpy"])],
    "bench_engine": [(r"^BM_VerifyCache", ["BM_Sha1sumReference"])],
    "bench_framework": [(r"^FrameworkEvent", ["RawHostEvent"]), (r"^FrameworkTargetList", ["RawTargetList"]),
                        (r"^MaskPlateText", ["CopyPlateText"])],
}
with open(path) as f:
    runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
times = {b["name"]: b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")] for b in runs}
rules = ANCHORS.get(program, [])
references = [n for n in times if "Reference" in n]
anchored = set(n for _, anchors in rules for a in anchors for n in times if n == a or n.startswith(a + "/")) \
    | set(references)

def human(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"

# Channels: frames per second of all channels together against one channel alone.
fps = {b["name"]: b["fps"] for b in runs if "fps" in b}
single = next((v for n, v in fps.items() if n.endswith("threads:1")), 0)
if program == "bench_channels":
    for b in runs:
        line = f"  {b['name']}: {b['fps']:.1f} frames/s in all, {b['fps_per_channel']:.1f} per channel"
        if single > 0:
            line += f" = {b['fps'] / single:.2f}x one channel"
        print(line)
    sys.exit(0)

for name, ns in times.items():
    if name in anchored:
        continue
    # Programs with their own rules compare only what the rules name; others use "Reference".
    anchors = [a for pattern, group in rules if re.search(pattern, name) for a in group] if rules else references
    # An anchor is named without the options Google Benchmark appends ("/real_time", ...).
    resolved = [(a, next((n for n in times if n == a or n.startswith(a + "/")), None)) for a in anchors]
    parts = [f"{ns / times[n]:.2f}x {a}" for a, n in resolved if n is not None and times[n] > 0]
    line = f"  {name}: {human(ns)}"
    if parts:
        line += " = " + ", ".join(parts)
    counters = {k: v for k, v in next(b for b in runs if b["name"] == name).items()
                if k not in ("name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
                             "iterations", "real_time", "cpu_time", "time_unit", "family_index",
                             "per_family_instance_index", "aggregate_name", "label", "bytes_per_second",
                             "items_per_second") and isinstance(v, (int, float))}
    if counters:
        line += " (" + ", ".join(f"{k} {v:.4g}" for k, v in counters.items()) + ")"
    print(line)
PY
  else
    if ! "$program" >"$work/$name.txt" 2>&1; then
      echo "  FAILED"; status=1
    fi
    sed 's/^/  /' "$work/$name.txt"
  fi
done
exit $status
