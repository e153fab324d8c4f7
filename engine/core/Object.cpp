#include "engine/core/Object.h"

#include "engine/core/App.h"

namespace engine {

namespace {
// Objects made while no app is current on the thread (decoding tools, plain unit tests) still get
// distinct ids; inside an app the ids come from the app so every shell starts counting at 1.
thread_local int32_t t_LooseIds = 0;
}  // namespace

Object::Object(std::string name) : m_Name(std::move(name)), m_Cell(std::make_shared<ObjectCell>()) {
  m_Cell->ptr = this;
  if (App* app = App::Current())
    m_InstanceId = app->NextInstanceId();
  else
    m_InstanceId = --t_LooseIds;
}

Object::~Object() { m_Cell->ptr = nullptr; }

}  // namespace engine
