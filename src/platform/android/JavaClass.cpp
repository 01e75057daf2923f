/*
 * Emulates Java reflection over a fixed table of classes whose members are C++ lambdas. A
 * JavaClass or JavaObject call arrives as a member name, a list of JavaValue arguments and the
 * wanted result type; the lookup compares all three with the table and then runs the body it
 * found. Bodies work on the native value inside the shared JavaPeer, so copies of a JavaObject see
 * each other's changes. Lookup failures become JavaExceptions that carry the Java error class and
 * the reflection step as their frame. The table is built on first use and stays unchanged, because
 * objects and classes keep raw pointers into it.
 */
#include "platform/android/JavaClass.h"

#include <algorithm>
#include <functional>

#include "platform/android/Android.h"

namespace gh::android {

// -- The classes the layer knows ----

struct JavaFile {
  std::string path;
};

// The stand-in object behind a JavaObject; its native value is the one its
// class's members work on.
struct JavaPeer {
  const JavaClassInfo* cls;
  // Intents, URIs and files live inside the peer by value. An activity is held by pointer, so the
  // peer does not keep it alive.
  std::variant<Intent, Uri, JavaFile, Activity*> native;
};

namespace {

// A parameter, field or result type; objects name their class.
struct JavaParam {
  JavaType type;
  // Left empty for types other than Object, where accepts does not read it.
  std::string className;
};

using MethodBody = std::function<JavaValue(const JavaObject& self, std::span<const JavaValue> args)>;

// A constructor is the method "<init>" of result void whose body returns
// the new object.
struct JavaMethod {
  std::string name;
  bool isStatic;
  std::vector<JavaParam> params;
  JavaParam result;
  // Runs after findMethod has matched the argument count and types, so bodies read args with
  // std::get without checking again.
  MethodBody body;
};

// The getter runs on every read, so a field such as currentActivity shows the state at that
// moment, not the state when the table was built.
struct JavaField {
  std::string name;
  JavaParam type;
  std::function<JavaValue()> get;
};

constexpr const char* kConstructor = "<init>";
constexpr const char* kIntent = "android.content.Intent";
constexpr const char* kUri = "android.net.Uri";
constexpr const char* kFile = "java.io.File";
constexpr const char* kActivity = "android.app.Activity";
constexpr const char* kUnityPlayer = "com.unity3d.player.UnityPlayer";

// The frames of a failed lookup or call: the reflection step that failed.
constexpr const char* kForNameFrame = "java.lang.Class.forName(Class.java)";
constexpr const char* kGetFieldFrame = "java.lang.Class.getField(Class.java)";
constexpr const char* kGetMethodFrame = "java.lang.Class.getMethod(Class.java)";
constexpr const char* kGetConstructorFrame = "java.lang.Class.getConstructor(Class.java)";
constexpr const char* kInvokeFrame = "java.lang.reflect.Method.invoke(Native Method)";

const JavaParam kVoid{JavaType::Void, ""};
const JavaParam kString{JavaType::String, ""};
const JavaParam kInt{JavaType::Int, ""};
JavaParam object(const char* className) { return {JavaType::Object, className}; }

}  // namespace

// Defined outside the unnamed namespace because JavaClass.h forward-declares this type and stores
// a pointer to it.
struct JavaClassInfo {
  std::string name;
  std::vector<JavaField> fields;
  std::vector<JavaMethod> methods;
};

namespace {

// Declared early because makeObject needs the lookup, while the lookup needs the table whose
// bodies call makeObject.
const JavaClassInfo* findClass(const std::string& name);

// className must be in the table, since a failed lookup would leave the peer with a null class
// pointer. The native value must be the type that the bodies of that class ask for in nativeOf.
JavaObject makeObject(const char* className, decltype(JavaPeer::native) native) {
  return JavaObject(std::make_shared<JavaPeer>(JavaPeer{findClass(className), std::move(native)}));
}

// Needs a non-null object. A peer that holds another type makes std::get throw
// std::bad_variant_access, so T has to agree with the class the body is listed under.
template <class T>
T& nativeOf(const JavaObject& self) {
  return std::get<T>(self.peer()->native);
}

const std::string& stringArg(std::span<const JavaValue> args, size_t i) { return std::get<std::string>(args[i]); }

// An object argument that the method needs to be non-null.
const JavaObject& objectArg(std::span<const JavaValue> args, size_t i, const char* what) {
  const JavaObject& value = std::get<JavaObject>(args[i]);
  // A null reference passes the type match for any object parameter, so a method that cannot work
  // with null has to reject it here.
  if (value.isNull()) throw JavaException("java.lang.NullPointerException", what, {kInvokeFrame});
  return value;
}

// A method of Object that the stand-ins describe themselves with.
JavaMethod toStringMethod(std::function<std::string(const JavaObject&)> text) {
  return {"toString", false, {}, kString,
          [text = std::move(text)](const JavaObject& self, std::span<const JavaValue>) -> JavaValue {
            return text(self);
          }};
}

// Each entry gives the class name, its fields and its methods; a method lists name, static flag,
// parameters, result and body. The bodies are stored here and run later. Calling findClass
// directly while building would re-enter the initialization of its static table.
std::vector<JavaClassInfo> buildClasses() {
  std::vector<JavaClassInfo> classes;
  // The builder methods return the intent itself, as Java's do.

  classes.push_back(
      {kIntent,
       {{"ACTION_VIEW", kString, [] { return JavaValue(std::string(Intent::ACTION_VIEW)); }},
        {"FLAG_ACTIVITY_NEW_TASK", kInt, [] { return JavaValue(int32_t{Intent::FLAG_ACTIVITY_NEW_TASK}); }}},
       {{kConstructor, false, {kString}, kVoid,
         [](const JavaObject&, std::span<const JavaValue> args) -> JavaValue {
           // The self argument is a null object for constructors and static methods, so these
           // bodies leave it unnamed and return a new peer.
           return makeObject(kIntent, Intent(stringArg(args, 0)));
         }},
        {"setDataAndType", false, {object(kUri), kString}, object(kIntent),
         [](const JavaObject& self, std::span<const JavaValue> args) -> JavaValue {
           const JavaObject& uri = std::get<JavaObject>(args[0]);
           // A null URI is allowed and stored as an empty one, which clears earlier data; describe
           // then leaves out the dat part.
           nativeOf<Intent>(self).setDataAndType(uri.isNull() ? Uri{} : nativeOf<Uri>(uri), stringArg(args, 1));
           // The returned object shares this peer, so chained calls keep changing one intent.
           return self;
         }},
        {"addFlags", false, {kInt}, object(kIntent),
         [](const JavaObject& self, std::span<const JavaValue> args) -> JavaValue {
           nativeOf<Intent>(self).addFlags(std::get<int32_t>(args[0]));
           return self;
         }},
        {"setClassName", false, {kString, kString}, object(kIntent),
         [](const JavaObject& self, std::span<const JavaValue> args) -> JavaValue {
           nativeOf<Intent>(self).setClassName(stringArg(args, 0), stringArg(args, 1));
           return self;
         }},
        toStringMethod([](const JavaObject& self) { return nativeOf<Intent>(self).describe(); })}});

  classes.push_back(
      {kUri,
       {},
       {{"fromFile", true, {object(kFile)}, object(kUri),
         [](const JavaObject&, std::span<const JavaValue> args) -> JavaValue {
           const JavaObject& file = objectArg(args, 0, "file");
           return makeObject(kUri, Uri::fromFile(nativeOf<JavaFile>(file).path));
         }},
        toStringMethod([](const JavaObject& self) { return nativeOf<Uri>(self).text; })}});

  classes.push_back({kFile,
                     {},
                     {{kConstructor, false, {kString}, kVoid,
                       [](const JavaObject&, std::span<const JavaValue> args) -> JavaValue {
                         return makeObject(kFile, JavaFile{stringArg(args, 0)});
                       }},
                      toStringMethod([](const JavaObject& self) { return nativeOf<JavaFile>(self).path; })}});

  classes.push_back(
      {kActivity,
       {},
       {{"startActivity", false, {object(kIntent)}, kVoid,
         [](const JavaObject& self, std::span<const JavaValue> args) -> JavaValue {
           const JavaObject& intent = objectArg(args, 0, "Attempt to start an activity with a null intent");
           // A JavaException thrown by the activity passes through unchanged, so the caller sees
           // the same failure as with a direct call.
           nativeOf<Activity*>(self)->startActivity(nativeOf<Intent>(intent));
           return {};
         }}}});

  classes.push_back({kUnityPlayer,
                     {{"currentActivity", object(kActivity),
                       [] {
                         Activity* activity = Activity::current();
                         // With no current activity the field reads as a null object, and the
                         // failure appears when a method is called on it. Otherwise each read
                         // makes a new peer around the same Activity pointer.
                         return JavaValue(activity ? makeObject(kActivity, activity) : JavaObject());
                       }}},
                     {}});
  return classes;
}

const JavaClassInfo* findClass(const std::string& name) {
  // The vector is not modified after this initialization. Adding classes later could move its
  // elements and break the pointers held by peers and JavaClass objects.
  static const std::vector<JavaClassInfo> classes = buildClasses();
  const auto it = std::find_if(classes.begin(), classes.end(), [&](const JavaClassInfo& c) { return c.name == name; });
  return it == classes.end() ? nullptr : &*it;
}

// -- Signatures, as the runtime writes them in its errors ----

std::string slashed(std::string className) {
  // "android.net.Uri" becomes "Landroid/net/Uri;".
  std::replace(className.begin(), className.end(), '.', '/');
  return "L" + className + ";";
}

JavaType typeOf(const JavaValue& value) {
  // The case numbers are positions in the JavaValue variant, so reordering its alternatives means
  // changing them too. Index 0, the empty value, falls to Void.
  switch (value.index()) {
    case 1: return JavaType::Boolean;
    case 2: return JavaType::Int;
    case 3: return JavaType::String;
    case 4: return JavaType::Object;
    default: return JavaType::Void;
  }
}

// The class a value stands for in a signature: its own, or Object for null
// and for an object result, whose class the caller does not say.
std::string classOf(const JavaValue& value) {
  const JavaObject* object = std::get_if<JavaObject>(&value);
  return object && !object->isNull() ? object->className() : "java.lang.Object";
}

// className matters just for Object; for the other types callers may pass anything.
std::string descriptor(JavaType type, const std::string& className) {
  switch (type) {
    case JavaType::Void: return "V";
    case JavaType::Boolean: return "Z";
    case JavaType::Int: return "I";
    case JavaType::String: return "Ljava/lang/String;";
    case JavaType::Object: return slashed(className);
  }
  return "";
}

std::string javaName(JavaType type, const std::string& className) {
  switch (type) {
    case JavaType::Void: return "void";
    case JavaType::Boolean: return "boolean";
    case JavaType::Int: return "int";
    case JavaType::String: return "java.lang.String";
    case JavaType::Object: return className;
  }
  return "";
}

// "(Ljava/lang/String;I)V" for the arguments given and the result asked for.
std::string signature(std::span<const JavaValue> args, JavaType result) {
  std::string out = "(";
  for (const JavaValue& arg : args) out += descriptor(typeOf(arg), classOf(arg));
  // The caller asks for an object without naming its class, so the result is written as Object
  // even where the method declares a narrower one. Passing a URI and a string and asking for an
  // object gives "(Landroid/net/Uri;Ljava/lang/String;)Ljava/lang/Object;".
  return out + ")" + descriptor(result, "java.lang.Object");
}

// -- Lookup ----

bool accepts(const JavaParam& param, const JavaValue& value) {
  if (param.type != typeOf(value)) return false;
  if (param.type != JavaType::Object) return true;
  const JavaObject& object = std::get<JavaObject>(value);
  // Class names must be equal; there is no walk up to superclasses. Null has no class and fits any
  // object parameter.
  return object.isNull() || object.className() == param.className;
}

const JavaMethod* findMethod(const JavaClassInfo& cls, const std::string& name, bool isStatic,
                             std::span<const JavaValue> args, JavaType result) {
  for (const JavaMethod& method : cls.methods) {
    // The result type takes part in the match, so asking for void from addFlags, which returns an
    // intent, finds nothing. The count must be compared before std::equal, which reads as many
    // arguments as there are parameters.
    if (method.name != name || method.isStatic != isStatic || method.result.type != result ||
        method.params.size() != args.size())
      continue;
    if (std::equal(method.params.begin(), method.params.end(), args.begin(), accepts)) return &method;
  }
  return nullptr;
}

// The message quotes class, member and signature together, as in no static method
// "Landroid/net/Uri;.parse(I)V".
JavaException noSuchMethod(const JavaClassInfo& cls, const std::string& name, bool isStatic,
                           std::span<const JavaValue> args, JavaType result, const char* frame = kGetMethodFrame) {
  return JavaException("java.lang.NoSuchMethodError",
                       std::string(isStatic ? "no static method \"" : "no non-static method \"") + slashed(cls.name) +
                           "." + name + signature(args, result) + "\"",
                       {frame});
}

}  // namespace

// -- JavaObject ----

const std::string& JavaObject::className() const {
  // Gives the returned reference something lasting to refer to when the object is null.
  static const std::string none;
  return peer_ ? peer_->cls->name : none;
}

JavaValue JavaObject::invoke(const std::string& method, std::span<const JavaValue> args, JavaType result) const {
  // Checked before any lookup, because a null object has no class to search. The message is
  // therefore built from the call itself, for example 'void run(int, java.lang.String)'.
  if (!peer_) {
    std::string params;
    for (const JavaValue& arg : args) params += (params.empty() ? "" : ", ") + javaName(typeOf(arg), classOf(arg));
    throw JavaException("java.lang.NullPointerException",
                        "Attempt to invoke virtual method '" + javaName(result, "java.lang.Object") + " " + method +
                            "(" + params + ")' on a null object reference",
                        {kInvokeFrame});
  }
  const JavaMethod* found = findMethod(*peer_->cls, method, false, args, result);
  // Constructors sit in the table as non-static void methods, so a call to "<init>" on an existing
  // object could match one. It is refused here, which leaves construct as the way to reach them.
  if (!found || method == kConstructor) throw noSuchMethod(*peer_->cls, method, false, args, result);
  return found->body(*this, args);
}

// -- JavaClass ----

JavaClass::JavaClass(const std::string& name) : info_(findClass(name)) {
  if (!info_) throw JavaException("java.lang.ClassNotFoundException", name, {kForNameFrame});
}

const std::string& JavaClass::name() const { return info_->name; }

JavaValue JavaClass::getStaticValue(const std::string& field, JavaType type) const {
  const auto it = std::find_if(info_->fields.begin(), info_->fields.end(), [&](const JavaField& f) {
    // Name and type must both match: reading ACTION_VIEW as an int reports no "I" field although
    // the name exists.
    return f.name == field && f.type.type == type;
  });
  if (it == info_->fields.end())
    throw JavaException("java.lang.NoSuchFieldError",
                        "no \"" + descriptor(type, "java.lang.Object") + "\" field \"" + field + "\" in class \"" +
                            slashed(info_->name) + "\" or its superclasses",
                        {kGetFieldFrame});
  return it->get();
}

JavaValue JavaClass::invokeStatic(const std::string& method, std::span<const JavaValue> args, JavaType result) const {
  const JavaMethod* found = findMethod(*info_, method, true, args, result);
  if (!found) throw noSuchMethod(*info_, method, true, args, result);
  return found->body(JavaObject(), args);
}

JavaObject JavaClass::construct(std::span<const JavaValue> args) const {
  // The constructor is looked up with result Void, as it is listed, yet its body returns the new
  // object, which is why the JavaObject can be taken from the value below.
  const JavaMethod* found = findMethod(*info_, kConstructor, false, args, JavaType::Void);
  if (!found) throw noSuchMethod(*info_, kConstructor, false, args, JavaType::Void, kGetConstructorFrame);
  return std::get<JavaObject>(found->body(JavaObject(), args));
}

}  // namespace gh::android
