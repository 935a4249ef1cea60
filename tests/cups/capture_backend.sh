#!/bin/sh
# CUPS backend of the tests: keeps each job's bytes and document format in the folder
# named by its device URI (capture:/folder) as job-ID.bin and job-ID.type.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Chronotab test capture"'
  exit 0
fi
folder=${DEVICE_URI#capture:}
job=$1
if [ $# -ge 6 ]; then
  cat "$6" > "$folder/job-$job.part"
else
  cat > "$folder/job-$job.part"
fi
printf '%s\n' "${CONTENT_TYPE:-}" > "$folder/job-$job.type"
mv "$folder/job-$job.part" "$folder/job-$job.bin"
exit 0
