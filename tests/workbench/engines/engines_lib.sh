# Shared by the tests that run shards of `OZO --run` under GNU parallel and Slurm: a batch of small
# images (scripts/batch_fixture.py), the files and values of one run to compare against, and the
# README's examples taken as written. Sourced; expects OZO (the program) and SOURCE (the repository).

SKIP=77
WORK=$(mktemp -d)
trap 'cleanup' EXIT
cleanup_steps=()
# Run last first: a job is cancelled while its controller still runs.
cleanup() {
  local i
  for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do eval "${cleanup_steps[i]}" || true; done
  rm -rf "$WORK"
}

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*" >&2; exit "$SKIP"; }

# The README's examples call `OZO` by name, in the folder of the project and its list.
mkdir -p "$WORK/bin"
ln -s "$OZO" "$WORK/bin/OZO"
export PATH="$WORK/bin:$PATH"

# A batch of COUNT images (40 x 24 unless WIDTH HEIGHT follow) in $WORK/batch; the README names the
# project project.ozj, the list list.txt and the folder of the results results/.
make_batch() {
  rm -rf "$WORK/batch"
  python3 "$SOURCE/scripts/batch_fixture.py" "$WORK/batch" --count "$1" --size "${2:-40}" "${3:-24}" >/dev/null
  mv "$WORK/batch/spots.ozj" "$WORK/batch/project.ozj"
  mkdir "$WORK/batch/results"
}

# The files a batch wrote, by name, with their checksums: those beside the inputs (one run) or in
# results/ (the README's examples, which save there).
written_files() {
  { (cd "$WORK/batch/images" && find . -type f ! -name 'img[0-9][0-9][0-9][0-9].tif' -print0 | xargs -0 -r sha256sum)
    (cd "$WORK/batch/results" && find . -type f -print0 | xargs -0 -r sha256sum); } | sort
}

remove_written() {
  find "$WORK/batch/images" -type f ! -name 'img[0-9][0-9][0-9][0-9].tif' -delete
  find "$WORK/batch/results" -type f -delete
  rm -f "$WORK"/batch/values*.csv
}

# One unsharded run: $WORK/one.sums (the files' checksums) and $WORK/one.csv (its values), then the
# files are removed so that the shards write them afresh.
one_run() {
  (cd "$WORK/batch" && OZO --run project.ozj --files 1=list.txt --values "$WORK/one.csv" --quiet) ||
    fail "one run ended with status $?"
  written_files >"$WORK/one.sums"
  local files
  files=$(grep -c . "$WORK/one.sums" || true)
  [[ $files -eq $1 ]] || fail "one run wrote $files files for $1 passes"
  local rows
  rows=$(($(wc -l <"$WORK/one.csv") - 1))
  [[ $rows -eq $1 ]] || fail "one run's values table has $rows rows for $1 passes"
  python3 "$SOURCE/scripts/batch_fixture.py" --check-counts "$WORK/one.csv" >&2 ||
    fail "one run's counts differ from the labels it saved"
  remove_written
}

# The indented code block of the README that contains TEXT, with its indent taken off.
readme_block() {
  awk -v text="$1" '
    /^    / { block = block substr($0, 5) "\n"; next }
    { if (index(block, text)) { printf "%s", block; found = 1; exit } block = "" }
    END { if (!found && index(block, text)) printf "%s", block }' "$SOURCE/README.md"
}

# Runs the README's merge of the shards' values tables in the batch folder and compares the merged
# table and the files written with one run's.
compare_with_one_run() {
  local merge
  merge=$(readme_block 'tail -q -n+2 values-')
  [[ -n "$merge" ]] || fail "the README has no merge of the values tables"
  (cd "$WORK/batch" && bash -euo pipefail -c "$merge") || fail "the README's merge failed"
  written_files >"$WORK/shards.sums"
  diff "$WORK/one.sums" "$WORK/shards.sums" >&2 || fail "the shards wrote other files than one run"
  diff "$WORK/one.csv" "$WORK/batch/values.csv" >&2 ||
    fail "the merged values table differs from one run's"
}
