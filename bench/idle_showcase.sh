#!/usr/bin/env bash
# The idle cost of the engine's showcase: starts the program on its data, lets
# it settle, then reads its CPU time from /proc over ten seconds and prints it
# as a share of one core, with the busiest threads. A still scene at 60
# frames a second should cost little. Runs headless unless DISPLAY is set
# (then it runs in that display's window). Another program (the game,
# build-bench/bin/Vellumore5Main) can be named instead; the game idles in its
# main menu after its splash (KB2_IDLE_SETTLE=14), or in a round
# (KB2_START_ROUND=LEM: the script first makes a player through the main
# menu's new-player dialog, then starts the round and presses its intro's
# Play button). Prints the load average beside the figure.
#
#   bench/idle_showcase.sh [program]    (default: build-bench/showcase/bin/Showcase)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build-bench/showcase/bin/Showcase}")
settle=${KB2_IDLE_SETTLE:-4}
window=10

if [ ! -x "$program" ]; then
    echo "no program at $program (build it with -DKB2_BENCH=ON first)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    export KB2_HEADLESS=1 SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# A settings folder of its own, so the run neither reads nor changes the
# user's, and a runtime folder of its own, so that another copy of the game on
# the machine does not keep it from starting.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"

cd "$(dirname "$program")"
# Starts the program in the background, again while another copy of the
# game on the machine keeps it from starting.
start_program() {
    for _ in $(seq 40); do
        "$@" >/dev/null 2>&1 &
        pid=$!
        sleep 2
        if kill -0 "$pid" 2>/dev/null; then
            return
        fi
        sleep 1
    done
}
if [ -n "${KB2_START_ROUND:-}" ]; then
    printf '700 text Bench\n705 key Return\n' >"$home/player.txt"
    for _ in $(seq 40); do
        if env -u KB2_START_ROUND KB2_FRAME_MS=16 KB2_INPUT_FILE="$home/player.txt" KB2_QUIT_AFTER_FRAMES=760 \
            "$program" >/dev/null 2>&1; then
            break
        fi
        sleep 1
    done
    printf '200 click left 400 455\n' >"$home/play.txt"
    export KB2_INPUT_FILE="$home/play.txt"
fi
start_program "$program"
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap 'stop; rm -rf "$home"' EXIT
sleep "$((settle > 2 ? settle - 2 : 0))"
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before it was measured" >&2
    exit 1
fi

ticks=$(getconf CLK_TCK)
# utime + stime of the process, and of each thread by name.
cpu() { sed -E 's/^.*\) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
threads() {
    for task in /proc/"$pid"/task/*; do
        [ -r "$task/stat" ] || continue
        # After the name in parentheses: state is field 1, utime 12, stime 13.
        time=$(sed -E 's/^.*\) //' "$task/stat" | awk '{ print $12 + $13 }')
        echo "${task##*/} $time $(tr ' ' '_' <"$task/comm")"
    done
}
before=$(cpu)
threads >"$home/before"
start=$(date +%s.%N)
sleep "$window"
after=$(cpu)
end=$(date +%s.%N)
threads >"$home/after"

echo "idle $(basename "$program") ($([ -n "${KB2_HEADLESS:-}" ] && echo headless || echo "display $DISPLAY")), $window s after $settle s of start-up, load $(cut -d' ' -f1 /proc/loadavg):"
awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v t="$ticks" \
    'BEGIN { printf "  CPU: %.1f%% of one core\n", 100 * (a - b) / t / (e - s) }'
echo "  busiest threads (% of one core):"
join <(sort "$home/before") <(sort "$home/after") |
    awk -v t="$ticks" -v w="$window" '{ printf "%6.1f  %s\n", 100 * ($4 - $2) / t / w, $3 }' |
    sort -rn | head -n 12
