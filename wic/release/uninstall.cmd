@echo off
rem Removes the registration install.cmd made, of both DLLs (the files stay
rem where they are). Run it as administrator.
setlocal
set "here=%~dp0"
set "system64=%SystemRoot%\System32"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "system64=%SystemRoot%\Sysnative"
set "status=0"

if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto both
"%SystemRoot%\System32\regsvr32.exe" /s /u "%here%x86\flicwic.dll"
if errorlevel 1 set "status=1"
goto done

:both
"%system64%\regsvr32.exe" /s /u "%here%x64\flicwic.dll"
if errorlevel 1 set "status=1"
"%SystemRoot%\SysWOW64\regsvr32.exe" /s /u "%here%x86\flicwic.dll"
if errorlevel 1 set "status=1"

:done
if "%status%"=="0" goto removed
echo Uninstalling the FLIC codec failed: run uninstall.cmd as administrator. 1>&2
exit /b 1

:removed
echo The FLIC codec is uninstalled.
exit /b 0
