; The per-user installer for Windows, made by scripts/package-windows with Debian's
; makensis. It needs no administrator rights: the program goes to the user's own
; programs folder, the Start-menu shortcut and the "Apps & features" entry to the user's
; profile and registry. The uninstaller removes exactly what was installed and leaves
; the user's settings and log (in %APPDATA% and %LOCALAPPDATA%) alone.
;
; Defined by the caller: VERSION, ICON, OUTFILE, and
; FILES and UNFILES, include files listing the installed files one by one.
; A 64-bit installer for a 64-bit program: it runs wherever the program does (and under
; a Wine without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Growmeter"

Name "Growmeter"
OutFile "${OUTFILE}"
; Fixed: the program knows a copy in this folder as an installed one.
InstallDir "$LOCALAPPDATA\Programs\Growmeter"
BrandingText "Growmeter ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Growmeter"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Growmeter installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "the Growmeter team"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\growmeter.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Growmeter"
    SetShellVarContext current
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Growmeter.lnk" "$INSTDIR\growmeter.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Growmeter"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the Growmeter team"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\growmeter.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Growmeter.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
