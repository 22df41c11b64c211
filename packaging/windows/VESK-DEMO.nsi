; The Windows installer of VESK-DEMO (64-bit, per machine), built by scripts/windows/installer.sh:
;   makensis -DVERSION=1.2.3 -DOUTFILE=... -DVST3_BUNDLE=... -DSTANDALONE=... -DRENDER=...
;            -DLICENSE=... -DICON=... VESK-DEMO.nsi
; Installs the VST3 bundle where every VST3 host looks (Common Files\VST3), the standalone
; program and vesk-render into Program Files\VESK-DEMO, a Start-menu entry and an uninstaller
; that takes away exactly these again.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!macro REQUIRE name
  !ifndef ${name}
    !error "define ${name} on the makensis command line"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE OUTFILE
!insertmacro REQUIRE VST3_BUNDLE
!insertmacro REQUIRE STANDALONE
!insertmacro REQUIRE RENDER
!insertmacro REQUIRE LICENSE
!insertmacro REQUIRE ICON

!define PRODUCT "VESK-DEMO"
!define COMPANY "quorvex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A folder chosen at an earlier installation is offered again.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GNU General Public License version 3"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "VESK-DEMO"
  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${STANDALONE}"
  File "/oname=vesk-render.exe" "${RENDER}"
  File "/oname=LICENSE.txt" "${LICENSE}"

  ; The whole bundle folder, VESK-DEMO.vst3\Contents\x86_64-win\VESK-DEMO.vst3.
  SetOutPath "${VST3_DIR}"
  File /r "${VST3_BUNDLE}"

  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PRODUCT}.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The entry of Windows' list of installed programs.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"

  ; The bundle folder is ours entirely; the VST3 folder is shared with other plug-ins and goes
  ; only if nothing else is left in it.
  RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
  RMDir "${VST3_DIR}"

  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\vesk-render.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
