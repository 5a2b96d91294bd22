@echo off
rem Turns every PNG of the current folder into the folder turned, in the
rem mode given (2 when none is), through the PowerShell recipe beside this
rem file, turn-png.ps1, which every Windows has the means to run: the
rem Command Prompt alone cannot pick the numbers out of kestrix-inspect's
rem lines for every name.
rem
rem     turn-png.bat 2
powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0turn-png.ps1" %*
exit /b %errorlevel%
