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
; installed package's version) and OUTFILE; the files, and the parts in
; setup/, are read by relative name from the folder makensis runs in (wizard.bmp and header.bmp drawn by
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

; The languages, in the order Windows is offered them: the first is the one
; shown when the user's language is none of them. Each language's texts are
; setup/languages/NAME.nsh, NAME as Modern UI names the language.
!macro Language NAME
  !insertmacro MUI_LANGUAGE "${NAME}"
  !include "setup/languages/${NAME}.nsh"
!macroend
!insertmacro Language "English"
!insertmacro Language "SimpChinese"

; The logic, by concern; no text of its own a user reads, only the
; languages' by name ($(Name)). The order is the program's.
!include "setup/run.nsh"
!include "setup/elevation.nsh"
!include "setup/files-in-use.nsh"
!include "setup/scope.nsh"
!include "setup/wizard.nsh"
!include "setup/transaction.nsh"
!include "setup/uninstall.nsh"
