#!/usr/bin/env bash
# Builds the benchmarks into build/ and runs them: the frame's parts and whole frames on the
# headless backend, then presenting on a private Xvfb. Prints every figure (median ns per
# operation), the frame's parts as multiples of the fill, and the budgets' ratios, all from
# this run, with PASS/FAIL: each whole headless frame (pointer moving every frame, pointer
# still, morph) against the memset of the back buffer (at most 4.5, 6 and 3 times), and the
# live demo's frame rate against a bare SDL2 loop's (at least 2 times): with the real pointer
# moving outside the window, and dotmorph --play of a long walk with the real pointer resting
# inside the window and outside it; the floor of presenting whole frames beside them; and, once
# tests/web/run.sh has built the page, the browser's step-mode frame against the native frame
# of the same walk (at most 2.5 times). The code paths are timed side by side.
#   ./bench.sh           everything; exits 1 when a budget is not met
#   BENCH_DIR=dir ./bench.sh   builds into another folder
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

dir=${BENCH_DIR:-build}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTMORPH_BENCH=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target dm_bench dm_present_bench dotmorph dotmorph-replay \
  dm_replay_model dm_pictures

out=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT

echo "== frame parts and whole headless frames"
"$dir/bench/dm_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/frame.json" --benchmark_out_format=json

# A private X server on a display number it picks itself and writes to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x16 -noreset -nolisten tcp 3>"$out/display" \
  >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$out/display" ]; then
  echo "bench.sh: Xvfb did not start:" >&2
  cat "$out/xvfb.log" >&2
  exit 1
fi
display=$(tr -dc 0-9 <"$out/display")

echo "== presenting on Xvfb :$display (1024x768x16)"
DISPLAY=":$display" "$dir/bench/dm_present_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out/present.json" --benchmark_out_format=json

# The live demo, the timedemo: a long pointer walk (moving, into and between the picture frames,
# off the window; no focus changes) played in the real window as fast as frames can be made.
python3 tools/soakwalk.py 20000 3 | grep -v -x -E 'inactive|active' >"$out/walk.txt"
echo close >>"$out/walk.txt"
# The real pointer rests inside the window, then outside it, taking turns: a playing script is
# the frames' pointer wherever the real one is.
warp() {
  DISPLAY=":$display" python3 - "$@" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong] + [ctypes.c_int] * 4 + \
    [ctypes.c_uint] * 2 + [ctypes.c_int] * 2
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("bench.sh: cannot open the X display to move the pointer")
x.XWarpPointer(d, 0, x.XDefaultRootWindow(d), 0, 0, 0, 0, 0, 0, int(sys.argv[1]), int(sys.argv[2]))
x.XSync(d, 0)
x.XCloseDisplay(d)
PY
}
echo "== the live demo: dotmorph --play, 20,000 frames of a pointer walk, the real pointer inside"
echo "   the window (at 512, 407 on the screen) and outside it (at 40, 40), taking turns"
for _ in 1 2 3; do
  warp 512 407
  DISPLAY=":$display" "$dir/dotmorph" --play "$out/walk.txt" | grep '^played' | sed 's/^/inside:  /' |
    tee -a "$out/played-inside"
  warp 40 40
  DISPLAY=":$display" "$dir/dotmorph" --play "$out/walk.txt" | grep '^played' | sed 's/^/outside: /' |
    tee -a "$out/played-outside"
done
cat "$out/played-inside" "$out/played-outside" >"$out/played"

# The replay tool's whole run over the walk beside the same frames drawn the straightforward way
# (the plain rules, and every frame filled, outlined, every dot plotted and copied whole),
# taking turns.
echo "== the replay tool against the straightforward model, the same walk"
for _ in 1 2 3; do
  python3 - "$dir" "$out" <<'PY' | tee -a "$out/replay"
import subprocess, sys, time
d, out = sys.argv[1], sys.argv[2]
walk = open(f"{out}/walk.txt", "rb").read()
def took(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, input=walk, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t
tool = took([f"{d}/dotmorph-replay", "--img", f"{d}/Img", "--bmp", f"{out}/last.bmp"])
model = took([f"{d}/bench/dm_replay_model", "--img", f"{d}/Img"])
print(f"replay tool {tool:.3f} s, straightforward model {model:.3f} s")
PY
done

# The Windows build under Wine on the same X server, when ./windows.sh test has built it and
# its Wine prefix.
wine_dir=build-windows
touch "$out/played-wine"
if command -v wine >/dev/null && [ -f "$wine_dir/dotmorph.exe" ] && [ -d "$wine_dir/wineprefix" ]; then
  echo "== the Windows build under Wine: dotmorph.exe --play, the same walk"
  cp "$out/walk.txt" "$wine_dir/bench-walk.txt"
  for _ in 1 2 3; do
    DISPLAY=":$display" WINEPREFIX="$PWD/$wine_dir/wineprefix" WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" wine "$wine_dir/dotmorph.exe" --play \
      "Z:$(realpath "$wine_dir/bench-walk.txt" | tr / '\\')" 2>/dev/null | tr -d '\r' |
      grep '^played' | tee -a "$out/played-wine" || true
  done
  rm -f "$wine_dir/bench-walk.txt"
else
  echo "== the Windows build under Wine: skipped (./windows.sh test builds it and its prefix)"
fi

# The browser's frame in the page's step mode (the page's own build and its scalar one, the
# page told there are no vector instructions) beside the native frame of the same walk (the
# replay tool on its default path, less its run over one line), taking turns, when
# tests/web/run.sh has built the page and set up the browser test.
touch "$out/stepframe"
if [ -f build-web/site/dotmorph-scalar.wasm ] && [ -d tests/web/node_modules/playwright-core ] &&
  command -v chromium >/dev/null; then
  echo "== the browser's step-mode frame beside the native frame, the same walk"
  for _ in 1 2 3; do
    python3 - "$dir" "$out" <<'PY' | tee -a "$out/stepframe"
import subprocess, sys, time
d, out = sys.argv[1], sys.argv[2]
walk = open(f"{out}/walk.txt", "rb").read()
frames = sum(1 for l in walk.split(b"\n") if l and l[:1] in b"-0123456789")
def took(script):
    t = time.perf_counter()
    subprocess.run([f"{d}/dotmorph-replay", "--img", f"{d}/Img"], input=script,
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t
whole, one = took(walk), took(walk.split(b"\n")[0] + b"\n")
print(f"native {(whole - one) * 1e6 / (frames - 1):.2f} {frames}")
PY
    node tests/web/stepframe.mjs "$out/walk.txt" 1 | tee -a "$out/stepframe"
  done
else
  echo "== the browser's step-mode frame: SKIPPED (tests/web/run.sh builds the page and the browser test)"
fi

python3 - "$out/frame.json" "$out/present.json" "$out/played" "$out/played-wine" "$out/replay" \
  "$out/played-inside" "$out/played-outside" "$out/stepframe" <<'PY'
import json, sys

def medians(path):
    got = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/")[0]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        got[name] = (b["real_time"] * scale, b.get("items_per_second"))
    return got

frame = medians(sys.argv[1])
present = medians(sys.argv[2])
print("\n== figures (median of the repetitions)")
print(f"{'benchmark':28} {'ns/op':>12} {'frames/s':>10}")
for name, (ns, ips) in list(frame.items()) + list(present.items()):
    rate = f"{ips:10.0f}" if ips else ""
    print(f"{name[3:]:28} {ns:12.0f} {rate:>10}")

failed = False
floor = frame["BM_FillFloor"][0]
print("\n== the frame's parts, as multiples of the fill (each part timed alone)")
for n in ("BM_MoveDotsSwarmMoving", "BM_MoveDotsSwarmStill", "BM_MoveDotsPlainSwarmMoving",
          "BM_MoveDotsMorph", "BM_SetDotTargetsSwarm", "BM_SetDotTargetsMorph",
          "BM_DrawDotsSeeded", "BM_DrawDotsSwarm", "BM_ClearBackBuffer", "BM_SurfaceFill"):
    if n in frame:
        print(f"  {n[3:]:26} {frame[n][0] / floor:6.2f}")
print("\n== budget (whole headless frames / the fill of the back buffer, same run)")
for n, limit in (("BM_FrameSwarmMoving", 4.5), ("BM_FrameSwarmStill", 6.0), ("BM_FrameMorph", 3.0)):
    ratio = frame[n][0] / floor
    ok = ratio <= limit
    failed |= not ok
    print(f"{n[8:] + ' / fill:':24} {ratio:6.2f}  (budget <= {limit:.2f})  {'PASS' if ok else 'FAIL'}")
print("\n== the code paths side by side, as multiples of the fill, same run "
      "(the figures above take the widest path; a path this processor lacks says SKIPPED)")
paths = (("Scalar", "scalar"), ("AVX2", "AVX2"), ("AVX512", "AVX-512"))
print(f"  {'':26}" + "".join(f"{label:>10}" for _, label in paths))
for n in ("BM_MoveDotsSwarmMoving", "BM_MoveDotsSwarmStill", "BM_MoveDotsMorph", "BM_DrawDotsSwarm",
          "BM_FrameSwarmMoving", "BM_FrameSwarmStill", "BM_FrameMorph"):
    cells = [f"{frame[n + s][0] / floor:10.2f}" if n + s in frame else f"{'SKIPPED':>10}"
             for s, _ in paths]
    print(f"  {n[3:]:26}" + "".join(cells))
bare = present["BM_PresentBareSDL2"][1]
shm_floor = present["BM_PresentFloor"][1]
def played(path):
    rates = sorted(float(l.split(":")[-1].split()[0]) for l in open(path) if l.strip())
    return rates[len(rates) // 2] if rates else None, len(rates)
live, runs = played(sys.argv[3])
print("\n== presenting on the 16-bit Xvfb: frame rates against the bare SDL2 loop "
      f"({bare:.0f} frames/s) and the floor ({shm_floor:.0f} frames/s), same run")
for n in ("BM_PresentDemoStill", "BM_PresentDemoMoving", "BM_PresentDemoMovingOutside"):
    fps = present[n][1]
    print(f"  {n[3:]:26} {fps:8.0f} frames/s  {fps / bare:6.2f} x bare loop  "
          f"{fps / shm_floor:6.2f} x floor")
inside, runs_in = played(sys.argv[6])
outside, runs_out = played(sys.argv[7])
for label, fps, n in (("--play, pointer inside", inside, runs_in),
                      ("--play, pointer outside", outside, runs_out)):
    print(f"  {label:26} {fps:8.0f} frames/s  {fps / bare:6.2f} x bare loop  "
          f"{fps / shm_floor:6.2f} x floor  (median of {n} runs)")
for label, fps in (("live demo, pointer moving outside", present["BM_PresentDemoMovingOutside"][1]),
                   ("--play, real pointer inside", inside), ("--play, real pointer outside", outside)):
    ok = fps >= 2.0 * bare
    failed |= not ok
    print(f"{label + ' / bare loop:':46} {fps / bare:6.2f}  (budget >= 2.00)  "
          f"{'PASS' if ok else 'FAIL'}")
pairs = [l.split() for l in open(sys.argv[5]) if l.strip()]
ratios = sorted(float(p[2]) / float(p[6]) for p in pairs)
ratio = ratios[len(ratios) // 2]
ok = ratio <= 0.4
failed |= not ok
print(f"replay tool / straightforward model: {ratio:6.2f}  (median of {len(ratios)} pairs; "
      f"budget <= 0.40)  {'PASS' if ok else 'FAIL'}")
wine, runs = played(sys.argv[4])
if wine:
    ok = wine >= 0.6 * live
    failed |= not ok
    print(f"Windows build under Wine: {wine:.0f} frames/s (median of {runs} runs)")
    print(f"Wine / Linux live demo: {wine / live:6.2f}  (budget >= 0.60)  {'PASS' if ok else 'FAIL'}")
steps = {}
for l in open(sys.argv[8]):
    f = l.split()
    if f and f[0] in ("native", "stepframe"):
        key = "native" if f[0] == "native" else f[1]
        steps.setdefault(key, []).append((float(f[1 if f[0] == "native" else 2]),
                                           float(f[4]) if len(f) > 4 else 0.0))
def median_of(key, at=0):
    values = sorted(v[at] for v in steps.get(key, []))
    return values[len(values) // 2] if values else None
native, vector, scalar = median_of("native"), median_of("vector"), median_of("scalar")
if native and vector and scalar:
    print(f"\n== the browser's step-mode frame against the native frame of the same walk "
          f"(medians of {len(steps['native'])} rounds)")
    print(f"  native frame (replay tool)   {native:8.2f} us")
    for label, key, value in (("page, vector build", "vector", vector),
                              ("page, scalar build", "scalar", scalar)):
        print(f"  {label:28} {value:8.2f} us  {value / native:6.2f} x native  "
              f"(of it presenting {median_of(key, 1):6.2f} us)")
    ok = vector <= 2.5 * native
    failed |= not ok
    print(f"browser step-mode frame / native frame: {vector / native:6.2f}  (budget <= 2.50)  "
          f"{'PASS' if ok else 'FAIL'}")
else:
    print("\nbrowser step-mode frame / native frame: SKIPPED (no page built)")
sys.exit(1 if failed else 0)
PY
