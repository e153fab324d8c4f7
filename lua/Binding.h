#pragma once
// The binding layer: C++ callables as script functions, classes, static tables and enumerations.
//
//   env.Class<engine::Node>("Node").Base<engine::Component>()
//       .Property("position", &Node::position, &Node::SetPosition)
//       .Method("SetParent", &Node::SetParent)
//       .Method("Find", &Node::Find);
//   env.StaticTable("LCC").Function("Send", &LCC::Send, "msgKey, msg");
//   env.Enum("LoadPriority", {{"Idle", 0}, {"Low", 1}});
//
// Several callables under one name are overloads, told apart by argument count and Lua types (the
// first that matches wins). Non-const reference parameters are in-and-out: the script passes a value
// (nil for a default; trailing ones may be left out) and gets it back as an extra result after the
// return value. Every bound call runs behind a C trampoline that catches C++ exceptions, lets the
// destructors run, and only then raises the script error.
#include <lua.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/LuaCore.h"
#include "lua/LuaRef.h"
#include "lua/StackCore.h"

namespace shoal::lua {

// ---- the receiver of a method: a live object or the value inside a box ----

template <class C>
struct Self {
  C* p;
};

template <class C>
struct Stack<Self<C>> {
  static bool Is(lua_State* L, int i) {
    if constexpr (std::is_base_of_v<engine::Object, C>) {
      ObjectBox* box = ToObjectBox(L, i);
      if (!box) return false;
      engine::Object* o = box->ref.get();
      return !o || dynamic_cast<C*>(o);
    } else {
      return Stack<C>::Ptr(L, i) != nullptr;
    }
  }
  static Self<C> Get(lua_State* L, int i) {
    if constexpr (std::is_base_of_v<engine::Object, C>) {
      if (lua_isnoneornil(L, i)) ThrowTypeError(L, i, Name(RegistryOf(L)));
      return {Stack<C*>::Get(L, i)};
    } else {
      C* p = Stack<C>::Ptr(L, i);
      if (!p) ThrowTypeError(L, i, Name(RegistryOf(L)));
      return {p};
    }
  }
  static std::string Name(const Registry& r) { return r.NameOf(typeid(C), typeid(C).name()); }
};

template <class T>
struct IsSelf : std::false_type {};
template <class C>
struct IsSelf<Self<C>> : std::true_type {};

// ---- overloads ----

class Overload {
 public:
  virtual ~Overload() = default;
  // Reads the arguments from stack slot 1 on, pushes the results, returns their number.
  virtual int Call(lua_State* L) = 0;
  virtual bool Matches(lua_State* L, int nargs) const = 0;
  SignatureRecord signature;
  int minArgs = 0;
  int maxArgs = 0;
};

template <class T>
struct IsOptionalType : std::false_type {};
template <class T>
struct IsOptionalType<std::optional<T>> : std::true_type {};
template <class S>
struct IsOptionalType<LuaFunction<S>> : std::true_type {};
template <>
struct IsOptionalType<LuaValue> : std::true_type {};

template <class P>
struct Param {
  using Raw = std::remove_cv_t<std::remove_reference_t<P>>;
  static constexpr bool inOut = std::is_lvalue_reference_v<P> &&
                                !std::is_const_v<std::remove_reference_t<P>> && !std::is_pointer_v<Raw>;
  // May be left out at the end of the argument list.
  static constexpr bool optional = inOut || IsOptionalType<Raw>::value;
  static bool Is(lua_State* L, int i) {
    if constexpr (inOut)
      if (lua_isnoneornil(L, i)) return true;
    return StackOf<P>::Is(L, i);
  }
  static Raw Read(lua_State* L, int i) {
    if constexpr (inOut)
      if (lua_isnoneornil(L, i)) return Raw{};
    return StackOf<P>::Get(L, i);
  }
};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

template <class T>
void AddResultNames(SignatureRecord& s) {
  if constexpr (std::is_void_v<T>) {
  } else if constexpr (IsTuple<T>::value) {
    std::apply([&](auto... x) { (s.results.push_back(&TypeName<decltype(x)>), ...); }, T{});
  } else {
    s.results.push_back(&TypeName<T>);
  }
}

template <class F, class R, class... P>
class FnOverload final : public Overload {
 public:
  explicit FnOverload(F f) : m_Fn(std::move(f)) {
    constexpr bool opt[] = {Param<P>::optional..., false};
    int required = 0;
    for (int i = 0; i < static_cast<int>(sizeof...(P)); ++i)
      if (!opt[i]) required = i + 1;
    minArgs = required;
    maxArgs = static_cast<int>(sizeof...(P));
    (signature.params.push_back(&TypeName<P>), ...);
    (signature.inOut.push_back(Param<P>::inOut), ...);
    AddResultNames<R>(signature);
  }

  bool Matches(lua_State* L, int nargs) const override {
    if (nargs < minArgs || nargs > maxArgs) return false;
    return MatchAll(L, std::index_sequence_for<P...>{});
  }

  int Call(lua_State* L) override {
    int nargs = lua_gettop(L);
    if constexpr (sizeof...(P) > 0) {
      using First = std::tuple_element_t<0, std::tuple<P...>>;
      if constexpr (IsSelf<First>::value)
        if (!Param<First>::Is(L, 1) || lua_isnoneornil(L, 1))
          throw ScriptError("bad self (" + StackOf<First>::Name(RegistryOf(L)) + " expected, got " +
                            (nargs ? TypeNameAt(L, 1) : std::string("no value")) +
                            "); call methods with ':'");
    }
    if (nargs < minArgs || nargs > maxArgs) {
      if (minArgs == maxArgs)
        throw ScriptError("expected " + std::to_string(minArgs) + " argument" + (minArgs == 1 ? "" : "s") +
                          ", got " + std::to_string(nargs));
      throw ScriptError("expected " + std::to_string(minArgs) + " to " + std::to_string(maxArgs) +
                        " arguments, got " + std::to_string(nargs));
    }
    return Invoke(L, std::index_sequence_for<P...>{});
  }

 private:
  template <size_t... I>
  bool MatchAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>) const {
    return (Param<P>::Is(L, static_cast<int>(I) + 1) && ...);
  }

  template <class X, class S>
  static decltype(auto) Pass(S& s) {
    if constexpr (std::is_lvalue_reference_v<X>)
      return (s);
    else
      return std::move(s);
  }

  template <size_t... I>
  int Invoke([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
    // Braced initialisation reads the arguments left to right.
    std::tuple<typename Param<P>::Raw...> args{Param<P>::Read(L, static_cast<int>(I) + 1)...};
    int n = 0;
    if constexpr (std::is_void_v<R>) {
      m_Fn(Pass<P>(std::get<I>(args))...);
    } else if constexpr (IsTuple<R>::value) {
      R r = m_Fn(Pass<P>(std::get<I>(args))...);
      std::apply([&](auto&... x) { (StackOf<decltype(x)>::Push(L, x), ...); }, r);
      n = static_cast<int>(std::tuple_size_v<R>);
    } else {
      R r = m_Fn(Pass<P>(std::get<I>(args))...);
      StackOf<R>::Push(L, r);
      n = 1;
    }
    (PushOut<P>(L, std::get<I>(args), n), ...);
    return n;
  }

  template <class X, class S>
  static void PushOut(lua_State* L, S& s, int& n) {
    if constexpr (Param<X>::inOut) {
      StackOf<X>::Push(L, s);
      ++n;
    }
  }

  F m_Fn;
};

// Callable traits: free functions, lambdas and std::function.
template <class F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <class R, class... P>
struct CallableTraits<R (*)(P...)> {
  using Result = R;
  template <class F>
  static std::unique_ptr<Overload> Make(F f) {
    return std::make_unique<FnOverload<F, R, P...>>(std::move(f));
  }
};
template <class R, class... P>
struct CallableTraits<R (*)(P...) noexcept> : CallableTraits<R (*)(P...)> {};
template <class C, class R, class... P>
struct CallableTraits<R (C::*)(P...) const> : CallableTraits<R (*)(P...)> {};
template <class C, class R, class... P>
struct CallableTraits<R (C::*)(P...)> : CallableTraits<R (*)(P...)> {};
template <class C, class R, class... P>
struct CallableTraits<R (C::*)(P...) const noexcept> : CallableTraits<R (*)(P...)> {};

template <class F>
std::unique_ptr<Overload> MakeFunction(F f) {
  using D = std::decay_t<F>;
  return CallableTraits<D>::Make(D(std::move(f)));
}

// A member function of C as a method: the receiver comes first.
template <class C, class R, class... P>
std::unique_ptr<Overload> MakeMethod(R (C::*pm)(P...)) {
  auto f = [pm](Self<C> s, P... p) -> R { return (s.p->*pm)(std::forward<P>(p)...); };
  return std::make_unique<FnOverload<decltype(f), R, Self<C>, P...>>(std::move(f));
}
template <class C, class R, class... P>
std::unique_ptr<Overload> MakeMethod(R (C::*pm)(P...) const) {
  auto f = [pm](Self<C> s, P... p) -> R { return (s.p->*pm)(std::forward<P>(p)...); };
  return std::make_unique<FnOverload<decltype(f), R, Self<C>, P...>>(std::move(f));
}
// A callable taking the receiver (C& or C*) first, as a method of C.
template <class C, class F>
std::unique_ptr<Overload> MakeMethodFromCallable(F f);

namespace detail {
template <class C, class F, class R, class First, class... P>
std::unique_ptr<Overload> MethodFromCallable(F f, R (*)(First, P...)) {
  auto g = [f = std::move(f)](Self<C> s, P... p) -> R {
    if constexpr (std::is_pointer_v<First>)
      return f(s.p, std::forward<P>(p)...);
    else
      return f(*s.p, std::forward<P>(p)...);
  };
  return std::make_unique<FnOverload<decltype(g), R, Self<C>, P...>>(std::move(g));
}
template <class F>
struct FnPtrOf : FnPtrOf<decltype(&F::operator())> {};
template <class R, class... P>
struct FnPtrOf<R (*)(P...)> {
  using type = R (*)(P...);
};
template <class C, class R, class... P>
struct FnPtrOf<R (C::*)(P...) const> {
  using type = R (*)(P...);
};
template <class C, class R, class... P>
struct FnPtrOf<R (C::*)(P...)> {
  using type = R (*)(P...);
};
}  // namespace detail

template <class C, class F>
std::unique_ptr<Overload> MakeMethodFromCallable(F f) {
  using D = std::decay_t<F>;
  using Ptr = typename detail::FnPtrOf<D>::type;
  return detail::MethodFromCallable<C>(D(std::move(f)), Ptr{});
}

template <class C, class F>
std::unique_ptr<Overload> MakeMethodAny(F f) {
  if constexpr (std::is_member_function_pointer_v<F>)
    return MakeMethod(f);
  else
    return MakeMethodFromCallable<C>(std::move(f));
}

// ---- registration (Binding.cpp) ----

// Pushes a C closure calling `set`.
void PushFunctionSet(lua_State* L, FunctionSet* set);
// Prepares the tables of a class or static table (idempotent) and leaves nothing on the stack.
ClassInfo& OpenTable(lua_State* L, TableKind kind, const std::string& name, std::type_index type,
                     bool isObject, void (*destroy)(void*));
// Records an overload in the class's member list, with optional parameter names ("a, b").
void RecordSignature(ClassInfo& info, MemberKind kind, const std::string& name, const Overload& o,
                     std::string_view params, std::string_view doc);

class TableBuilder {
 public:
  TableBuilder(LuaCore& core, ClassInfo& info) : m_Core(core), m_Info(info) {}
  ClassInfo& info() { return m_Info; }

 protected:
  void AddStatic(MemberKind kind, const std::string& name, std::unique_ptr<Overload> o,
                 std::string_view params, std::string_view doc);
  void AddInstance(const std::string& name, std::unique_ptr<Overload> o, std::string_view params,
                   std::string_view doc);
  void AddMeta(const std::string& name, std::unique_ptr<Overload> o, std::string_view doc);
  void AddProperty(bool isStatic, const std::string& name, std::unique_ptr<Overload> getter,
                   std::unique_ptr<Overload> setter, std::string_view doc);
  void AddConstant(const std::string& name, int64_t value, std::string_view doc);
  void AddRaw(const std::string& name, lua_CFunction fn, std::string_view signature, std::string_view doc);

  LuaCore& m_Core;
  ClassInfo& m_Info;
};

// A global table of static functions and properties (LCC, Time, Debug, ...).
class StaticTableBuilder : public TableBuilder {
 public:
  using TableBuilder::TableBuilder;

  template <class F>
  StaticTableBuilder& Function(const std::string& name, F f, std::string_view params = {},
                               std::string_view doc = {}) {
    AddStatic(MemberKind::StaticFunction, name, MakeFunction(std::move(f)), params, doc);
    return *this;
  }
  // A read-only property (setter omitted) or a read-write one.
  template <class G>
  StaticTableBuilder& Property(const std::string& name, G getter, std::string_view doc = {}) {
    AddProperty(true, name, MakeFunction(std::move(getter)), nullptr, doc);
    return *this;
  }
  template <class G, class S, std::enable_if_t<!std::is_convertible_v<S, std::string_view>, int> = 0>
  StaticTableBuilder& Property(const std::string& name, G getter, S setter, std::string_view doc = {}) {
    AddProperty(true, name, MakeFunction(std::move(getter)), MakeFunction(std::move(setter)), doc);
    return *this;
  }
  StaticTableBuilder& Constant(const std::string& name, int64_t value, std::string_view doc = {}) {
    AddConstant(name, value, doc);
    return *this;
  }
  // A plain Lua C function (variadic helpers); `signature` is shown in the reference.
  StaticTableBuilder& Raw(const std::string& name, lua_CFunction fn, std::string_view signature,
                          std::string_view doc = {}) {
    AddRaw(name, fn, signature, doc);
    return *this;
  }
  StaticTableBuilder& Doc(std::string_view text) {
    m_Info.doc = std::string(text);
    return *this;
  }
};

template <class T>
class ClassBuilder : public TableBuilder {
 public:
  using TableBuilder::TableBuilder;

  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>, "a base class must be a C++ base");
    ClassInfo* b = m_Core.registry.Find(typeid(B));
    if (!b) throw std::logic_error("base class of " + m_Info.name + " must be bound first");
    m_Info.base = b;
    return *this;
  }
  ClassBuilder& Doc(std::string_view text) {
    m_Info.doc = std::string(text);
    return *this;
  }

  // Instance methods: member functions, or callables taking the receiver (T& or T*) first.
  template <class F>
  ClassBuilder& Method(const std::string& name, F f, std::string_view params = {},
                       std::string_view doc = {}) {
    AddInstance(name, MakeMethodAny<T>(std::move(f)), params, doc);
    return *this;
  }
  template <class F>
  ClassBuilder& Static(const std::string& name, F f, std::string_view params = {},
                       std::string_view doc = {}) {
    AddStatic(MemberKind::StaticFunction, name, MakeFunction(std::move(f)), params, doc);
    return *this;
  }
  // Constructors become overloads of Name.New, also reachable as Name(...).
  template <class... P>
  ClassBuilder& Constructor(std::string_view params = {}, std::string_view doc = {}) {
    static_assert(!std::is_base_of_v<engine::Object, T>, "engine objects are made with a factory");
    AddStatic(MemberKind::Constructor, "New",
              MakeFunction([](P... p) -> T { return T(std::forward<P>(p)...); }), params, doc);
    return *this;
  }
  template <class F>
  ClassBuilder& Factory(F f, std::string_view params = {}, std::string_view doc = {}) {
    AddStatic(MemberKind::Constructor, "New", MakeFunction(std::move(f)), params, doc);
    return *this;
  }

  // Properties from getter/setter member functions (or callables taking the receiver first).
  template <class G>
  ClassBuilder& Property(const std::string& name, G getter, std::string_view doc = {}) {
    AddProperty(false, name, MakeMethodAny<T>(std::move(getter)), nullptr, doc);
    return *this;
  }
  template <class G, class S, std::enable_if_t<!std::is_convertible_v<S, std::string_view>, int> = 0>
  ClassBuilder& Property(const std::string& name, G getter, S setter, std::string_view doc = {}) {
    AddProperty(false, name, MakeMethodAny<T>(std::move(getter)), MakeMethodAny<T>(std::move(setter)), doc);
    return *this;
  }
  // A data member as a read-write property.
  template <class M>
  ClassBuilder& Field(const std::string& name, M T::*pm, std::string_view doc = {}) {
    auto get = [pm](Self<T> s) -> M { return s.p->*pm; };
    auto set = [pm](Self<T> s, const M& v) { s.p->*pm = v; };
    AddProperty(false, name, std::make_unique<FnOverload<decltype(get), M, Self<T>>>(std::move(get)),
                std::make_unique<FnOverload<decltype(set), void, Self<T>, const M&>>(std::move(set)), doc);
    return *this;
  }
  template <class M>
  ClassBuilder& ReadOnlyField(const std::string& name, M T::*pm, std::string_view doc = {}) {
    auto get = [pm](Self<T> s) -> M { return s.p->*pm; };
    AddProperty(false, name, std::make_unique<FnOverload<decltype(get), M, Self<T>>>(std::move(get)), nullptr,
                doc);
    return *this;
  }
  template <class G>
  ClassBuilder& StaticProperty(const std::string& name, G getter, std::string_view doc = {}) {
    AddProperty(true, name, MakeFunction(std::move(getter)), nullptr, doc);
    return *this;
  }
  template <class G, class S, std::enable_if_t<!std::is_convertible_v<S, std::string_view>, int> = 0>
  ClassBuilder& StaticProperty(const std::string& name, G getter, S setter, std::string_view doc = {}) {
    AddProperty(true, name, MakeFunction(std::move(getter)), MakeFunction(std::move(setter)), doc);
    return *this;
  }
  // Operators and other metamethods ("__add", "__eq", "__tostring", ...); overloads as usual.
  template <class F>
  ClassBuilder& Meta(const std::string& name, F f, std::string_view doc = {}) {
    AddMeta(name, MakeFunction(std::move(f)), doc);
    return *this;
  }
};

}  // namespace shoal::lua
