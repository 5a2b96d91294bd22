@echo off
rem Turns every .bmp and .tga of the current folder into the folder turned,
rem in the mode given (2 when none is): one line a file, its name in quotes
rem and the last line that kestrix printed for it (with the line before,
rem when the last one goes on from it); at the end, when any failed, a line
rem "Failed:" with the name of each, and exit code 1. A pattern that
rem matches no file is skipped.
rem
rem Names may hold ! % ^ & ( and ): a name is only ever a for variable,
rem used inside quotes, with delayed expansion off, so that no character of
rem it is read as the Command Prompt's own; what kestrix printed is read with
rem delayed expansion on, in a subroutine, and comes back through a file.
setlocal disabledelayedexpansion
set "mode=%~1"
if "%mode%"=="" set "mode=2"
if not exist turned mkdir turned
set "run=%TEMP%\kestrix-run.txt"
set "said=%TEMP%\kestrix-said.txt"
set "failures=%TEMP%\kestrix-failed.txt"
if exist "%failures%" del "%failures%"
for %%f in (*.bmp *.tga) do (
  kestrix "%%f" "turned\%%f" %mode% > "%run%"
  if errorlevel 1 (>> "%failures%" echo "%%f")
  call :lastLine
  for /f "usebackq delims=" %%m in ("%said%") do echo "%%f": %%m
)
if not exist "%failures%" exit /b 0
for /f "usebackq delims=" %%n in ("%failures%") do echo Failed: %%n
del "%failures%"
exit /b 1

rem The last line of the run, with the line before when the last begins
rem with a space, into the file said. The first character is taken through
rem call, when the line runs.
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
