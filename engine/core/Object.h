#pragma once
// Base of every engine object: a 32-bit instance id, a name, and a shared cell through which weak
// references see the object until it is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

namespace engine {

class Object;

// Shared between an object and its weak references; `ptr` is cleared when the object is destroyed.
struct ObjectCell {
  Object* ptr = nullptr;
};

class Object {
 public:
  explicit Object(std::string name = {});
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int32_t GetInstanceID() const { return m_InstanceId; }
  virtual const std::string& name() const { return m_Name; }
  virtual void SetName(std::string name) { m_Name = std::move(name); }

  // True once destroyed (or being destroyed); weak references then read as empty.
  bool IsDestroyed() const { return m_Cell->ptr == nullptr; }
  const std::shared_ptr<ObjectCell>& cell() const { return m_Cell; }

  // Type name as scripts and the scene format know it ("SceneObject", "Text", ...).
  virtual const char* TypeName() const { return "Object"; }

 protected:
  friend class Scene;
  // Clears the cell: from now on every weak reference reads as empty.
  void MarkDestroyed() { m_Cell->ptr = nullptr; }

 private:
  int32_t m_InstanceId;
  std::string m_Name;
  std::shared_ptr<ObjectCell> m_Cell;
};

// Weak reference to an engine object; empty once the object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : m_Cell(object ? object->cell() : nullptr) {}
  template <class U>
  Ref(const Ref<U>& other) : m_Cell(other.cell()) {
    static_assert(std::is_base_of_v<T, U>, "Ref conversion must go up the hierarchy");
  }

  T* get() const { return m_Cell && m_Cell->ptr ? static_cast<T*>(m_Cell->ptr) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // True when this reference was set to an object that has since been destroyed.
  bool WasDestroyed() const { return m_Cell && !m_Cell->ptr; }
  void reset() { m_Cell.reset(); }
  const std::shared_ptr<ObjectCell>& cell() const { return m_Cell; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.m_Cell == b.m_Cell || (!a.get() && !b.get()); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  std::shared_ptr<ObjectCell> m_Cell;
};

}  // namespace engine
