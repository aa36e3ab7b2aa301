; The launcher's setup program, built by build-setup with makensis (NSIS 3,
; Modern UI 2): what a person double-clicks. Pages in Simplified Chinese or
; English, as the user's language is. Installed for the current user only,
; without administrator rights, where the .msi installs:
;
;   %LOCALAPPDATA%\Programs\Vellomir\vellomir.exe, NOTICES.txt, uninstall.exe
;   Start menu\Programs\Vellomir.lnk   (and, when chosen, Desktop\Vellomir.lnk)
;   HKCU\...\CurrentVersion\Uninstall\Vellomir   its "Apps & features" entry
;
; build-setup defines: VERSION (the release's), DISPLAY_VERSION (its
; major.minor.build, as the .msi shows and compares it), FILE_VERSION (the
; same with a fourth field), SITE, MSI_NAME (the .msi's file name, for the
; message that names it) and OUTFILE; the files are read by relative name
; from the folder makensis runs in. With UNINSTALLER_FINALIZE it also
; defines the command run on the uninstaller as it is built.

Unicode true
Target amd64-unicode
; No file times in the program: the same inputs give the same bytes.
SetDateSave off
SetCompressor /SOLID lzma
; Per user: Windows asks for no elevation, and everything goes to the
; user's own folders and registry.
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellomir"
; The value the .msi's main component keeps: there while the .msi's product
; is installed.
!define MSI_KEY "Software\Vellomir"
!define MSI_VALUE "Launcher"

Name "Vellomir"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vellomir"
BrandingText "Vellomir ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!ifdef UNINSTALLER_FINALIZE
  ; Its status is the build's: a failure stops makensis.
  !uninstfinalize '${UNINSTALLER_FINALIZE}' = 0
!endif

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Vellomir"
VIAddVersionKey /LANG=1033 "CompanyName" "Vellomir"
VIAddVersionKey /LANG=1033 "FileDescription" "Vellomir setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Vellomir"

!define MUI_ICON "vellomir.ico"
!define MUI_UNICON "vellomir.ico"
!define MUI_ABORTWARNING

; Each page's title says which step it is, as NSIS's own pages do
; ("Vellomir Setup: Completed"), in the language's own words.
!macro Title SUBCAPTION
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^SetupCaption)${SUBCAPTION}"
!macroend

!define MUI_PAGE_CUSTOMFUNCTION_SHOW WelcomeShow
!insertmacro MUI_PAGE_WELCOME
Page custom DesktopPage DesktopPageLeave
!define MUI_PAGE_CUSTOMFUNCTION_SHOW InstFilesShow
!insertmacro MUI_PAGE_INSTFILES
; The title the installation leaves when it ends, just before the last
; page (Modern UI's own is blank).
SubCaption 4 "$(Completed)"
; Checked by default; the language file's own "Run Vellomir" text.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunLauncher
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the one shown when the user's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString Completed ${LANG_ENGLISH} ": Completed"
LangString Completed ${LANG_SIMPCHINESE} ": 已完成"
LangString DesktopTitle ${LANG_ENGLISH} "Shortcuts"
LangString DesktopTitle ${LANG_SIMPCHINESE} "快捷方式"
LangString DesktopSubtitle ${LANG_ENGLISH} "Vellomir gets a shortcut in the Start menu."
LangString DesktopSubtitle ${LANG_SIMPCHINESE} "Vellomir 会在“开始”菜单中添加快捷方式。"
LangString DesktopChoice ${LANG_ENGLISH} "Create a &desktop shortcut"
LangString DesktopChoice ${LANG_SIMPCHINESE} "创建桌面快捷方式(&D)"
LangString MsiInstalled ${LANG_ENGLISH} "Vellomir is already installed for you by its Windows Installer package (${MSI_NAME}). Uninstall it in Apps & features first, or install a newer .msi instead."
LangString MsiInstalled ${LANG_SIMPCHINESE} "Vellomir 已由其 Windows Installer 安装包 (${MSI_NAME}) 为您安装。请先在“应用和功能”中卸载它，或改为安装较新的 .msi。"
LangString NewerInstalled ${LANG_ENGLISH} "A newer version of Vellomir ($0) is already installed. Uninstall it first to install this older version (${DISPLAY_VERSION})."
LangString NewerInstalled ${LANG_SIMPCHINESE} "已安装较新版本的 Vellomir ($0)。如要安装此较旧的版本 (${DISPLAY_VERSION})，请先卸载它。"

Var DesktopBox
Var DesktopWanted

; Refusals, before any page: the .msi's product installed, or a newer
; version of this one. Nothing is changed; a silent run ends with status 2.
Function .onInit
  ClearErrors
  ReadRegDWORD $0 HKCU "${MSI_KEY}" "${MSI_VALUE}"
  ${IfNot} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(MsiInstalled)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ; Numerically, field by field: 10.0.0 is newer than 9.0.0.
    ${VersionCompare} "$0" "${DISPLAY_VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_OK|MB_ICONSTOP "$(NewerInstalled)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  StrCpy $DesktopWanted ${BST_UNCHECKED}
FunctionEnd

Function WelcomeShow
  !insertmacro Title ""
FunctionEnd

Function InstFilesShow
  !insertmacro Title "$(^InstallingSubCaption)"
FunctionEnd

Function FinishShow
  !insertmacro Title "$(Completed)"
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
  Exec '"$INSTDIR\vellomir.exe"'
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "vellomir.exe"
  File "NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The working folder of a shortcut is the output path.
  CreateShortcut "$SMPROGRAMS\Vellomir.lnk" "$INSTDIR\vellomir.exe" "" "$INSTDIR\vellomir.exe" 0 \
    SW_SHOWNORMAL "" "Opens Vellomir"
  ${If} $DesktopWanted == ${BST_CHECKED}
    CreateShortcut "$DESKTOP\Vellomir.lnk" "$INSTDIR\vellomir.exe" "" "$INSTDIR\vellomir.exe" 0 \
      SW_SHOWNORMAL "" "Opens Vellomir"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vellomir"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${DISPLAY_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Vellomir"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vellomir.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${SITE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${SITE}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Vellomir.lnk"
  Delete "$DESKTOP\Vellomir.lnk"
  Delete "$INSTDIR\vellomir.exe"
  Delete "$INSTDIR\NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Removed only when empty: other programs may share it.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Its parent too if this made it (a new user's registry lacks it).
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
