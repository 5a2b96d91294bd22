@echo off
rem Turns every PNG of the current folder into the folder turned, in the
rem mode given (2 when none is), through the PowerShell recipe beside this
rem file, turn-png.ps1, which every Windows has the means to run: the
rem Command Prompt alone cannot pick the numbers out of kestrix-inspect's
rem lines for every name. The recipe makes a file of this one's choosing in
rem the temporary folder once it is through: where PowerShell is missing or
rem does nothing (as under Wine), there is none, and that is said.
rem
rem     turn-png.bat 2
setlocal
:name
set "done=%TEMP%\kestrix-turn-png-%RANDOM%%RANDOM%.done"
if exist "%done%" goto name
powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0turn-png.ps1" %* -Done "%done%"
set "status=%errorlevel%"
if not exist "%done%" goto none
del "%done%"
exit /b %status%
:none
echo turn-png.bat: PowerShell ran no recipe here: it is missing, or it does nothing, as under Wine. Run turn-png.ps1 in PowerShell, or turn each PNG the way kestrix-inspect prints for it.
exit /b 1
