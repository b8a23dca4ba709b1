#!/usr/bin/env bash
# Regenerates the application package under assets/ (run install.sh once first). Arguments name single
# steps: catalogue font speech sounds pictures anim splash icon credits. Intermediate files go to
# build-content/pipeline (VELMI_PIPELINE_WORK overrides it).
set -euo pipefail
cd "$(dirname "$0")"
exec node build.mjs "$@"
