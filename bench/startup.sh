#!/usr/bin/env bash
# Start-up to the first frame, headless: the engine's showcase and the game
# (Vellumore5Main, to the first frame of its splash), each started with
# KB2_QUIT_AFTER_FRAMES=1 (it starts, draws one frame and ends), against a
# minimal SDL2 program that does the same (video and audio started on the
# same drivers, the audio device opened with the same 512-frame buffer the
# engine's sound output asks for, a window of the same size, one frame drawn
# into its surface without a GL renderer behind it, as the engine does
# headless, then SDL_Quit). All are run as whole processes, in interleaved
# rounds (the order turned every round), after one warm-up run each (so the
# settings and the file cache are as on a second launch); prints the medians
# of wall time and of peak memory, their ratios to SDL2 alone and the load
# average. Other programs can be named instead.
#
#   bench/startup.sh [rounds] [program...]
#     (default: 15 rounds of build-bench/showcase/bin/Showcase and build-bench/bin/Vellumore5Main)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
shift || true
if [ $# -eq 0 ]; then
    set -- "$root/build-bench/showcase/bin/Showcase" "$root/build-bench/bin/Vellumore5Main"
fi
programs=()
for program in "$@"; do
    program=$(realpath "$program")
    if [ ! -x "$program" ]; then
        echo "no program at $program (build it with -DKB2_BENCH=ON first)" >&2
        exit 1
    fi
    programs+=("$program")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peer, built here from its few lines with SDL2's own flags.
cat >"$work/peer.c" <<'PEER'
#include <SDL.h>
int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    /* Frames drawn by the program into the window's own surface, as the
       engine does headless: no GL renderer behind the surface. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)
        return 1;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512; /* as the engine's sound output */
    SDL_AudioDeviceID audio = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (audio)
        SDL_PauseAudioDevice(audio, 0);
    SDL_Window* window = SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : NULL;
    if (!surface)
        return 1;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 40, 90, 200));
    SDL_UpdateWindowSurface(window);
    if (audio)
        SDL_CloseAudioDevice(audio);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
PEER
# shellcheck disable=SC2046
cc -O2 -o "$work/peer" "$work/peer.c" $(pkg-config --cflags --libs sdl2)

export KB2_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KB2_QUIT_AFTER_FRAMES=1
# A settings folder of its own, so the runs neither read nor change the user's.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# One run: wall milliseconds and peak memory (KB) on one line.
run() {
    local start end
    start=$EPOCHREALTIME
    (cd "$(dirname "$1")" && /usr/bin/time -f "%M" -o "$work/memory" "$1" >/dev/null 2>&1)
    end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }') $(cat "$work/memory")"
}

# The peer is run last of the list; every round starts one further on.
all=("${programs[@]}" "$work/peer")
count=${#all[@]}
for i in $(seq 0 $((count - 1))); do
    run "${all[$i]}" >/dev/null
    : >"$work/times.$i"
done
for round in $(seq "$rounds"); do
    for k in $(seq 0 $((count - 1))); do
        i=$(((round + k) % count))
        run "${all[$i]}" >>"$work/times.$i"
    done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peer=$((count - 1))
peer_ms=$(cut -d' ' -f1 "$work/times.$peer" | median)
peer_kb=$(cut -d' ' -f2 "$work/times.$peer" | median)
echo "start-up to the first frame, headless, medians of $rounds interleaved runs (load $(cut -d' ' -f1 /proc/loadavg)):"
printf "  %-16s %8s %8s %8s %8s\n" program ms MB "ms ratio" "MB ratio"
for i in $(seq 0 $((count - 1))); do
    name=$(basename "${all[$i]}")
    [ "$i" -eq "$peer" ] && name="SDL2 alone"
    ms=$(cut -d' ' -f1 "$work/times.$i" | median)
    kb=$(cut -d' ' -f2 "$work/times.$i" | median)
    awk -v o="$ms" -v p="$peer_ms" -v om="$kb" -v pm="$peer_kb" -v name="$name" 'BEGIN {
        printf "  %-16s %8.1f %8.1f %7.2fx %7.2fx\n", name, o, om / 1024, o / p, om / pm
    }'
done
