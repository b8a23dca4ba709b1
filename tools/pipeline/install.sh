#!/usr/bin/env bash
# Installs what the content pipeline needs on Debian 12: its tools from Debian and its npm packages at the
# versions of package-lock.json. Safe to run again. The application itself does not need any of this.
set -euo pipefail
cd "$(dirname "$0")"
packages=(
    librsvg2-bin           # rsvg-convert: SVG to PNG
    imagemagick            # JPEG encoding, atlas pages, contact sheets
    sox                    # trimming, loudness, synthesised music and effects
    lame                   # MP3 encoding
    espeak-ng              # the Chinese voice's phonemes
    festival               # the English voice (text2wave)
    festvox-us-slt-hts     # its US English female HTS voice
    ffmpeg                 # EBU R128 loudness (ebur128, loudnorm)
    praat                  # the Chinese tone contours (PSOLA resynthesis)
    qrencode               # the QR picture
    fonts-noto-cjk         # the embedded font's source, and the text in drawn art
    python3-fonttools      # subsets the embedded font
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The pipeline runs on Node.js. A machine that came with its own Node.js and npm keeps them (Debian's npm
# conflicts with the bundled one); only a machine without any gets Debian's.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
# scripts/deps.sh installs them, waiting for the package manager's lock as every install here does.
if [ ${#missing[@]} -gt 0 ]; then
    ../../scripts/deps.sh -- "${missing[@]}"
fi
npm ci --no-audit --no-fund
