#!/usr/bin/env bash
# Takes the AppStream screenshots from the real program's screens that the end-to-end workflow
# test saves (build/test-artifacts), after:
#   tests/session/run-in-session.sh ctest --preset dev -R e2e.tst_workflow
# Publish them at the metadata's screenshot addresses (packaging/*.metainfo.xml).
set -euo pipefail
cd "$(dirname "$0")"
artifacts=${1:-../../build/test-artifacts}
cp "$artifacts/workflow_en_2_login_filled.png" login.png
cp "$artifacts/workflow_en_3_select_event.png" events.png
cp "$artifacts/workflow_en_6_upload_uploading.png" upload.png
