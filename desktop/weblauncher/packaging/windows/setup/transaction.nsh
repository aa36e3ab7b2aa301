; The installation, whole or not at all: the new files beside the old
; ones, put in place together, and everything put back on a failure.

; PutBackFile NAME: NAME as it was. A file NAME.old is this run's (the
; run deletes any other before it starts), a folder of that name never.
!macro PutBackFile NAME
  Delete "$INSTDIR\${NAME}.new"
  ${If} ${FileExists} "$INSTDIR\${NAME}.old"
  ${AndIfNot} ${FileExists} "$INSTDIR\${NAME}.old\*.*"
    !insertmacro Move "$INSTDIR\${NAME}.old" "$INSTDIR\${NAME}"
  ${ElseIf} $MadeDir == 1
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
!macroend
; Puts the machine back as it was before this run: the old files back in
; their places, and whatever this run made removed.
Function RollBack
  ${Log} "putting everything back"
  !insertmacro EachFile PutBackFile
  ${If} $MadeStartLnk == 1
    Delete "$SMPROGRAMS\Vellomir.lnk"
  ${EndIf}
  ${If} $MadeDesktopLnk == 1
    Delete "$DESKTOP\Vellomir.lnk"
  ${EndIf}
  ${If} $MadeEntry == 1
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DeleteRegValue SHCTX "${RECORDS_KEY}" "${CREATED_VALUE}"
    DeleteRegValue SHCTX "${RECORDS_KEY}" "${VERSION_VALUE}"
    DeleteRegKey /ifempty SHCTX "${RECORDS_KEY}"
  ${EndIf}
  ${If} $MadeDir == 1
    RMDir "$INSTDIR"
  ${EndIf}
  Push $MadeParents
  Call RemoveParents
FunctionEnd

; Fails WHAT: the run ends with status 3 once everything is put back.
!macro Fail WHAT
  StrCpy $Failed "${WHAT}"
  Call RollBack
  !insertmacro Stop ${STATUS_NOT_WRITTEN} "$(NotInstalled)"
!macroend

; Stage NAME: the new file beside the old one, as NAME.new, made new: a
; link left at either name is removed as a link, and the copy fails rather
; than write through whatever is there still.
!macro Stage NAME
  Delete "$INSTDIR\${NAME}.old"
  Delete "$INSTDIR\${NAME}.new"
  System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\${NAME}", w "$INSTDIR\${NAME}.new", i 1) i .r1'
  ${If} $1 = 0
    !insertmacro Fail "$INSTDIR\${NAME}"
  ${EndIf}
!macroend
; Swap NAME: the old file aside as NAME.old, the new one in its place.
; (Testing the error flag clears it.)
!macro Swap NAME
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    !insertmacro Move "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
    ${If} ${Errors}
      !insertmacro Fail "$INSTDIR\${NAME}"
    ${EndIf}
  ${EndIf}
  !insertmacro Move "$INSTDIR\${NAME}.new" "$INSTDIR\${NAME}"
  ${If} ${Errors}
    !insertmacro Fail "$INSTDIR\${NAME}"
  ${EndIf}
!macroend
!macro DeleteOld NAME
  Delete "$INSTDIR\${NAME}.old"
!macroend

Section
  SetDetailsPrint none
  Call Checks
  !insertmacro Progress "$(Installing)"
  ; The new files, whole, in a folder of this run's own first.
  InitPluginsDir
  SetOverwrite try
  ClearErrors
  File "/oname=$PLUGINSDIR\vellomir.exe" "vellomir.exe"
  File "/oname=$PLUGINSDIR\NOTICES.txt" "NOTICES.txt"
  WriteUninstaller "$PLUGINSDIR\uninstall.exe"
  ${If} ${Errors}
    !insertmacro Fail "$PLUGINSDIR"
  ${EndIf}
  SetOverwrite on

  ; Nothing is changed while a file to replace is in use.
  Call WaitFilesFree
  ; The first missing folder above the program's, which CreateDirectory
  ; makes with the ones below it.
  StrCpy $0 "$INSTDIR"
  ${Do}
    ${GetParent} "$0" $0
    ${If} $0 == ""
    ${OrIf} ${FileExists} "$0\*.*"
      ${ExitDo}
    ${EndIf}
    StrCpy $MadeParents $0
  ${Loop}
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $MadeDir 1
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
      !insertmacro Fail "$INSTDIR"
    ${EndIf}
  ${EndIf}
  ; Each new file beside the old one, then each old one aside and the new
  ; one in its place.
  !insertmacro EachFile Stage
  !insertmacro EachFile Swap

  !insertmacro Progress "$(Shortcuts)"
  ; The working folder of a shortcut is the output path.
  SetOutPath "$INSTDIR"
  ${IfNot} ${FileExists} "$SMPROGRAMS\Vellomir.lnk"
    StrCpy $MadeStartLnk 1
  ${EndIf}
  ClearErrors
  CreateShortcut "$SMPROGRAMS\Vellomir.lnk" "$INSTDIR\vellomir.exe" "" "$INSTDIR\vellomir.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutDescription)"
  ${If} ${Errors}
    !insertmacro Fail "$SMPROGRAMS\Vellomir.lnk"
  ${EndIf}
  ${If} $DesktopWanted == ${BST_CHECKED}
    ${IfNot} ${FileExists} "$DESKTOP\Vellomir.lnk"
      StrCpy $MadeDesktopLnk 1
    ${EndIf}
    CreateShortcut "$DESKTOP\Vellomir.lnk" "$INSTDIR\vellomir.exe" "" "$INSTDIR\vellomir.exe" 0 \
      SW_SHOWNORMAL "" "$(ShortcutDescription)"
    ${If} ${Errors}
      !insertmacro Fail "$DESKTOP\Vellomir.lnk"
    ${EndIf}
  ${EndIf}

  ${If} $Installed == ""
    StrCpy $MadeEntry 1
  ${EndIf}
  ClearErrors
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Vellomir"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${DISPLAY_VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Vellomir"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vellomir.exe,0"
  ; _?= runs the uninstaller where it is, so that its status is the
  ; uninstall's, and nothing of it is left in Temp.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${SITE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${SITE}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    !insertmacro Fail "$EntryRoot\${UNINSTALL_KEY}"
  ${EndIf}
  ; The new files only: the old ones, *.old, are still there.
  ; The folder alone (/G=0): nothing below it, a link or junction there
  ; least of all, is walked.
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $3
  ${GetSize} "$INSTDIR" "/M=*.txt /S=0K /G=0" $4 $1 $3
  IntOp $0 $0 + $4
  ClearErrors
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} ${Errors}
    !insertmacro Fail "$EntryRoot\${UNINSTALL_KEY}"
  ${EndIf}
  ${If} $MadeParents != ""
    WriteRegStr SHCTX "${RECORDS_KEY}" "${CREATED_VALUE}" "$MadeParents"
  ${EndIf}
  WriteRegStr SHCTX "${RECORDS_KEY}" "${VERSION_VALUE}" "${DISPLAY_VERSION}"
  ${If} ${Errors}
    !insertmacro Fail "$EntryRoot\${RECORDS_KEY}"
  ${EndIf}

  ; Done: the old files go. One still held open (a launcher running from
  ; it) is removed by the next run.
  !insertmacro EachFile DeleteOld
  ${Log} "installed Vellomir ${DISPLAY_VERSION} in $INSTDIR"
  ${Log} "exit status 0"
SectionEnd
