#!/bin/sh
# Usage: com_split.sh LD OBJCOPY OBJDUMP DOS_DIR CODE_OBJ OUT_OBJ LIST [OBJ...]
#
# Moves the sections of CODE_OBJ (the program's code after link-time
# optimisation) that are needed only until the program goes resident into
# .startup.* sections, written to OUT_OBJ; com.ld puts them behind the
# zero-initialised data, where the heap overlays them later. A section is
# start-up only when a link kept from the resident entries (resident.ld)
# drops it while the link of the whole program (com.ld) keeps it. Sections
# whose name occurs more than once in CODE_OBJ stay resident. LIST gets the
# moved sections. The other objects (OBJ...) are linked in both passes and
# never moved. Refuses code with CMOV or UD2: DOSBox 0.74 does not run
# CMOV (the program hangs), and GCC writes UD2 for a load it proves
# undefined, which hangs DOS.
set -eu
ld=$1 objcopy=$2 objdump=$3 dos_dir=$4 code=$5 out=$6 list=$7
shift 7

link_removed() {
    pass_script=$1
    shift
    if ! "$ld" -m elf_i386 -T "$pass_script" --gc-sections --print-gc-sections -o "$out.pass" "$code" "$@" \
        >"$out.log" 2>&1; then
        cat "$out.log" >&2
        exit 1
    fi
    sed -n "s/^.*removing unused section '\([^']*\)' in file '$(printf '%s' "$code" | sed 's/[].[*^$/\\]/\\&/g')'$/\1/p" \
        "$out.log" | sort -u
}

link_removed "$dos_dir/resident.ld" "$@" >"$out.resident"
link_removed "$dos_dir/com.ld" "$@" >"$out.whole"
"$objdump" -h "$code" | awk '$1 ~ /^[0-9]+$/ { print $2 }' | sort | uniq -u >"$out.unique"

comm -23 "$out.resident" "$out.whole" | comm -12 - "$out.unique" >"$list"
rm -f "$out.pass" "$out.log" "$out.resident" "$out.whole" "$out.unique"

set --
while read -r section; do
    set -- "$@" --rename-section "$section=.startup$section"
done <"$list"
"$objcopy" "$@" "$code" "$out"

if "$objdump" -d "$out" | grep -Eq '[[:space:]](cmov[a-z]*|ud2)([[:space:]]|$)'; then
    echo "com_split.sh: CMOV or UD2 in $code" >&2
    exit 1
fi
