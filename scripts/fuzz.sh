#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
#   scripts/fuzz.sh [target] [seconds]     default: fuzz_promocao for 600 seconds
# Crashes are written to build-fuzz/crashes/; the seed corpus is tools/fuzz/corpus/<name>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
target=${1:-fuzz_promocao}
seconds=${2:-600}

bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null || [[ ! -d /usr/lib/llvm-14/lib/clang ]] ||
   ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang libclang-rt-14-dev
fi

# Every library the target links is instrumented too: without coverage in the reader the fuzzer
# is blind to it, and without ASan there an overflow in it goes unseen.
instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_FUZZ=ON -DQUELVO_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target"

corpus_seed=tools/fuzz/corpus/${target#fuzz_}
work=build-fuzz/corpus/${target#fuzz_}
mkdir -p "$work" build-fuzz/crashes
cp -n "$corpus_seed"/* "$work"/ 2>/dev/null || true
"build-fuzz/tools/fuzz/$target" -max_total_time="$seconds" -artifact_prefix=build-fuzz/crashes/ -max_len=8192 "$work"
