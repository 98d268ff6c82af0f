#!/usr/bin/env bash
# scripts/fetch-third-party against a cache prepared by hand (no network): a tarball whose checksum
# matches the lock is unpacked, once; a mismatch stops with a clear message, removes the tarball
# and leaves no unpacked files behind.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VONDREL_THIRD_PARTY_CACHE=$work/cache VONDREL_THIRD_PARTY_LOCK=$work/lock
# An npm that always fails: any attempt to download fails the test.
mkdir "$work/bin"
printf '#!/bin/sh\necho npm called >&2; exit 3\n' >"$work/bin/npm"
chmod +x "$work/bin/npm"
export PATH=$work/bin:$PATH

mkdir -p "$work/package/lib" "$work/cache/tarballs"
echo 'int answer = 42;' >"$work/package/lib/answer.c"
echo 'extern int answer;' >"$work/package/lib/answer.h"
tar -czf "$work/cache/tarballs/demo-1.0.0.tgz" -C "$work" package/lib/answer.c package/lib/answer.h
good=$(sha256sum "$work/cache/tarballs/demo-1.0.0.tgz" | cut -d ' ' -f 1)
check() { if ! eval "$1"; then echo "FAILED: $1"; exit 1; fi; }

echo "demo 1.0.0 $good demo package/lib/answer.c package/lib/answer.h" >"$work/lock"
out=$("$script")
check '[ "$out" = "$work/cache/src" ]'
check 'grep -q "answer = 42" "$out/demo/answer.c"'
check '[ -f "$out/demo/answer.h" ] && [ ! -e "$out/demo/package" ]'
touch "$out/demo/marker"
"$script" >/dev/null
check '[ -f "$out/demo/marker" ]'  # up to date: not unpacked again

bad=$(printf '%064d' 0)
echo "demo 1.0.0 $bad demo package/lib/answer.c package/lib/answer.h" >"$work/lock"
rm -rf "$out/demo"
if "$script" >"$work/stdout" 2>"$work/stderr"; then echo "FAILED: a checksum mismatch passed"; exit 1; fi
check 'grep -q "checksum mismatch for demo@1.0.0: expected SHA-256 $bad, got $good" "$work/stderr"'
check '[ ! -e "$work/cache/tarballs/demo-1.0.0.tgz" ] && [ ! -e "$out/demo" ] && [ ! -s "$work/stdout" ]'
