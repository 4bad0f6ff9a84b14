; glimmerfall.nsi - the Windows installer of Glimmerfall: a 64-bit Unicode NSIS script.
;
; Built by make_release.py:
;   makensis -DVERSION=1.0.0 -DSCR=<Glimmerfall.scr> -DLICENSE_TXT=<LICENSE.txt> -DICON=<.ico>
;            -DSIDE_BMP=<164x314 .bmp> -DOUTFILE=Glimmerfall-setup.exe
;            -DPOLICY_ADMX=<Glimmerfall.admx> -DPOLICY_ADML=<en-US/Glimmerfall.adml> glimmerfall.nsi
; and, for a signed release, -DSIGNED_PLUGINS=<folder of signed plugin copies>, with
; GLIMMERFALL_FINALIZE_PYTHON and GLIMMERFALL_FINALIZE_SCRIPT in the environment (python3 and
; packaging/codesign.py, which signs the file named after "finalize" in place).
; OUTFILE is then a plain file name in the working folder: see the signing steps below.
;
; Two scopes:
;   all users     the .scr in the real 64-bit System32 (every user's screen-saver list), the
;                 uninstaller, LICENSE.txt and the policy templates (policies\) in Program
;                 Files\Glimmerfall, the entry in HKLM,
;                 the "Glimmerfall Settings" shortcut in the common Start menu.
;                 Needs an administrator.
;   current user  everything in %LOCALAPPDATA%\Programs\Glimmerfall, the entry in HKCU, the
;                 shortcut in the user's Start menu.
;
; Command line of the installer:
;   /S /ALLUSERS        silent, for all users (exit code 740 without administrator rights)
;   /S /CURRENTUSER     silent, for the current user (also /S alone)
;   /NOSAVER            do not make Glimmerfall the current user's screen saver
; Command line of the uninstaller:
;   /S                  silent
;   /PURGE              also remove the current user's settings
; Exit codes: 0 success, 1 cancelled by the user, 2 failed, 740 administrator rights needed.

Unicode true
Target amd64-unicode
; The packed files carry no time stamps: the same inputs give the same installer, byte for byte.
SetDateSave off
SetCompressor /SOLID lzma
ManifestDPIAware true
; Administrators get the elevation prompt at once (either scope then works); other users run
; without it and can install for themselves.
RequestExecutionLevel highest
AllowSkipFiles off

!ifndef VERSION | SCR | LICENSE_TXT | ICON | SIDE_BMP | OUTFILE | POLICY_ADMX | POLICY_ADML
  !error "define VERSION, SCR, LICENSE_TXT, ICON, SIDE_BMP, OUTFILE, POLICY_ADMX and POLICY_ADML (see the top of this file)"
!endif

; Signed: the plugins come from the signed copies (before any use picks the stock ones), and the
; uninstaller and the installer are signed as soon as makensis has written each.
; makensis 3.08 runs these commands with system(), that is sh -c, after putting the file's path
; in place of %1 verbatim: OUTFILE as given for the installer, its own mkstemp file
; (/tmp/makensisXXXXXX, whatever TMPDIR says) for the uninstaller. So the commands hold no path
; or value: the programs come from variables, which the shell expands inside double quotes
; without reading them as code, and %1 is one of those two plain names, quoted by no one.
!ifdef SIGNED_PLUGINS
  !addplugindir /amd64-unicode "${SIGNED_PLUGINS}"
  !uninstfinalize `"$GLIMMERFALL_FINALIZE_PYTHON" "$GLIMMERFALL_FINALIZE_SCRIPT" finalize %1` = 0
  !finalize `"$GLIMMERFALL_FINALIZE_PYTHON" "$GLIMMERFALL_FINALIZE_SCRIPT" finalize %1` = 0
!endif

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Glimmerfall"
!define PUBLISHER "Orrindale"
!define SCR_NAME "Glimmerfall.scr"
!define UNINSTALLER_NAME "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glimmerfall"
!define SETTINGS_KEY "Software\Orrindale\Glimmerfall"
!define VENDOR_KEY "Software\Orrindale"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SETTINGS_SHORTCUT "Glimmerfall Settings.lnk"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATE_AND_SEND 3
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Var IsAdmin       ; 1 when the process has administrator rights
Var AllUsers      ; 1: install for all users, 0: for the current user
Var UseAsSaver    ; 1: make Glimmerfall the current user's screen saver
Var ScrPath       ; where the .scr goes (or is)
Var Purge         ; uninstaller: 1 also removes the user's settings
Var AllUsersRadio
Var CurrentUserRadio
Var SaverCheck
Var PurgeCheck

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_BMP}"
!define MUI_ABORTWARNING

Page custom ScopePageShow ScopePageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Glimmerfall is installed"
!define MUI_FINISHPAGE_TEXT "Glimmerfall ${VERSION} is ready. Its settings are in Windows' screen saver settings: choose Glimmerfall there and press Settings."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the screen saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.OptionsPageShow un.OptionsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

; ---- shared ------------------------------------------------------------------------------------

; Sets $IsAdmin from the process's token.
!macro DetectAdmin
  StrCpy $IsAdmin 0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${EndIf}
!macroend

; Fails the run: a message (shown unless silent), exit code 2.
!macro Fail text
  MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel 2
  Abort "${text}"
!macroend

; ---- installer ---------------------------------------------------------------------------------

Function .onInit
  SetRegView 64
  !insertmacro DetectAdmin
  ${GetParameters} $R0
  ; Interactive: administrators are offered all users first; silent: the current user unless told.
  StrCpy $AllUsers $IsAdmin
  ${If} ${Silent}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  StrCpy $UseAsSaver 1
  ClearErrors
  ${GetOptions} $R0 "/NOSAVER" $R1
  ${IfNot} ${Errors}
    StrCpy $UseAsSaver 0
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin == 0
    ${If} ${Silent}
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    StrCpy $AllUsers 0
  ${EndIf}
  Call ApplyScope
FunctionEnd

; Sets the folders and the registry root (SHCTX) for the chosen scope.
Function ApplyScope
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ; A 64-bit installer sees the real System32 (no redirection to SysWOW64).
    StrCpy $ScrPath "$SYSDIR\${SCR_NAME}"
  ${Else}
    SetShellVarContext current
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    StrCpy $ScrPath "$INSTDIR\${SCR_NAME}"
  ${EndIf}
FunctionEnd

Function ScopePageShow
  !insertmacro MUI_HEADER_TEXT "Install Glimmerfall ${VERSION}" "Choose who can use Glimmerfall on this computer."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}

  ${NSD_CreateRadioButton} 0 0 100% 12u "For all users of this computer"
  Pop $AllUsersRadio
  ${If} $IsAdmin == 1
    ${NSD_CreateLabel} 12u 13u -12u 20u "Glimmerfall goes into the Windows folder (System32) and appears in every user's list of screen savers."
  ${Else}
    ${NSD_CreateLabel} 12u 13u -12u 20u "Glimmerfall goes into the Windows folder and appears in every user's list of screen savers. Start Setup as an administrator to choose this."
    EnableWindow $AllUsersRadio 0
  ${EndIf}
  Pop $0

  ${NSD_CreateRadioButton} 0 40u 100% 12u "Just for me"
  Pop $CurrentUserRadio
  ${NSD_CreateLabel} 12u 53u -12u 20u "Glimmerfall goes into your own programs folder (AppData\Local\Programs) and needs no administrator; only you can use it."
  Pop $0

  ${NSD_CreateCheckbox} 0 88u 100% 12u "Use Glimmerfall as my screen saver"
  Pop $SaverCheck

  ${If} $AllUsers == 1
    ${NSD_Check} $AllUsersRadio
  ${Else}
    ${NSD_Check} $CurrentUserRadio
  ${EndIf}
  ${If} $UseAsSaver == 1
    ${NSD_Check} $SaverCheck
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ScopePageLeave
  ${NSD_GetState} $AllUsersRadio $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ${NSD_GetState} $SaverCheck $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $UseAsSaver 1
  ${Else}
    StrCpy $UseAsSaver 0
  ${EndIf}
  Call ApplyScope
FunctionEnd

; Puts the new .scr in place whole. It is written beside the old one first; the old one is then
; deleted (which fails while a saver, its preview or its settings dialog runs from it) and the
; new one renamed into its place. A running saver keeps its intact old file until the user closes
; it and retries; nothing ever sees half a file.
Function InstallScreenSaverFile
  ClearErrors
  File "/oname=$ScrPath.new" "${SCR}"
  ${If} ${Errors}
    Delete "$ScrPath.new"
    !insertmacro Fail "Could not write $ScrPath.new."
  ${EndIf}
retry:
  ClearErrors
  ${If} ${FileExists} "$ScrPath"
    Delete "$ScrPath"
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Glimmerfall is running, so its file cannot be replaced:$\r$\n$ScrPath$\r$\n$\r$\nClose the screen saver (move the mouse), its preview and its settings window, then choose Retry." /SD IDCANCEL IDRETRY retry
      Delete "$ScrPath.new"
      !insertmacro Fail "Glimmerfall is running; $ScrPath was left as it was."
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$ScrPath.new" "$ScrPath"
  ${If} ${Errors}
    Delete "$ScrPath.new"
    !insertmacro Fail "Could not put the new $ScrPath in place."
  ${EndIf}
FunctionEnd

; The size of a file in kilobytes (rounded up), or 0 when it cannot be opened.
!macro FileSizeKB path result
  StrCpy ${result} 0
  ClearErrors
  FileOpen $9 "${path}" r
  ${IfNot} ${Errors}
    FileSeek $9 0 END ${result}
    FileClose $9
    IntOp ${result} ${result} + 1023
    IntOp ${result} ${result} / 1024
  ${EndIf}
!macroend

Section "Glimmerfall"
  SetRegView 64
  Call ApplyScope
  ClearErrors
  CreateDirectory "$INSTDIR"
  SetOutPath "$INSTDIR"
  ${If} ${Errors}
    !insertmacro Fail "Could not create the folder $INSTDIR."
  ${EndIf}
  Call InstallScreenSaverFile

  ClearErrors
  File "/oname=$INSTDIR\LICENSE.txt" "${LICENSE_TXT}"
  ; The administrative templates, for the administrator to copy into the central store.
  CreateDirectory "$INSTDIR\policies\en-US"
  File "/oname=$INSTDIR\policies\Glimmerfall.admx" "${POLICY_ADMX}"
  File "/oname=$INSTDIR\policies\en-US\Glimmerfall.adml" "${POLICY_ADML}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER_NAME}"
  ${If} ${Errors}
    !insertmacro Fail "Could not write the uninstaller into $INSTDIR."
  ${EndIf}

  ; The settings dialog from the Start menu, the scope's own ($SMPROGRAMS follows SetShellVarContext).
  ClearErrors
  CreateShortcut "$SMPROGRAMS\${SETTINGS_SHORTCUT}" "$ScrPath" "/c" "$ScrPath" 0
  ${If} ${Errors}
    !insertmacro Fail "Could not create the shortcut $SMPROGRAMS\${SETTINGS_SHORTCUT}."
  ${EndIf}

  ; The Apps & Features entry, in HKLM or HKCU by scope (SHCTX follows SetShellVarContext).
  !insertmacro FileSizeKB "$ScrPath" $1
  !insertmacro FileSizeKB "$INSTDIR\${UNINSTALLER_NAME}" $2
  !insertmacro FileSizeKB "$INSTDIR\LICENSE.txt" $3
  IntOp $1 $1 + $2
  IntOp $1 $1 + $3
  ClearErrors
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$ScrPath,0"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_NAME}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_NAME}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    !insertmacro Fail "Could not write the uninstall entry ${UNINSTALL_KEY}."
  ${EndIf}

  ${If} $UseAsSaver == 1
    ClearErrors
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$ScrPath"
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
    ${If} ${Errors}
      !insertmacro Fail "Could not make Glimmerfall the screen saver (HKCU\${DESKTOP_KEY})."
    ${EndIf}
    ; Tells the running session, as the screen-saver settings do.
    System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_SEND})'
  ${EndIf}
SectionEnd

Function OpenScreenSaverSettings
  ExecShell "" "$SYSDIR\control.exe" "desk.cpl,,@screensaver"
FunctionEnd

; ---- uninstaller -------------------------------------------------------------------------------

Function un.onInit
  SetRegView 64
  !insertmacro DetectAdmin
  ; The scope is where this uninstaller sits: the all-users entry names its folder, or not.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $ScrPath "$SYSDIR\${SCR_NAME}"
    ${If} $IsAdmin == 0
      MessageBox MB_OK|MB_ICONSTOP "Glimmerfall is installed for all users; only an administrator can uninstall it." /SD IDOK
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
  ${Else}
    SetShellVarContext current
    StrCpy $ScrPath "$INSTDIR\${SCR_NAME}"
  ${EndIf}
  StrCpy $Purge 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    StrCpy $Purge 1
  ${EndIf}
FunctionEnd

Function un.OptionsPageShow
  !insertmacro MUI_HEADER_TEXT "Uninstall Glimmerfall" "Remove Glimmerfall from this computer."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 24u "Glimmerfall will be removed from $ScrPath. Press Uninstall to go on."
  Pop $0
  ${NSD_CreateCheckbox} 0 34u 100% 12u "Also remove my Glimmerfall settings"
  Pop $PurgeCheck
  ${NSD_CreateLabel} 12u 47u -12u 20u "Without this, your settings stay (HKEY_CURRENT_USER\${SETTINGS_KEY}) for a later installation."
  Pop $0
  ${If} $Purge == 1
    ${NSD_Check} $PurgeCheck
  ${EndIf}
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:&Uninstall"
  nsDialogs::Show
FunctionEnd

Function un.OptionsPageLeave
  ${NSD_GetState} $PurgeCheck $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Purge 1
  ${Else}
    StrCpy $Purge 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetRegView 64
  ; Is the user's screen saver still ours? Compared before the file goes (the short-name form
  ; needs the file) and in both forms, as the settings may have stored either.
  StrCpy $R2 0
  ReadRegStr $R0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $R0 != ""
    ${If} $R0 == $ScrPath
      StrCpy $R2 1
    ${Else}
      GetFullPathName /SHORT $R1 "$ScrPath"
      GetFullPathName /SHORT $R3 "$R0"
      ${If} $R1 != ""
      ${AndIf} $R1 == $R3
        StrCpy $R2 1
      ${EndIf}
    ${EndIf}
  ${EndIf}

retry:
  ClearErrors
  ${If} ${FileExists} "$ScrPath"
    Delete "$ScrPath"
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Glimmerfall is running, so its file cannot be removed:$\r$\n$ScrPath$\r$\n$\r$\nClose the screen saver (move the mouse), its preview and its settings window, then choose Retry." /SD IDCANCEL IDRETRY retry
      !insertmacro Fail "Glimmerfall is running; nothing was removed."
    ${EndIf}
  ${EndIf}
  Delete "$ScrPath.new"
  Delete "$SMPROGRAMS\${SETTINGS_SHORTCUT}"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\policies\en-US\Glimmerfall.adml"
  Delete "$INSTDIR\policies\Glimmerfall.admx"
  RMDir "$INSTDIR\policies\en-US"
  RMDir "$INSTDIR\policies"
  Delete "$INSTDIR\${UNINSTALLER_NAME}"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  ${If} $R2 == 1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}
  ${If} $Purge == 1
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "${VENDOR_KEY}"
  ${EndIf}
SectionEnd
