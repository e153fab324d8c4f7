#pragma once
// Fish-path records as the game reads them, and their two JSON forms: the compact record form of the
// per-path files and of Paths.lua, and the general writer's form of allJson.json, whose number text
// the game's data tools compare byte for byte ("2.0", 15 significant digits, "1E-05").
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shoal {

// Per waypoint: seconds from the previous waypoint to this one (0 for the first).
struct PathEditorPointData {
  double Arrivetime = 0;
};

// A waypoint's world position: single-precision engine values widened to double.
struct VPos {
  double x = 0, y = 0, z = 0;
};

// One path.
struct PathData {
  int32_t pathID = 0;
  std::vector<PathEditorPointData> pointInfo;
  double totalTime = 0;
  bool aboutBoss = false;
  std::vector<VPos> wayPos;
};

// The all-paths file: path name -> record, in insertion order. A name put twice keeps its first place
// and takes the later record.
struct ExportAllPathJsonMap {
  std::vector<std::pair<std::string, PathData>> allJsonMap;
  void Put(const std::string& name, PathData data);
};

// Made empty by the exports and written nowhere; kept for the record set's completeness.
struct ExportAllPathJson {
  std::vector<std::string> allJson;
};

// A record that cannot be written as JSON (a NaN or infinite number).
class PathJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact record form: {"pathID":101,"pointInfo":[{"Arrivetime":0.0}],"totalTime":0.0,
// "aboutBoss":false,"wayPos":[{"x":0.0,"y":0.0,"z":0.0}]}; numbers read back to the same doubles.
std::string ToRecordJson(const PathData& data);
void AppendRecordJson(std::string& out, const PathData& data);

// The general writer's form of the all-paths file: {"allJsonMap":{"101":{...},...}}.
std::string ToGeneralJson(const ExportAllPathJsonMap& map);

// A double as the general writer prints it: at most 15 significant digits, exponent form below 1E-04
// and from 1E+15 up ("1E-05", "1.5E+20"), and ".0" added when there is neither "." nor "E".
void AppendGeneralNumber(std::string& out, double value);
std::string GeneralNumber(double value);

// Parses a path object's name as a decimal 32-bit integer the way the designers' tools always have:
// optional white space around, an optional sign, then digits. Throws std::invalid_argument (not a
// number) or std::out_of_range (beyond 32 bits), naming the text.
int32_t ParsePathId(std::string_view name);

}  // namespace shoal
