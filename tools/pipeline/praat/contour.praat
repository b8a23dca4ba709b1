# Speaks a Chinese word from its syllables on one continuous pitch contour.
#     praat --run contour.praat PLAN TIER OUTPUT
# PLAN has one line per syllable: its WAV (silence trimmed), the factor its length is scaled by, where it
# starts in the word (seconds) and its gain (dB). TIER is the word's pitch over word time (a PitchTier in
# Praat's short text form). Each syllable is resynthesised by overlap-add (PSOLA) on the stretch of the
# word's tier that falls on it, so that the contour covers it from its first to its last pitch period,
# and the syllables are joined with a cross-fade of OVERLAP, both sides at the same pitch; the joined word
# is resynthesised once more on the tier. The word is
# scaled to a peak of 0.5 so that nothing clips before the later steps set its level.
form Contour
    sentence plan
    sentence tier
    sentence output
endform

overlap = 0.03
step = 0.005

# The resynthesis draws random numbers (for the voiceless stretches): a fixed seed makes the same plan
# give the same samples every time.
random_initializeWithSeedUnsafelyButPredictably (19)
word = Read from file: tier$
lines = Read Strings from raw text file: plan$
count = Get number of strings
for k to count
    selectObject: lines
    line$ = Get string: k
    @nextField: line$
    wav$ = nextField.field$
    @nextField: nextField.rest$
    factor = number(nextField.field$)
    @nextField: nextField.rest$
    offset = number(nextField.field$)
    @nextField: nextField.rest$
    gain = number(nextField.field$)

    sound = Read from file: wav$
    duration = Get total duration
    @pulses: sound
    selectObject: sound
    manipulation = To Manipulation: 0.005, 120, 600
    plusObject: pulses.pulses
    Replace pulses
    contour = Create PitchTier: "contour", 0, duration
    steps = floor(duration / step)
    for i from 0 to steps
        selectObject: word
        hz = Get value at time: offset + factor * i * step
        selectObject: contour
        Add point: i * step, hz
    endfor
    selectObject: manipulation
    plusObject: contour
    Replace pitch tier
    durations = Create DurationTier: "length", 0, duration
    Add point: 0, factor
    selectObject: manipulation
    plusObject: durations
    Replace duration tier
    selectObject: manipulation
    part[k] = Get resynthesis (overlap-add)
    if gain <> 0
        Formula: "self * 10 ^ (gain / 20)"
    endif
    removeObject: sound, pulses.pulses, manipulation, contour, durations
endfor

selectObject: part[1]
for k from 2 to count
    plusObject: part[k]
endfor
if count > 1
    joined = Concatenate with overlap: overlap
    # Once more over the whole word, on the word's tier itself: inside a cross-fade two voices sound at
    # once, and this puts the mix on one pitch too, so no step is left where the syllables meet.
    @pulses: joined
    selectObject: joined
    manipulation = To Manipulation: 0.005, 120, 600
    plusObject: pulses.pulses
    Replace pulses
    selectObject: manipulation
    plusObject: word
    Replace pitch tier
    selectObject: manipulation
    result = Get resynthesis (overlap-add)
else
    result = Copy: "word"
endif
Scale peak: 0.5
Save as WAV file: output$

# The glottal pulses of .sound, from a tracker with low silence and voicing thresholds, so that the faint
# first periods of a syllable are moved to the contour too rather than copied with the voice's own pitch.
procedure pulses: .sound
    selectObject: .sound
    .pitch = To Pitch (ac): 0.005, 120, 15, "no", 0.005, 0.25, 0.01, 0.35, 0.14, 600
    selectObject: .sound
    plusObject: .pitch
    .pulses = To PointProcess (cc)
    removeObject: .pitch
endproc

procedure nextField: .text$
    .text$ = replace_regex$(.text$, "^[ \t]+", "", 1)
    .at = index_regex(.text$, "[ \t]")
    if .at = 0
        .field$ = .text$
        .rest$ = ""
    else
        .field$ = left$(.text$, .at - 1)
        .rest$ = mid$(.text$, .at + 1, length(.text$))
    endif
endproc
