# Turns every PNG of the current folder into the folder turned, in the mode
# given (2 when none is): kestrix turns each PNG of the kinds it reads itself
# (grey, grey and alpha, colour, colour and alpha and palettes of 8 bits, grey
# and grey and alpha of 16); any other the way kestrix-inspect prints for it:
# ImageMagick 7 (magick) makes raw pixels of it, kestrix turns them,
# ImageMagick makes the PNG again, every bit and channel kept. One line a
# file, the last line that kestrix printed for it; at the end, when any
# failed, their names and exit code 1. The raw pixels lie in a folder of the
# recipe's own in the temporary folder, which it removes: no file beside the
# PNGs is written or removed. Needs kestrix and kestrix-inspect on the PATH
# or in this folder, and ImageMagick 7 (magick) for the other kinds. With
# -Done FILE (as turn-png.bat gives it), FILE is made once every PNG is
# through.
#
#     powershell -ExecutionPolicy Bypass -File turn-png.ps1 2
param([string]$Mode = "2", [string]$Done = "")
# PowerShell runs no program from the current folder by its name alone.
function Program($name) { if (Test-Path -LiteralPath ".\$name.exe") { ".\$name.exe" } else { $name } }
$kestrix = Program "kestrix"
$inspect = Program "kestrix-inspect"
New-Item -ItemType Directory -Force -Path "turned" | Out-Null
$work = Join-Path ([System.IO.Path]::GetTempPath()) ("kestrix-turn-png-" + [System.IO.Path]::GetRandomFileName())
New-Item -ItemType Directory -Path $work -ErrorAction Stop | Out-Null
$failed = @()
try {
$files = Get-ChildItem -File | Where-Object { $_.Extension -eq ".png" } | Sort-Object Name
foreach ($file in $files) {
  $advice = (@(& $inspect $file.Name) -join "`n")
  # kestrix-inspect ends with exit code 0 for a PNG that kestrix turns itself.
  if ($LASTEXITCODE -eq 0) {
    $lines = @(& $kestrix $file.Name (Join-Path "turned" $file.Name) $Mode)
    $status = $LASTEXITCODE
    $last = if ($lines.Count -gt 0) { $lines[-1] } else { "" }
    Write-Output "$($file.Name): $last"
    if ($status -ne 0) { $failed += $file.Name }
    continue
  }
  # The kind of raw pixels and the numbers that kestrix-inspect gives: the
  # commands are made again here with PowerShell's own quoting.
  $raw = [regex]::Match($advice, 'To raw pixels[^\n]*\n  convert [^\n]*\n  magick [^\n]* -flip (-depth \d+(?: -endian LSB)?) (\w+):')
  $numbers = [regex]::Match($advice, '\n  kestrix [^\n]* MODE (\d+) (\d+) (\d+)\n')
  $written = [regex]::Match($advice, 'or after the other modes:\n  convert [^\n]* -flip (-define png:bit-depth=16 |PNG24:|PNG32:)?')
  if (-not $raw.Success -or -not $numbers.Success -or -not $written.Success) {
    Write-Output "$($file.Name): kestrix-inspect gives no way through raw pixels for it: run kestrix-inspect on it"
    $failed += $file.Name
    continue
  }
  $depth = $raw.Groups[1].Value -split " "
  $kind = $raw.Groups[2].Value
  $x = $numbers.Groups[1].Value
  $y = $numbers.Groups[2].Value
  $prefix = $written.Groups[1].Value.Trim()
  $size = if ($Mode -eq "2") { "$($y)x$($x)" } else { "$($x)x$($y)" }
  $rawName = Join-Path $work ($file.BaseName + ".raw")
  $turnedRaw = Join-Path $work ($file.BaseName + "-turned.raw")
  $turned = Join-Path "turned" $file.Name
  $last = "ImageMagick failed on it"
  & magick $file.Name -flip @depth "$($kind):$rawName"
  $status = $LASTEXITCODE
  if ($status -eq 0) {
    $lines = @(& $kestrix $rawName $turnedRaw $Mode $x $y $numbers.Groups[3].Value)
    $status = $LASTEXITCODE
    $last = if ($lines.Count -gt 0) { $lines[-1] } else { "" }
  }
  if ($status -eq 0) {
    $out = if ($prefix.EndsWith(":")) { "$prefix$turned" } else { $turned }
    $define = if ($prefix.StartsWith("-define")) { @("-define", "png:bit-depth=16") } else { @() }
    & magick -size $size @depth "$($kind):$turnedRaw" -flip @define $out
    $status = $LASTEXITCODE
  }
  Remove-Item -Force -ErrorAction SilentlyContinue -LiteralPath $rawName, $turnedRaw
  Write-Output "$($file.Name): $last"
  if ($status -ne 0) { $failed += $file.Name }
}
} finally {
  Remove-Item -Recurse -Force -ErrorAction SilentlyContinue -LiteralPath $work
}
if ($Done -ne "") { New-Item -ItemType File -Path $Done | Out-Null }
if ($failed.Count -gt 0) {
  Write-Output "Failed: $($failed -join ' ')"
  exit 1
}
exit 0
