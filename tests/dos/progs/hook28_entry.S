/* INT 28h entry of HOOK28: passes every call on to the previous handler. */
    .code16
    .data
    .globl hook28_old
    .balign 4
hook28_old: .long 0
    .text
    .globl hook28_int28
hook28_int28:
    ljmp *%cs:hook28_old
