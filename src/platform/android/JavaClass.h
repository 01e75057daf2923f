// Java reached by name, the way native code on the phone reaches the Android
// runtime: a class looked up by its name, its static fields and methods, its
// constructors, and methods of its objects, each called by name with plain
// values. Failures on the Java side come out as JavaException.
//
// Over the Android stand-in it knows the classes and members the host uses:
//   android.content.Intent  static String ACTION_VIEW, static int FLAG_ACTIVITY_NEW_TASK,
//                           Intent(String), Intent setDataAndType(Uri, String),
//                           Intent addFlags(int), Intent setClassName(String, String)
//   android.net.Uri         static Uri fromFile(File)
//   java.io.File            File(String)
//   android.app.Activity    void startActivity(Intent)
//   com.unity3d.player.UnityPlayer  static Activity currentActivity
// and toString() of intents, URIs and files.
//
// A member is found as the runtime finds it: by name, the types of the
// arguments and the type of result asked for (call<void> for a void method,
// call<JavaObject> for one that returns an object). An unknown class is a
// java.lang.ClassNotFoundException, an unknown field or a field of another
// type a java.lang.NoSuchFieldError, an unknown method or one given other
// argument types a java.lang.NoSuchMethodError, a call on null a
// java.lang.NullPointerException.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/android/JavaException.h"

namespace gh::android {

class JavaObject;
struct JavaClassInfo;
struct JavaPeer;

// A Java value: nothing (a void result), boolean, int, String or an object.
using JavaValue = std::variant<std::monostate, bool, int32_t, std::string, JavaObject>;

enum class JavaType { Void, Boolean, Int, String, Object };

template <class T>
constexpr JavaType javaTypeOf();
template <>
constexpr JavaType javaTypeOf<void>() { return JavaType::Void; }
template <>
constexpr JavaType javaTypeOf<bool>() { return JavaType::Boolean; }
template <>
constexpr JavaType javaTypeOf<int32_t>() { return JavaType::Int; }
template <>
constexpr JavaType javaTypeOf<std::string>() { return JavaType::String; }
template <>
constexpr JavaType javaTypeOf<JavaObject>() { return JavaType::Object; }

// A reference to a Java object, or null. Copies refer to the same object.
// An activity object refers to the stand-in activity and is valid while it is.
class JavaObject {
 public:
  JavaObject() = default;
  // The layer's own: wraps a stand-in object (see JavaClass.cpp).
  explicit JavaObject(std::shared_ptr<JavaPeer> peer) : peer_(std::move(peer)) {}

  bool isNull() const { return !peer_; }
  // "android.content.Intent"; "" for null.
  const std::string& className() const;

  template <class R = void, class... Args>
  R call(const std::string& method, const Args&... args) const;

  const std::shared_ptr<JavaPeer>& peer() const { return peer_; }

 private:
  JavaValue invoke(const std::string& method, std::span<const JavaValue> args, JavaType result) const;

  std::shared_ptr<JavaPeer> peer_;
};

class JavaClass {
 public:
  // Throws java.lang.ClassNotFoundException for a class the layer does not know.
  explicit JavaClass(const std::string& name);

  const std::string& name() const;

  template <class T>
  T getStatic(const std::string& field) const;
  template <class R = void, class... Args>
  R callStatic(const std::string& method, const Args&... args) const;
  template <class... Args>
  JavaObject newObject(const Args&... args) const;

 private:
  JavaValue getStaticValue(const std::string& field, JavaType type) const;
  JavaValue invokeStatic(const std::string& method, std::span<const JavaValue> args, JavaType result) const;
  JavaObject construct(std::span<const JavaValue> args) const;

  const JavaClassInfo* info_;
};

// -- Argument and result conversion ----

// One overload per Java type, so that a string literal is a String and
// never a boolean.
inline JavaValue toJava(bool value) { return value; }
inline JavaValue toJava(int32_t value) { return value; }
inline JavaValue toJava(const char* value) { return std::string(value); }
inline JavaValue toJava(const std::string& value) { return value; }
inline JavaValue toJava(const JavaObject& value) { return value; }

// The layer has checked that the member's type is the one asked for.
template <class R>
R fromJava(JavaValue value) {
  if constexpr (!std::is_void_v<R>) return std::get<R>(std::move(value));
}

template <class R, class... Args>
R JavaObject::call(const std::string& method, const Args&... args) const {
  const std::vector<JavaValue> values{toJava(args)...};
  return fromJava<R>(invoke(method, values, javaTypeOf<R>()));
}

template <class T>
T JavaClass::getStatic(const std::string& field) const {
  return fromJava<T>(getStaticValue(field, javaTypeOf<T>()));
}

template <class R, class... Args>
R JavaClass::callStatic(const std::string& method, const Args&... args) const {
  const std::vector<JavaValue> values{toJava(args)...};
  return fromJava<R>(invokeStatic(method, values, javaTypeOf<R>()));
}

template <class... Args>
JavaObject JavaClass::newObject(const Args&... args) const {
  const std::vector<JavaValue> values{toJava(args)...};
  return construct(values);
}

}  // namespace gh::android
