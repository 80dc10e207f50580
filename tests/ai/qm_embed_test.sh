#!/usr/bin/env bash
# qm-embed's output for a few lines: ids alone, ids with vectors, a bad line.
set -euo pipefail
tool=$1 tokenizer=$2 model=$3

ids=$(printf '%s\n' '"Hello, world!"' '""' | "$tool" --tokenizer "$tokenizer")
[ "$ids" = $'{"ids": [101, 7592, 1010, 2088, 999, 102]}\n{"ids": [101, 102]}' ] ||
  { echo "unexpected ids output: $ids" >&2; exit 1; }

with_vector=$(printf '%s\n' '"Hello, world!"' | "$tool" --tokenizer "$tokenizer" --model "$model" --threads 1)
expected='{"ids": [101, 7592, 1010, 2088, 999, 102], "vector": [0.2844273, 0.9480909, 0, 0.14221364]}'
[ "$with_vector" = "$expected" ] || { echo "unexpected vector output: $with_vector" >&2; exit 1; }

if printf '42\n' | "$tool" --tokenizer "$tokenizer" 2>/dev/null; then
  echo "a line that is no JSON string was accepted" >&2; exit 1
fi
echo "qm-embed: ok"
