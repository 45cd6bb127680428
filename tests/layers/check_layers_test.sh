#!/usr/bin/env bash
# The layer check passes a small tree that keeps every rule, and fails each copy of it that
# breaks one, naming the file and line.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

make_good_tree() {
    local tree=$1
    mkdir -p "$tree"/{host,runtime,reading,writing,frame}
    printf '#pragma once\n#include <cstdint>\n' >"$tree/host/host.h"
    printf '#include <unistd.h>\n#ifdef _WIN32\n#endif\n#include "host/host.h"\n' >"$tree/host/host_posix.cpp"
    printf '#pragma once\n#include <string_view>\n#include "host/host.h"\n' >"$tree/runtime/text_file.h"
    printf '#include "runtime/text_file.h"\n#ifndef NDEBUG\n#endif\n' >"$tree/runtime/text_file.cpp"
    printf '#pragma once\n#include "runtime/text_file.h"\n#include "reading/other.h"\n' >"$tree/reading/saved_folder.h"
    printf '#pragma once\n' >"$tree/reading/other.h"
    printf '#pragma once\n#include "reading/saved_folder.h"\n' >"$tree/writing/index_file.h"
    printf '#include "writing/index_file.h"\n#include "host/host.h"\nint main() {}\n' >"$tree/frame/main.cpp"
    mkdir -p "$tree"/{mail,export,mailtool}
    printf '#pragma once\n' >"$tree/host/today.h"
    printf '#pragma once\n#include "host/today.h"\n#include "reading/saved_folder.h"\n' >"$tree/mail/message.h"
    printf '#pragma once\n#include "mail/message.h"\n#include "runtime/text_file.h"\n' >"$tree/export/mbox.h"
    printf '#include "export/mbox.h"\n#include "mail/message.h"\n#include "host/today.h"\n' >"$tree/mailtool/main.cpp"
}

# Each case: a name, the file to change, the line added to it, and the breach expected.
expect_breach() {
    local name=$1 file=$2 line=$3 want=$4
    local tree="$work/$name"
    make_good_tree "$tree"
    printf '%s\n' "$line" >>"$tree/$file"
    local output status=0
    output=$("$check" "$tree" 2>&1) || status=$?
    if [ "$status" -ne 1 ] || [[ $output != *"$file:"*"$want"* ]]; then
        echo "FAIL: $name: exit $status, output:"
        echo "$output"
        failures=$((failures + 1))
    fi
}

make_good_tree "$work/good"
if ! "$check" "$work/good" >/dev/null; then
    echo "FAIL: the good tree does not pass"
    "$check" "$work/good" || true
    failures=$((failures + 1))
fi

expect_breach runtime_up runtime/text_file.cpp '#include "reading/saved_folder.h"' 'reading/ stands above runtime/'
expect_breach reading_up reading/other.h '#include "writing/index_file.h"' 'writing/ stands above reading/'
expect_breach writing_up writing/index_file.h '  #  include "frame/driver.h"' 'frame/ stands above writing/'
expect_breach host_up host/host_posix.cpp '#include "runtime/text_file.h"' 'runtime/ stands above host/'
expect_breach today_in_converter runtime/text_file.cpp '#include "host/today.h"' "today's services"
expect_breach converter_uses_mail reading/other.h '#include "mail/message.h"' "refolder-mail's"
expect_breach frame_uses_mailtool frame/main.cpp '#include "mailtool/options.h"' "refolder-mail's"
expect_breach mail_uses_frame mail/message.h '#include "frame/driver.h"' 'mail/ may not use frame/'
expect_breach mail_uses_mailtool mail/message.h '#include "mailtool/options.h"' 'mail/ may not use mailtool/'
expect_breach export_uses_reading export/mbox.h '#include "reading/saved_folder.h"' 'export/ may not use reading/'
expect_breach mail_platform mail/message.h '#ifdef _WIN32' 'which platform'
expect_breach outside frame/main.cpp '#include "tests/support/files.h"' 'in no layer'
expect_breach no_folder reading/other.h '#include "other.h"' 'in no layer'
expect_breach posix_header writing/index_file.h '#include <unistd.h>' 'no standard header'
expect_breach windows_header runtime/text_file.h '#include <windows.h>' 'no standard header'
expect_breach system_dir frame/main.cpp '#include <sys/stat.h>' 'no standard header'
expect_breach ifdef frame/main.cpp '#ifdef _WIN32' 'which platform'
expect_breach defined reading/other.h '#if defined(__EMSCRIPTEN__) || 0' 'which platform'
expect_breach elif runtime/text_file.cpp '#elif __linux__' 'which platform'
expect_breach has_include writing/index_file.h '#if __has_include(<unistd.h>)' 'which platform'

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "the layer check passes the good tree and fails each broken one"
