; The DOSBox runner's loader: starts one DOS program with the DOS exec call (INT 21h AX=4B00h)
; and hands it its command tail byte for byte, so that no command interpreter reads the tail.
; Assembled with nasm into a .COM file at build time; the runner puts it on its scratch drive.
;
; Its own command tail names the request file (one word, up to its first blank or the end).
; The request file holds, one after the other:
;   the result file's full path, a NUL byte;
;   the program's full path, a NUL byte;
;   the tail's length byte N (0 to 127), the N bytes of the tail, a CR.
; The result file gets the child's exit code in decimal ("3"), or "E" and the DOS error number
; when the start fails ("E2"); the loader itself ends with the child's code (255 on a failure).

        cpu     8086
        org     100h

REQUEST_MAX equ 512                     ; bytes of the request file at most (it is far smaller)
STACK_BYTES equ 512

start:
        cld
        mov     sp, stack_top
        ; Give back all memory beyond the loader so the child can be loaded (ES is the PSP).
        mov     bx, image_end + 15
        mov     cl, 4
        shr     bx, cl
        mov     ah, 4Ah
        int     21h
        mov     ax, 8                   ; "insufficient memory" when even that fails
        jc      no_result_file

        ; The request file's name: the first word of the loader's own tail, made ASCIIZ.
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        cmp     cl, 7Eh
        jbe     .count_ok
        mov     cl, 7Eh
.count_ok:
        mov     di, si
        add     di, cx                  ; the end of the tail
.skip:  cmp     si, di
        jae     .no_name
        cmp     byte [si], ' '
        jne     .name
        inc     si
        jmp     .skip
.no_name:
        mov     ax, 2                   ; "file not found"
        jmp     no_result_file
.name:  mov     dx, si
.scan:  cmp     si, di
        jae     .ended
        mov     al, [si]
        cmp     al, ' '
        je      .ended
        cmp     al, 0Dh
        je      .ended
        inc     si
        jmp     .scan
.ended: mov     byte [si], 0

        ; Read the whole request.
        mov     ax, 3D00h
        int     21h
        jc      no_result_file
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, REQUEST_MAX
        mov     dx, request
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx                      ; bytes read
        popf
        mov     ax, 1Eh                 ; "read fault"
        jc      no_result_file
        mov     ax, 0Dh                 ; "invalid data": the request is malformed
        cmp     cx, REQUEST_MAX
        jae     no_result_file          ; a request that fills the buffer was cut short

        ; Find the three parts; each must lie wholly within what was read.
        mov     si, request
        mov     bp, request
        add     bp, cx                  ; one past the last byte read
        call    find_nul
        jc      no_result_file
        mov     word [result_name], request
        mov     [program_name], si
        call    find_nul
        jc      no_result_file
        mov     [tail_ptr], si          ; the length byte
        cmp     si, bp
        jae     no_result_file
        mov     bl, [si]
        cmp     bl, 7Fh
        ja      bad_request
        xor     bh, bh
        lea     di, [si+bx+1]           ; where the CR must be
        cmp     di, bp
        jae     bad_request
        cmp     byte [di], 0Dh
        jne     bad_request

        ; The two default FCBs from the first two words of the tail, as DOS's own shell fills them.
        push    ds
        pop     es
        inc     si
        mov     di, fcb1
        mov     ax, 2901h
        int     21h
        mov     di, fcb2
        mov     ax, 2901h
        int     21h

        ; The exec parameter block: the environment is the loader's own (segment 0 inherits it).
        mov     word [param_env], 0
        mov     ax, [tail_ptr]
        mov     [param_tail], ax
        mov     [param_tail+2], cs
        mov     word [param_fcb1], fcb1
        mov     [param_fcb1+2], cs
        mov     word [param_fcb2], fcb2
        mov     [param_fcb2+2], cs

        mov     [saved_sp], sp
        mov     [saved_ss], ss
        mov     dx, [program_name]
        mov     bx, param_block
        mov     ax, 4B00h
        int     21h
        cli                             ; early DOS versions keep no register across the call
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        cld
        jc      start_failed

        mov     ah, 4Dh                 ; the child's exit code in AL
        int     21h
        xor     ah, ah
        mov     [exit_code], al
        mov     di, text
        call    put_decimal
        call    write_result
        mov     al, [exit_code]
        mov     ah, 4Ch
        int     21h

bad_request:
        mov     ax, 0Dh
        jmp     no_result_file

start_failed:                           ; AX: the DOS error of the exec call
        mov     di, text
        mov     byte [di], 'E'
        inc     di
        call    put_decimal
        call    write_result
        mov     ax, 4CFFh
        int     21h

; A failure before the result file is known: the code goes to standard error as "E" and the
; number, and the loader ends with 255 (the runner then finds no result file).
no_result_file:
        mov     di, text
        mov     byte [di], 'E'
        inc     di
        call    put_decimal
        mov     cx, di
        sub     cx, text
        mov     bx, 2
        mov     dx, text
        mov     ah, 40h
        int     21h
        mov     ax, 4CFFh
        int     21h

; SI: the start of an ASCIIZ text in the request, BP: one past the request's end. Leaves SI just
; past the NUL; carry set (AX = 0Dh) when no NUL comes before the end.
find_nul:
        cmp     si, bp
        jae     .none
        lodsb
        or      al, al
        jnz     find_nul
        clc
        ret
.none:  mov     ax, 0Dh
        stc
        ret

; Writes AX (0 to 65535) in decimal at DI; DI ends past the last digit.
put_decimal:
        mov     bx, 10
        xor     cx, cx
.div:   xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .div
.put:   pop     ax
        add     al, '0'
        stosb
        loop    .put
        ret

; Creates the result file and writes TEXT up to DI into it. Nothing can be reported when it fails.
write_result:
        mov     cx, di
        sub     cx, text
        push    cx
        mov     dx, [result_name]
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        pop     cx
        jc      .done
        mov     bx, ax
        mov     dx, text
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  ret

; ---- data ---------------------------------------------------------------------------------------
saved_sp        dw 0
saved_ss        dw 0
exit_code       db 0
result_name     dw 0
program_name    dw 0
tail_ptr        dw 0
param_block:
param_env       dw 0
param_tail      dw 0, 0
param_fcb1      dw 0, 0
param_fcb2      dw 0, 0
fcb1            times 37 db 0
fcb2            times 37 db 0
text            times 8 db 0

        absolute $
request         resb REQUEST_MAX
                resb STACK_BYTES
stack_top:
image_end:
