#pragma once
// The demo game's rules as its game server keeps them: players' gold, cannon levels and bets, the
// catch of a fish decided per hit, the shop's cannon skins, and rooms of up to four seats whose
// players see one another's cannons, shots and catches. The messages are JSON objects with an
// "Opcode"; docs/gameserver.md lists them. Thread-safe: every connection's thread calls Answer.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace shoal::tools {

class FishGame {
 public:
  static constexpr int kSeats = 4;
  static constexpr int kLevels = 10;
  static constexpr long kStartGold = 500;

  // What one message brings about: the answer to the sender (empty: none) and messages for the
  // other players of its room, by connection.
  struct Outcome {
    std::string reply;
    std::vector<std::pair<int, std::string>> pushes;
  };

  explicit FishGame(uint32_t seed = std::random_device{}());

  Outcome Answer(int client, const std::string& text);
  // The connection has closed: its seat is given up and the room told.
  Outcome Leave(int client);

  // The bet of a cannon level (1..kLevels); 0 for a level outside.
  static long Bet(int level);
  // A fish kind's multiple of the bet; 0 for a kind the game does not have.
  static int Multiple(const std::string& kind);
  // A cannon skin's price; 0 for an item the shop does not sell.
  static long Price(const std::string& item);

  // "players P, shots S, refused R, spent X, won W, caught C (kind N, ...), escaped E, bought ITEM|none, gold
  // G" of one player, as the server keeps it.
  std::string Record(const std::string& user);
  // One player's figures (zero for a player never seen).
  struct Totals {
    long catches = 0, shots = 0, refused = 0, spent = 0, won = 0, gold = 0, logins = 0;
    int players = 0;
  };
  Totals Of(const std::string& user);
  // How many players the room of `user` seats now (0 when the user is not seated).
  int RoomSize(const std::string& user);
  size_t rooms();

 private:
  struct Player {
    long gold = kStartGold, shots = 0, spent = 0, won = 0, refused = 0;
    int level = 1;
    int players = 0;  // the most players seen seated in the player's room at once
    long logins = 0;
    std::string skin;
    std::vector<std::string> bought;
    std::map<std::string, long> caught, escaped;
  };
  struct Seat {
    std::string user;
    std::map<long, long> inflight;  // shot number -> its bet, until the shot hits or is forgotten
    std::set<long> caughtFish;      // fish caught already: a late hit on one pays nothing
    std::deque<long> caughtOrder;   // the same, oldest first (the latest 256 are kept)
  };
  struct Room {
    std::map<int, int> seats;  // seat (0..3) -> connection
  };
  struct Connection {
    std::string user;
    int room = -1, seat = -1;
    Seat state;
  };

  Outcome Login(int client, const std::string& user);
  void Unseat(int client, Outcome& out);
  void ToRoom(int client, const std::string& text, Outcome& out);
  std::string PlayerText(int opcode, int seat, const std::string& user);

  std::mutex m_Lock;
  std::mt19937 m_Random;
  std::map<std::string, Player> m_Players;
  std::map<int, Connection> m_Connections;
  std::map<int, Room> m_Rooms;
  int m_NextRoom = 1;
};

}  // namespace shoal::tools
