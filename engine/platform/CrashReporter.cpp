/*
 * Holds one reporter per app, made as a DesktopCrashReporter when Of or Current first finds the
 * slot empty, unless Install has filled it.
 */
#include "engine/platform/CrashReporter.h"

#include <memory>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/platform/desktop/DesktopCrashReporter.h"

namespace engine {

namespace {

struct ReporterSlot {
  std::unique_ptr<CrashReporter> reporter;
};

}  // namespace

CrashReporter& CrashReporter::Of(App& app) {
  auto& slot = app.Get<ReporterSlot>();
  if (!slot.reporter) slot.reporter = std::make_unique<DesktopCrashReporter>(app);
  return *slot.reporter;
}

CrashReporter& CrashReporter::Current() {
  App* app = App::Current();
  if (!app) throw std::logic_error("CrashReporter::Current: no app on this thread");
  return Of(*app);
}

// Destroys the reporter held before, so references to it become invalid; `reporter` must not be
// null, as the result dereferences it.
CrashReporter& CrashReporter::Install(App& app, std::unique_ptr<CrashReporter> reporter) {
  auto& slot = app.Get<ReporterSlot>();
  slot.reporter = std::move(reporter);
  return *slot.reporter;
}

}  // namespace engine
