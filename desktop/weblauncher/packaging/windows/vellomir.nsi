; The launcher's setup program, built by build-setup with makensis (NSIS 3,
; Modern UI 2): what a person double-clicks. Pages in Simplified Chinese or
; English, as the user's language is. Installed where the .msi of the
; chosen scope installs (or in the folder /D names, at the first
; installation): for the current user, without administrator rights,
;
;   %LOCALAPPDATA%\Programs\Vellomir\vellomir.exe, NOTICES.txt, uninstall.exe
;   Start menu\Programs\Vellomir.lnk   (and, when chosen, Desktop\Vellomir.lnk)
;   HKCU\...\CurrentVersion\Uninstall\Vellomir   its "Apps & features" entry
;   HKCU\Software\Vellomir   Version, the installed version, as the .msi's
;                             (and CreatedFolder, the first folder it made)
;
; or for everyone on the computer, as an administrator: the same files in
; %ProgramFiles%\Vellomir, the shortcuts in the all-users Start menu and
; the public desktop, the entry under HKLM. An installation's scope stays
; its own: upgrades and the uninstaller follow it.
;
; An installation, upgrade or removal is whole or not at all: the new files
; are written beside the old ones as *.new, the old ones moved aside as
; *.old, and only when every file is in place are the shortcuts and the
; entry written and the old files deleted; any failure puts the old ones
; back. Exit statuses: 0 done, 1 cancelled, 2 refused, 3 a file could not
; be written or was in use (nothing changed).
;
; build-setup defines: VERSION (the release's), DISPLAY_VERSION (its
; major.minor.build, as the .msi shows and compares it), FILE_VERSION (the
; same with a fourth field), SITE, UPGRADE_CODE (the .msi's, to read the
; installed package's version) and OUTFILE; the files are read by relative
; name from the folder makensis runs in (wizard.bmp and header.bmp drawn by
; scripts/make_icon.py). With UNINSTALLER_FINALIZE it also defines the
; command run on the uninstaller as it is built.

Unicode true
Target amd64-unicode
; No file times in the program: the same inputs give the same bytes.
SetDateSave off
SetCompressor /SOLID lzma
; Windows asks for no elevation: a per-user installation needs none, and
; a per-machine one starts this program again as an administrator.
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
; The records of its own, beside the .msi's in its scope: the installed
; version, what deployment tools detect, and the first of the folders
; above the program's that an installation made, which the uninstaller
; removes again when empty.
!define RECORDS_KEY "Software\Vellomir"
!define VERSION_VALUE "Version"
!define CREATED_VALUE "CreatedFolder"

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
!define MUI_CUSTOMFUNCTION_ABORT UserAbort
; The project's own pictures, not NSIS's stock ones.
!define MUI_WELCOMEFINISHPAGE_BITMAP "wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "header.bmp"

; Each scope's folder (the current user's $LOCALAPPDATA: it names another
; folder once the shell context is all users').
!define DEFAULT_DIR "$LOCALAPPDATA\Programs\Vellomir"
!define MACHINE_DIR "$PROGRAMFILES64\Vellomir"
; One setup program or uninstaller at a time, per user session.
!define SETUP_MUTEX "Local\Vellomir.Setup"
; The pipe of a hand-over's log, named by the first run's process number.
!define LOG_PIPE "\\.\pipe\Vellomir.Setup.Log."
!define STATUS_CANCELLED 1
!define STATUS_REFUSED 2
!define STATUS_NOT_WRITTEN 3
; EachFile MACRO: MACRO for each file the program's folder holds, in the
; order they are put in place.
!macro EachFile MACRO
  !insertmacro ${MACRO} "vellomir.exe"
  !insertmacro ${MACRO} "NOTICES.txt"
  !insertmacro ${MACRO} "uninstall.exe"
!macroend
; How long a file in use is waited for before the user is asked: a
; launcher that has just started exits within this.
!define IN_USE_TRIES 10
!define IN_USE_PAUSE_MS 300

Var DesktopBox
Var DesktopWanted
Var WelcomeText
; "user" or "machine"; ScopeFixed "1" when a switch or an installation
; decides it, and no page asks.
Var Scope
Var ScopeFixed
; The entry's registry root, for messages: HKCU or HKLM.
Var EntryRoot
Var UserBox
Var MachineBox
; What each scope holds: the setup program's version and folder, "1" for
; the .msi's product.
Var UserVersion
Var UserDir
Var UserMsi
Var MachineVersion
Var MachineDir
Var MachineMsi
; The installation of the scope: its version and folder.
Var Installed
Var InstalledDir
; The folder /D named, if any.
Var ChosenDir
; What a refusal names, and the file that could not be written.
Var Refused
Var Failed
Var LogFile
Var LogPath
; The pipe the run as an administrator logs into, while this run hands over.
Var LogPipe
Var Mutex
; What this run made, for the way back: "1" when made; the first folder
; above the program's that it made, if any.
Var MadeDir
Var MadeParents
Var MadeEntry
Var MadeStartLnk
Var MadeDesktopLnk
; The uninstaller's: "1" once everything is removed; the first folder
; above the program's that the installation made.
Var UnDone
Var UnCreated

; Each page's title says which step it is, as NSIS's own pages do
; ("Vellomir Setup: Completed"), in the language's own words.
!macro Title SUBCAPTION
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^SetupCaption)${SUBCAPTION}"
!macroend

!define MUI_PAGE_CUSTOMFUNCTION_SHOW WelcomeShow
!define MUI_WELCOMEPAGE_TEXT "$WelcomeText"
!insertmacro MUI_PAGE_WELCOME
Page custom ScopePage ScopePageLeave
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

!define MUI_PAGE_HEADER_SUBTEXT "$(UnConfirmSubtitle)"
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(UnConfirmTop)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the one shown when the user's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString Completed ${LANG_ENGLISH} ": Completed"
LangString Completed ${LANG_SIMPCHINESE} ": 已完成"
LangString WelcomeNew ${LANG_ENGLISH} "Setup will install Vellomir ${DISPLAY_VERSION}: for you alone, without administrator rights, or for everyone on this computer, as you choose on the next page.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeNew ${LANG_SIMPCHINESE} "安装程序将安装 Vellomir ${DISPLAY_VERSION}：只为你安装（无需管理员权限），或为这台计算机上的所有人安装，由你在下一页选择。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeUser ${LANG_ENGLISH} "Setup will install Vellomir ${DISPLAY_VERSION} for you alone, in your own user folder: it needs no administrator rights.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeUser ${LANG_SIMPCHINESE} "安装程序将只为你安装 Vellomir ${DISPLAY_VERSION}，装在你自己的用户文件夹中，无需管理员权限。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeMachine ${LANG_ENGLISH} "Setup will install Vellomir ${DISPLAY_VERSION} for everyone on this computer, in $INSTDIR.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeMachine ${LANG_SIMPCHINESE} "安装程序将为这台计算机上的所有人安装 Vellomir ${DISPLAY_VERSION}，装在 $INSTDIR 中。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeUpgrade ${LANG_ENGLISH} "Vellomir $Installed is installed; this installs ${DISPLAY_VERSION} in its place, in the same folder.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeUpgrade ${LANG_SIMPCHINESE} "已安装 Vellomir $Installed；此程序将在同一文件夹中安装 ${DISPLAY_VERSION} 替换它。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeRepair ${LANG_ENGLISH} "Vellomir ${DISPLAY_VERSION} is installed; this installs it again, putting back any missing or damaged file and shortcut.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeRepair ${LANG_SIMPCHINESE} "已安装 Vellomir ${DISPLAY_VERSION}；此程序将重新安装它，恢复任何缺失或损坏的文件和快捷方式。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString ScopeCaption ${LANG_ENGLISH} ": Choose Users"
LangString ScopeCaption ${LANG_SIMPCHINESE} ": 选择用户"
LangString ScopeTitle ${LANG_ENGLISH} "Choose Users"
LangString ScopeTitle ${LANG_SIMPCHINESE} "选择用户"
LangString ScopeSubtitle ${LANG_ENGLISH} "Who will use Vellomir on this computer?"
LangString ScopeSubtitle ${LANG_SIMPCHINESE} "谁将在这台计算机上使用 Vellomir？"
LangString ScopeUser ${LANG_ENGLISH} "Only for &me (no administrator rights needed)"
LangString ScopeUser ${LANG_SIMPCHINESE} "仅为我安装(&M)（无需管理员权限）"
LangString ScopeMachine ${LANG_ENGLISH} "For &everyone on this computer (asks for administrator rights)"
LangString ScopeMachine ${LANG_SIMPCHINESE} "为这台计算机上的所有人安装(&E)（需要管理员权限）"
LangString DesktopTitle ${LANG_ENGLISH} "Shortcuts"
LangString DesktopTitle ${LANG_SIMPCHINESE} "快捷方式"
LangString DesktopSubtitle ${LANG_ENGLISH} "Vellomir gets a shortcut in the Start menu."
LangString DesktopSubtitle ${LANG_SIMPCHINESE} "Vellomir 会在“开始”菜单中添加快捷方式。"
LangString DesktopChoice ${LANG_ENGLISH} "Create a &desktop shortcut"
LangString DesktopChoice ${LANG_SIMPCHINESE} "创建桌面快捷方式(&D)"
LangString Installing ${LANG_ENGLISH} "Installing Vellomir ${DISPLAY_VERSION} in $INSTDIR"
LangString Installing ${LANG_SIMPCHINESE} "正在将 Vellomir ${DISPLAY_VERSION} 安装到 $INSTDIR"
LangString Shortcuts ${LANG_ENGLISH} "Creating the shortcuts"
LangString Shortcuts ${LANG_SIMPCHINESE} "正在创建快捷方式"
LangString Removing ${LANG_ENGLISH} "Removing Vellomir from $INSTDIR"
LangString Removing ${LANG_SIMPCHINESE} "正在从 $INSTDIR 删除 Vellomir"
LangString ShortcutDescription ${LANG_ENGLISH} "Opens Vellomir"
LangString ShortcutDescription ${LANG_SIMPCHINESE} "打开 Vellomir"
LangString UnConfirmSubtitle ${LANG_ENGLISH} "Remove Vellomir from your computer."
LangString UnConfirmSubtitle ${LANG_SIMPCHINESE} "从本机卸载 Vellomir。"
LangString UnConfirmTop ${LANG_ENGLISH} "Vellomir will be uninstalled from the following folder. Click Uninstall to start."
LangString UnConfirmTop ${LANG_SIMPCHINESE} "将从以下文件夹卸载 Vellomir。点击 [卸载(U)] 开始。"
LangString MsiInstalled ${LANG_ENGLISH} "$Refused is already installed for you by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead."
LangString MsiInstalled ${LANG_SIMPCHINESE} "$Refused 已由其 Windows Installer 安装包 (.msi) 为您安装。请先在“应用和功能”中卸载它，或改为安装较新的 .msi。"
LangString MachineMsiInstalled ${LANG_ENGLISH} "$Refused is already installed for everyone on this computer by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead."
LangString MachineMsiInstalled ${LANG_SIMPCHINESE} "$Refused 已由其 Windows Installer 安装包 (.msi) 为这台计算机上的所有人安装。请先在“应用和功能”中卸载它，或改为安装较新的 .msi。"
LangString UserMsiBeside ${LANG_ENGLISH} "$Refused is already installed for you alone by its Windows Installer package (.msi). Uninstall it in Apps & features first, then install Vellomir for everyone."
LangString UserMsiBeside ${LANG_SIMPCHINESE} "$Refused 已由其 Windows Installer 安装包 (.msi) 只为你安装。请先在“应用和功能”中卸载它，然后再为所有人安装 Vellomir。"
LangString UserBeside ${LANG_ENGLISH} "$Refused is already installed for you alone. Uninstall it in Apps & features first, then install Vellomir for everyone."
LangString UserBeside ${LANG_SIMPCHINESE} "$Refused 已只为你安装。请先在“应用和功能”中卸载它，然后再为所有人安装 Vellomir。"
LangString MachineBeside ${LANG_ENGLISH} "$Refused is already installed for everyone on this computer, and is in your Start menu. To install it for you alone, ask an administrator to uninstall it first."
LangString MachineBeside ${LANG_SIMPCHINESE} "$Refused 已为这台计算机上的所有人安装，已在你的“开始”菜单中。如要只为你安装，请先请管理员卸载它。"
LangString BothScopes ${LANG_ENGLISH} "/ALLUSERS and /CURRENTUSER cannot both be given: choose one."
LangString BothScopes ${LANG_SIMPCHINESE} "不能同时使用 /ALLUSERS 和 /CURRENTUSER：请只选择其一。"
LangString NoAdmin ${LANG_ENGLISH} "Windows did not give Setup administrator rights, which installing Vellomir for everyone on this computer needs. Choose $\"Only for me$\", or ask an administrator."
LangString NoAdmin ${LANG_SIMPCHINESE} "Windows 没有授予安装程序管理员权限，而为这台计算机上的所有人安装 Vellomir 需要该权限。请选择“仅为我安装”，或请管理员安装。"
LangString NoAdminRemove ${LANG_ENGLISH} "Windows did not give the uninstaller administrator rights, which removing Vellomir from everyone on this computer needs. Nothing was changed."
LangString NoAdminRemove ${LANG_SIMPCHINESE} "Windows 没有授予卸载程序管理员权限，而为这台计算机上的所有人卸载 Vellomir 需要该权限。没有做任何改变。"
LangString NewerInstalled ${LANG_ENGLISH} "A newer version of Vellomir ($Installed) is already installed. Uninstall it first to install this older version (${DISPLAY_VERSION})."
LangString NewerInstalled ${LANG_SIMPCHINESE} "已安装较新版本的 Vellomir ($Installed)。如要安装此较旧的版本 (${DISPLAY_VERSION})，请先卸载它。"
LangString InstalledElsewhere ${LANG_ENGLISH} "Vellomir $Installed is installed in $InstalledDir, and an upgrade stays there. Leave out /D, or uninstall it first."
LangString InstalledElsewhere ${LANG_SIMPCHINESE} "Vellomir $Installed 已安装在 $InstalledDir，升级只能安装在该处。请去掉 /D，或先卸载它。"
LangString NotProgramFiles ${LANG_ENGLISH} "Vellomir for everyone on this computer installs only in a folder below $PROGRAMFILES64, whose files only administrators can change, and $INSTDIR is not one. Leave out /D, or install Vellomir for you alone. Nothing on this computer was changed."
LangString NotProgramFiles ${LANG_SIMPCHINESE} "为这台计算机上的所有人安装时，Vellomir 只能安装在 $PROGRAMFILES64 下的文件夹中（只有管理员才能更改其中的文件），而 $INSTDIR 不在其中。请去掉 /D，或只为你安装 Vellomir。此计算机上的任何内容都没有改变。"
LangString Running ${LANG_ENGLISH} "Another Vellomir setup program or uninstaller is running. Finish it first, then try again."
LangString Running ${LANG_SIMPCHINESE} "另一个 Vellomir 安装程序或卸载程序正在运行。请先完成它，然后重试。"
LangString InUse ${LANG_ENGLISH} "$Failed is in use by another program (Vellomir itself, or a virus scanner). Close it, then click Retry; Cancel leaves Vellomir as it is."
LangString InUse ${LANG_SIMPCHINESE} "$Failed 正被另一个程序使用（Vellomir 本身或病毒扫描程序）。请关闭它，然后点击“重试”；点击“取消”将保持 Vellomir 不变。"
LangString Cancelled ${LANG_ENGLISH} "Vellomir was not installed: cancelled. Nothing on this computer was changed."
LangString Cancelled ${LANG_SIMPCHINESE} "Vellomir 未安装：已取消。此计算机上的任何内容都没有改变。"
LangString UnCancelled ${LANG_ENGLISH} "Vellomir was not uninstalled: cancelled. Nothing on this computer was changed."
LangString UnCancelled ${LANG_SIMPCHINESE} "Vellomir 未卸载：已取消。此计算机上的任何内容都没有改变。"
LangString NotInstalled ${LANG_ENGLISH} "Vellomir was not installed: Setup cannot write $Failed. Nothing on this computer was changed."
LangString NotInstalled ${LANG_SIMPCHINESE} "Vellomir 未安装：安装程序无法写入 $Failed。此计算机上的任何内容都没有改变。"
LangString NotRemoved ${LANG_ENGLISH} "Vellomir was not uninstalled: $Failed cannot be removed. Nothing on this computer was changed."
LangString NotRemoved ${LANG_SIMPCHINESE} "Vellomir 未卸载：无法删除 $Failed。此计算机上的任何内容都没有改变。"
LangString NotItsFolder ${LANG_ENGLISH} "The uninstaller has administrator rights, and with them removes Vellomir only from the folder of an installation: $INSTDIR is not one. Nothing on this computer was changed."
LangString NotItsFolder ${LANG_SIMPCHINESE} "卸载程序拥有管理员权限，因此只会从已安装 Vellomir 的文件夹中卸载它，而 $INSTDIR 不是这样的文件夹。此计算机上的任何内容都没有改变。"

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
