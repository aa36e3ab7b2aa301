; The wizard's pages: their titles, the choice of users, the desktop
; shortcut and the launcher started at the end.

Function .onGUIEnd
  ${If} $LogFile != ""
    FileClose $LogFile
  ${EndIf}
FunctionEnd

Function UserAbort
  ${Log} "cancelled: exit status 1"
FunctionEnd

Function WelcomeShow
  !insertmacro Title ""
FunctionEnd

Function InstFilesShow
  !insertmacro Title "$(^InstallingSubCaption)"
FunctionEnd

Function FinishShow
  !insertmacro Title "$(Completed)"
  ; For everyone, this program has administrator rights, which the
  ; launcher and its browser must not have: nothing is run.
  ${If} $Scope == machine
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

; Who gets Vellomir, asked only when neither a switch nor an installation
; says.
Function ScopePage
  ${If} $ScopeFixed == 1
    Abort
  ${EndIf}
  !insertmacro Title "$(ScopeCaption)"
  !insertmacro MUI_HEADER_TEXT "$(ScopeTitle)" "$(ScopeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateFirstRadioButton} 0 0 100% 12u "$(ScopeUser)"
  Pop $UserBox
  ${NSD_CreateAdditionalRadioButton} 0 18u 100% 12u "$(ScopeMachine)"
  Pop $MachineBox
  ${If} $Scope == machine
    ${NSD_Check} $MachineBox
    ${NSD_SetFocus} $MachineBox
  ${Else}
    ${NSD_Check} $UserBox
    ${NSD_SetFocus} $UserBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ScopePageLeave
  StrCpy $Scope user
  ${NSD_GetState} $MachineBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Scope machine
  ${EndIf}
  ${Log} "chosen: for $Scope"
  Call UseScope
  ${If} $Scope == machine
    Call AsAdministrator
    Pop $0
    ${If} $0 != ""
      ; The user may choose again.
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoAdmin)"
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Function DesktopPage
  !insertmacro Title "$(^ComponentsSubCaption)"
  !insertmacro MUI_HEADER_TEXT "$(DesktopTitle)" "$(DesktopSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "$(DesktopChoice)"
  Pop $DesktopBox
  ${NSD_SetState} $DesktopBox $DesktopWanted
  ; Space toggles it at once, as on any page with one choice.
  ${NSD_SetFocus} $DesktopBox
  nsDialogs::Show
FunctionEnd

Function DesktopPageLeave
  ${NSD_GetState} $DesktopBox $DesktopWanted
FunctionEnd

; Started as the user running the setup program, who is not elevated.
Function RunLauncher
  ${If} $Scope != machine
    Exec '"$INSTDIR\vellomir.exe"'
  ${EndIf}
FunctionEnd
