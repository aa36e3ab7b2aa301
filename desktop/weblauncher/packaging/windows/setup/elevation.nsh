; Administrator rights: whether this run has them, and the hand-over to a
; run of this program's own that has them, whose log comes back through a
; pipe.

; IsAdmin VAR: 1 when this process has administrator rights (elevated,
; where Windows splits an administrator's rights), else 0.
!macro IsAdmin VAR
  !ifdef TEST_STANDARD_USER
    ; Test builds only: a run started with VELLOMIR_TEST_STANDARD_USER=1
    ; takes itself for a standard user, so that tests under Wine (where
    ; everyone is an administrator) run the hand-over; Elevate clears it
    ; for the run it starts.
    ReadEnvStr ${VAR} VELLOMIR_TEST_STANDARD_USER
    ${If} ${VAR} == 1
      StrCpy ${VAR} 0
    ${Else}
      System::Call 'shell32::IsUserAnAdmin() i .s'
      Pop ${VAR}
    ${EndIf}
  !else
    System::Call 'shell32::IsUserAnAdmin() i .s'
    Pop ${VAR}
  !endif
!macroend

!macro ElevateFunction UN
; Elevate PARAMETERS: this program started again with PARAMETERS, as an
; administrator once the user agrees; this run then ends with that one's
; status, having handed it the mutex. Its log comes back through the pipe
; of LogPipe, copied to the end of this run's log with this run's rights.
; Returns only when it could not be
; started (the user declined: error 1223), the error on the stack, with the
; mutex this run's again.
Function ${UN}Elevate
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $7
  ${Log} "asking Windows for administrator rights: $0"
  System::Call 'kernel32::CloseHandle(p $Mutex)'
  !ifdef TEST_STANDARD_USER
    System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_TEST_STANDARD_USER", p 0)'
  !endif
  System::Call '*(&w6 "runas") p .r2'
  System::Call '*(&w${NSIS_MAX_STRLEN} "$EXEPATH") p .r3'
  System::Call '*(&w${NSIS_MAX_STRLEN} r0) p .r4'
  System::Call '*(&w${NSIS_MAX_STRLEN} "$SYSDIR") p .r7'
  ; SHELLEXECUTEINFOW as a 64-bit program lays it out, its padding
  ; written out; SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC |
  ; SEE_MASK_FLAG_NO_UI (the message is this program's own), SW_SHOWNORMAL;
  ; the system folder as its working folder, which no user can write.
  System::Call '*(i 112, i 0x540, p $HWNDPARENT, p r2, p r3, p r4, p r7, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r1'
  System::Call 'shell32::ShellExecuteExW(p r1) i .r5 ?e'
  Pop $0
  ${If} $5 <> 0
    ; Started: its status is this run's.
    System::Call '*$1(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r0)'
    ${If} $HWNDPARENT P<> 0
      ShowWindow $HWNDPARENT ${SW_HIDE}
    ${EndIf}
    ; Its log read as it comes, so that a full pipe never stops it.
    ${Do}
      System::Call 'kernel32::WaitForSingleObject(p r0, i 100) i .r5'
      Call ${UN}CopyLog
    ${LoopWhile} $5 = 258 ; WAIT_TIMEOUT
    System::Call 'kernel32::GetExitCodeProcess(p r0, *i .r4) i .r5'
    ${If} $5 = 0
      ; Without its status, this run cannot say it succeeded.
      StrCpy $4 ${STATUS_REFUSED}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    Call ${UN}ClosePipe
    ${If} $LogFile != ""
      FileClose $LogFile
    ${EndIf}
    SetErrorLevel $4
    Quit
  ${EndIf}
  System::Free $1
  System::Free $2
  System::Free $3
  System::Free $4
  System::Free $7
  Call ${UN}ClosePipe
  StrCpy $5 $0
  !insertmacro OneAtATime
  ${Log} "administrator rights not given (error $5)"
  StrCpy $0 $5
  Pop $7
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; CopyLog: what the log's pipe holds so far, appended to this run's log.
Function ${UN}CopyLog
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 $LogPipe
  ${If} $0 != ""
    System::Alloc 4096
    Pop $3
    ${Do}
      ; Only what is there, so as never to wait: while the elevated run is
      ; connected, what it has written; once it is gone (the peek fails),
      ; whatever it left, until the read fails too.
      StrCpy $1 0
      System::Call 'kernel32::PeekNamedPipe(p r0, p 0, i 0, p 0, *i .r1, p 0) i .r2'
      ${If} $2 = 0
        StrCpy $1 4096
      ${ElseIf} $1 = 0
        ${Break}
      ${ElseIf} $1 > 4096
        StrCpy $1 4096
      ${EndIf}
      System::Call 'kernel32::ReadFile(p r0, p r3, i r1, *i .r1, p 0) i .r2'
      ${If} $2 = 0
      ${OrIf} $1 = 0
        ${Break}
      ${EndIf}
      System::Call 'kernel32::WriteFile(p $LogFile, p r3, i r1, *i .r2, p 0)'
    ${Loop}
    System::Free $3
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
Function ${UN}ClosePipe
  ${If} $LogPipe != ""
    System::Call 'kernel32::CloseHandle(p $LogPipe)'
    StrCpy $LogPipe ""
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ElevateFunction ""
!insertmacro ElevateFunction "un."
