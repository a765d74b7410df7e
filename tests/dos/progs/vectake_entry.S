/* The interrupt entry of VECTAKE's resident copy: passes every call on. */
    .code16
    .data
    .globl vectake_old
    .balign 4
vectake_old: .long 0
    .text
    .globl vectake_entry
vectake_entry:
    ljmp *%cs:vectake_old
