/*
 * Rethrows the exception being handled to sort it by type, with TracedError caught before its base
 * std::exception so that message and traceback stay apart.
 */
#include "platform/FrameGuard.h"

#include <exception>

#include "platform/Log.h"

namespace gh {

void logFrameFailure(std::string_view what) noexcept {
  const std::string prefix = std::string(what) + " failed: ";
  try {
    throw;
  } catch (const TracedError& e) {
    Log::exception(prefix + e.message(), e.traceback());
  } catch (const std::exception& e) {
    Log::exception(prefix + e.what());
  } catch (...) {
    Log::exception(prefix + "unknown exception");
  }
}

}  // namespace gh
