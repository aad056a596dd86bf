#!/usr/bin/env bash
# The framework's archive may call only the seam, the C++ runtime and the standard C library:
# no SDL, X11, fontconfig, POSIX or Win32 function may be named in it.
#   framework_links_nothing.sh FRAMEWORK.a
# Given the framework's archive as well, the first archive is the logic's: it may call the
# framework besides the standard libraries, and not even the seam.
#   framework_links_nothing.sh LOGIC.a FRAMEWORK.a
set -euo pipefail
archive=$1
framework=${2:-}
undefined=$(nm -A "$archive" | awk '$2 == "U" { print $3 }' | sort -u)
defined=$(nm "$archive" ${framework:+"$framework"} | awk 'NF == 3 && $2 != "U" { print $3 }' | sort -u)
outside=$(comm -23 <(echo "$undefined") <(echo "$defined") | c++filt)
# What the standard libraries give every platform (errno is a function in glibc), and the
# compiler's own processor check.
allowed='^(std::|__asan|__ubsan|__sanitizer|__tsan|operator (new|delete)|__cxa_|__gxx_personality|_Unwind_|vtable for __cxxabiv1|typeinfo for |__dso_handle$|__stack_chk_|__popcount|__cpu_(model|indicator_init)$|_GLOBAL_OFFSET_TABLE_$|mem(chr|cmp|cpy|move|set)$|str(len|cmp|chr)$|nearbyint$|tolower$|toupper$|abort$|snprintf$|strerror$|__errno_location$)'
if [ -n "$framework" ]; then
  what="the logic" scope="the framework and the standard libraries"
else
  what="the framework" scope="the seam and the standard libraries"
  allowed="$allowed|^backend::"
fi
bad=$(echo "$outside" | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "$what calls outside $scope:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "$what calls only $scope"
