#!/usr/bin/env bash
# Runs every test: installs what is missing, builds (warnings are errors), runs the suite, then runs it
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang-14 libclang-rt-14-dev
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DRUNGCUT_WERROR=ON >/dev/null
cmake --build build/release -j"$jobs"
(cd build/release && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNGCUT_WERROR=ON -DRUNGCUT_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" -LE octave)
# The tests of threaded code (every test whose suite or name contains "Threads") under ThreadSanitizer.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNGCUT_WERROR=ON -DRUNGCUT_TSAN=ON >/dev/null
cmake --build build/tsan -j"$jobs"
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" -LE octave -R Threads)
# Each fuzz target for a short bounded time.
if [ -f scripts/fuzz.sh ]; then bash scripts/fuzz.sh 30; fi
echo "all tests passed"
