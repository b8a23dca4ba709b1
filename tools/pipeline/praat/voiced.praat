# Prints, for each syllable WAV named in LIST (one path a line), its length and the time of its first and
# last voiced frame: "DURATION FIRST LAST", one line per file.
#     praat --run voiced.praat LIST
# The tracker's floor of 120 Hz suits the female voice and keeps its window short (25 ms), so the first
# voiced frame lies near the first pitch period.
form Voiced
    sentence list
endform
lines = Read Strings from raw text file: list$
count = Get number of strings
writeInfo: ""
for k to count
    selectObject: lines
    wav$ = Get string: k
    sound = Read from file: wav$
    duration = Get total duration
    pitch = To Pitch (ac): 0.005, 120, 15, "no", 0.01, 0.3, 0.01, 0.35, 0.14, 600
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
    appendInfoLine: fixed$(duration, 5), " ", fixed$(t0, 5), " ", fixed$(t1, 5)
    removeObject: sound, pitch
endfor
