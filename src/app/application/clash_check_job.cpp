// The clash window's check as a background job. A large project takes
// seconds to test; run in the click's frame it would freeze the window and
// leave MCP unanswered. The run is prepared on the interface thread (the
// element sets and the geometry it holds), tested on the job's thread with
// its percentage shown in the panel, and kept in the board's poll; a stop
// or another model dropped meanwhile leaves the last run as it was.

#include <expected>
#include <memory>
#include <string>

#include "src/app/application/app.hpp"
#include "src/app/application/clash_session.hpp"
#include "src/app/clashes/clash_check.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"

namespace dorvek {

void App::start_clash_check() {
  if (!model) return;
  if (!clashes) clashes = std::make_shared<ClashReviewState>();
  if (clash_session->check_job) {
    status = std::string(tr("Проверка коллизий уже идёт."));
    return;
  }
  auto ticket = std::make_shared<const ClashCheckTicket>(prepare_clash_check(*clashes, *model));
  clash_session->check_job = start_job(
      jobs,
      JobOptions("clash check", context.request_frame)
          .when_dropped(JobDrop::Stop)
          .thread_named("dorvek-clashes"),
      [ticket](JobControl& control) -> std::expected<quelmar::ClashRun, std::string> {
        quelmar::ClashRunControl run_control;
        run_control.stop = control.stop_token();
        run_control.progress = [&control](double share) {
          control.report_progress(static_cast<std::uint8_t>(share * 100));
        };
        return run_clash_ticket(*ticket, run_control);
      },
      [this, ticket](std::expected<quelmar::ClashRun, std::string> checked) {
        clash_session->check_job.reset();
        if (!clashes) return;
        if (!checked) {
          status = std::move(checked.error());
          return;
        }
        quelmar::ClashRun& run = *checked;
        const std::size_t found = run.hits.size();
        const bool truncated = run.truncated;
        if (!adopt_clash_check(*clashes, *ticket, std::move(run))) return;
        log_info("clash check: {} clashes", found);
        status = truncated
                     ? tr_format("Найдено коллизий: {0} (достигнут предел результатов).", found)
                     : tr_format("Найдено коллизий: {0}.", found);
      });
  if (!clash_session->check_job.start_error().empty())
    status = tr_format("Проверку коллизий не удалось запустить: {0}",
                       clash_session->check_job.start_error());
}

}  // namespace dorvek
