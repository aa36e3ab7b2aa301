; The uninstaller: its scope, the files moved aside before anything is
; removed, and what it leaves for a command to remove once it has ended.

; The scope is the installation's: for everyone when the machine's entry
; names this folder. Removing that needs administrator rights.
Function un.onInit
  !insertmacro OneAtATime
  StrCpy $Scope user
  StrCpy $EntryRoot HKCU
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $Scope machine
    StrCpy $EntryRoot HKLM
    SetShellVarContext all
    !insertmacro IsAdmin $0
    ${If} $0 = 0
      ; _?= is not among the parameters NSIS keeps.
      ${GetParameters} $0
      Push "$0 _?=$INSTDIR"
      Call un.Elevate
      Pop $0
      ${If} $0 = 1223 ; ERROR_CANCELLED: the user said no
        !insertmacro Stop ${STATUS_CANCELLED} "$(NoAdminRemove)"
      ${EndIf}
      !insertmacro Stop ${STATUS_REFUSED} "$(NoAdminRemove)"
    ${EndIf}
  ${Else}
    ; Its folder comes from the command line (_?=) or from where this copy
    ; lies, both a standard user's to choose, and an elevated run must not
    ; delete files there. With administrator rights the folder has to be
    ; the one an entry names that only this account (or an administrator)
    ; can write: its own per-user installation's; the machine's is above.
    !insertmacro IsAdmin $0
    ${If} $0 <> 0
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $0 == ""
      ${OrIf} $0 != $INSTDIR
        !insertmacro Stop ${STATUS_REFUSED} "$(NotItsFolder)"
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

; What a running program cannot delete, removed by a hidden command once
; this uninstaller has ended: run where it is (_?=), uninstall.exe and the
; emptied folders, after a successful uninstall; run as a copy in Temp
; (uninstall.exe started without _?=), that copy's folder, in any case.
Function un.LeaveNothing
  StrCpy $0 ""
  ${If} $EXEPATH == "$INSTDIR\uninstall.exe"
    ${If} $UnDone == 1
      StrCpy $0 'del /f /q "%VELLOMIR_PROGRAM%" & rd "%VELLOMIR_FOLDER%" & '
      ; The folders above it that the installation made, from the nearest.
      Push $UnCreated
      Call un.Parents
      Pop $2
      ${For} $1 1 $2
        StrCpy $0 '$0rd "%VELLOMIR_PARENT$1%" & '
      ${Next}
      ${If} $Scope != machine
        StrCpy $0 '$0rd "%VELLOMIR_PROGRAMS%" & '
      ${EndIf}
    ${EndIf}
  ${Else}
    ${GetFileName} "$EXEDIR" $1
    StrCpy $1 $1 4
    ${If} $1 == "~nsu"
      StrCpy $0 'rd /s /q "%VELLOMIR_COPY%" & '
    ${EndIf}
  ${EndIf}
  ${If} $0 != ""
    ; The paths reach cmd in its environment: it expands a variable once and
    ; reads no % in what it gave (nor !, with /v:off), so no folder's name
    ; can change the command.
    System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_PROGRAM", w "$EXEPATH")'
    System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_FOLDER", w "$INSTDIR")'
    System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_PROGRAMS", w "$LOCALAPPDATA\Programs")'
    System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_COPY", w "$EXEDIR")'
    ; ping is the pause that Windows and Wine both have, named by its full
    ; path: cmd would look for a bare name in its working folder first.
    ; That folder is the system's, which no user can write (not Temp,
    ; where anyone may put a ping.exe), and not the folder it removes.
    System::Call 'kernel32::SetEnvironmentVariableW(w "VELLOMIR_PAUSE", w "$SYSDIR\ping.exe")'
    SetOutPath "$SYSDIR"
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /v:off /c for /l %i in (1,1,30) do ("%VELLOMIR_PAUSE%" -n 2 127.0.0.1 >nul & $0if not exist "%VELLOMIR_PROGRAM%" exit 0) 2>nul' SW_HIDE
  ${EndIf}
FunctionEnd

!macro UnPutBackFile NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}.old"
  ${AndIfNot} ${FileExists} "$INSTDIR\${NAME}.old\*.*"
    !insertmacro UnMove "$INSTDIR\${NAME}.old" "$INSTDIR\${NAME}"
  ${EndIf}
!macroend
; Puts back the files moved aside so far.
Function un.PutBack
  !insertmacro EachFile UnPutBackFile
FunctionEnd

; UnAside NAME: NAME moved aside, or everything put back and the run ended.
!macro UnAside NAME
  Delete "$INSTDIR\${NAME}.old"
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\${NAME}"
  ${AndIf} "$INSTDIR\${NAME}" != $EXEPATH
    !insertmacro UnMove "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
  ${EndIf}
  ${If} ${Errors}
    StrCpy $Failed "$INSTDIR\${NAME}"
    Call un.PutBack
    !insertmacro Stop ${STATUS_NOT_WRITTEN} "$(NotRemoved)"
  ${EndIf}
!macroend
!macro UnDelete NAME
  Delete "$INSTDIR\${NAME}.old"
  Delete "$INSTDIR\${NAME}.new"
!macroend

Section "Uninstall"
  SetDetailsPrint none
  !insertmacro Progress "$(Removing)"
  Call un.WaitFilesFree
  ; Every file aside first, so that a failure changes nothing.
  !insertmacro EachFile UnAside
  !insertmacro EachFile UnDelete
  Delete "$SMPROGRAMS\Vellomir.lnk"
  Delete "$DESKTOP\Vellomir.lnk"
  ReadRegStr $UnCreated SHCTX "${RECORDS_KEY}" "${CREATED_VALUE}"
  ; Run where it is (_?=), the uninstaller is still in the folder: its
  ; clean-up (un.LeaveNothing) removes them then.
  RMDir "$INSTDIR"
  Push $UnCreated
  Call un.RemoveParents
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegValue SHCTX "${RECORDS_KEY}" "${CREATED_VALUE}"
  DeleteRegValue SHCTX "${RECORDS_KEY}" "${VERSION_VALUE}"
  DeleteRegKey /ifempty SHCTX "${RECORDS_KEY}"
  ${If} $Scope != machine
    ; Removed only when empty: other programs may share it.
    RMDir "$LOCALAPPDATA\Programs"
    ; Its parent too if this made it (a new user's registry lacks it).
    DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  ${EndIf}
SectionEnd

Function un.onUninstSuccess
  StrCpy $UnDone 1
  Call un.LeaveNothing
FunctionEnd
