#!/usr/bin/env bash
# Makes the game's sounds with sox: the background loop (mp3) and the four effects (wav).
#   tools/sound-art/make-sounds.sh [output folder]   (default: resources/sounds)
# Needs sox and, for the mp3, libsox-fmt-mp3. Runs in repeatable mode, so the same sox gives
# the same files.
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=${1:-resources/sounds}
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

RATE=22050
# Intermediate files in float, so mixing many layers neither clips nor loses bits.
FLOAT=(-r "$RATE" -c 1 -e floating-point -b 32)
SOX=(sox -R -V1)

# note FILE START LENGTH TYPE SEMITONES FADEOUT VOLUME
# One note at START seconds; SEMITONES counts from A4 (440 Hz), as sox's %n does.
note() {
  local file=$1 start=$2 len=$3 type=$4 semi=$5 fadeout=$6 vol=$7
  "${SOX[@]}" -n "${FLOAT[@]}" "$file" synth "$len" "$type" "%$semi" \
    fade q 0.004 "$len" "$fadeout" vol "$vol" pad "$start"
}

mixall() {  # mixall OUTPUT INPUT...: sums the inputs at full level
  local out=$1; shift
  local args=()
  for f in "$@"; do args+=(-v 1 "$f"); done
  if [ $# -eq 1 ]; then cp "$1" "$out"; else "${SOX[@]}" -m "${args[@]}" "$out"; fi
}

# ---- background.mp3: 4 bars at 96 bpm (10 s), Cmaj7 - Am7 - Fmaj7 - G, a plucked arpeggio over
# a soft pad and a light shaker. The last eighth is a rest and the end fades out, so the seam is
# quiet: the few milliseconds of silence an mp3 decoder adds at the loop point go unheard.
BEAT=0.625
BAR=2.5
LOOP=10
ARP=(
  "-9 -2 2 7 3 2 -2 -5"
  "-12 -5 -2 3 0 -2 -5 -9"
  "-16 -9 -5 0 -4 -5 -9 -12"
  "-14 -7 -2 2 5 2 -2 r"
)
PAD=(
  "-21 -14 -5"
  "-24 -17 -9"
  "-28 -21 -12"
  "-26 -19 -10"
)
BASS=(-21 -24 -28 -26)
layers=()
n=0
for bar in 0 1 2 3; do
  barStart=$(echo "$bar * $BAR" | bc -l)
  i=0
  for semi in ${ARP[$bar]}; do
    start=$(echo "$barStart + $i * $BEAT / 2" | bc -l)
    i=$((i + 1))
    [ "$semi" = r ] && continue
    # Stressed first and fifth eighths, quieter in between.
    vol=0.22; { [ $i -eq 1 ] || [ $i -eq 5 ]; } && vol=0.3
    note "$WORK/arp$n.wav" "$start" 1.1 pluck "$semi" 1.0 "$vol"
    layers+=("$WORK/arp$n.wav"); n=$((n + 1))
  done
  for semi in ${PAD[$bar]}; do
    # The pad swells in and overlaps the next bar's, so the chords change smoothly.
    "${SOX[@]}" -n "${FLOAT[@]}" "$WORK/pad$n.wav" synth 3.1 sine "%$semi" \
      vol 0.09 fade h 0.6 3.1 0.9 pad "$barStart"
    layers+=("$WORK/pad$n.wav"); n=$((n + 1))
  done
  for half in 0 1; do
    start=$(echo "$barStart + $half * $BAR / 2" | bc -l)
    note "$WORK/bass$n.wav" "$start" 1.2 triangle "${BASS[$bar]}" 1.1 0.35
    layers+=("$WORK/bass$n.wav"); n=$((n + 1))
  done
  for beat in 0 1 2 3; do
    start=$(echo "$barStart + $beat * $BEAT + $BEAT / 2" | bc -l)
    "${SOX[@]}" -n "${FLOAT[@]}" "$WORK/shk$n.wav" synth 0.07 whitenoise highpass 6000 \
      fade q 0.003 0.07 0.06 vol 0.06 pad "$start"
    layers+=("$WORK/shk$n.wav"); n=$((n + 1))
  done
done
mixall "$WORK/full.wav" "${layers[@]}"
"${SOX[@]}" "$WORK/full.wav" "$WORK/loop.wav" lowpass 4500 reverb 25 50 60 trim 0 "$LOOP" \
  fade q 0.01 "$LOOP" 0.45 gain -n -3
rm -f "$OUT/background.mp3"
"${SOX[@]}" "$WORK/loop.wav" -r "$RATE" -c 1 -C 64 "$OUT/background.mp3"

# ---- effects: 22.05 kHz mono 16-bit wav
effect() {  # effect NAME INPUT PEAK_DB: levelled so the four sound about as loud as each other
  "${SOX[@]}" "$2" -r "$RATE" -c 1 -b 16 -e signed-integer "$OUT/$1.wav" gain -n "$3"
}

# correct: a bright rising chime, C6 E6 G6 C7, each with a quiet octave overtone.
chime=()
k=0
for semi in 15 19 22 27; do
  start=$(echo "$k * 0.075" | bc -l)
  len=0.55; [ $k -eq 3 ] && len=0.8
  note "$WORK/c$k.wav" "$start" "$len" sine "$semi" "$len" 0.5
  note "$WORK/co$k.wav" "$start" "$len" sine "$((semi + 12))" 0.3 0.12
  chime+=("$WORK/c$k.wav" "$WORK/co$k.wav"); k=$((k + 1))
done
mixall "$WORK/correct.wav" "${chime[@]}"
"${SOX[@]}" "$WORK/correct.wav" "$WORK/correct2.wav" fade l 0 1.0 0.5 reverb 20 50 40 trim 0 1.0
effect correct "$WORK/correct2.wav" -2

# error: a low buzz, two detuned square waves, darkened.
"${SOX[@]}" -n "${FLOAT[@]}" "$WORK/error.wav" synth 0.42 square 98 square mix 103.5 \
  lowpass 900 fade q 0.01 0.42 0.12 vol 0.6
effect error "$WORK/error.wav" -7

# enter: a short bright click.
"${SOX[@]}" -n "${FLOAT[@]}" "$WORK/enterA.wav" synth 0.045 sine 2200 fade l 0 0.045 0.042
"${SOX[@]}" -n "${FLOAT[@]}" "$WORK/enterB.wav" synth 0.012 whitenoise highpass 3000 fade l 0 0.012 0.011 vol 0.5
mixall "$WORK/enter.wav" "$WORK/enterA.wav" "$WORK/enterB.wav"
effect enter "$WORK/enter.wav" -3

# cancel: a softer, lower click.
"${SOX[@]}" -n "${FLOAT[@]}" "$WORK/cancelA.wav" synth 0.06 sine 950 fade l 0 0.06 0.056 lowpass 3000
effect cancel "$WORK/cancelA.wav" -8

ls -l "$OUT"
