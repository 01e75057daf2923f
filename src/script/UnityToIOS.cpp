/*
 * Logs each native call a script makes, arguments included, and does nothing else; both queries
 * return fixed answers.
 */
#include "script/UnityToIOS.h"

#include "platform/Log.h"

std::string UnityToIOS::getIDFA() {
  gh::Log::log("call getIDFA");
  return "";
}

bool UnityToIOS::isPhoneX() {
  gh::Log::log("call isPhoneX");
  return false;
}

void UnityToIOS::CallStatic(const std::string& methodName, const std::string& jsonStr) {
  gh::Log::log("CallStatic methodName=" + methodName + " jsonStr=" + jsonStr);
}
