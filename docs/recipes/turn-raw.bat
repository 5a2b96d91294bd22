@echo off
rem Turns every raw heightmap of the current folder (.raw and .r16 files)
rem into the folder turned, all of one geometry given once: mode, x, y and
rem bits per pixel, without header or trailer. One line a file, its name in
rem quotes and the last line that kestrix printed for it (with the line
rem before, when the last one goes on from it); at the end, when any
rem failed, a line "Failed:" with the name of each, and exit code 1. After
rem mode 2 the turned maps are y x.
rem
rem     turn-raw.bat 2 1025 1025 16
rem
rem Names may hold ! % ^ & ( and ), as in turn-all.bat: a name is only ever
rem a for variable, used inside quotes, with delayed expansion off.
setlocal disabledelayedexpansion
if "%~4"=="" (
  echo usage: turn-raw.bat MODE X Y BPP
  exit /b 2
)
set "geometry=%~1 %~2 %~3 %~4 0 0"
if not exist turned mkdir turned
set "run=%TEMP%\kestrix-run.txt"
set "said=%TEMP%\kestrix-said.txt"
set "failures=%TEMP%\kestrix-failed.txt"
if exist "%failures%" del "%failures%"
for %%f in (*.raw *.r16) do (
  kestrix "%%f" "turned\%%f" %geometry% > "%run%"
  if errorlevel 1 (>> "%failures%" echo "%%f")
  call :lastLine
  for /f "usebackq delims=" %%m in ("%said%") do echo "%%f": %%m
)
if not exist "%failures%" exit /b 0
for /f "usebackq delims=" %%n in ("%failures%") do echo Failed: %%n
del "%failures%"
exit /b 1

rem The last line of the run, with the line before when the last begins
rem with a space, into the file said.
:lastLine
setlocal enabledelayedexpansion
set before=
set last=
for /f "usebackq delims=" %%l in ("%run%") do (
  set before=!last!
  set last=%%l
)
set first=
call set first=%%last:~0,1%%
if "!first!"==" " set last=!before!!last!
> "%said%" echo !last!
endlocal
exit /b 0
