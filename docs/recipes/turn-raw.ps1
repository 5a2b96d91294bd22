# Turns every raw heightmap of the current folder (.raw and .r16 files)
# into the folder turned, all of one geometry given once: mode, x, y and
# bits per pixel, without header or trailer. One line a file, the last line
# that kestrix printed for it (with the line before, when the last one goes
# on from it); at the end, when any failed, their names and exit code 1.
# After mode 2 the turned maps are y x.
#
#     powershell -ExecutionPolicy Bypass -File turn-raw.ps1 2 1025 1025 16
param([Parameter(Mandatory)][string]$Mode, [Parameter(Mandatory)][string]$X, [Parameter(Mandatory)][string]$Y,
      [Parameter(Mandatory)][string]$Bits)
# PowerShell runs no program from the current folder by its name alone.
$kestrix = if (Test-Path -LiteralPath ".\kestrix.exe") { ".\kestrix.exe" } else { "kestrix" }
New-Item -ItemType Directory -Force -Path "turned" | Out-Null
$failed = @()
$files = Get-ChildItem -File | Where-Object { $_.Extension -in ".raw", ".r16" } | Sort-Object Name
foreach ($file in $files) {
  $lines = @(& $kestrix $file.Name (Join-Path "turned" $file.Name) $Mode $X $Y $Bits 0 0)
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
