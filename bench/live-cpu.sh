#!/bin/bash
# The built-in synthesizer's cost beside FluidSynth's own, side by side on a JACK
# dummy server of their own: CPU (percent of one core) while both play the same
# song with the same sound font, then while idle (Bivoxa paused through MPRIS,
# fluidsynth waiting at its shell), the time Bivoxa takes to exit after SIGTERM
# closes its window, and playing once more without a window (--headless). Runs
# under its own D-Bus session.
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

# Percent of one core each of the processes named used over the next $Seconds seconds,
# from the time the scheduler counts each thread to the nanosecond, looked at every
# 50 ms so that a thread ending meanwhile keeps what it ran. (The clock ticks of
# /proc/PID/stat are samples at the timer's tick: a thread that wakes on a timer, as
# both programs' idle threads do, tends to run just when the tick samples and is
# charged whole ticks, several times what it ran.)
measure() {
    python3 - "$Seconds" "$@" <<'PYTHON'
import glob, sys, time
seconds, pids = float(sys.argv[1]), sys.argv[2:]
def read(pid):
    runs = {}
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            runs[path] = int(open(path).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return runs
start = {pid: read(pid) for pid in pids}
last = {pid: dict(start[pid]) for pid in pids}
end = time.monotonic() + seconds
while time.monotonic() < end:
    time.sleep(0.05)
    for pid in pids:
        last[pid].update(read(pid))
print(" ".join("%.2f" % (100 * sum(ns - start[pid].get(path, 0) for path, ns in last[pid].items()) / 1e9 / seconds)
               for pid in pids))
PYTHON
}

python3 "$Here/make-busy-song.py" "$Work/song.mid" $((Seconds * 2 + 30))
jackd -n "$Server" -d dummy -r 48000 -p 256 >"$Work/jackd.log" 2>&1 &
Pids+=($!)
export JACK_DEFAULT_SERVER=$Server
sleep 2

mkdir -p "$Work/home" "$Work/run" && chmod 700 "$Work/run"
# Settings of its own: every channel to the built-in synthesizer, with fluidsynth's sound font.
Settings="$Work/home/config/Marvessa/Bivoxa OEM"
mkdir -p "$Settings"
cat >"$Settings/config.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<!--Do not remove comment lines! Nie usuwaj komentarzy-->
<!--Bivoxa OEM-->
<!--Version: 2009.1.0a-->
<!--E-mail: bivoxa@marvessa.example-->
  <Settings>
    <MIDISettings>
      <MIDIInputs/>
      <MIDIOutputs>
        <PortAIndex>Syntezator wbudowany</PortAIndex>
        <PortBIndex>(Brak)</PortBIndex>
        <SMFMask>65535</SMFMask>
      </MIDIOutputs>
      <SoundFont>$SoundFont</SoundFont>
      <SendSysex>0</SendSysex>
    </MIDISettings>
  </Settings>
XML
# Becomes the command, run in the program's own home with its synthesizer on JACK:
# for the background (&), where $! is then the command's own process.
in_own_home() {
    HOME="$Work/home" XDG_CONFIG_HOME="$Work/home/config" XDG_DATA_HOME="$Work/home/data" \
        XDG_STATE_HOME="$Work/home/state" XDG_RUNTIME_DIR="$Work/run" QT_QPA_PLATFORM=offscreen \
        BIVOXA_MIDI_API=${BIVOXA_MIDI_API:-jack} BIVOXA_SYNTH_AUDIO=jack exec "$@"
}
in_own_home "$Bivoxa" "$Work/song.mid" >"$Work/bivoxa.log" 2>&1 &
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
sleep 8 # the reverb's tail dies away, and the synthesizer's JACK client goes to sleep
read -r Ours Theirs < <(measure "$Bivoxa_Pid" "$Idle_Pid")
echo "paused:  bivoxa $Ours %, fluidsynth idle $Theirs % of a core"

Start=$(date +%s.%N)
kill -TERM "$Bivoxa_Pid"
wait "$Bivoxa_Pid" 2>/dev/null || true
End=$(date +%s.%N)
echo "exit after SIGTERM: $(awk -v a="$Start" -v b="$End" 'BEGIN { printf "%.3f", b - a }') s"

# The same song once more without a window, beside fluidsynth playing it again.
kill "$Idle_Pid"
wait "$Idle_Pid" 2>/dev/null || true
in_own_home "$Bivoxa" --headless "$Work/song.mid" >"$Work/bivoxa-headless.log" 2>&1 &
Headless_Pid=$!
Pids+=("$Headless_Pid")
fluidsynth -a jack -i -q -g 0.2 "$SoundFont" "$Work/song.mid" >"$Work/fluidsynth-again.log" 2>&1 &
Again_Pid=$!
Pids+=("$Again_Pid")
sleep 8
read -r Ours Theirs < <(measure "$Headless_Pid" "$Again_Pid")
echo "playing without a window: bivoxa --headless $Ours %, fluidsynth $Theirs % of a core (ratio $(awk -v a="$Ours" -v b="$Theirs" 'BEGIN { printf "%.2f", a / b }'))"
