; The setup program's and uninstaller's texts in Simplified Chinese, one LangString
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

LangString Completed ${LANG_SIMPCHINESE} ": 已完成"
LangString WelcomeNew ${LANG_SIMPCHINESE} "安装程序将安装 Vellomir ${DISPLAY_VERSION}：只为你安装（无需管理员权限），或为这台计算机上的所有人安装，由你在下一页选择。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeUser ${LANG_SIMPCHINESE} "安装程序将只为你安装 Vellomir ${DISPLAY_VERSION}，装在你自己的用户文件夹中，无需管理员权限。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeMachine ${LANG_SIMPCHINESE} "安装程序将为这台计算机上的所有人安装 Vellomir ${DISPLAY_VERSION}，装在 $INSTDIR 中。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeUpgrade ${LANG_SIMPCHINESE} "已安装 Vellomir $Installed；此程序将在同一文件夹中安装 ${DISPLAY_VERSION} 替换它。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeRepair ${LANG_SIMPCHINESE} "已安装 Vellomir ${DISPLAY_VERSION}；此程序将重新安装它，恢复任何缺失或损坏的文件和快捷方式。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString ScopeCaption ${LANG_SIMPCHINESE} ": 选择用户"
LangString ScopeTitle ${LANG_SIMPCHINESE} "选择用户"
LangString ScopeSubtitle ${LANG_SIMPCHINESE} "谁将在这台计算机上使用 Vellomir？"
LangString ScopeUser ${LANG_SIMPCHINESE} "仅为我安装(&M)（无需管理员权限）"
LangString ScopeMachine ${LANG_SIMPCHINESE} "为这台计算机上的所有人安装(&E)（需要管理员权限）"
LangString DesktopTitle ${LANG_SIMPCHINESE} "快捷方式"
LangString DesktopSubtitle ${LANG_SIMPCHINESE} "Vellomir 会在“开始”菜单中添加快捷方式。"
LangString DesktopChoice ${LANG_SIMPCHINESE} "创建桌面快捷方式(&D)"
LangString Installing ${LANG_SIMPCHINESE} "正在将 Vellomir ${DISPLAY_VERSION} 安装到 $INSTDIR"
LangString Shortcuts ${LANG_SIMPCHINESE} "正在创建快捷方式"
LangString Removing ${LANG_SIMPCHINESE} "正在从 $INSTDIR 删除 Vellomir"
LangString ShortcutDescription ${LANG_SIMPCHINESE} "打开 Vellomir"
LangString UnConfirmSubtitle ${LANG_SIMPCHINESE} "从本机卸载 Vellomir。"
LangString UnConfirmTop ${LANG_SIMPCHINESE} "将从以下文件夹卸载 Vellomir。点击 [卸载(U)] 开始。"
LangString MsiInstalled ${LANG_SIMPCHINESE} "$Refused 已由其 Windows Installer 安装包 (.msi) 为您安装。请先在“应用和功能”中卸载它，或改为安装较新的 .msi。"
LangString MachineMsiInstalled ${LANG_SIMPCHINESE} "$Refused 已由其 Windows Installer 安装包 (.msi) 为这台计算机上的所有人安装。请先在“应用和功能”中卸载它，或改为安装较新的 .msi。"
LangString UserMsiBeside ${LANG_SIMPCHINESE} "$Refused 已由其 Windows Installer 安装包 (.msi) 只为你安装。请先在“应用和功能”中卸载它，然后再为所有人安装 Vellomir。"
LangString UserBeside ${LANG_SIMPCHINESE} "$Refused 已只为你安装。请先在“应用和功能”中卸载它，然后再为所有人安装 Vellomir。"
LangString MachineBeside ${LANG_SIMPCHINESE} "$Refused 已为这台计算机上的所有人安装，已在你的“开始”菜单中。如要只为你安装，请先请管理员卸载它。"
LangString BothScopes ${LANG_SIMPCHINESE} "不能同时使用 /ALLUSERS 和 /CURRENTUSER：请只选择其一。"
LangString NoAdmin ${LANG_SIMPCHINESE} "Windows 没有授予安装程序管理员权限，而为这台计算机上的所有人安装 Vellomir 需要该权限。请选择“仅为我安装”，或请管理员安装。"
LangString NoAdminRemove ${LANG_SIMPCHINESE} "Windows 没有授予卸载程序管理员权限，而为这台计算机上的所有人卸载 Vellomir 需要该权限。没有做任何改变。"
LangString NewerInstalled ${LANG_SIMPCHINESE} "已安装较新版本的 Vellomir ($Installed)。如要安装此较旧的版本 (${DISPLAY_VERSION})，请先卸载它。"
LangString InstalledElsewhere ${LANG_SIMPCHINESE} "Vellomir $Installed 已安装在 $InstalledDir，升级只能安装在该处。请去掉 /D，或先卸载它。"
LangString NotProgramFiles ${LANG_SIMPCHINESE} "为这台计算机上的所有人安装时，Vellomir 只能安装在 $PROGRAMFILES64 下的文件夹中（只有管理员才能更改其中的文件），而 $INSTDIR 不在其中。请去掉 /D，或只为你安装 Vellomir。此计算机上的任何内容都没有改变。"
LangString Running ${LANG_SIMPCHINESE} "另一个 Vellomir 安装程序或卸载程序正在运行。请先完成它，然后重试。"
LangString InUse ${LANG_SIMPCHINESE} "$Failed 正被另一个程序使用（Vellomir 本身或病毒扫描程序）。请关闭它，然后点击“重试”；点击“取消”将保持 Vellomir 不变。"
LangString Cancelled ${LANG_SIMPCHINESE} "Vellomir 未安装：已取消。此计算机上的任何内容都没有改变。"
LangString UnCancelled ${LANG_SIMPCHINESE} "Vellomir 未卸载：已取消。此计算机上的任何内容都没有改变。"
LangString NotInstalled ${LANG_SIMPCHINESE} "Vellomir 未安装：安装程序无法写入 $Failed。此计算机上的任何内容都没有改变。"
LangString NotRemoved ${LANG_SIMPCHINESE} "Vellomir 未卸载：无法删除 $Failed。此计算机上的任何内容都没有改变。"
LangString NotItsFolder ${LANG_SIMPCHINESE} "卸载程序拥有管理员权限，因此只会从已安装 Vellomir 的文件夹中卸载它，而 $INSTDIR 不是这样的文件夹。此计算机上的任何内容都没有改变。"
