/*
 * Adapts the callback wrapper to completions that carry no value; an empty action becomes a null
 * wrapper, which calling and clearing both skip.
 */
#include "resources/FinishCall.h"

#include <any>

#include "core/FunctionWrapper.h"

namespace shoal {

void CallFinish(const FinishPtr& wrapper) {
  if (wrapper) wrapper->Call(std::any());
}

void ClearFinishWrapper(const FinishPtr& wrapper) {
  if (wrapper) wrapper->Clear();
}

FinishPtr MakeFinish(std::function<void()> action, float delay) {
  if (!action) return nullptr;
  return FunctionWrapper::Create(FunctionWrapper::Callback([a = std::move(action)](const std::any&) { a(); }),
                                 delay);
}

}  // namespace shoal
