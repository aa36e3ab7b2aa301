; The run's log, its end and its exit status, one run at a time.

; Log TEXT: a line in the /LOG=FILE file, when asked for.
!macro Log TEXT
  ${If} $LogFile != ""
    FileWriteUTF16LE $LogFile "${TEXT}$\r$\n"
  ${EndIf}
!macroend
!define Log "!insertmacro Log"

; Progress TEXT: the line shown above the progress bar, logged too.
!macro Progress TEXT
  SetDetailsPrint textonly
  DetailPrint "${TEXT}"
  SetDetailsPrint none
  ${Log} "${TEXT}"
!macroend

; Ends the run with STATUS.
!macro End STATUS
  ${Log} "exit status ${STATUS}"
  !ifdef __UNINSTALL__
    Call un.LeaveNothing
  !else
    ${If} $LogFile != ""
      FileClose $LogFile
    ${EndIf}
  !endif
  SetErrorLevel ${STATUS}
  Quit
!macroend
; Ends the run with STATUS after telling the user MESSAGE (silently: the
; log only).
!macro Stop STATUS MESSAGE
  ${Log} "${MESSAGE}"
  MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
  !insertmacro End ${STATUS}
!macroend

; Refuses a second setup program or uninstaller while one runs. The mutex
; is held until this process ends, or hands over to itself as an
; administrator (Elevate).
!macro OneAtATime
  System::Call 'kernel32::CreateMutexW(p 0, i 1, w "${SETUP_MUTEX}") p .r1 ?e'
  Pop $0
  StrCpy $Mutex $1
  ${If} $0 = 183 ; ERROR_ALREADY_EXISTS
    !insertmacro Stop ${STATUS_REFUSED} "$(Running)"
  ${EndIf}
!macroend
