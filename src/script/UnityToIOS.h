// `UnityToIOS`: the phone platform's native calls as scripts see them. On
// Android they only log the call and answer neutrally.
#pragma once

#include <string>

class UnityToIOS {
 public:
  // "" (the advertising identifier exists only on the other platform).
  static std::string getIDFA();
  static bool isPhoneX();
  static void CallStatic(const std::string& methodName, const std::string& jsonStr);
};
