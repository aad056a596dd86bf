; The Windows installer of dotmorph, for the machine: the program, its pictures and the read-me
; in Program Files\dotmorph, a Start menu shortcut, the screen saver in the system folder, the
; program's folder in the registry (where the screen saver looks for Img\), and an uninstaller
; that Windows lists among the installed programs. Built by tools/mksetup.sh, which defines:
;   VERSION   the project's version (1.0.0), VERSION4 the same in four parts (1.0.0.0)
;   FILES     an include file with the macros DM_INSTALL_FILES and DM_UNINSTALL_FILES
;   SAVER     the screen saver dotmorph.scr, when the build made one
;   SIZE_KB   what is installed, in KiB
;   ICON      the program's icon, OUTFILE the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "${FILES}"

!define PRODUCT "dotmorph"
!define PUBLISHER "The dotmorph developers"
; The key the screen saver reads the program's folder from: HKLM\Software\dotmorph, InstallDir.
!define APP_KEY "Software\dotmorph"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\dotmorph"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${APP_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!ifdef SAVER
  !define DM_PUTS "It puts the program in Program Files, adds it to the Start menu and adds the \
    screen saver ${PRODUCT} to the Screen Saver settings."
!else
  !define DM_PUTS "It puts the program in Program Files and adds it to the Start menu."
!endif
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} for everyone on this computer: \
  14,400 dots that swarm around the pointer and assemble pictures.$\r$\n$\r$\n${DM_PUTS}\
  $\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A 64-bit installer sees the 64-bit registry and system folder; the shortcut is everyone's.
Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "dotmorph"
  !insertmacro DM_INSTALL_FILES
  !ifdef SAVER
    SetOutPath "$SYSDIR"
    File "/oname=dotmorph.scr" "${SAVER}"
  !endif
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\dotmorph.exe" "--scale auto --fps display" \
    "$INSTDIR\dotmorph.exe" 0 SW_SHOWNORMAL "" "Dots that swarm around the pointer and assemble pictures"

  WriteRegStr HKLM "${APP_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dotmorph.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the installer put there, and nothing else: a file of the user's own in the folder keeps
; it (and the folder) in place.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !ifdef SAVER
    Delete "$SYSDIR\dotmorph.scr"
  !endif
  !insertmacro DM_UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${APP_KEY}"
SectionEnd
