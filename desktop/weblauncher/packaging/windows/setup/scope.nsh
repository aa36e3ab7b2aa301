; Who gets Vellomir: what each scope holds, the refusals, the scope and
; its folder, and the switches read when the program starts.

; The version of the .msi's product, read from Windows Installer: "Vellomir
; 2.1.0" in $Refused, or "Vellomir" when it cannot be read.
Function MsiProduct
  StrCpy $Refused "Vellomir"
  System::Call 'msi::MsiEnumRelatedProductsW(w "${UPGRADE_CODE}", i 0, i 0, w .r1) i .r0'
  ${If} $0 = 0
    System::Call 'msi::MsiGetProductInfoW(w r1, w "VersionString", w .r2, *i ${NSIS_MAX_STRLEN}) i .r0'
    ${If} $0 = 0
    ${AndIf} $2 != ""
      StrCpy $Refused "Vellomir $2"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Found: what each scope holds. HKLM is read in its 64-bit view, this
; program's own, where the per-machine .msi writes too.
Function Found
  ReadRegStr $UserVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $UserDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $MachineVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $MachineDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $UserMsi ""
  StrCpy $MachineMsi ""
  ClearErrors
  ReadRegDWORD $0 HKCU "${MSI_KEY}" "${MSI_VALUE}"
  ${IfNot} ${Errors}
    StrCpy $UserMsi 1
  ${EndIf}
  ClearErrors
  ReadRegDWORD $0 HKLM "${MSI_KEY}" "${MSI_VALUE}"
  ${IfNot} ${Errors}
    StrCpy $MachineMsi 1
  ${EndIf}
FunctionEnd

; Refusals, for $Scope: the .msi's product installed; Vellomir installed
; in the other scope (one Vellomir in each Start menu); a newer version of
; this one; /D naming another folder than the installed one's. Made when
; the program starts and again just before anything is written, so that a
; wizard left open cannot act on what has changed since. An upgrade goes
; where the installed version is.
Function Checks
  Call Found
  ${If} $Scope == machine
    ${If} $MachineMsi == 1
      Call MsiProduct
      !insertmacro Stop ${STATUS_REFUSED} "$(MachineMsiInstalled)"
    ${EndIf}
    ${If} $UserMsi == 1
      Call MsiProduct
      !insertmacro Stop ${STATUS_REFUSED} "$(UserMsiBeside)"
    ${EndIf}
    ${If} $UserVersion != ""
      StrCpy $Refused "Vellomir $UserVersion"
      !insertmacro Stop ${STATUS_REFUSED} "$(UserBeside)"
    ${EndIf}
    StrCpy $Installed $MachineVersion
    StrCpy $InstalledDir $MachineDir
  ${Else}
    ${If} $UserMsi == 1
      Call MsiProduct
      !insertmacro Stop ${STATUS_REFUSED} "$(MsiInstalled)"
    ${EndIf}
    ${If} $MachineMsi == 1
      Call MsiProduct
      !insertmacro Stop ${STATUS_REFUSED} "$(MachineBeside)"
    ${EndIf}
    ${If} $MachineVersion != ""
      StrCpy $Refused "Vellomir $MachineVersion"
      !insertmacro Stop ${STATUS_REFUSED} "$(MachineBeside)"
    ${EndIf}
    StrCpy $Installed $UserVersion
    StrCpy $InstalledDir $UserDir
  ${EndIf}
  ${If} $Installed != ""
    ; Numerically, field by field: 10.0.0 is newer than 9.0.0.
    ${VersionCompare} "$Installed" "${DISPLAY_VERSION}" $1
    ${If} $1 == 1
      !insertmacro Stop ${STATUS_REFUSED} "$(NewerInstalled)"
    ${EndIf}
    ${If} $InstalledDir != ""
    ${AndIf} $InstalledDir != $INSTDIR
      ${If} $ChosenDir != ""
        !insertmacro Stop ${STATUS_REFUSED} "$(InstalledElsewhere)"
      ${EndIf}
      StrCpy $INSTDIR $InstalledDir
    ${EndIf}
  ${EndIf}
  ${If} $Scope == machine
    Call BelowProgramFiles
    Pop $0
    ${If} $0 != 1
      !insertmacro Stop ${STATUS_REFUSED} "$(NotProgramFiles)"
    ${EndIf}
  ${EndIf}
FunctionEnd

; BelowProgramFiles: "1" on the stack when $INSTDIR is a folder below
; $PROGRAMFILES64, whose files only administrators can change (a folder
; made anywhere else may let every user change them), named plainly: as
; Windows reads it (no . or .. step, no / for \), no stream. Else "0".
Function BelowProgramFiles
  Push $0
  Push $1
  Push $2
  StrCpy $2 0
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  ${If} $1 > 0
  ${AndIf} $1 < ${NSIS_MAX_STRLEN}
  ${AndIf} $0 S== $INSTDIR
    StrLen $1 "$PROGRAMFILES64\"
    StrCpy $0 $INSTDIR $1
    ${If} $0 == "$PROGRAMFILES64\"
      StrCpy $0 $INSTDIR "" $1
      System::Call 'shlwapi::StrChrW(w r0, i 58) p .r1'
      ${If} $0 != ""
      ${AndIf} $1 P= 0
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; UseScope: the shell folders and registry root (SHCTX) of $Scope, its
; folder unless /D chose one, and its refusals.
Function UseScope
  ${If} $Scope == machine
    SetShellVarContext all
    StrCpy $EntryRoot HKLM
    ${If} $ChosenDir == ""
      StrCpy $INSTDIR "${MACHINE_DIR}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    StrCpy $EntryRoot HKCU
    ${If} $ChosenDir == ""
      StrCpy $INSTDIR "${DEFAULT_DIR}"
    ${EndIf}
  ${EndIf}
  Call Checks
FunctionEnd

; AsAdministrator: for everyone, this program as an administrator: this
; run if it has the rights, else a new one with the same choices, which
; this run waits for. The error on the stack when Windows started none;
; "" when this run goes on.
Function AsAdministrator
  !insertmacro IsAdmin $0
  ${If} $0 <> 0
    Push ""
    Return
  ${EndIf}
  StrCpy $0 "/ALLUSERS"
  ${If} ${Silent}
    StrCpy $0 "$0 /S"
  ${EndIf}
  ${If} $DesktopWanted == ${BST_CHECKED}
    StrCpy $0 "$0 /DESKTOPSHORTCUT"
  ${EndIf}
  ; The run as an administrator opens no file this one names: its log
  ; goes into a pipe of this run's, which it finds by this process's
  ; number alone. One instance, made here and now (a name another program
  ; holds fails), written from this computer only: PIPE_ACCESS_INBOUND |
  ; FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_REJECT_REMOTE_CLIENTS.
  ${If} $LogFile != ""
  ${AndIf} $LogPipe == ""
    System::Call 'kernel32::GetCurrentProcessId() i .r1'
    System::Call 'kernel32::CreateNamedPipeW(w "${LOG_PIPE}$1", i 0x80001, i 8, i 1, i 0, i 65536, i 0, p 0) p .r2'
    ${If} $2 P<> -1
      StrCpy $LogPipe $2
    ${Else}
      ${Log} "no log from the run as an administrator: its pipe cannot be made"
    ${EndIf}
  ${EndIf}
  ${If} $LogPipe != ""
    System::Call 'kernel32::GetCurrentProcessId() i .r1'
    StrCpy $0 "$0 /LOGPIPE=$1"
  ${EndIf}
  ; /D last, as Windows hands it over.
  ${If} $ChosenDir != ""
    StrCpy $0 "$0 /D=$ChosenDir"
  ${EndIf}
  Push $0
  Call Elevate
FunctionEnd

Function .onInit
  ; The parameters, in $2 while the switches are read.
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} "$2" "/LOGPIPE=" $1
  ${IfNot} ${Errors}
    ; Handed over: the log goes into the first run's pipe, named by a
    ; number and nothing else, which this run can neither be impersonated
    ; through (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION) nor read.
    IntFmt $0 "%u" $1
    ${If} $0 S== $1
      System::Call 'kernel32::CreateFileW(w "${LOG_PIPE}$1", i 0x40000000, i 0, p 0, i 3, i 0x110000, p 0) p .r0'
      ${If} $0 P<> -1
        StrCpy $LogFile $0
      ${EndIf}
    ${EndIf}
  ${Else}
    ClearErrors
    ${GetOptions} "$2" "/LOG=" $LogPath
    ${If} ${Errors}
      StrCpy $LogPath ""
    ${Else}
      ; Made new: a link at that name is removed as a link, never written
      ; through (CREATE_NEW fails on whatever is there still).
      System::Call 'kernel32::DeleteFileW(w "$LogPath")'
      System::Call 'kernel32::CreateFileW(w "$LogPath", i 0x40000000, i 1, p 0, i 1, i 0x80, p 0) p .r0'
      ${If} $0 P<> -1
        StrCpy $LogFile $0
        FileWriteUTF16LE /BOM $LogFile ""
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${Log} "Vellomir setup ${VERSION}, command line: $CMDLINE"
  !insertmacro OneAtATime
  ; /D sets the folder before this runs.
  ${If} $INSTDIR != "${DEFAULT_DIR}"
    StrCpy $ChosenDir $INSTDIR
  ${EndIf}
  ; The scope: a switch's, else the installation's, else the page's
  ; (silently, the current user's).
  StrCpy $Scope user
  ClearErrors
  ${GetOptions} "$2" "/ALLUSERS" $1
  ${IfNot} ${Errors}
    StrCpy $Scope machine
    StrCpy $ScopeFixed 1
  ${EndIf}
  ClearErrors
  ${GetOptions} "$2" "/CURRENTUSER" $1
  ${IfNot} ${Errors}
    ${If} $ScopeFixed == 1
      !insertmacro Stop ${STATUS_REFUSED} "$(BothScopes)"
    ${EndIf}
    StrCpy $ScopeFixed 1
  ${EndIf}
  ; /DESKTOPSHORTCUT: the desktop shortcut, ticked on its page.
  StrCpy $DesktopWanted ${BST_UNCHECKED}
  ClearErrors
  ${GetOptions} "$2" "/DESKTOPSHORTCUT" $1
  ${IfNot} ${Errors}
    StrCpy $DesktopWanted ${BST_CHECKED}
  ${EndIf}
  ${If} $ScopeFixed != 1
    Call Found
    ${If} $MachineVersion != ""
    ${OrIf} $MachineMsi == 1
      StrCpy $Scope machine
      StrCpy $ScopeFixed 1
    ${ElseIf} $UserVersion != ""
    ${OrIf} $UserMsi == 1
      StrCpy $ScopeFixed 1
    ${EndIf}
  ${EndIf}
  Call UseScope
  ${If} $Scope == machine
    Call AsAdministrator
    Pop $0
    ${If} $0 = 1223 ; ERROR_CANCELLED: the user said no
      !insertmacro Stop ${STATUS_CANCELLED} "$(NoAdmin)"
    ${ElseIf} $0 != ""
      !insertmacro Stop ${STATUS_REFUSED} "$(NoAdmin)"
    ${EndIf}
  ${EndIf}
  ${If} $Installed != ""
  ${AndIf} $Installed == "${DISPLAY_VERSION}"
    StrCpy $WelcomeText "$(WelcomeRepair)"
    ${Log} "Vellomir $Installed installed in $InstalledDir: a repair"
  ${ElseIf} $Installed != ""
    StrCpy $WelcomeText "$(WelcomeUpgrade)"
    ${Log} "Vellomir $Installed installed in $InstalledDir: an upgrade"
  ${ElseIf} $ScopeFixed != 1
    StrCpy $WelcomeText "$(WelcomeNew)"
    ${Log} "no Vellomir installed"
  ${ElseIf} $Scope == machine
    StrCpy $WelcomeText "$(WelcomeMachine)"
    ${Log} "no Vellomir installed; for everyone"
  ${Else}
    StrCpy $WelcomeText "$(WelcomeUser)"
    ${Log} "no Vellomir installed; for the current user"
  ${EndIf}
FunctionEnd
