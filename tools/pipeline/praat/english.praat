# Raises the pitch of an English word and slows it, by overlap-add resynthesis (PSOLA), keeping its
# intonation's shape.
#     praat --run english.praat INPUT OUTPUT FACTOR LENGTH
# FACTOR multiplies every pitch point; LENGTH scales the duration.
form English
    sentence input
    sentence output
    real factor
    real length
endform
random_initializeWithSeedUnsafelyButPredictably (23)
sound = Read from file: input$
duration = Get total duration
manipulation = To Manipulation: 0.005, 100, 500
tier = Extract pitch tier
Multiply frequencies: 0, duration, factor
selectObject: manipulation
plusObject: tier
Replace pitch tier
durations = Create DurationTier: "length", 0, duration
Add point: 0, length
selectObject: manipulation
plusObject: durations
Replace duration tier
selectObject: manipulation
result = Get resynthesis (overlap-add)
Scale peak: 0.5
Save as WAV file: output$
