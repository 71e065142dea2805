#include "src/plugins/addin_folder_tasks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "src/i18n/tr.hpp"
#include "src/plugins/folder_copy.hpp"
#include "src/plugins/host_programs.hpp"
#include "src/plugins/plugin_paths.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

// Autodesk's add-in folders are prepared for these releases, newest first.
constexpr std::uint32_t kPreparedNewestYear = 2027;
constexpr std::uint32_t kPreparedOldestYear = 2019;
// The releases whose installers look for a Revit in the user's registry.
constexpr std::uint32_t kMarkedYears[] = {2024, 2025, 2026};

std::string with_reason(const fs::path& path, const std::error_code& error) {
  return path_display(path) + ": " + error.message();
}

// Whether `inner` lies inside `outer` (both normalised), component by
// component; `outer` itself does not count.
bool lies_inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing empty element of "dir/"
    if (i == inner.end() || *i != *o) return false;
  }
  return i != inner.end();
}

// Sets the two marks of one year under the user's Revit key; both commands
// are always tried. Only Windows has the registry and its `reg` program.
bool mark_virtual_revit_year(std::uint32_t year) {
#ifdef _WIN32
  const std::string key =
      "\"HKCU\\Software\\Autodesk\\Revit\\Autodesk Revit " + std::to_string(year) + "\"";
  const int first =
      std::system(("reg add " + key + " /v DorvekVirtual /t REG_DWORD /d 1 /f >NUL").c_str());
  const int second =
      std::system(("reg add " + key + " /v DorvekAddinsReady /t REG_SZ /d true /f >NUL").c_str());
  return first == 0 && second == 0;
#else
  (void)year;
  return false;
#endif
}

std::optional<fs::path> appdata_folder() {
  if (!windows_interfaces_available()) return std::nullopt;
  const char* value = std::getenv("APPDATA");
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

std::expected<void, std::string> write_text_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out)
    return std::unexpected(
        with_reason(path, std::error_code(errno ? errno : EIO, std::generic_category())));
  return {};
}

}  // namespace

void collect_addin_states(std::span<const RevitAddin> addins, AddinStates& states) {
  for (const RevitAddin& addin : addins)
    if (!addin.ribbon_buttons.empty())
      states[{addin.manifest, addin.full_class_name}] = addin.ribbon_buttons;
}

void restore_addin_states(std::span<RevitAddin> addins, const AddinStates& states) {
  for (RevitAddin& addin : addins)
    if (auto it = states.find({addin.manifest, addin.full_class_name}); it != states.end())
      addin.ribbon_buttons = it->second;
}

std::expected<fs::path, std::string> import_addin_file(const fs::path& manifest,
                                                       const fs::path& editor_addins) {
  std::error_code error;
  fs::create_directories(editor_addins, error);
  if (error) return std::unexpected(with_reason(editor_addins, error));
  const fs::path name = manifest.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(std::string(tr("Некорректное имя .addin файла")));
  const fs::path target = editor_addins / name;
  // A manifest that does not read is still imported, on its own.
  const auto addins = parse_addin_manifest(manifest, "import", std::nullopt);
  // The reader resolved every assembly against the manifest's folder;
  // both are compared whole, so that ".." cannot lead out of it.
  std::error_code absolute_error;
  const fs::path base = fs::absolute(manifest, absolute_error).parent_path().lexically_normal();
  if (addins && !absolute_error) {
    for (const RevitAddin& addin : *addins) {
      if (addin.assembly.empty()) continue;
      const fs::path assembly = fs::absolute(addin.assembly, absolute_error).lexically_normal();
      if (absolute_error) continue;
      std::error_code exists_error;
      if (!fs::is_regular_file(assembly, exists_error) || !lies_inside(assembly, base)) continue;
      // The first component under the manifest's folder: the assembly's
      // own sub-folder, or the assembly itself.
      const fs::path first = *assembly.lexically_relative(base).begin();
      const fs::path source = base / first;
      const fs::path destination = editor_addins / first;
      std::error_code copy_error;
      if (fs::is_directory(source, copy_error)) {
        if (auto copied = copy_dir_recursive(source, destination); !copied)
          return std::unexpected(copied.error());
      } else {
        // One assembly that does not copy leaves the rest of the import whole.
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, copy_error);
      }
    }
  }
  fs::copy_file(manifest, target, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(tr_format("Ошибка копирования .addin: {0}", error.message()));
  return target;
}

AutodeskFolderReport prepare_autodesk_addin_folders(const fs::path& editor_addins,
                                                    const std::optional<fs::path>& appdata,
                                                    std::vector<std::uint32_t> installed_years) {
  AutodeskFolderReport report;
  report.installed_years = std::move(installed_years);
  std::vector<fs::path> folders{editor_addins};
  if (appdata) {
    for (std::uint32_t year = kPreparedNewestYear; year >= kPreparedOldestYear; --year)
      folders.push_back(*appdata / "Autodesk" / "Revit" / "Addins" / std::to_string(year));
    folders.push_back(*appdata / "Autodesk" / "ApplicationPlugins");
  }
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
      ++report.existed;
      continue;
    }
    fs::create_directories(folder, error);
    if (error)
      report.errors.push_back(with_reason(folder, error));
    else
      report.created.push_back(folder);
  }
  for (const std::uint32_t year : kMarkedYears) {
    if (std::ranges::find(report.installed_years, year) != report.installed_years.end()) continue;
    if (mark_virtual_revit_year(year)) report.hkcu_years.push_back(year);
  }
  return report;
}

AutodeskFolderReport prepare_autodesk_addin_folders(const fs::path& editor_addins) {
  return prepare_autodesk_addin_folders(editor_addins, appdata_folder(), installed_revit_years());
}

std::string virtual_revit_register_script() {
  return R"PS(# Registers reversible imitation Revit installations in the machine registry,
# so that add-in installers which look for Revit there find a place to
# install to. Run with administrator rights; unregister_virtual_revit.ps1
# removes exactly what this writes (every key carries DorvekVirtual=1).
# A genuine Autodesk Revit of a year is never touched.
param([int[]]$Years = @(2025, 2026))
$ErrorActionPreference = 'Stop'
$virtualRoot = Join-Path $env:ProgramData 'DORVEK\VirtualRevit'
New-Item -ItemType Directory -Force -Path $virtualRoot | Out-Null
foreach ($y in $Years) {
  $realExe = "C:\Program Files\Autodesk\Revit $y\Revit.exe"
  if (Test-Path $realExe) {
    Write-Host "[SKIP] Genuine Autodesk Revit $y detected at $realExe — untouched." -ForegroundColor Yellow
    continue
  }
  $yy = $y % 100
  $guid = "{7346B4A0-${yy}00-0510-0000-705C0D862004}"
  $installDir = Join-Path $virtualRoot "Revit $y"
  $pdAddins = Join-Path $env:ProgramData "Autodesk\Revit\Addins\$y"
  New-Item -ItemType Directory -Force -Path $installDir | Out-Null
  New-Item -ItemType Directory -Force -Path $pdAddins | Out-Null
  $uninstall = "HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\$guid"
  if (-not (Test-Path $uninstall)) { New-Item -Path $uninstall -Force | Out-Null }
  Set-ItemProperty -Path $uninstall -Name DisplayName -Value "Revit $y" -Type String
  Set-ItemProperty -Path $uninstall -Name DisplayVersion -Value "$yy.0.0.0" -Type String
  Set-ItemProperty -Path $uninstall -Name InstallLocation -Value "$installDir\" -Type String
  Set-ItemProperty -Path $uninstall -Name Publisher -Value 'Autodesk' -Type String
  Set-ItemProperty -Path $uninstall -Name Language -Value 1033 -Type DWord
  Set-ItemProperty -Path $uninstall -Name SystemComponent -Value 1 -Type DWord
  Set-ItemProperty -Path $uninstall -Name DorvekVirtual -Value 1 -Type DWord
  $product = "HKLM:\SOFTWARE\Autodesk\Revit\$y\REVIT-05:0409"
  if (-not (Test-Path $product)) { New-Item -Path $product -Force | Out-Null }
  Set-ItemProperty -Path $product -Name InstallationLocation -Value "$installDir\" -Type String
  Set-ItemProperty -Path $product -Name ProductName -Value "Revit $y" -Type String
  Set-ItemProperty -Path $product -Name Version -Value "$yy.0.0.0" -Type String
  Set-ItemProperty -Path $product -Name Language -Value 1033 -Type DWord
  Set-ItemProperty -Path $product -Name DorvekVirtual -Value 1 -Type DWord
  Write-Host "[OK] Registered reversible virtual Revit $y hook (Addins: $pdAddins)" -ForegroundColor Green
}
)PS";
}

std::string virtual_revit_unregister_script() {
  return R"PS(# Removes the imitation Revit installations register_virtual_revit.ps1 and
# the add-in manager's folder preparation wrote: only keys marked
# DorvekVirtual=1 are deleted; every other key is left as it is.
param([int[]]$Years = @(2024, 2025, 2026, 2027))
foreach ($y in $Years) {
  $yy = $y % 100
  $guid = "{7346B4A0-${yy}00-0510-0000-705C0D862004}"
  $keys = @(
    "HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\$guid",
    "HKLM:\SOFTWARE\Autodesk\Revit\$y\REVIT-05:0409",
    "HKCU:\Software\Autodesk\Revit\Autodesk Revit $y"
  )
  foreach ($key in $keys) {
    if (-not (Test-Path $key)) { continue }
    $mark = (Get-ItemProperty -Path $key -Name DorvekVirtual -ErrorAction SilentlyContinue).DorvekVirtual
    if ($mark -eq 1) {
      Remove-Item -Path $key -Recurse -Force
      Write-Host "[REMOVED] $key" -ForegroundColor Cyan
    }
  }
}
Write-Host "Rollback complete. Genuine Autodesk installations were never modified." -ForegroundColor Green
)PS";
}

std::expected<VirtualRevitScripts, std::string> write_virtual_revit_scripts(
    const fs::path& data_dir) {
  const fs::path folder = data_dir / "installer-hooks";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(with_reason(folder, error));
  VirtualRevitScripts scripts{folder / "register_virtual_revit.ps1",
                              folder / "unregister_virtual_revit.ps1"};
  if (auto written = write_text_file(scripts.register_script, virtual_revit_register_script());
      !written)
    return std::unexpected(written.error());
  if (auto written = write_text_file(scripts.unregister_script, virtual_revit_unregister_script());
      !written)
    return std::unexpected(written.error());
  return scripts;
}

}  // namespace dorvek
