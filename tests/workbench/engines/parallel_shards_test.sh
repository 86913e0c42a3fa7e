#!/usr/bin/env bash
# Four shards of a batch under GNU parallel on this machine, started by the README's own command
# lines, write byte for byte the files of one run, and the README's merge of their values tables
# gives one run's table. The README's ssh example runs too, through a stand-in for ssh that runs
# each host's command here, so that what parallel hands to the hosts is what the shards need.
# Usage: parallel_shards_test.sh OZO SOURCE
set -euo pipefail
OZO=$1 SOURCE=$2
source "$(dirname "$0")/engines_lib.sh"
command -v parallel >/dev/null || skip "GNU parallel is not installed (scripts/install-deps.sh installs it)"

passes=12
make_batch $passes
one_run $passes

# The README's example for one machine, with its shard count made 4.
local_example=$(readme_block 'parallel --will-cite -j')
[[ -n "$local_example" ]] || fail "the README has no GNU parallel example for one machine"
grep -q -- '--shard {}/8' <<<"$local_example" || fail "the one-machine example no longer makes 8 shards"
local_example=${local_example//\{\}\/8/\{\}\/4}
local_example=${local_example//seq 0 7/seq 0 3}
(cd "$WORK/batch" && bash -euo pipefail -c "$local_example") || fail "the one-machine example failed"
for k in 0 1 2 3; do
  [[ -s "$WORK/batch/values-$k.csv" ]] || fail "shard $k wrote no values table"
done
[[ ! -e "$WORK/batch/values-4.csv" ]] || fail "a fifth shard ran"
compare_with_one_run

# The README's example over ssh hosts. The stand-in ssh takes the host (the first word that is not
# an option) and the "--" after it off and runs the rest here in a shell, as sshd would on the host:
# from the home folder, with SHELL set to the login shell. parallel's remote wrapper runs the job
# with $SHELL, and without one it runs nothing and still reports success (CI sets no SHELL).
# Two shards at a time on each host (parallel's options from the environment): at most six runs.
remove_written
cat >"$WORK/bin/fake-ssh" <<'EOF'
#!/usr/bin/env bash
while [[ $1 == -* ]]; do
  case $1 in -l | -p | -o | -i) shift 2 ;; *) shift ;; esac
done
echo "$1" >>"$FAKE_SSH_HOSTS"
shift
[[ ${1:-} == -- ]] && shift
SHELL=$(getent passwd "$(id -u)" | cut -d: -f7)
[[ -x $SHELL && $SHELL != */nologin && $SHELL != */false ]] || SHELL=/bin/sh
export SHELL
cd ~
exec "$SHELL" -c "$*"
EOF
chmod +x "$WORK/bin/fake-ssh"
ssh_example=$(readme_block '--sshlogin')
[[ -n "$ssh_example" ]] || fail "the README has no GNU parallel example over ssh hosts"
export FAKE_SSH_HOSTS=$WORK/hosts PARALLEL_SSH=$WORK/bin/fake-ssh PARALLEL=-j2
(cd "$WORK/batch" && bash -euo pipefail -c "$ssh_example") || fail "the ssh example failed"
[[ -s "$WORK/hosts" ]] || fail "the ssh example started nothing through ssh"
compare_with_one_run

# Interrupted with SIGINT, as Ctrl+C does, once the first files are there, the shards leave only
# whole files of one run; the README's line with --skip-done makes the rest, rows included.
passes=48
make_batch $passes 160 120
one_run $passes
(cd "$WORK/batch" && exec bash -c "$local_example") &
shards=$!
for _ in $(seq 1000); do
  [[ $(written_files | grep -c .) -ge 4 ]] && break
  sleep 0.01
done
kill -INT "$shards"
wait "$shards" || true
# parallel passes SIGINT on as SIGTERM, again 200 ms later and SIGKILL 375 ms later: a shard that a
# busy machine keeps from ending its pass by then dies inside a save. Its target stays unwritten and
# the save's hidden ".<name>.<host>-<pid>-<random>" file stays beside it, until the resumed save of
# that target removes it (compare_with_one_run below sees every file, hidden ones included).
written_files >"$WORK/interrupted.sums"
awk -v one="$WORK/one.sums" '
  BEGIN { while ((getline line < one) > 0) { whole[line] = 1; split(line, f, "  "); target[f[2]] = 1 } }
  { name = substr($0, index($0, "  ") + 2); written[name] = 1 }
  $0 in whole { next }
  match(name, /\/\.[^\/]+\.[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]-[0-9]+-[A-Za-z0-9]+$/) {
    t = name; sub(/\.[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]-[0-9]+-[A-Za-z0-9]+$/, "", t); sub(/\/\./, "/", t)
    if (t in target) { hidden[t] = 1; next }
  }
  { print "not of one run: " $0; bad = 1 }
  END { for (t in hidden) if (t in written) { print "a hidden save file beside the written " t; bad = 1 }
        exit bad }' "$WORK/interrupted.sums" >&2 || fail "the interrupted shards left files one run does not write"
echo "interrupted with $(grep -c . "$WORK/interrupted.sums") of $passes files written," \
  "$(grep -c '/\.[^/]*$' "$WORK/interrupted.sums") of them hidden files of saves cut short"
resume=$(readme_block '--skip-done ::: $(seq 0 7)')
[[ -n "$resume" ]] || fail "the README has no GNU parallel line that makes the passes left"
resume=${resume//\{\}\/8/\{\}\/4}
resume=${resume//seq 0 7/seq 0 3}
(cd "$WORK/batch" && bash -euo pipefail -c "$resume") || fail "the README's line with --skip-done failed"
compare_with_one_run
echo "parallel shards: the files and values of one run"
