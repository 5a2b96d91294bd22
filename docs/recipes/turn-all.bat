@echo off
rem Turns every .bmp and .tga of the current folder into the folder turned,
rem in the mode given (2 when none is): one line a file, the last line that
rem kestrix printed for it (with the line before, when the last one goes on
rem from it); at the end, when any failed, their names and exit code 1. A
rem pattern that matches no file is skipped. The last line's first
rem character is taken through call, when the line runs: inside a block,
rem %...% is taken when the block is read.
setlocal enabledelayedexpansion
set mode=%~1
if "%mode%"=="" set mode=2
if not exist turned mkdir turned
set failed=
for %%f in (*.bmp *.tga) do (
  kestrix "%%f" "turned\%%f" !mode! > "%TEMP%\kestrix-run.txt"
  if errorlevel 1 set failed=!failed! "%%f"
  set before=
  set last=
  for /f "usebackq delims=" %%l in ("%TEMP%\kestrix-run.txt") do (
    set before=!last!
    set last=%%l
  )
  set first=
  call set first=%%last:~0,1%%
  if "!first!"==" " set last=!before!!last!
  echo %%f: !last!
)
if defined failed (
  echo Failed:!failed!
  exit /b 1
)
exit /b 0
