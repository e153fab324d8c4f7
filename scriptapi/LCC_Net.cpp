/*
 * Offers scripts the game-server session, digest and DES helpers, and two text and time
 * calculations. The session calls share one NetworkService, fetched anew for each call, and throw
 * once it is gone. The remaining functions need no session and work at any time.
 */
#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "core/Digest.h"
#include "core/Utf8.h"
#include "net/Crypto.h"
#include "net/NetworkService.h"
#include "scriptapi/DESEncryption.h"
#include "scriptapi/LCC.h"

namespace shoal {

namespace {
// Do not keep the reference: the instance can be gone by the next call.
NetworkService& Session() {
  NetworkService* s = NetworkService::Instance();
  if (!s) throw std::runtime_error("the game-server session is gone (the app is quitting)");
  return *s;
}
}  // namespace

void LCC::SetServerAddress(const std::string& address) {
  Session().SetServerAddress(address);
}
void LCC::ConnectServer() {
  Session().AsyncConnGameServer();
}
void LCC::DisconnectServer() {
  Session().Close(true);
}
void LCC::Send(int64_t msgKey, const std::string& msg) {
  Session().SendWithNotify(msgKey, msg);
}
int64_t LCC::GetTimeStampMilliSecond() {
  return Session().GetTimeStampMilliSecond();
}
int64_t LCC::GetIntervalMilliSecond() {
  return Session().GetIntervalMilliSecond();
}
int64_t LCC::GetUseMilliSecond() {
  return Session().GetUseMilliSecond();
}
std::string LCC::GetLocalIp() {
  return Session().GetLocalIp();
}

std::string LCC::GetMD5(const std::string& msg) {
  // The size is passed on, so zero bytes inside the text are hashed too.
  return MD5Hex(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), HexCase::Lower);
}
std::string LCC::GenerateDESKey() {
  return DESEncryption::GenerateKey();
}
std::string LCC::DESEncrypt(const std::string& dataToEncrypt, const std::string& DESKey) {
  return DESEncryption::Encrypt(dataToEncrypt, DESKey);
}
std::string LCC::DESDecrypt(const std::string& dataToDecrypt, const std::string& DESKey) {
  return DESEncryption::Decrypt(dataToDecrypt, DESKey);
}

int32_t LCC::CountChineseWordsNumber(const std::string& words) {
  // Every code unit must be an ideograph of the BMP block, so code points and UTF-16 units agree.
  int32_t count = 0;
  // The index moves by each character's byte length. U+4F60 U+597D takes 6 bytes, so it goes 0, 3,
  // 6 and the count is 2; adding a Latin letter makes the result 0, as does malformed or empty
  // text.
  for (size_t i = 0; i < words.size(); ++count) {
    auto ch = DecodeUtf8(words, i);
    if (!ch || ch->codePoint < 0x4E00 || ch->codePoint > 0x9FA5) return 0;
    i += ch->length;
  }
  return count;
}

int32_t LCC::GetTimeStamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min, int32_t sec) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  // mktime would roll impossible dates over into the next month, so they are refused here. The
  // month test must come before kDays[month - 1], or the index could leave the table. For February
  // 2024 the limit is 28 + 1 = 29.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || hour < 0 || hour > 23 || min < 0 || min > 59 ||
      sec < 0 || sec > 59 || day < 1 || day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0))
    throw std::invalid_argument("GetTimeStamp: invalid date and time " + std::to_string(year) + "-" +
                                std::to_string(month) + "-" + std::to_string(day) + " " +
                                std::to_string(hour) + ":" + std::to_string(min) + ":" + std::to_string(sec));
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;  // the zone's rules decide
  // mktime returns -1 on failure but also for the last second before 1970 UTC. Clearing errno
  // first lets the test below tell them apart.
  errno = 0;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && errno != 0)
    throw std::invalid_argument("GetTimeStamp: the local time cannot be converted");
  int64_t seconds = static_cast<int64_t>(t);
  // The result is 32 bits wide, so times from early 2038 on are refused instead of wrapping.
  if (seconds < INT32_MIN || seconds > INT32_MAX)
    throw std::invalid_argument("GetTimeStamp: " + std::to_string(seconds) + " is outside the 32-bit range");
  return static_cast<int32_t>(seconds);
}

}  // namespace shoal
