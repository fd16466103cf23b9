#!/bin/sh
# Builds codec_bench in a build folder of its own, runs it, and runs PHP's
# urlencode, urldecode and parse_str on the very same inputs, printing both
# sets of figures side by side.
#   bench/codec_vs_php.sh            build folder: <source>/build-bench
#   KOVALO_BENCH_BUILD=DIR bench/codec_vs_php.sh
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVALO_BENCH_BUILD:-$src/build-bench}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVALO_BUILD_BENCH=ON \
      -DKOVALO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target codec_bench -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bench/codec_bench" --write-inputs="$work"
"$build/bench/codec_bench" --benchmark_filter='BM_UrlEncode$|BM_UrlDecode|BM_QueryDecode' \
    --benchmark_out="$work/ours.json" --benchmark_out_format=json >&2
php -n -d memory_limit=4G -d max_input_vars=10000000 "$src/bench/codec_vs_php.php" "$work"
