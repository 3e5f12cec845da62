#!/usr/bin/env bash
# What the Windows zip needs from outside the repository, which only the build machine can supply (see
# docs/windows.md): the polling-rate driver's three builds with their digests, and the digest of the
# temperature module's archive (the module is downloaded by the application, checked against it). The
# digests are build settings compiled into the application; the driver builds come from the folder the
# CMake setting VANTREL_POLLING_DRIVER_DIR names and go into tools/usbpr of the zip.
#
#   scripts/package_outside_files.sh <build folder> <stage folder>
#
# Each driver build whose file matches its digest is copied under <stage>/tools/usbpr/DRIVER; a file
# whose digest differs from the one the build was given fails the script (the application would refuse
# it). What is missing is said in a warning on standard error, and standard output gives the zip name's
# suffix that says it ("" when nothing is missing): a zip without them installs neither, each tab saying
# the install is unavailable in this version.
set -euo pipefail

build=$1
stage=$2
cache=$build/CMakeCache.txt
[ -f "$cache" ] || { echo "package_outside_files: no $cache" >&2; exit 1; }

setting() {  # the value of a cache entry, empty when it is not set
    sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1
}
digest_of() {  # a setting as a digest: 64 hexadecimal digits, lower case; empty otherwise
    local value
    value=$(setting "$1" | tr 'A-F' 'a-f')
    [[ "$value" =~ ^[0-9a-f]{64}$ ]] && printf '%s' "$value"
    return 0
}
warn() {
    printf 'package_outside_files: WARNING: %s\n' "$1" >&2
}

suffix=
driver_dir=$(setting VANTREL_POLLING_DRIVER_DIR)
driver_missing=0
for build_name in NoPatch:NOPATCH 2khz-4khz:2K4K 4khz-8khz:4K8K; do
    variant=${build_name%%:*}
    key=VANTREL_POLLING_DRIVER_SHA256_${build_name#*:}
    digest=$(digest_of "$key")
    if [ -z "$digest" ]; then
        warn "$key is not set (64 hexadecimal digits): the polling-rate driver build \"$variant\" is left out"
        driver_missing=1
        continue
    fi
    file=$driver_dir/AMD64_AS/$variant/hidusbf.sys
    if [ -z "$driver_dir" ] || [ ! -f "$file" ]; then
        if [ -z "$driver_dir" ]; then
            warn "VANTREL_POLLING_DRIVER_DIR is not set: the polling-rate driver build \"$variant\" is left out"
        else
            warn "$file is missing: the polling-rate driver build \"$variant\" is left out"
        fi
        driver_missing=1
        continue
    fi
    actual=$(sha256sum "$file" | cut -d ' ' -f 1)
    if [ "$actual" != "$digest" ]; then
        echo "package_outside_files: $file has the SHA-256 $actual, not $digest ($key): the application would refuse it" >&2
        exit 1
    fi
    mkdir -p "$stage/tools/usbpr/DRIVER/AMD64_AS/$variant"
    cp "$file" "$stage/tools/usbpr/DRIVER/AMD64_AS/$variant/hidusbf.sys"
done
if [ "$driver_missing" -eq 1 ]; then suffix+=-no-polling-driver; fi

if [ -z "$(digest_of VANTREL_MODULE_ARCHIVE_SHA256)" ]; then
    warn "VANTREL_MODULE_ARCHIVE_SHA256 is not set (64 hexadecimal digits): the temperature module cannot be installed"
    suffix+=-no-sensor-module
fi

printf '%s\n' "$suffix"
