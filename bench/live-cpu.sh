#!/bin/bash
# The built-in synthesizer's cost beside FluidSynth's own, side by side on a JACK
# dummy server of their own: CPU (percent of one core) while both play the same
# song with the same sound font, then while idle (Bivoxa paused through MPRIS,
# fluidsynth waiting at its shell), and the time Bivoxa takes to exit after
# SIGTERM closes its window. Runs under its own D-Bus session.
#
# Bivoxa's MIDI devices are JACK's (its own JACK client runs beside the
# synthesizer's); BIVOXA_MIDI_API=loopback BIVOXA_LOOPBACK_SYNTH=1 leaves the
# synthesizer alone on JACK, as a desktop whose MIDI devices are ALSA's has it.
#
#   bench/live-cpu.sh BIVOXA [SOUND_FONT] [SECONDS]
#
# Needs jackd, fluidsynth, dbus-run-session and python3; the song is made by
# make-busy-song.py beside this script. Nothing of the user's own settings is read
# or written: the program runs in a home of its own.
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${BIVOXA_LIVE_CPU_INNER:-}" ]; then
    exec env BIVOXA_LIVE_CPU_INNER=1 dbus-run-session -- "$0" "$@"
fi

Bivoxa=$(readlink -f "${1:?usage: live-cpu.sh BIVOXA [SOUND_FONT] [SECONDS]}")
SoundFont=${2:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
Seconds=${3:-20}
Here=$(dirname "$(readlink -f "$0")")
Work=$(mktemp -d)
Server=${BIVOXA_BENCH_SERVER:-bx-bench-$$}
Pids=()

cleanup() {
    for Pid in "${Pids[@]}"; do kill "$Pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$Work"
}
trap cleanup EXIT

# Clock ticks (user + system) a process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Percent of one core each of the processes named used over the next $Seconds seconds.
measure() {
    local Before=() Pid
    for Pid in "$@"; do Before+=("$(ticks "$Pid")"); done
    sleep "$Seconds"
    local I=0 Hz
    Hz=$(getconf CLK_TCK)
    for Pid in "$@"; do
        awk -v a="${Before[$I]}" -v b="$(ticks "$Pid")" -v s="$Seconds" -v hz="$Hz" \
            'BEGIN { printf "%.2f ", 100 * (b - a) / hz / s }'
        I=$((I + 1))
    done
    echo
}

python3 "$Here/make-busy-song.py" "$Work/song.mid" $((Seconds * 2 + 30))
jackd -n "$Server" -d dummy -r 48000 -p 256 >"$Work/jackd.log" 2>&1 &
Pids+=($!)
export JACK_DEFAULT_SERVER=$Server
sleep 2

mkdir -p "$Work/home" "$Work/run" && chmod 700 "$Work/run"
HOME="$Work/home" XDG_CONFIG_HOME="$Work/home/config" XDG_DATA_HOME="$Work/home/data" \
    XDG_STATE_HOME="$Work/home/state" XDG_RUNTIME_DIR="$Work/run" QT_QPA_PLATFORM=offscreen \
    BIVOXA_MIDI_API=${BIVOXA_MIDI_API:-jack} BIVOXA_SYNTH_AUDIO=jack "$Bivoxa" "$Work/song.mid" >"$Work/bivoxa.log" 2>&1 &
Bivoxa_Pid=$!
Pids+=("$Bivoxa_Pid")
fluidsynth -a jack -i -q -g 0.2 "$SoundFont" "$Work/song.mid" >"$Work/fluidsynth.log" 2>&1 &
Fluid_Pid=$!
Pids+=("$Fluid_Pid")
sleep 8 # both load the sound font and start

read -r Ours Theirs < <(measure "$Bivoxa_Pid" "$Fluid_Pid")
echo "playing: bivoxa $Ours %, fluidsynth $Theirs % of a core (ratio $(awk -v a="$Ours" -v b="$Theirs" 'BEGIN { printf "%.2f", a / b }'))"

kill "$Fluid_Pid"
wait "$Fluid_Pid" 2>/dev/null || true
mkfifo "$Work/shell"
exec 3<>"$Work/shell" # fluidsynth's shell waits on it for commands that never come
fluidsynth -a jack -q -g 0.2 "$SoundFont" <&3 >"$Work/fluidsynth-idle.log" 2>&1 &
Idle_Pid=$!
Pids+=("$Idle_Pid")
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.bivoxa /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Player.Pause
sleep 5 # the reverb's tail dies away
read -r Ours Theirs < <(measure "$Bivoxa_Pid" "$Idle_Pid")
echo "paused:  bivoxa $Ours %, fluidsynth idle $Theirs % of a core"

Start=$(date +%s.%N)
kill -TERM "$Bivoxa_Pid"
wait "$Bivoxa_Pid" 2>/dev/null || true
End=$(date +%s.%N)
echo "exit after SIGTERM: $(awk -v a="$Start" -v b="$End" 'BEGIN { printf "%.3f", b - a }') s"
