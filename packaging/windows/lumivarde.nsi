; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of the panel's folder (scripts/windows/package.sh):
; makensis -NOCD -DVERSION=x.y.z -DAPPDIR=folder -DFILES=files.nsh -DICON=lumivarde.ico
;     -DUNINSTALLER=uninstall.exe -DSIZE_KIB=n -DOUTFILE=setup.exe lumivarde.nsi
; FILES lists the folder's files and folders (REMOVE_FILES, package.sh writes
; it), which the uninstaller removes by name, and nothing else: a folder
; shared with other programs keeps theirs. The uninstaller is made first by
; -DEXPORT_UNINSTALLER=uninstall.exe (an installer that carries no files is
; made beside it and thrown away), so that its version names it and not the
; setup; the installer then carries that file.
; Silent install and uninstall with /S. While the panel runs, neither touches
; a file: interactively they ask for it to be closed, silently they end with
; exit code 2 (the uninstaller's own code reaches its caller only when it is
; run in place, with _?=the folder, as NSIS's uninstallers copy themselves).
; A 64-bit installer for a 64-bit program (Debian's Wine runs no 32-bit ones
; without wine32, and 32-bit Windows could not run the panel anyway).
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"

!define NAME "Lumivarde"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivarde"
; Held by the panel while it runs (src/app/WinProgram.h).
!define RUNNING_MARK "Lumivarde"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
; Sharp at any scale rather than stretched by Windows.
ManifestDPIAware true
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
!ifdef EXPORT_UNINSTALLER
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} uninstaller"
VIAddVersionKey "OriginalFilename" "uninstall.exe"
!uninstfinalize 'cp "%1" "${EXPORT_UNINSTALLER}"'
!else
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} setup"
!endif
VIAddVersionKey "CompanyName" "Lumivarde"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MUI_PAGE_LICENSE "${APPDIR}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; As the Start-menu entry starts it, and as the user who started the setup
; rather than as the administrator it runs as.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "&Run Lumivarde"
!define MUI_FINISHPAGE_RUN_FUNCTION runPanel
!insertmacro MUI_PAGE_FINISH
!ifdef EXPORT_UNINSTALLER
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!endif
!insertmacro MUI_LANGUAGE "English"

; Sets $R0 to 1 when the mark is held: opened, or there but another user's.
!macro MARK_HELD name
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${name}") p .r0 ?e'
    Pop $1
    ${If} $0 != 0
        System::Call 'kernel32::CloseHandle(p r0)'
        StrCpy $R0 1
    ${ElseIf} $1 = 5
        StrCpy $R0 1
    ${EndIf}
!macroend

; A running panel holds its DLLs open: Windows would refuse to replace or
; remove them one by one. Asked to be closed, or the run ends untouched.
!macro WAIT_FOR_PANEL un
Function ${un}waitForPanel
    retry:
    StrCpy $R0 0
    !insertmacro MARK_HELD "Global\${RUNNING_MARK}"
    !insertmacro MARK_HELD "Local\${RUNNING_MARK}"
    ${If} $R0 = 1
        ${If} ${Silent}
            SetErrorLevel 2
            Quit
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Lumivarde is running. Close its window (it keeps its port then), and choose Retry." \
            IDRETRY retry
        SetErrorLevel 1
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PANEL ""
!ifdef EXPORT_UNINSTALLER
!insertmacro WAIT_FOR_PANEL "un."
!endif

Function .onInit
    SetRegView 64
    Call waitForPanel
FunctionEnd

Function runPanel
    ; Explorer starts it in the user's own session, unelevated.
    Exec '"$WINDIR\explorer.exe" "$SMPROGRAMS\${NAME}.lnk"'
FunctionEnd

Section "Lumivarde"
!ifdef EXPORT_UNINSTALLER
    ; Never run: this installer is made only for its uninstaller.
    WriteUninstaller "$INSTDIR\uninstall.exe"
!else
    ; A panel started after the first page holds its DLLs open too.
    Call waitForPanel
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${APPDIR}\*"
    File "/oname=uninstall.exe" "${UNINSTALLER}"
    ; Started from the menu, the panel keeps Lumivarde.ini in its folder
    ; under the user's AppData.
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\lumivarde.exe" "--in-config-folder" "$INSTDIR\lumivarde.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Lumivarde"
    ; The project names no web site: its readme says how to start it, where the settings are and
    ; what a USB adapter needs.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "$INSTDIR\README.txt"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\README.txt"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumivarde.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as the list of programs shows it: the files it put there, not
    ; the whole folder, which it may share with other programs.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KIB}
!endif
SectionEnd

!ifdef EXPORT_UNINSTALLER
!include "${FILES}"

Function un.onInit
    SetRegView 64
    Call un.waitForPanel
FunctionEnd

Section "Uninstall"
    ; Again here: a panel may have started since the first page.
    Call un.waitForPanel
    SetShellVarContext all
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ; The files the installer put there, and nothing else of the folder.
    !insertmacro REMOVE_FILES
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; Each user's Lumivarde.ini stays in their AppData, as Windows programs' settings do.
SectionEnd
!endif
