# Turns every .bmp and .tga of the current folder into the folder turned,
# in the mode given (2 when none is): one line a file, the last line that
# kestrix printed for it (with the line before, when the last one goes on
# from it); at the end, when any failed, their names and exit code 1. A
# folder without such files turns nothing.
#
#     powershell -ExecutionPolicy Bypass -File turn-all.ps1 2
param([string]$Mode = "2")
# PowerShell runs no program from the current folder by its name alone.
$kestrix = if (Test-Path -LiteralPath ".\kestrix.exe") { ".\kestrix.exe" } else { "kestrix" }
New-Item -ItemType Directory -Force -Path "turned" | Out-Null
$failed = @()
$files = Get-ChildItem -File | Where-Object { $_.Extension -in ".bmp", ".tga" } | Sort-Object Name
foreach ($file in $files) {
  $lines = @(& $kestrix $file.Name (Join-Path "turned" $file.Name) $Mode)
  $status = $LASTEXITCODE
  $last = if ($lines.Count -gt 0) { $lines[-1] } else { "" }
  if ($last.StartsWith(" ") -and $lines.Count -gt 1) { $last = $lines[-2] + $last }
  Write-Output "$($file.Name): $last"
  if ($status -ne 0) { $failed += $file.Name }
}
if ($failed.Count -gt 0) {
  Write-Output "Failed: $($failed -join ' ')"
  exit 1
}
exit 0
