#!/bin/sh
# Runs oom_tests in Octave under an address-space limit 600 MB above what Octave maps when it starts.
# Arguments: the Octave program, the directory of the module, the directory of oom_tests.m.
set -e
octave=$1
flags="--no-history --no-window-system --norc"
base=$("$octave" $flags --eval "printf('%s', regexp(fileread('/proc/self/status'), 'VmSize:\s*(\d+)', 'tokens', 'once'){1})")
ulimit -v $((base + 600 * 1024))
exec "$octave" $flags --eval "addpath('$2'); addpath('$3'); oom_tests"
