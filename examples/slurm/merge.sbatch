#!/bin/bash
# After every task of the array has succeeded: joins the N shard stores into
# OUTDIR/results.sqlite and writes the report, the CSV files and the plots
# beside it.
#
#   sbatch --dependency=afterok:ARRAY_JOB_ID examples/slurm/merge.sbatch OUTDIR N
#
# The lab is found through LEARNSCHED_LAB, else on the PATH.
#SBATCH --job-name=learnsched-merge
#SBATCH --cpus-per-task=1
#SBATCH --output=learnsched-merge-%j.out
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: sbatch --dependency=afterok:ARRAY_JOB_ID $0 OUTDIR N" >&2
  exit 2
fi
outdir=$1
shards=$2
lab=${LEARNSCHED_LAB:-learnsched-lab}

inputs=()
for ((i = 0; i < shards; i++)); do
  inputs+=("$outdir/shard-$i.sqlite")
done
"$lab" merge "$outdir/results.sqlite" "${inputs[@]}"
"$lab" report "$outdir/results.sqlite" --csv "$outdir/configurations.csv" > "$outdir/report.txt"
"$lab" export "$outdir/results.sqlite" --runs "$outdir/runs.csv" --traces "$outdir/traces.csv"
"$lab" plot "$outdir/results.sqlite" --out "$outdir/plots"
echo "merged $shards shards into $outdir/results.sqlite; report in $outdir/report.txt"
