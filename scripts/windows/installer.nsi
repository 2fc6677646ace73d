; Brevora's installer: per user, no administrator rights. The uninstaller
; removes the program and nothing else: the settings and every photograph
; stay where they are.
Unicode true
; A 64-bit installer, for the 64-bit program it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "StrFunc.nsh"
${StrStr}
${UnStrRep}

Name "Brevora ${VERSION}"
; No line of the installer maker's own at the foot of each page.
BrandingText " "
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Brevora"
InstallDirRegKey HKCU "Software\Brevora" "InstallDir"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevora"
!define PUBLISHER "The Brevora developers"

; Texts short enough for their room on every page, in the system's face.
!define MUI_COMPONENTSPAGE_TEXT_TOP "Brevora is always installed. brevora-cli on the PATH lets a console start it by name; untick it to leave the PATH alone."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Brevora will be installed for you alone in this folder. To choose another, click Browse."
!define MUI_FINISHPAGE_RUN "$INSTDIR\brevora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Brevora"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Brevora" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Brevora.lnk" "$INSTDIR\brevora.exe" "" "$INSTDIR\brevora.exe" 0
    WriteRegStr HKCU "Software\Brevora" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Brevora"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brevora.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; brevora-cli on the user's own PATH, so a console finds it.
Section "brevora-cli on the PATH" SecPath
    ReadRegStr $0 HKCU "Environment" "Path"
    ${StrStr} $1 "$0" "$INSTDIR"
    StrCmp $1 "" 0 done
    StrCmp $0 "" 0 +3
    WriteRegExpandStr HKCU "Environment" "Path" "$INSTDIR"
    Goto notify
    WriteRegExpandStr HKCU "Environment" "Path" "$0;$INSTDIR"
    notify:
    WriteRegDWORD HKCU "Software\Brevora" "OnPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
    done:
SectionEnd

Section "Uninstall"
    ReadRegDWORD $2 HKCU "Software\Brevora" "OnPath"
    StrCmp $2 1 0 files
    ReadRegStr $0 HKCU "Environment" "Path"
    ${UnStrRep} $0 "$0" ";$INSTDIR" ""
    ${UnStrRep} $0 "$0" "$INSTDIR" ""
    WriteRegExpandStr HKCU "Environment" "Path" "$0"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
    files:
    ; Only what the installer put there; never the settings (Software\OrvanelBatch).
    Delete "$SMPROGRAMS\Brevora.lnk"
    Delete "$INSTDIR\brevora.exe"
    Delete "$INSTDIR\brevora-cli.exe"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\README.txt"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\licences"
    RMDir /r "$INSTDIR\translations"
    RMDir /r "$INSTDIR\fonts"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Brevora"
SectionEnd
