#pragma once
// The result of a load: raw bytes, a text, or an engine object (texture, audio clip, asset bundle,
// asset). Results are shared, never copied: every caller of the same task gets the same object.
#include <memory>
#include <string>
#include <variant>

#include "engine/core/Object.h"
#include "engine/io/Bytes.h"

namespace shoal {

class Resource {
 public:
  Resource() = default;
  Resource(std::nullptr_t) {}
  Resource(engine::Bytes bytes) {
    if (bytes) m_Value = std::move(bytes);
  }
  Resource(std::shared_ptr<const std::string> text) {
    if (text) m_Value = std::move(text);
  }
  template <class T, class = std::enable_if_t<std::is_base_of_v<engine::Object, T>>>
  Resource(std::shared_ptr<T> object) {
    if (object) m_Value = std::shared_ptr<engine::Object>(std::move(object));
  }
  static Resource Text(std::string text) {
    return Resource(std::make_shared<const std::string>(std::move(text)));
  }

  bool empty() const { return m_Value.index() == 0; }
  explicit operator bool() const { return !empty(); }

  bool isBytes() const { return m_Value.index() == 1; }
  bool isText() const { return m_Value.index() == 2; }
  bool isObject() const { return m_Value.index() == 3; }

  engine::Bytes bytes() const { return isBytes() ? std::get<1>(m_Value) : nullptr; }
  std::shared_ptr<const std::string> text() const { return isText() ? std::get<2>(m_Value) : nullptr; }
  std::shared_ptr<engine::Object> object() const { return isObject() ? std::get<3>(m_Value) : nullptr; }
  template <class T>
  std::shared_ptr<T> as() const {
    return std::dynamic_pointer_cast<T>(object());
  }

  friend bool operator==(const Resource& a, const Resource& b) { return a.m_Value == b.m_Value; }

 private:
  std::variant<std::monostate, engine::Bytes, std::shared_ptr<const std::string>,
               std::shared_ptr<engine::Object>>
      m_Value;
};

}  // namespace shoal
