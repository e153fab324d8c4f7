/*
 * Finds or replaces the crash reporter of an App; Current resolves the current App and hands over
 * to Of, which names DesktopCrashReporter as the default type.
 */
#include "engine/platform/CrashReporter.h"

#include <memory>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/platform/desktop/DesktopCrashReporter.h"

namespace engine {

CrashReporter& CrashReporter::Of(App& app) {
  return ServiceOf<CrashReporter, DesktopCrashReporter>(app);
}

CrashReporter& CrashReporter::Current() {
  return Of(CurrentApp("CrashReporter::Current"));
}

CrashReporter& CrashReporter::Install(App& app, std::unique_ptr<CrashReporter> reporter) {
  return InstallService(app, std::move(reporter));
}

}  // namespace engine
