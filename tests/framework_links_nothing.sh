#!/usr/bin/env bash
# The framework's archive may call only the seam, the C++ runtime and the standard C library:
# no SDL, X11, fontconfig, POSIX or Win32 function may be named in it.
set -euo pipefail
archive=$1
undefined=$(nm -A "$archive" | awk '$2 == "U" { print $3 }' | sort -u)
defined=$(nm "$archive" | awk 'NF == 3 && $2 != "U" { print $3 }' | sort -u)
outside=$(comm -23 <(echo "$undefined") <(echo "$defined") | c++filt)
# What the standard libraries give every platform (errno is a function in glibc).
allowed='^(std::|__asan|__ubsan|__sanitizer|__tsan|backend::|operator (new|delete)|__cxa_|__gxx_personality|_Unwind_|vtable for __cxxabiv1|typeinfo for |__dso_handle$|__stack_chk_|__popcount|_GLOBAL_OFFSET_TABLE_$|mem(chr|cmp|cpy|move|set)$|str(len|cmp|chr)$|nearbyint$|tolower$|toupper$|abort$|f(write|close)$|snprintf$|strerror$|__errno_location$)'
bad=$(echo "$outside" | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "the framework calls outside the seam and the standard libraries:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "the framework calls only the seam and the standard libraries"
