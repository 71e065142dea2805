#pragma once

// A new native sheet of a calibrated title block, optionally with an
// unplaced 1:100 floor plan on it: the set's prototype records copied under
// fresh ids and adapted (sheet_prototype_adaptation.hpp), committed at
// once, and the written file read again to prove that exactly that sheet
// appeared and no other sheet changed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_sheets/sheet_calibration.hpp"
#include "quelmar/native_sheets/sheet_prototype_adaptation.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {

struct NewNativeSheet {
  std::vector<std::uint8_t> bytes;
  RegisteredSheet sheet;  // as the written file reads it
  std::int64_t sheet_id = 0;
};

// The next prototype record of a sheet blob (three length-prefixed
// sections) from `at`, which moves past it: "missing sheet prototype size",
// "truncated sheet prototype".
std::expected<std::span<const std::uint8_t>, std::string> next_sheet_prototype_record(
    std::span<const std::uint8_t> blob, std::size_t& at);

// Refusals (MalformedData), in order: the sheet texts' (sheet_edits.hpp),
// "Этот тип основной надписи не поддерживается." (no set of that title
// block, before the bytes are read), the schema's and the resources'
// (sheet_title_block.hpp), "Такой номер листа уже используется." (in any
// letter case, blanks trimmed), "Выберите неразмещённый план этажа масштаба
// 1:100.", "Невозможно выделить новые идентификаторы для листа.", the
// prototype's texts, "unexpected data in the sheet prototype", "missing
// plan placement", "project bytes still in use", "Не удалось создать
// нативный лист: [...]" (the commit's refusals), "Новый лист отсутствует
// после сохранения." and "Не удалось подтвердить новый лист и его
// связанные объекты.".
RvtResult<NewNativeSheet> create_native_sheet(
    std::vector<std::uint8_t> bytes, const NativeSheetRequest& request,
    const SheetCalibration& calibration = sheet_calibration());

}  // namespace quelmar
