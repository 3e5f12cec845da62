#!/usr/bin/env bash
# The Windows packaging's outside files (scripts/package_outside_files.sh) against a made-up build
# folder: a build without the digests is named for it and warns; each driver build that matches its
# digest is packed; one that does not fails the packaging.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=$root/scripts/package_outside_files.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Runs the script on a cache holding the given lines; sets out, err and status.
run() {
    rm -rf "$work/build" "$work/stage"
    mkdir -p "$work/build" "$work/stage"
    printf '%s\n' "$@" >"$work/build/CMakeCache.txt"
    status=0
    "$script" "$work/build" "$work/stage" >"$work/out" 2>"$work/err" || status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

# Nothing given, as in CI: both are missing, said loudly and in the name.
run "VANTREL_POLLING_DRIVER_SHA256_NOPATCH:STRING=" "VANTREL_MODULE_ARCHIVE_SHA256:STRING="
[ "$status" -eq 0 ] || fail "a build without the outside files must still pack: $err"
[ "$out" = "-no-polling-driver-no-sensor-module" ] || fail "suffix '$out'"
for key in VANTREL_POLLING_DRIVER_SHA256_NOPATCH VANTREL_POLLING_DRIVER_SHA256_2K4K \
           VANTREL_POLLING_DRIVER_SHA256_4K8K VANTREL_MODULE_ARCHIVE_SHA256; do
    grep -q "WARNING: $key is not set" <<<"$err" || fail "no warning for $key: $err"
done
[ -z "$(find "$work/stage" -type f)" ] || fail "nothing may be packed"

# Everything given and matching: no suffix, no warning, the three builds in tools/usbpr.
drivers=$work/drivers
settings=("VANTREL_POLLING_DRIVER_DIR:PATH=$drivers"
          "VANTREL_MODULE_ARCHIVE_SHA256:STRING=$(printf 'archive' | sha256sum | cut -d ' ' -f 1 | tr 'a-f' 'A-F')")
for build in NoPatch:NOPATCH 2khz-4khz:2K4K 4khz-8khz:4K8K; do
    mkdir -p "$drivers/AMD64_AS/${build%%:*}"
    printf 'build %s' "${build%%:*}" >"$drivers/AMD64_AS/${build%%:*}/hidusbf.sys"
    settings+=("VANTREL_POLLING_DRIVER_SHA256_${build#*:}:STRING=$(sha256sum "$drivers/AMD64_AS/${build%%:*}/hidusbf.sys" | cut -d ' ' -f 1)")
done
run "${settings[@]}"
[ "$status" -eq 0 ] || fail "a complete build failed: $err"
[ -z "$out" ] || fail "a complete build got the suffix '$out'"
[ -z "$err" ] || fail "a complete build warned: $err"
for variant in NoPatch 2khz-4khz 4khz-8khz; do
    cmp -s "$drivers/AMD64_AS/$variant/hidusbf.sys" "$work/stage/tools/usbpr/DRIVER/AMD64_AS/$variant/hidusbf.sys" ||
        fail "the $variant build was not packed"
done

# One build absent: the others are packed, the name says the driver is incomplete.
rm "$drivers/AMD64_AS/4khz-8khz/hidusbf.sys"
run "${settings[@]}"
[ "$status" -eq 0 ] || fail "a missing build must still pack: $err"
[ "$out" = "-no-polling-driver" ] || fail "suffix '$out' with one build missing"
grep -q "WARNING: .*4khz-8khz/hidusbf.sys is missing" <<<"$err" || fail "no warning for the missing build: $err"
[ -f "$work/stage/tools/usbpr/DRIVER/AMD64_AS/NoPatch/hidusbf.sys" ] || fail "the present builds must be packed"

# A build that is not the one its digest names would be refused on the user's PC: no zip at all.
printf 'another build' >"$drivers/AMD64_AS/4khz-8khz/hidusbf.sys"
run "${settings[@]}"
[ "$status" -ne 0 ] || fail "a build whose digest differs was packed"
grep -q "4khz-8khz/hidusbf.sys has the SHA-256" <<<"$err" || fail "the mismatch is not named: $err"
echo "ok"
