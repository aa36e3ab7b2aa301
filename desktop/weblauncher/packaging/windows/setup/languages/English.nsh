; The setup program's and uninstaller's texts in English, one LangString
; for each name the logic shows. A text may hold, filled in as it shows:
;
;   ${DISPLAY_VERSION}  the version this program installs (2.1.0)
;   $INSTDIR            the program's folder
;   $PROGRAMFILES64     the Program Files folder
;   $Installed          the version installed already
;   $InstalledDir       the folder it is installed in
;   $Refused            what a refusal names ("Vellomir 2.1.0")
;   $Failed             the file that cannot be written or is in use
;
; and $\r$\n for a line break, $\" for a quotation mark, $$ for a dollar
; sign. Modern UI's own texts (its pages' buttons and headings) are its
; language file's.

LangString Completed ${LANG_ENGLISH} ": Completed"
LangString WelcomeNew ${LANG_ENGLISH} "Setup will install Vellomir ${DISPLAY_VERSION}: for you alone, without administrator rights, or for everyone on this computer, as you choose on the next page.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeUser ${LANG_ENGLISH} "Setup will install Vellomir ${DISPLAY_VERSION} for you alone, in your own user folder: it needs no administrator rights.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeMachine ${LANG_ENGLISH} "Setup will install Vellomir ${DISPLAY_VERSION} for everyone on this computer, in $INSTDIR.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeUpgrade ${LANG_ENGLISH} "Vellomir $Installed is installed; this installs ${DISPLAY_VERSION} in its place, in the same folder.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeRepair ${LANG_ENGLISH} "Vellomir ${DISPLAY_VERSION} is installed; this installs it again, putting back any missing or damaged file and shortcut.$\r$\n$\r$\nClick Next to continue."
LangString ScopeCaption ${LANG_ENGLISH} ": Choose Users"
LangString ScopeTitle ${LANG_ENGLISH} "Choose Users"
LangString ScopeSubtitle ${LANG_ENGLISH} "Who will use Vellomir on this computer?"
LangString ScopeUser ${LANG_ENGLISH} "Only for &me (no administrator rights needed)"
LangString ScopeMachine ${LANG_ENGLISH} "For &everyone on this computer (asks for administrator rights)"
LangString DesktopTitle ${LANG_ENGLISH} "Shortcuts"
LangString DesktopSubtitle ${LANG_ENGLISH} "Vellomir gets a shortcut in the Start menu."
LangString DesktopChoice ${LANG_ENGLISH} "Create a &desktop shortcut"
LangString Installing ${LANG_ENGLISH} "Installing Vellomir ${DISPLAY_VERSION} in $INSTDIR"
LangString Shortcuts ${LANG_ENGLISH} "Creating the shortcuts"
LangString Removing ${LANG_ENGLISH} "Removing Vellomir from $INSTDIR"
LangString ShortcutDescription ${LANG_ENGLISH} "Opens Vellomir"
LangString UnConfirmSubtitle ${LANG_ENGLISH} "Remove Vellomir from your computer."
LangString UnConfirmTop ${LANG_ENGLISH} "Vellomir will be uninstalled from the following folder. Click Uninstall to start."
LangString MsiInstalled ${LANG_ENGLISH} "$Refused is already installed for you by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead."
LangString MachineMsiInstalled ${LANG_ENGLISH} "$Refused is already installed for everyone on this computer by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead."
LangString UserMsiBeside ${LANG_ENGLISH} "$Refused is already installed for you alone by its Windows Installer package (.msi). Uninstall it in Apps & features first, then install Vellomir for everyone."
LangString UserBeside ${LANG_ENGLISH} "$Refused is already installed for you alone. Uninstall it in Apps & features first, then install Vellomir for everyone."
LangString MachineBeside ${LANG_ENGLISH} "$Refused is already installed for everyone on this computer, and is in your Start menu. To install it for you alone, ask an administrator to uninstall it first."
LangString BothScopes ${LANG_ENGLISH} "/ALLUSERS and /CURRENTUSER cannot both be given: choose one."
LangString NoAdmin ${LANG_ENGLISH} "Windows did not give Setup administrator rights, which installing Vellomir for everyone on this computer needs. Choose $\"Only for me$\", or ask an administrator."
LangString NoAdminRemove ${LANG_ENGLISH} "Windows did not give the uninstaller administrator rights, which removing Vellomir from everyone on this computer needs. Nothing was changed."
LangString NewerInstalled ${LANG_ENGLISH} "A newer version of Vellomir ($Installed) is already installed. Uninstall it first to install this older version (${DISPLAY_VERSION})."
LangString InstalledElsewhere ${LANG_ENGLISH} "Vellomir $Installed is installed in $InstalledDir, and an upgrade stays there. Leave out /D, or uninstall it first."
LangString NotProgramFiles ${LANG_ENGLISH} "Vellomir for everyone on this computer installs only in a folder below $PROGRAMFILES64, whose files only administrators can change, and $INSTDIR is not one. Leave out /D, or install Vellomir for you alone. Nothing on this computer was changed."
LangString Running ${LANG_ENGLISH} "Another Vellomir setup program or uninstaller is running. Finish it first, then try again."
LangString InUse ${LANG_ENGLISH} "$Failed is in use by another program (Vellomir itself, or a virus scanner). Close it, then click Retry; Cancel leaves Vellomir as it is."
LangString Cancelled ${LANG_ENGLISH} "Vellomir was not installed: cancelled. Nothing on this computer was changed."
LangString UnCancelled ${LANG_ENGLISH} "Vellomir was not uninstalled: cancelled. Nothing on this computer was changed."
LangString NotInstalled ${LANG_ENGLISH} "Vellomir was not installed: Setup cannot write $Failed. Nothing on this computer was changed."
LangString NotRemoved ${LANG_ENGLISH} "Vellomir was not uninstalled: $Failed cannot be removed. Nothing on this computer was changed."
LangString NotItsFolder ${LANG_ENGLISH} "The uninstaller has administrator rights, and with them removes Vellomir only from the folder of an installation: $INSTDIR is not one. Nothing on this computer was changed."
