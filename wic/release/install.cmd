@echo off
rem Registers the FLIC codec with the Windows Imaging Component: the 64-bit
rem DLL through the 64-bit regsvr32 (System32), the 32-bit DLL through the
rem 32-bit one (SysWOW64), so that 64-bit and 32-bit programs both decode
rem FLIC. Run it as administrator from the copy of this folder that is to
rem stay: the registration points at these DLLs.
setlocal
set "here=%~dp0"
rem A 32-bit cmd.exe sees SysWOW64 under the name System32; Sysnative is the
rem real System32 then.
set "system64=%SystemRoot%\System32"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "system64=%SystemRoot%\Sysnative"

if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto both
rem 32-bit Windows: its System32 holds the 32-bit regsvr32.
"%SystemRoot%\System32\regsvr32.exe" /s "%here%x86\flicwic.dll"
if errorlevel 1 goto failed
goto done

:both
"%system64%\regsvr32.exe" /s "%here%x64\flicwic.dll"
if errorlevel 1 goto failed
"%SystemRoot%\SysWOW64\regsvr32.exe" /s "%here%x86\flicwic.dll"
if errorlevel 1 goto failed

:done
echo The FLIC codec is installed.
exit /b 0

:failed
echo Installing the FLIC codec failed: run install.cmd as administrator. 1>&2
exit /b 1
