# Gives each syllable of a Chinese word its tone contour and joins the syllables into one word.
#     praat --run contour.praat PLAN OUTPUT
# PLAN is a text file with one line per syllable: the syllable's WAV (silence trimmed), the factor its
# length is scaled by, then pairs of (place on the voiced part from 0 to 1, pitch in Hz). The contour is
# laid on the voiced part found by the pitch tracker, so that silence or a voiceless initial does not take
# a share of it. Each syllable is resynthesised by overlap-add (PSOLA); the word is scaled to a peak of
# 0.5 so that nothing clips before the later steps set its level.
form Contour
    sentence plan
    sentence output
endform

# The resynthesis draws random numbers (for the voiceless stretches): a fixed seed makes the same plan
# give the same samples every time.
random_initializeWithSeedUnsafelyButPredictably (19)
lines = Read Strings from raw text file: plan$
count = Get number of strings
for k to count
    selectObject: lines
    line$ = Get string: k
    @nextField: line$
    wav$ = nextField.field$
    @nextField: nextField.rest$
    factor = number(nextField.field$)
    rest$ = nextField.rest$

    sound = Read from file: wav$
    duration = Get total duration
    pitch = To Pitch: 0.005, 75, 600
    frames = Get number of frames
    first = 0
    last = 0
    for i to frames
        f0 = Get value in frame: i, "Hertz"
        if f0 <> undefined
            if first = 0
                first = i
            endif
            last = i
        endif
    endfor
    if first = 0
        exitScript: wav$, ": no voiced part"
    endif
    t0 = Get time from frame number: first
    t1 = Get time from frame number: last
    removeObject: pitch

    selectObject: sound
    manipulation = To Manipulation: 0.005, 75, 600
    tier = Create PitchTier: "contour", 0, duration
    while rest$ <> ""
        @nextField: rest$
        place = number(nextField.field$)
        @nextField: nextField.rest$
        hertz = number(nextField.field$)
        rest$ = nextField.rest$
        selectObject: tier
        Add point: t0 + place * (t1 - t0), hertz
    endwhile
    selectObject: manipulation
    plusObject: tier
    Replace pitch tier
    durations = Create DurationTier: "length", 0, duration
    Add point: 0, factor
    selectObject: manipulation
    plusObject: durations
    Replace duration tier
    selectObject: manipulation
    part[k] = Get resynthesis (overlap-add)
    removeObject: sound, manipulation, tier, durations
endfor

selectObject: part[1]
for k from 2 to count
    plusObject: part[k]
endfor
if count > 1
    word = Concatenate with overlap: 0.01
else
    word = Copy: "word"
endif
Scale peak: 0.5
Save as WAV file: output$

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
