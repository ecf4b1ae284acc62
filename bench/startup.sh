#!/usr/bin/env bash
# Start-up to the first frame, headless: the engine's showcase and the game
# (Vellumore5Main, to the first frame of its splash), each started with
# KB2_QUIT_AFTER_FRAMES=1 (it starts, draws one frame and ends), against a
# minimal SDL2 program that does the same (video and audio started on the
# same drivers, the audio device opened with the same 512-frame buffer the
# engine's sound output asks for, a full-screen window on the desktop (each
# program has a peer run of its own), one frame drawn into its surface
# without a GL renderer behind it, as the engine does headless, then
# SDL_Quit). The programs' runs are full screen: the bench's settings folder
# is its own, so each run is a player's first start, which is full screen,
# and a window as large as the desktop is full screen anyway (the offscreen
# driver's desktop is 1024x768); the game draws its 800x600 frame and shows
# it stretched to the screen, the peer fills the screen's surface. All are run as whole processes, in interleaved
# rounds (the order turned every round), after one warm-up run each (so the
# settings and the file cache are as on a second launch); prints the medians
# of wall time and of peak memory, their ratios to SDL2 alone and the load
# average. Other programs can be named instead.
#
# Every run ends by closing its audio device, and SDL2's audio thread only
# sees the close when it next wakes (once a buffer, 11.6 ms at 512 frames)
# and then waits two buffers more: a run's time moves in steps of a buffer
# with where its first frame ends between two of those wake-ups, counted
# from when it opened the device. Work done before the audio device opens
# shows in full; work after it shows only when it moves the end across a
# wake-up.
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
#include <stdlib.h>
/* peer [width height]: the window's size when it is not full screen */
int main(int argc, char** argv)
{
    const int width = argc > 2 ? atoi(argv[1]) : 1024;
    const int height = argc > 2 ? atoi(argv[2]) : 768;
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
    SDL_Window* window = SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP);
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
# A settings folder of its own, so the runs neither read nor change the user's,
# and a runtime folder of its own, so that a copy of the game started by
# someone else (a test) does not make a run fail its single-instance check.
mkdir -m 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"

# One run of a command line: wall milliseconds and peak memory (KB) on one
# line. A run that fails (the game refuses to start while another copy of
# it runs on the machine) is not counted: it is run again.
run() {
    local start end try
    for try in $(seq 40); do
        start=$EPOCHREALTIME
        if (cd "$(dirname "$1")" && /usr/bin/time -f "%M" -o "$work/memory" "$@" >/dev/null 2>&1); then
            break
        fi
        if [ "$try" -eq 40 ]; then
            echo "$1 did not run" >&2
            exit 1
        fi
        sleep 0.5
    done
    end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }') $(cat "$work/memory")"
}

# The window size in a program's manifest (its data folder beside it, or one
# or two folders up, as the programs look for it).
window_size() {
    local dir manifest
    dir=$(dirname "$1")
    for manifest in "$dir/data" "$dir/../data" "$dir/../../data"; do
        manifest="$manifest/properties/application.xml"
        if [ -f "$manifest" ]; then
            grep -o '<command name="gamewindow"[^>]*' "$manifest" |
                sed -E 's/.*width="([0-9]+)".*height="([0-9]+)".*/\1 \2/' | head -n 1
            return
        fi
    done
    echo "1024 768"
}

# Each program, then its peer (given the program's window size, which it
# has only when not full screen); every round starts one further on in the
# list.
commands=()
for program in "${programs[@]}"; do
    commands+=("$program" "$work/peer $(window_size "$program")")
done
count=${#commands[@]}
for i in $(seq 0 $((count - 1))); do
    # shellcheck disable=SC2086
    run ${commands[$i]} >/dev/null
    : >"$work/times.$i"
done
for round in $(seq "$rounds"); do
    for k in $(seq 0 $((count - 1))); do
        i=$(((round + k) % count))
        # shellcheck disable=SC2086
        run ${commands[$i]} >>"$work/times.$i"
    done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "start-up to the first frame, headless, medians of $rounds interleaved runs (load $(cut -d' ' -f1 /proc/loadavg)):"
printf "  %-16s %9s %8s %8s %8s\n" program ms MB "ms ratio" "MB ratio"
for i in $(seq 0 2 $((count - 1))); do
    name=$(basename "${commands[$i]}")
    ms=$(cut -d' ' -f1 "$work/times.$i" | median)
    kb=$(cut -d' ' -f2 "$work/times.$i" | median)
    peer_ms=$(cut -d' ' -f1 "$work/times.$((i + 1))" | median)
    peer_kb=$(cut -d' ' -f2 "$work/times.$((i + 1))" | median)
    awk -v o="$ms" -v p="$peer_ms" -v om="$kb" -v pm="$peer_kb" -v name="$name" 'BEGIN {
        printf "  %-16s %9.1f %8.1f %7.2fx %7.2fx\n", name, o, om / 1024, o / p, om / pm
        printf "  %-16s %9.1f %8.1f\n", "SDL2 alone", p, pm / 1024
    }'
done
