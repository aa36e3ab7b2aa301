; The program's files in use by another program, waited for; files moved
; and the folders above the program's that an installation made.

; CheckFree NAME: on to in_use when NAME, in the folder, is in use (by
; another program than this one: the uninstaller may run from there).
!macro CheckFree NAME
  Push "$INSTDIR\${NAME}"
  Call ${UNPREFIX}InUse
  Pop $0
  ${If} $0 == 1
  ${AndIf} "$INSTDIR\${NAME}" != $EXEPATH
    StrCpy $Failed "$INSTDIR\${NAME}"
    Goto in_use
  ${EndIf}
!macroend

!macro InUseFunction UN
!define /redef UNPREFIX "${UN}"
; InUse PATH: "1" on the stack when another program has PATH open (or it
; cannot be opened for writing); "0" when it is free or missing.
Function ${UN}InUse
  Exch $0
  Push $1
  Push $2
  ; Asking for sole access fails while any other program holds the file.
  System::Call 'kernel32::CreateFileW(w r0, i 0x40010000, i 0, p 0, i 3, i 0, p 0) p .r1 ?e'
  Pop $2
  ${If} $1 P<> -1
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 0
  ${ElseIf} $2 = 2 ; ERROR_FILE_NOT_FOUND
  ${OrIf} $2 = 3 ; ERROR_PATH_NOT_FOUND
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Waits until no file of the program's folder is in use: a short while,
; then the user is asked to close it. The user's Cancel ends the run with
; status 1, silently it is given up with status 3; either way nothing
; changed.
Function ${UN}WaitFilesFree
  Push $0
  Push $1
  StrCpy $1 0
  retry:
    !insertmacro EachFile CheckFree
    Pop $1
    Pop $0
    Return
  in_use:
    ${If} $1 = 0
      ${Log} "in use: $Failed"
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 < ${IN_USE_TRIES}
      Sleep ${IN_USE_PAUSE_MS}
      Goto retry
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse)" /SD IDCANCEL IDRETRY retry
    ${IfNot} ${Silent}
      !ifdef __UNINSTALL__
        !insertmacro Stop ${STATUS_CANCELLED} "$(UnCancelled)"
      !else
        !insertmacro Stop ${STATUS_CANCELLED} "$(Cancelled)"
      !endif
    ${EndIf}
    ${Log} "given up: $Failed is in use"
    !insertmacro End ${STATUS_NOT_WRITTEN}
FunctionEnd

; Move FROM TO: renames FROM to TO, replacing TO; error flag when it fails.
Function ${UN}Move
  Exch $1 ; TO
  Exch
  Exch $0 ; FROM
  Push $2
  System::Call 'kernel32::MoveFileExW(w r0, w r1, i 1) i .r2'
  ${If} $2 = 0
    SetErrors
  ${EndIf}
  Pop $2
  Pop $0
  Pop $1
FunctionEnd
!macroend
!insertmacro InUseFunction ""
!insertmacro InUseFunction "un."

!macro ParentsFunction UN
; Parents TOP: the number of folders from the one above $INSTDIR up to
; TOP, a folder an installation made, on the stack, each in the
; environment as VELLOMIR_PARENT1, 2...; 0 when TOP is not above $INSTDIR.
Function ${UN}Parents
  Exch $0
  Push $1
  Push $2
  StrLen $1 "$0\"
  StrCpy $2 "$INSTDIR" $1
  StrCpy $1 "$INSTDIR"
  ${If} $0 == ""
  ${OrIf} $2 != "$0\"
    StrCpy $0 0
  ${Else}
    StrCpy $2 0
    ${Do}
      ${GetParent} "$1" $1
      ${If} $1 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
      System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_PARENT$2", w r1)'
    ${LoopUntil} $1 == $0
    StrCpy $0 $2
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; RemoveParents TOP: the folders Parents names, each when empty, from the
; nearest.
Function ${UN}RemoveParents
  Exch $0
  Push $1
  Push $2
  Push $0
  Call ${UN}Parents
  Pop $0
  ${For} $1 1 $0
    ReadEnvStr $2 "VELLOMIR_PARENT$1"
    RMDir "$2"
  ${Next}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro ParentsFunction ""
!insertmacro ParentsFunction "un."

!macro Move FROM TO
  Push "${FROM}"
  Push "${TO}"
  Call Move
!macroend
!macro UnMove FROM TO
  Push "${FROM}"
  Push "${TO}"
  Call un.Move
!macroend
