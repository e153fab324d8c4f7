#pragma once
// The loading layers' use of the callback wrappers: every completion is called with no value.
#include <functional>
#include <memory>

#include "resources/LoadTask.h"

namespace shoal {

// Calls the wrapper with no value, honouring its delay.
void CallFinish(const FinishPtr& wrapper);
// Empties the wrapper so that it can no longer fire.
void ClearFinishWrapper(const FinishPtr& wrapper);
// Wraps a plain action with a minimum delay; none for an empty action.
FinishPtr MakeFinish(std::function<void()> action, float delay = 0);

}  // namespace shoal
