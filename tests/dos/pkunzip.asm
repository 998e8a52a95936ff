; PKUNZIP.COM for the DOS suite: "PKUNZIP -o ARCHIVE FILE" takes the entry
; of FILE's own name (its part after the last "\" or "/", matched ignoring
; case) out of ARCHIVE (".ZIP" added when its own name has no ".") into
; FILE, replacing it. Only stored entries (method 0) are taken; the suite's
; archiver stores (zip -0). Exit status 0 when the entry was taken, 1
; otherwise. Built with: nasm -f bin -o PKUNZIP.COM pkunzip.asm
        org 100h
        cld
        mov si, 81h
        call skipblanks
        cmp byte [si], '-'          ; the option
        jne .archive
.option:
        lodsb
        cmp al, ' '
        ja .option
        dec si
        call skipblanks
.archive:
        mov di, archive
        call copyword
        ; ".ZIP" when the archive's own name has no point
        mov bx, archive
        xor dx, dx                  ; 1 once a point follows the last separator
.scan:
        mov al, [bx]
        or al, al
        jz .scanned
        cmp al, '.'
        jne .notpoint
        mov dl, 1
.notpoint:
        cmp al, '\'
        je .sep
        cmp al, '/'
        jne .next
        mov byte [bx], '\'
.sep:
        xor dl, dl
.next:
        inc bx
        jmp .scan
.scanned:
        or dl, dl
        jnz .named
        mov di, bx
        mov si, zipext
        mov cx, 5
        rep movsb
.named:
        mov si, [tail]
        call skipblanks
        mov di, target
        call copyword
        ; own name: after the last separator of the target
        mov bx, target
        mov [own], bx
.own:
        mov al, [bx]
        or al, al
        jz .opened
        cmp al, '/'
        jne .back
        mov byte [bx], '\'
        mov al, '\'
.back:
        cmp al, '\'
        jne .ownnext
        lea ax, [bx+1]
        mov [own], ax
.ownnext:
        inc bx
        jmp .own
.opened:
        mov dx, archive
        mov ax, 3D00h
        int 21h
        jc fail
        mov [handle], ax
entry:
        mov bx, [handle]
        mov dx, header
        mov cx, 30
        mov ah, 3Fh
        int 21h
        jc fail
        cmp ax, 30
        jne fail
        cmp word [header], 4B50h    ; "PK"
        jne fail
        cmp word [header+2], 0403h
        jne fail
        mov cx, [header+26]         ; name length
        cmp cx, 127
        ja fail
        mov dx, name
        mov ah, 3Fh
        int 21h
        jc fail
        mov bx, ax
        mov byte [name+bx], 0
        ; skip the extra field
        mov dx, [header+28]
        xor cx, cx
        mov bx, [handle]
        mov ax, 4201h
        int 21h
        jc fail
        ; the name, ignoring case
        mov si, name
        mov di, [own]
.compare:
        mov al, [si]
        mov ah, [di]
        call upper
        xchg al, ah
        call upper
        cmp al, ah
        jne .skip
        or al, al
        jz found
        inc si
        inc di
        jmp .compare
.skip:
        mov dx, [header+18]         ; compressed size, low and high
        mov cx, [header+20]
        mov bx, [handle]
        mov ax, 4201h
        int 21h
        jc fail
        jmp entry
found:
        cmp word [header+8], 0      ; stored
        jne fail
        mov dx, target
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc fail
        mov [outfile], ax
        mov si, [header+18]         ; bytes left: di:si
        mov di, [header+20]
.copy:
        mov ax, si
        or ax, di
        jz .done
        mov cx, 4096
        or di, di
        jnz .chunk
        cmp si, cx
        jae .chunk
        mov cx, si
.chunk:
        mov bx, [handle]
        mov dx, buffer
        mov ah, 3Fh
        int 21h
        jc fail
        or ax, ax
        jz fail
        mov cx, ax
        mov bx, [outfile]
        mov dx, buffer
        mov ah, 40h
        int 21h
        jc fail
        sub si, cx
        sbb di, 0
        jmp .copy
.done:
        mov bx, [outfile]
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:
        mov ax, 4C01h
        int 21h

; si at the tail: past blanks
skipblanks:
        cmp byte [si], ' '
        jne .end
        inc si
        jmp skipblanks
.end:
        ret
; copies the word at si (up to a blank or CR) to di, 0 after it; [tail] gets si
copyword:
        lodsb
        cmp al, ' '
        jbe .end
        stosb
        jmp copyword
.end:
        dec si
        mov [tail], si
        xor al, al
        stosb
        ret
; al in upper case
upper:
        cmp al, 'a'
        jb .end
        cmp al, 'z'
        ja .end
        sub al, 20h
.end:
        ret

zipext  db '.ZIP', 0
tail    dw 0
own     dw 0
handle  dw 0
outfile dw 0
header  times 30 db 0
name    times 128 db 0
archive times 80 db 0
target  times 80 db 0
buffer:
