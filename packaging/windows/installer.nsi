; The Windows installer, built by scripts/windows.sh with Debian's NSIS:
;   makensis -DSOURCE=<the talven folder> -DICON=<.ico> -DVERSION=<x.y.z> -DOUTFILE=<setup.exe> installer.nsi
; It installs for the current user alone, needing no administrator, into
; %LOCALAPPDATA%\Programs\TALVEN, with a Start-menu entry and an uninstaller
; (listed under the user's installed programs). /S installs and uninstalls
; silently. The saves in %APPDATA%\TALVEN belong to the player: the
; uninstaller leaves them.
; A 64-bit installer, as the game is: it runs where the game runs (Wine without
; its 32-bit part included).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "TALVEN"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\TALVEN"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "TALVEN"
VIAddVersionKey "FileDescription" "TALVEN installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The TALVEN developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "TALVEN"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${SOURCE}\talven.exe"
  File "${SOURCE}\SDL.dll"
  File "${SOURCE}\SDL2.dll"
  File "${SOURCE}\SDL_mixer.dll"
  File "${SOURCE}\README.txt"
  SetOutPath "$INSTDIR\data"
  File "${SOURCE}\data\*.*"
  SetOutPath "$INSTDIR\licenses"
  File "${SOURCE}\licenses\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\TALVEN.lnk" "$INSTDIR\talven.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "TALVEN"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The TALVEN developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\talven.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: the saves in %APPDATA%\TALVEN stay.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\TALVEN.lnk"
  Delete "$INSTDIR\talven.exe"
  Delete "$INSTDIR\SDL.dll"
  Delete "$INSTDIR\SDL2.dll"
  Delete "$INSTDIR\SDL_mixer.dll"
  Delete "$INSTDIR\README.txt"
  RMDir /r "$INSTDIR\data"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
