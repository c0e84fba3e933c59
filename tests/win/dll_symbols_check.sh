#!/bin/sh
# Usage: dll_symbols_check.sh NM DLL EXPORT
# The shipped DLL holds no standard container (std::basic_string,
# std::vector), no throwing operator new and no exception machinery
# (std::bad_alloc, __cxa_throw): a failed allocation comes back as a
# status and never ends the process through std::terminate. EXPORT, one
# of the DLL's functions, must be listed, so that a DLL without its symbol
# table does not pass unseen.
nm="$1"; dll="$2"; export="$3"
symbols=$("$nm" -C "$dll") || exit 1
printf '%s\n' "$symbols" | grep -Eq " ${export}(@[0-9]+)?\$" || { echo "$dll: $export is not in its symbol table"; exit 1; }
found=$(printf '%s\n' "$symbols" | grep -E 'std::(__cxx11::)?basic_string|std::w?string|std::vector|std::bad_alloc|__cxa_throw|operator new(\[\])?\(unsigned (int|long long)\)$')
[ -z "$found" ] && exit 0
echo "$dll holds standard containers or throwing allocation:"
printf '%s\n' "$found" | head -20
exit 1
