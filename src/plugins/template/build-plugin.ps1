$ErrorActionPreference = "Stop"
Push-Location $PSScriptRoot
try {
    cargo build --release --locked --target-dir target
    if ($LASTEXITCODE -ne 0) {
        throw "Cargo build failed."
    }
    $package = Join-Path $PSScriptRoot "package"
    New-Item -ItemType Directory -Force -Path $package | Out-Null
    Copy-Item -Force "dorvek.plugin.json" $package
    Copy-Item -Force "target/release/dorvek-selection.exe" $package
    Write-Output (Join-Path $package "dorvek.plugin.json")
}
finally {
    Pop-Location
}
