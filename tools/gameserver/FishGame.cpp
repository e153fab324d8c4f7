/*
 * Keeps the state and rules of a shared fish-shooting game whose clients send JSON messages.
 * Answer parses one message, changes the player's record and returns an Outcome: the reply for the
 * sender and pushes, each a client and a text, for others in its room. A connection holds its
 * user, room, seat and shots, a room maps seats to connections, and player records are keyed by
 * user name, so gold and skins outlive a connection. A login must come before the other game
 * messages. Answer, Leave and the queries take m_Lock; Login, Unseat, ToRoom and PlayerText expect
 * it held and must not take it again.
 */
#include "tools/gameserver/FishGame.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "engine/io/Json.h"

namespace shoal::tools {

namespace {

// Client messages.
enum : int { kLogin = 1, kShot = 2, kHit = 3, kLevel = 4, kAim = 5, kBuy = 6, kEquip = 7, kEscape = 8 };
// The share of a bet a hit returns on average: a catch pays multiple x bet with chance kReturn / multiple.
constexpr double kReturn = 0.92;
// Shots a seat may have in flight before the oldest is forgotten (its bet stays spent).
constexpr size_t kInflight = 64;

// Indexed by level - 1, because levels are counted from 1.
const long kBets[FishGame::kLevels] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};

struct Kind {
  const char* name;
  int multiple;
};
// A higher multiple pays more but is caught less often: with kReturn at 0.92 a clown is caught
// with chance 0.46 and a shark with 0.0092.
const Kind kKinds[] = {{"clown", 2}, {"tang", 3},     {"puffer", 5},     {"turtle", 8}, {"lion", 10},
                       {"ray", 15},  {"octopus", 20}, {"swordfish", 30}, {"shark", 100}};

struct Item {
  const char* name;
  long price;
};
const Item kItems[] = {{"bronze", 100}, {"jade", 200},  {"coral", 300},
                       {"ember", 500},  {"frost", 800}, {"royal", 2000}};

// A JSON object built member by member; texts are escaped by the writer.
class Json {
 public:
  // An opcode below 0: a plain object (a member of a message).
  explicit Json(int opcode) : m_W(m_Buf) {
    m_W.StartObject();
    if (opcode >= 0) Int("Opcode", opcode);
  }
  Json& Int(const char* key, long v) {
    m_W.Key(key);
    m_W.Int64(v);
    return *this;
  }
  Json& Num(const char* key, double v) {
    m_W.Key(key);
    m_W.Double(v);
    return *this;
  }
  Json& Bool(const char* key, bool v) {
    m_W.Key(key);
    m_W.Bool(v);
    return *this;
  }
  // The length is passed explicitly, so a text with a zero byte inside is written whole.
  Json& Str(const char* key, const std::string& v) {
    m_W.Key(key);
    m_W.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    return *this;
  }
  Json& Strings(const char* key, const std::vector<std::string>& list) {
    m_W.Key(key);
    m_W.StartArray();
    for (const auto& s : list) m_W.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    m_W.EndArray();
    return *this;
  }
  // A member whose value is already JSON text.
  Json& Raw(const char* key, const std::string& json) {
    // RawValue copies the text unchecked, so it must be one complete JSON value. Arrays go through
    // here too, although the type says object.
    m_W.Key(key);
    m_W.RawValue(json.c_str(), json.size(), rapidjson::kObjectType);
    return *this;
  }
  // Closes the object, so it must be the last call and made once. The text is copied out, which
  // lets callers build a message from a temporary in a single expression.
  std::string Text() {
    m_W.EndObject();
    return m_Buf.GetString();
  }

 private:
  // Members are constructed in declaration order: the writer keeps a pointer to this buffer, so
  // the buffer comes first and is destroyed last.
  rapidjson::StringBuffer m_Buf;
  rapidjson::Writer<rapidjson::StringBuffer> m_W;
};

std::string Error(int opcode, const std::string& why) {
  return Json(opcode).Str("error", why).Text();
}

// Accepts fractions and cuts them towards zero, so 2.9 becomes 2. The range is tested before the
// cast, since converting a double that does not fit is undefined. On failure `out` is untouched
// and the caller's default stands.
bool GetInt(const rapidjson::Value& doc, const char* key, long& out) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || !it->value.IsNumber()) return false;
  const double v = it->value.GetDouble();
  if (!(v >= -1e12 && v <= 1e12)) return false;
  out = static_cast<long>(v);
  return true;
}

// Unlike GetInt, `out` is written before the range is tested, so only the result tells whether the
// number lies within a million of zero. A missing or non-numeric member leaves `out` as it was.
bool GetNum(const rapidjson::Value& doc, const char* key, double& out) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || !it->value.IsNumber()) return false;
  out = it->value.GetDouble();
  return out >= -1e6 && out <= 1e6;
}

// A missing member, one that is not a string and an empty string all give the same empty result.
std::string GetStr(const rapidjson::Value& doc, const char* key) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || !it->value.IsString()) return {};
  return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace

// The generator is used only to decide catches, so the same seed and the same order of messages
// give the same catches.
FishGame::FishGame(uint32_t seed) : m_Random(seed) {}

// 0 means there is no such level, so no entry of kBets may be 0.
long FishGame::Bet(int level) {
  return level >= 1 && level <= kLevels ? kBets[level - 1] : 0;
}

// 0 means an unknown kind; the hit code relies on that to refuse it before dividing by the
// multiple.
int FishGame::Multiple(const std::string& kind) {
  for (const Kind& k : kKinds)
    if (kind == k.name) return k.multiple;
  return 0;
}

// 0 means not for sale, so an item cannot be listed as free.
long FishGame::Price(const std::string& item) {
  for (const Item& i : kItems)
    if (item == i.name) return i.price;
  return 0;
}

// With an opcode below 0 it gives the bare object used inside the login reply's player list.
// Looking up the user creates a record when there is none.
std::string FishGame::PlayerText(int opcode, int seat, const std::string& user) {
  const Player& p = m_Players[user];
  return Json(opcode).Int("seat", seat).Str("user", user).Int("level", p.level).Str("skin", p.skin).Text();
}

// Queues the text for everyone in the client's room except the client. The room is found through
// the connection, so the client must still be seated; otherwise nothing is queued.
void FishGame::ToRoom(int client, const std::string& text, Outcome& out) {
  auto c = m_Connections.find(client);
  if (c == m_Connections.end() || c->second.room < 0) return;
  for (const auto& [seat, other] : m_Rooms[c->second.room].seats)
    if (other != client) out.pushes.emplace_back(other, text);
}

// Does nothing for a client that is unknown or already without a seat, so it may be called twice.
void FishGame::Unseat(int client, Outcome& out) {
  auto c = m_Connections.find(client);
  if (c == m_Connections.end() || c->second.room < 0) return;
  // Must come before the seat is given up, because ToRoom finds the others through this
  // connection's room.
  ToRoom(client, Json(128).Int("seat", c->second.seat).Str("user", c->second.user).Text(), out);
  Room& room = m_Rooms[c->second.room];
  room.seats.erase(c->second.seat);
  // Empty rooms are dropped at once, which keeps rooms() a count of occupied ones. `room` is
  // dangling after this line.
  if (room.seats.empty()) m_Rooms.erase(c->second.room);
  c->second.room = c->second.seat = -1;
}

FishGame::Outcome FishGame::Login(int client, const std::string& user) {
  Outcome out;
  // The same player again on a new connection takes the seat the old one held.
  for (auto& [id, c] : m_Connections)
    if (id != client && c.user == user && c.room >= 0) Unseat(id, out);
  // A client that logs in again first gives up its own seat; after the reset below nothing would
  // lead back to it.
  Unseat(client, out);
  Connection& c = m_Connections[client];
  // Also forgets the shots in flight and the caught fish of an earlier login on this connection.
  c = Connection{};
  c.user = user;
  // The first room with a free seat, else a new one.
  for (auto& [id, room] : m_Rooms)
    if (room.seats.size() < size_t(kSeats)) {
      c.room = id;
      break;
    }
  // Numbers only go up, so a closed room's number is not given to a later one.
  if (c.room < 0) c.room = m_NextRoom++;
  Room& room = m_Rooms[c.room];
  // Takes the lowest free seat: with 0 and 2 taken it is 1. One is always free, as the room is
  // either new or was chosen for having space.
  for (int s = 0; s < kSeats; ++s)
    if (!room.seats.count(s)) {
      c.seat = s;
      break;
    }
  room.seats[c.seat] = client;
  // Each player's `players` is the largest company they have sat in. A room grows only here, so
  // updating everyone seated at each login is enough.
  for (const auto& [seat, other] : room.seats) {
    Player& seated = m_Players[m_Connections[other].user];
    seated.players = std::max(seated.players, int(room.seats.size()));
  }
  Player& p = m_Players[user];
  ++p.logins;
  std::string players = "[";
  // The newcomer is already seated, so the list includes it.
  for (const auto& [seat, other] : room.seats) {
    if (players.size() > 1) players += ",";
    players += PlayerText(-1, seat, m_Connections[other].user);
  }
  players += "]";
  std::string bets = "[";
  for (int l = 1; l <= kLevels; ++l) bets += (l > 1 ? "," : "") + std::to_string(Bet(l));
  bets += "]";
  out.reply = Json(101)
                  .Str("user", user)
                  .Int("room", c.room)
                  .Int("seat", c.seat)
                  .Int("gold", p.gold)
                  .Int("level", p.level)
                  .Int("bet", Bet(p.level))
                  .Str("skin", p.skin)
                  .Strings("bought", p.bought)
                  .Raw("players", players)
                  .Raw("bets", bets)
                  .Text();
  // Those already seated learn of the newcomer here; the newcomer learned of them from the list in
  // its reply.
  ToRoom(client, PlayerText(121, c.seat, user), out);
  return out;
}

// Messages 1 to 7 are answered, where they have a success reply, with 100 plus their opcode, and
// told to the room, where they are, with 120 plus it. Pushes are returned rather than sent, so the
// caller delivers them after the lock is released.
FishGame::Outcome FishGame::Answer(int client, const std::string& text) {
  rapidjson::Document doc;
  long op = 0;
  if (!engine::ParseJson(doc, text) || !doc.IsObject() || !GetInt(doc, "Opcode", op))
    return {text, {}};  // not a game message: echoed, as the reference server does
  std::lock_guard<std::mutex> lock(m_Lock);
  if (op == kLogin) {
    std::string user = GetStr(doc, "user");
    if (user.empty() || user.size() > 64) return {Error(198, "bad login"), {}};
    return Login(client, user);
  }
  // Opcodes the game does not know are echoed like text that is not a game message.
  if (op < kShot || op > kEscape) return {text, {}};
  auto cit = m_Connections.find(client);
  // This also stops an old connection whose player has logged in elsewhere: it still exists, but
  // its room is -1 until it logs in again.
  if (cit == m_Connections.end() || cit->second.room < 0) return {Error(198, "not logged in"), {}};
  Connection& c = cit->second;
  Player& p = m_Players[c.user];
  Outcome out;
  switch (op) {
    case kShot: {
      long bullet = 0;
      double angle = 0;
      // The number is required because a later hit names its shot by it. The angle is optional and
      // stays 0 when missing.
      if (!GetInt(doc, "bullet", bullet)) return {Error(192, "a shot needs its bullet number"), {}};
      GetNum(doc, "angle", angle);
      const long bet = Bet(p.level);
      // Gold equal to the bet is enough: with 5 gold at level 3, bet 5, the shot goes out and
      // leaves 0.
      if (p.gold < bet) {
        ++p.refused;
        out.reply = Json(192)
                        .Int("bullet", bullet)
                        .Str("error", "金币不足")
                        .Int("bet", bet)
                        .Int("gold", p.gold)
                        .Text();
        return out;
      }
      p.gold -= bet;
      p.spent += bet;
      ++p.shots;
      // The bet is kept with the shot, so a change of level before the hit does not change what
      // the hit pays.
      c.state.inflight[bullet] = bet;
      while (c.state.inflight.size() > kInflight) c.state.inflight.erase(c.state.inflight.begin());
      out.reply = Json(102).Int("bullet", bullet).Int("bet", bet).Int("gold", p.gold).Text();
      ToRoom(client, Json(122).Int("seat", c.seat).Num("angle", angle).Int("level", p.level).Text(), out);
      return out;
    }
    case kHit: {
      long bullet = 0, id = 0;
      double x = 0, z = 0;
      GetInt(doc, "id", id);
      GetNum(doc, "x", x);
      GetNum(doc, "z", z);
      const std::string kind = GetStr(doc, "fish");
      const int multiple = Multiple(kind);
      // Checked before the shot is looked up, so an unknown fish does not use up the shot.
      if (multiple == 0) return {Error(199, "unknown fish"), {}};
      auto shot = GetInt(doc, "bullet", bullet) ? c.state.inflight.find(bullet) : c.state.inflight.end();
      if (shot == c.state.inflight.end()) return {Error(193, "no such shot in flight"), {}};
      const long bet = shot->second;
      // The shot is used up whether or not the fish is caught, so one shot cannot be drawn for
      // twice.
      c.state.inflight.erase(shot);
      // A fish is caught once: two shells on their way to it must not pay twice.
      const bool gone = c.state.caughtFish.count(id) > 0;
      // At level 4 the bet is 10; a ray pays 150 with chance 0.92 / 15, about 0.061, or 9.2 on
      // average. A fish already caught draws no random number.
      const bool caught =
          !gone && std::uniform_real_distribution<double>(0, 1)(m_Random) < kReturn / multiple;
      if (caught) {
        c.state.caughtFish.insert(id);
        c.state.caughtOrder.push_back(id);
        // Only the last 256 catches of this connection are remembered. The set answers the lookup
        // and the queue gives the age, so an id must leave both together.
        if (c.state.caughtOrder.size() > 256) {
          c.state.caughtFish.erase(c.state.caughtOrder.front());
          c.state.caughtOrder.pop_front();
        }
      }
      const long win = caught ? bet * multiple : 0;
      if (caught) {
        p.gold += win;
        p.won += win;
        ++p.caught[kind];
        ToRoom(client,
               Json(123)
                   .Int("seat", c.seat)
                   .Str("fish", kind)
                   .Int("id", id)
                   .Int("win", win)
                   .Num("x", x)
                   .Num("z", z)
                   .Text(),
               out);
      }
      // A miss gets the same reply, with `caught` false, `win` 0 and the gold unchanged.
      out.reply = Json(103)
                      .Int("bullet", bullet)
                      .Int("id", id)
                      .Str("fish", kind)
                      .Bool("caught", caught)
                      .Int("multiple", multiple)
                      .Int("win", win)
                      .Int("gold", p.gold)
                      .Text();
      return out;
    }
    case kLevel: {
      long level = 0;
      if (!GetInt(doc, "level", level) || Bet(int(level)) == 0)
        return {Error(194, "the cannon levels are 1 to " + std::to_string(kLevels)), {}};
      // The level belongs to the player, so it is still set after a new login.
      p.level = int(level);
      out.reply = Json(104).Int("level", p.level).Int("bet", Bet(p.level)).Text();
      ToRoom(client, Json(124).Int("seat", c.seat).Int("level", p.level).Text(), out);
      return out;
    }
    case kAim: {
      double angle = 0;
      // An aim gets no reply; one without a usable angle is dropped silently.
      if (GetNum(doc, "angle", angle))
        ToRoom(client, Json(125).Int("seat", c.seat).Num("angle", angle).Text(), out);
      return out;
    }
    case kBuy: {
      const std::string item = GetStr(doc, "item");
      const long price = Price(item);
      if (price == 0) return {Error(196, "the shop sells no such item"), {}};
      // Buying an owned item again succeeds, costs nothing and reports price 0, so a repeated
      // message cannot charge twice.
      const bool owned = std::find(p.bought.begin(), p.bought.end(), item) != p.bought.end();
      if (!owned && p.gold < price)
        return {Json(196)
                    .Str("item", item)
                    .Str("error", "金币不足")
                    .Int("price", price)
                    .Int("gold", p.gold)
                    .Text(),
                {}};
      if (!owned) {
        p.gold -= price;
        p.bought.push_back(item);
      }
      out.reply = Json(106)
                      .Str("item", item)
                      .Int("price", owned ? 0 : price)
                      .Int("gold", p.gold)
                      .Strings("bought", p.bought)
                      .Text();
      return out;
    }
    case kEquip: {
      const std::string item = GetStr(doc, "item");
      // An empty or missing item is allowed and takes the current skin off.
      if (!item.empty() && std::find(p.bought.begin(), p.bought.end(), item) == p.bought.end())
        return {Error(197, "that skin is not bought"), {}};
      p.skin = item;
      out.reply = Json(107).Str("skin", item).Text();
      ToRoom(client, Json(127).Int("seat", c.seat).Str("skin", item).Text(), out);
      return out;
    }
    case kEscape: {
      const std::string kind = GetStr(doc, "fish");
      // Unknown kinds are ignored, so client text cannot add new names to the record.
      if (Multiple(kind) != 0) ++p.escaped[kind];
      return out;
    }
  }
  // Not reached: the opcode check above admits only the cases listed, and each of them returns.
  return out;
}

// The seat is given up before the connection is erased, since Unseat needs it to tell the room.
// The player's record stays for the next login.
FishGame::Outcome FishGame::Leave(int client) {
  std::lock_guard<std::mutex> lock(m_Lock);
  Outcome out;
  Unseat(client, out);
  m_Connections.erase(client);
  return out;
}

// Gives one line of totals for a player. An unknown user gets a fresh record here, whereas Of
// leaves the players as they are.
std::string FishGame::Record(const std::string& user) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const Player& p = m_Players[user];
  long caught = 0, escaped = 0;
  std::string kinds;
  for (const auto& [kind, n] : p.caught) {
    caught += n;
    kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(n);
  }
  for (const auto& [kind, n] : p.escaped) escaped += n;
  std::string bought;
  for (const auto& b : p.bought) bought += (bought.empty() ? "" : ",") + b;
  return "players " + std::to_string(p.players) + ", shots " + std::to_string(p.shots) + ", refused " +
         std::to_string(p.refused) + ", spent " + std::to_string(p.spent) + ", won " + std::to_string(p.won) +
         ", caught " + std::to_string(caught) + " (" + kinds + "), escaped " + std::to_string(escaped) +
         ", bought " + (bought.empty() ? "none" : bought) + ", gold " + std::to_string(p.gold);
}

// An unknown user gives default Totals.
FishGame::Totals FishGame::Of(const std::string& user) {
  std::lock_guard<std::mutex> lock(m_Lock);
  Totals t;
  auto it = m_Players.find(user);
  if (it == m_Players.end()) return t;
  const Player& p = it->second;
  for (const auto& [kind, n] : p.caught) t.catches += n;
  t.shots = p.shots, t.refused = p.refused, t.spent = p.spent, t.won = p.won, t.gold = p.gold;
  t.logins = p.logins, t.players = p.players;
  return t;
}

// Skips connections without a seat, so a player who was displaced and sits elsewhere is found at
// the new seat; 0 when the user has none.
int FishGame::RoomSize(const std::string& user) {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (const auto& [id, c] : m_Connections)
    if (c.user == user && c.room >= 0) return int(m_Rooms[c.room].seats.size());
  return 0;
}

size_t FishGame::rooms() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Rooms.size();
}

}  // namespace shoal::tools
