@echo off
rem Removes the FLIC codec's registration made by install.cmd (both DLLs;
rem the files stay where they are). Run it as administrator.
setlocal
set "here=%~dp0"
set "system64=%SystemRoot%\System32"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "system64=%SystemRoot%\Sysnative"
set "status=0"

if exist "%SystemRoot%\SysWOW64\regsvr32.exe" (
  "%system64%\regsvr32.exe" /s /u "%here%x64\flicwic.dll" || set "status=1"
  "%SystemRoot%\SysWOW64\regsvr32.exe" /s /u "%here%x86\flicwic.dll" || set "status=1"
) else (
  "%SystemRoot%\System32\regsvr32.exe" /s /u "%here%x86\flicwic.dll" || set "status=1"
)
if "%status%"=="0" (
  echo The FLIC codec is uninstalled.
) else (
  echo Uninstalling the FLIC codec failed: run uninstall.cmd as administrator. 1>&2
)
exit /b %status%
