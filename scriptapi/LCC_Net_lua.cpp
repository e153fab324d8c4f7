/*
 * Exposes the session, digest, DES, text and time operations to scripts on the LCC table, and sets
 * up a separate ToolFuncHelper table. The LCC part extends a builder that the caller owns, while
 * the other starts its own table in the environment, so the two can be called independently. The
 * functions are bound directly, and exceptions they throw come from LCC or ToolFuncHelper.
 */
#include "scriptapi/LCC_Net_lua.h"

#include "lua/LuaEnv.h"
#include "net/ToolFuncHelper.h"
#include "scriptapi/LCC.h"

namespace shoal {

// SetServerAddress closes the session, so scripts set the address first and then call
// ConnectServer. Send hands msgKey back through socketSended, which lets a script match the notice
// to its message.
void BindLCC_Net(lua::StaticTableBuilder& lcc) {
  lcc.Function("SetServerAddress", &LCC::SetServerAddress, "address",
               "Stores the game server address and closes the session.")
      .Function("ConnectServer", &LCC::ConnectServer, "", "Starts a connection attempt.")
      .Function("DisconnectServer", &LCC::DisconnectServer, "",
                "Closes the session; no \"disconnected\" follows.")
      .Function("Send", &LCC::Send, "msgKey, msg",
                "Sends an encrypted message; msgKey comes back through socketSended.")
      .Function("GetTimeStampMilliSecond", &LCC::GetTimeStampMilliSecond, "",
                "Milliseconds since 1970 (UTC).")
      .Function("GetIntervalMilliSecond", &LCC::GetIntervalMilliSecond, "",
                "Gap between the two latest time stamps.")
      .Function("GetUseMilliSecond", &LCC::GetUseMilliSecond, "",
                "Time from the first time stamp to the latest.")
      .Function("GetLocalIp", &LCC::GetLocalIp, "", "Local IP address of the last connected socket.")
      .Function("GetMD5", &LCC::GetMD5, "msg", "MD5 of the text as 32 lower-case hexadecimal digits.")
      .Function("GenerateDESKey", &LCC::GenerateDESKey, "", "A fresh 8-character DES key.")
      .Function("DESEncrypt", &LCC::DESEncrypt, "dataToEncrypt, DESKey",
                "DES-CBC (key = IV), lower-case hexadecimal.")
      .Function("DESDecrypt", &LCC::DESDecrypt, "dataToDecrypt, DESKey", "Inverse of DESEncrypt.")
      .Function("CountChineseWordsNumber", &LCC::CountChineseWordsNumber, "words",
                "Number of characters when all are CJK ideographs U+4E00..U+9FA5, else 0.")
      .Function("GetTimeStamp", &LCC::GetTimeStamp, "year, month, day, hour, min, sec",
                "Seconds since 1970 (UTC) of a local date and time.");
}

// CheckIsIntranet holds up the calling script until its request ends, so it does not belong in
// per-frame code.
void BindToolFuncHelperForScripts(lua::LuaEnv& env) {
  env.StaticTable("ToolFuncHelper")
      .Function(
          "CheckIsIntranet", &ToolFuncHelper::CheckIsIntranet, "",
          "Whether the public IP address is one of the known intranet addresses (blocks for the request).");
}

}  // namespace shoal
