#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/application/window_services.hpp"
#include "src/i18n/tr.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/log/log.hpp"
#include "src/model/dxf_import/dxf_reader.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {

void App::start_model_load(std::filesystem::path path) {
  // The model being saved stays the open one until its save is collected:
  // the save marks it saved, its review history and links follow its file.
  if (document.window_save) {
    status = std::string(tr("Дождитесь окончания сохранения, затем откройте другую модель."));
    return;
  }
  log_info("loading {}", path.string());
  // The superseded load is stopped at its next chunk or stage and its
  // message never arrives.
  document.model_load.cancel();
  std::string name = load_display_name(path);
  document.model_load =
      start_model_load_job(jobs, std::move(path), context.request_frame, /*finish=*/true,
                           [this, name = std::move(name)](ModelLoadMessage message) {
                             collect_model_load(name, std::move(message));
                           });
  // Opening a model leaves the start screen for the editor and its progress.
  home.visible = false;
}

bool App::open_document_is_saved() const {
  if (!model) return true;
  return !model_has_unsaved_changes(*model) && sheets == sheets_at_open;
}

void App::open_model_dialog() {
  if (document.model_file_pick) return;
  if (!file_dialogs) {
    status = std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске."));
    return;
  }
  // The request is built here: its texts are translated on this thread.
  document.model_file_pick = start_file_pick(
      jobs, file_dialogs, model_file_request(), context.request_frame,
      [this](std::optional<std::filesystem::path> answer) {
        if (answer) {
          start_model_load(std::move(*answer));
        } else if (const auto* desktop =
                       dynamic_cast<const DesktopFileDialogs*>(file_dialogs.get());
                   desktop && !desktop->last_error().empty()) {
          // A cancel says nothing; a dialog that could not be shown says why.
          const std::string error = desktop->last_error();
          log_warn("the open dialog could not be shown: {}", error);
          status =
              tr_format("Окно выбора файла не открылось ({0}): перетащите файл в окно.", error);
        } else {
          log_info("the open dialog closed without a file");
        }
      });
}

void App::import_file(FileJobSpec spec) {
  if (!file_dialogs) {
    status = std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске."));
    return;
  }
  // The job still pending is dropped with its file.
  document.file_job.cancel();
  FileJobSpec kept = spec;
  document.file_job =
      start_file_job(jobs, file_dialogs, std::move(spec), context.request_frame,
                     [this, spec = std::move(kept)](FileJobResult result) {
                       switch (result.outcome) {
                         case FileJobResult::Outcome::Cancelled: break;
                         case FileJobResult::Outcome::Failed:
                           dialogs.error_notice = ErrorNotice{
                               std::string(tr("Не удалось прочитать файл")), result.detail};
                           break;
                         case FileJobResult::Outcome::Picked:
                           apply_picked_file(spec, std::move(result));
                           break;
                       }
                     });
}

void App::start_export(ExportFormat format) {
  if (!model) return;
  if (document.export_job) {
    status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!file_dialogs) {
    status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  document.export_job =
      start_export_job(jobs, file_dialogs, export_snapshot(*model), format, context.request_frame,
                       [this](ExportJobResult result) { report_export(*this, std::move(result)); });
}

void report_export(App& app, ExportJobResult result) {
  switch (result.outcome) {
    case ExportJobResult::Outcome::Cancelled: break;
    case ExportJobResult::Outcome::Failed:
      log_warn("the export was not written: {}", result.detail);
      app.dialogs.error_notice = ErrorNotice{std::string(tr("Экспорт не записан")), result.detail};
      break;
    case ExportJobResult::Outcome::Written:
      app.status =
          tr_format("Экспорт записан: {0} ({1} байт).", result.path.string(), result.bytes);
      // A file that holds less than the model says so where its success is told.
      if (!result.left_out.empty()) app.status += " " + result.left_out;
      break;
  }
}

void App::apply_picked_file(const FileJobSpec& spec, FileJobResult picked) {
  // A file read while the window saves is brought in after the save.
  if (document.window_save) {
    // A save runs, so the read is always held.
    (void)hold_while_saving([this, spec, picked = std::move(picked)]() mutable {
      apply_picked_file(spec, std::move(picked));
    });
    return;
  }
  std::optional<std::string> refusal;
  switch (spec.kind) {
    case FileJobKind::ImportIfc:
      if (!model) {
        refusal = std::string(tr("Нет открытого проекта"));
      } else if (!picked.ifc) {
        refusal = tr_format("Файл «{0}»: {1}", picked.name, picked.not_readable);
      } else {
        // Read on the job's thread; here only what changes the model. A
        // file the model refuses changes nothing.
        auto imported = model->import_ifc(std::move(*picked.ifc), /*native_walls_permitted=*/true);
        if (!imported) {
          refusal = tr_format("Файл «{0}»: {1}", picked.name, imported.error());
          break;
        }
        scene = scene_for_model(*model);
        open_view(ViewRef::default_3d());
        status = ifc_import_summary_text(*imported, picked.name);
        return;
      }
      break;
    case FileJobKind::ImportRvtGeometry:
      if (!model) {
        refusal = std::string(tr("Нет открытого проекта"));
      } else if (!picked.sample_model) {
        refusal = tr_format("Файл «{0}»: {1}", picked.name, picked.not_readable);
      } else {
        // Read on the job's thread; a source the import refuses changes
        // nothing here.
        auto added = model->import_rvt_geometry(*picked.sample_model);
        picked.sample_model.reset();
        if (!added) {
          refusal = tr_format("Файл «{0}»: {1}", picked.name, added.error());
          break;
        }
        log_info("RVT geometry inserted from {}: {} elements", picked.name, *added);
        scene = scene_for_model(*model);
        open_view(ViewRef::default_3d());
        status = tr_format(
            "Из «{0}» добавлено элементов: {1}. Координаты внутренние, тип записи — DirectShape.",
            picked.name, *added);
        return;
      }
      break;
    case FileJobKind::ImportDxf:
      if (!model) {
        refusal = std::string(tr("Нет открытого проекта"));
      } else if (!picked.dxf) {
        refusal = tr_format("Файл «{0}»: {1}", picked.name, picked.not_readable);
      } else if (spec.level_index >= model->levels.size()) {
        refusal = std::string(tr("Откройте план этажа, на который поместить чертёж DXF."));
      } else if (auto whole = hold_document_whole(*model); !whole) {
        refusal = std::move(whole.error());
      } else {
        // The linework as detail lines and the texts as text notes of the
        // plan it was asked for, one undo step. They are the plan's own,
        // which the save writes as the file's detail lines and notes; not
        // the symbol lines of the editor's openings, which have no native
        // form.
        const AnnotationMark mark = model->annotation_mark();
        for (const auto& s : picked.dxf->segments_mm)
          model->detail_lines.push_back(DetailLine{spec.level_index, s[0], s[1]});
        for (const DxfLabel& label : picked.dxf->labels)
          model->text_notes.push_back(TextNote{spec.level_index, label.at_mm, label.text});
        model->commit_annotation_step(mark);
        open_view(ViewRef::floor_plan(spec.level_index));
        status = tr_format("Чертёж «{0}» на плане уровня «{1}»: линий {2}", picked.name,
                           model->levels[spec.level_index].name, picked.dxf->segments_mm.size());
        if (!picked.dxf->labels.empty())
          status += tr_format(" · текстов: {0}", picked.dxf->labels.size());
        if (picked.dxf->skipped_entities != 0)
          status += tr_format(" · пропущено объектов: {0}", picked.dxf->skipped_entities);
        return;
      }
      break;
    case FileJobKind::ImportMesh: {
      std::string extension;
      if (!model) {
        refusal = std::string(tr("Нет открытого проекта"));
      } else if (!mesh_format_of(picked.name, &extension)) {
        refusal = tr_format("Неподдерживаемый 3D-формат: .{0}", extension);
      } else if (!picked.ifc) {
        refusal = tr_format("Файл «{0}»: {1}", picked.name, picked.not_readable);
      } else {
        // Read on the job's thread, and taken like an IFC element.
        auto imported = model->import_ifc(std::move(*picked.ifc), /*native_walls_permitted=*/false);
        if (!imported) {
          refusal = tr_format("Файл «{0}»: {1}", picked.name, imported.error());
          break;
        }
        scene = scene_for_model(*model);
        open_view(ViewRef::default_3d());
        status = picked.import_report;
        return;
      }
      break;
    }
    case FileJobKind::TransferEdits: {
      auto written = transfer_edits_command(*this, picked.bytes);
      if (written) return;
      refusal = tr_format("Файл «{0}»: {1}", picked.name, written.error());
      break;
    }
    case FileJobKind::CoordinationCopy: {
      auto written = coordination_copy_into_template(*this, picked.bytes);
      if (written) return;
      refusal = tr_format("Файл «{0}»: {1}", picked.name, written.error());
      break;
    }
    case FileJobKind::TransferWalls: {
      auto written = transfer_walls_command(*this, picked.bytes);
      if (written) return;
      refusal = tr_format("Файл «{0}»: {1}", picked.name, written.error());
      break;
    }
    case FileJobKind::AdoptInstanceSample: {
      std::expected<std::shared_ptr<const Model>, std::string> read =
          picked.sample_model ? std::expected<std::shared_ptr<const Model>, std::string>(
                                    std::move(picked.sample_model))
                              : std::unexpected(std::move(picked.not_readable));
      refusal = adopt_instance_sample(std::move(picked.bytes), picked.name, spec.family_type, read);
      if (!refusal) return;
      break;
    }
    default: break;
  }
  // The operations that bring a picked file into the model (imports,
  // transfers, projects from a base file) are not part of this editor yet:
  // the file was read, and the user hears that nothing was done with it.
  if (!refusal)
    refusal =
        tr_format("Файл «{0}» прочитан, но эта операция в этой версии недоступна.", picked.name);
  dialogs.error_notice = ErrorNotice{std::string(tr("Операция с файлом прервана")), *refusal};
}

void App::answer_late_requests() {
  // A client calling back to back sends its next request while the frame
  // that answered the last one is still being laid out; without this it
  // would wait for the next frame, and every call would cost a frame.
  if (context.answer_late_mcp_requests) context.answer_late_mcp_requests(*this);
}

void App::poll_jobs() {
  // Queued MCP requests first: an agent's call is answered in the frame it
  // woke, before the other results of this frame change the model.
  if (context.process_mcp_requests) context.process_mcp_requests(*this);
  // Every job's result, each in the frame after its work ended (the
  // readings of the project's links among them).
  jobs.poll();
}

void App::collect_model_load(const std::string& name, ModelLoadMessage message) {
  if (!message.loaded) {
    // The loader's texts say why; the notice also says which file.
    const std::string detail =
        name.empty() ? message.error : tr_format("Файл «{0}»: {1}", name, message.error);
    dialogs.error_notice = ErrorNotice{std::string(tr("Не удалось открыть модель")), detail};
    log_warn("the model did not open: {}", detail);
    return;
  }
  if (open_document_is_saved()) {
    adopt_loaded_model(std::move(message.loaded));
    return;
  }
  // Never drop unsaved work behind the user's back: hold the new model and ask.
  parked_model = ParkedModel{std::move(message.loaded)};
  dialogs.unsaved_changes_prompt = true;
}

}  // namespace dorvek
