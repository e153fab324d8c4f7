/*
 * Turns a source folder described by content.json into a content set: asset folders become
 * bundles, .lua folders become script archives, and version.json lists them with size and MD5.
 * PackContent reads and checks the source, packs everything in memory, builds and checks the
 * manifest, and only then writes the set and, if asked, the application package. CopyWithServers
 * instead copies a finished set and replaces its server list, signing again where the set was
 * signed. Broken rules in the source and failed reads or writes are reported by throwing PackError
 * through Fail.
 */
#include "tools/pack/ContentPacker.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "core/Digest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Strings.h"
#include "engine/io/Bytes.h"
#include "engine/io/File.h"
#include "engine/io/Json.h"
#include "hotupdate/CheckResource.h"
#include "hotupdate/ManifestSignature.h"
#include "hotupdate/ScriptArchive.h"
#include "hotupdate/VersionManifest.h"
#include "net/Crypto.h"

namespace shoal::tools {

namespace fs = std::filesystem;

namespace {

// Being noreturn, it lets callers use a value right after checking it, as Inside does with its
// optional path.
[[noreturn]] void Fail(const std::string& text) {
  throw PackError(text);
}

std::string ReadText(const fs::path& file) {
  engine::Bytes bytes = engine::ReadFileBytes(file);
  if (!bytes) Fail("cannot read " + file.string());
  return bytes->str();
}

// Names are kept in lower case and without ".ab"; PackBundle adds the suffix when it lists them in
// the bundle manifest.
struct BundleSpec {
  std::vector<std::string> dependencies;  // folder names
  bool onDemand = false;
};

// Holds content.json after its checks. The maps are ordered by name, so bundles and archives are
// packed in the same order on each run, whatever order the JSON has them in.
struct Source {
  std::string code, engine, scode, apk1, apk2;
  bool hasEngine = false;
  std::vector<std::string> server;
  std::string assets = "assets";
  std::map<std::string, std::vector<std::string>> scripts;        // archive -> folders
  std::map<std::string, BundleSpec> bundles;                      // folder -> declaration
  std::vector<std::pair<std::string, std::string>> packageFiles;  // package path -> source path
};

// Returns null for an absent key, since rapidjson's operator[] asserts on one. The pointer belongs
// to the document and must not outlive it.
const rapidjson::Value* Member(const rapidjson::Value& obj, const char* key) {
  auto it = obj.FindMember(key);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

// The fallback stands in for an absent key only; a key that is present with another type fails
// even when it is optional.
std::string TextMember(const rapidjson::Value& obj, const char* key, const std::string& where, bool required,
                       std::string fallback = {}) {
  const rapidjson::Value* v = Member(obj, key);
  if (!v) {
    if (required) Fail(where + ": \"" + key + "\" is missing");
    return fallback;
  }
  if (!v->IsString()) Fail(where + ": \"" + key + "\" must be a text");
  return v->GetString();
}

// An empty array passes; a caller that needs entries checks the count itself, as ReadSource does
// for the servers.
std::vector<std::string> TextList(const rapidjson::Value& v, const std::string& where) {
  if (!v.IsArray()) Fail(where + " must be an array of texts");
  std::vector<std::string> out;
  for (const auto& item : v.GetArray()) {
    if (!item.IsString()) Fail(where + " must be an array of texts");
    out.emplace_back(item.GetString());
  }
  return out;
}

void ReadScripts(const rapidjson::Value& doc, const std::string& where, Source& s) {
  if (const rapidjson::Value* scripts = Member(doc, "scripts")) {
    if (!scripts->IsObject()) Fail(where + ": \"scripts\" must be an object");
    for (const auto& m : scripts->GetObject()) {
      std::string archive = m.name.GetString();
      if (!IsScriptArchiveName(archive))
        Fail(where + ": \"scripts\" names \"" + archive +
             "\"; only \"lua.ab\" and \"luadata.ab\" are script archives");
      // The folder order is kept, because PackScriptArchive goes through the folders as listed.
      s.scripts[archive] = TextList(m.value, where + ": \"scripts\".\"" + archive + "\"");
    }
  } else {
    // Without the key there is one archive made from the folder "scripts", and packing then fails
    // if that folder does not exist. An empty object, by contrast, asks for no archive at all.
    s.scripts["lua.ab"] = {"scripts"};
  }
}

// Folder names and dependencies are lowered here so they match the keys FindBundleFolders makes
// from the disk: "UI/Shop" is stored as "ui/shop". Whether the folders exist is checked there, not
// here.
void ReadBundles(const rapidjson::Value& doc, const std::string& where, Source& s) {
  if (const rapidjson::Value* bundles = Member(doc, "bundles")) {
    if (!bundles->IsObject()) Fail(where + ": \"bundles\" must be an object");
    for (const auto& m : bundles->GetObject()) {
      std::string name = m.name.GetString();
      std::string at = where + ": \"bundles\".\"" + name + "\"";
      if (!m.value.IsObject()) Fail(at + " must be an object");
      BundleSpec bundle;
      for (const auto& f : m.value.GetObject()) {
        std::string key = f.name.GetString();
        if (key == "dependencies")
          for (auto& d : TextList(f.value, at + ".\"dependencies\""))
            bundle.dependencies.push_back(engine::AsciiLower(d));
        else if (key == "onDemand") {
          if (!f.value.IsBool()) Fail(at + ".\"onDemand\" must be true or false");
          bundle.onDemand = f.value.GetBool();
        } else
          Fail(at + ": unknown key \"" + key + "\"");
      }
      s.bundles[engine::AsciiLower(name)] = bundle;
    }
  }
}

// Entries stay in the order of the source and are copied in that order. The paths are only
// collected here; WritePackage checks both sides with Inside.
void ReadPackage(const rapidjson::Value& doc, const std::string& where, Source& s) {
  if (const rapidjson::Value* package = Member(doc, "package")) {
    if (!package->IsObject()) Fail(where + ": \"package\" must be an object");
    for (const auto& f : package->GetObject()) {
      std::string key = f.name.GetString();
      if (key == "files") {
        // Package path -> source path below SRC.
        if (!f.value.IsObject())
          Fail(where + ": \"package\".\"files\" must be an object of package path -> source path");
        for (const auto& m : f.value.GetObject()) {
          if (!m.value.IsString())
            Fail(where + ": \"package\".\"files\".\"" + std::string(m.name.GetString()) +
                 "\" must be a text");
          s.packageFiles.emplace_back(m.name.GetString(), m.value.GetString());
        }
      } else
        Fail(where + ": \"package\": unknown key \"" + key + "\"");
    }
  }
}

Source ReadSource(const fs::path& dir) {
  const fs::path file = dir / "content.json";
  const std::string where = file.string();
  std::string text = ReadText(file);
  rapidjson::Document doc;
  if (auto parsed = engine::ParseJson(doc, text); !parsed)
    Fail(where + ": not valid JSON (" + parsed.Describe() + ")");
  if (!doc.IsObject()) Fail(where + ": must be a JSON object");
  // An unknown key is an error, so a misspelt optional key such as "asets" cannot quietly fall
  // back to its default.
  static const std::set<std::string> known = {"code",   "engine", "scode",   "apk1",    "apk2",
                                              "server", "assets", "scripts", "bundles", "package"};
  for (const auto& m : doc.GetObject())
    if (!known.count(m.name.GetString()))
      Fail(where + ": unknown key \"" + std::string(m.name.GetString()) + "\"");
  Source s;
  s.code = TextMember(doc, "code", where, true);
  // Presence is kept apart from the text: an "engine" given as an empty text is still put to the
  // number check, while an absent one is left out of the manifest.
  s.hasEngine = doc.HasMember("engine");
  s.engine = TextMember(doc, "engine", where, false);
  if (s.hasEngine && !IsDottedNumber(s.engine))
    Fail(where + ": \"engine\" must be decimal numbers separated by \".\", got \"" + s.engine + "\"");
  s.scode = TextMember(doc, "scode", where, false);
  s.apk1 = TextMember(doc, "apk1", where, false);
  // Without "apk2" the value of "apk1" serves for both.
  s.apk2 = TextMember(doc, "apk2", where, false, s.apk1);
  const rapidjson::Value* server = Member(doc, "server");
  if (!server) Fail(where + ": \"server\" is missing");
  s.server = TextList(*server, where + ": \"server\"");
  if (s.server.size() < 2) Fail(where + ": \"server\" needs at least two addresses (debug, release)");
  s.assets = TextMember(doc, "assets", where, false, "assets");
  ReadScripts(doc, where, s);
  ReadBundles(doc, where, s);
  ReadPackage(doc, where, s);
  return s;
}

// A path below `root` named in the source; refused when it would leave the source folder.
fs::path Inside(const fs::path& root, const std::string& rel, const std::string& what) {
  std::string why;
  auto p = engine::ResolveInside(root, rel, &why);
  if (!p) Fail(what + " \"" + rel + "\" is refused: " + why);
  return *p;
}

// Works on the path text alone and does not follow links. The result has "/" between its parts on
// every platform, which bundle and module names depend on; a path equal to the base gives ".".
std::string Relative(const fs::path& p, const fs::path& base) {
  return p.lexically_relative(base).generic_string();
}

// One packed file held in memory. Its size and MD5 in the manifest come from the same bytes that
// are written later, so they cannot drift apart. onDemand selects the manifest lists and the
// package folder it goes to.
struct OutFile {
  std::string name;  // manifest name
  engine::Bytes bytes;
  bool onDemand = false;
};

void Write(const fs::path& path, const engine::Bytes& bytes) {
  std::string error;
  if (!engine::WriteFileAtomic(path, bytes, &error)) Fail("cannot write " + path.string() + ": " + error);
}

// Bundle folders: every folder below the assets folder that holds files.
struct BundleFolders {
  std::map<std::string, std::vector<fs::path>> files;  // folder (relative, "/", lower case) -> its files
  std::map<std::string, std::string> spelling;         // lower case -> as on disk
};

// Each folder with files directly in it is a bundle of its own, so files in "ui" and "ui/shop"
// give two bundles. Declared bundles and their dependencies are checked against what was found,
// while a folder that is not declared is still packed with default settings.
BundleFolders FindBundleFolders(const fs::path& assetsDir, const Source& src) {
  BundleFolders found;
  std::error_code ec;
  if (fs::is_directory(assetsDir, ec)) {
    // The overloads with an error code are used so a failed listing does not throw; an error ends
    // the loop and is reported after it, so a partial list is not taken for the whole.
    for (auto it = fs::recursive_directory_iterator(assetsDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string folder = Relative(it->path().parent_path(), assetsDir);
      if (folder == ".")
        Fail("asset " + it->path().string() +
             " lies directly in the assets folder; put it in a bundle folder");
      // Bundle names are lower case: folders are matched (and declared) ignoring case.
      std::string key = engine::AsciiLower(folder);
      auto [spelled, fresh] = found.spelling.emplace(key, folder);
      // Two folders such as "Fish" and "fish" can both exist on a case-sensitive disk but would
      // share one bundle name, so the second spelling is refused.
      if (!fresh && spelled->second != folder)
        Fail("bundle folders \"" + spelled->second + "\" and \"" + folder + "\" differ only in letter case");
      found.files[key].push_back(it->path());
    }
    // A missing folder is accepted only under the default name "assets", which allows a source
    // with scripts alone; any other name was written in content.json and must exist.
    if (ec) Fail("cannot list " + assetsDir.string() + ": " + ec.message());
  } else if (src.assets != "assets") {
    Fail("the assets folder " + assetsDir.string() + " does not exist");
  }
  for (const auto& [name, bundle] : src.bundles) {
    if (!found.files.count(name))
      Fail("content.json declares the bundle \"" + name + "\" but " + (assetsDir / name).string() +
           " holds no files");
    // The dependencies were lowered in ReadBundles, so they compare directly with the keys.
    for (const auto& dep : bundle.dependencies)
      if (!found.files.count(dep))
        Fail("bundle \"" + name + "\" depends on \"" + dep + "\", which is not a bundle folder");
  }
  return found;
}

// One bundle folder as "<folder>.ab", its files in name order; listed in `manifest`.
OutFile PackBundle(const std::string& folder, const std::string& spelled, const std::vector<fs::path>& paths,
                   const Source& src, engine::ManifestWriter& manifest) {
  // The folder keeps its slashes, so "ui/shop" becomes "ui/shop.ab" and lies in a subfolder of the
  // output.
  std::string bundleName = folder + ".ab";
  // A folder named "lua" or "luadata" would yield the name of a script archive, and one file would
  // replace the other.
  if (IsScriptArchiveName(bundleName) || bundleName == "datas")
    Fail("bundle folder \"" + spelled + "\" would overwrite the reserved file " + bundleName);
  engine::BundleWriter writer;
  std::vector<fs::path> sorted = paths;
  // The order of a directory listing is unspecified; sorting gives the files a fixed order in the
  // bundle.
  std::sort(sorted.begin(), sorted.end());
  for (const auto& p : sorted) {
    engine::Bytes data = engine::MapFile(p);
    if (!data) Fail("cannot read " + p.string());
    std::string error;
    // The bare file name is enough as the asset's name, since the files of one bundle all come
    // from the same folder.
    if (!writer.Add(p.filename().string(), data, engine::BundleCompression::Deflated, &error))
      Fail("asset " + p.string() + ": " + error);
  }
  std::string error;
  engine::Bytes bytes = writer.Finish(&error);
  if (!bytes) Fail("bundle " + bundleName + ": " + error);
  std::vector<std::string> deps;
  bool onDemand = false;
  // A folder content.json does not mention has no dependencies and belongs to the files that are
  // not on demand.
  if (auto it = src.bundles.find(folder); it != src.bundles.end()) {
    for (const auto& d : it->second.dependencies) deps.push_back(d + ".ab");
    onDemand = it->second.onDemand;
  }
  manifest.AddBundle(bundleName, deps);
  return {bundleName, bytes, onDemand};
}

// A script archive: each .lua file of its folders becomes the text asset "module.name.lua".
OutFile PackScriptArchive(const fs::path& source, const std::string& archive,
                          const std::vector<std::string>& dirs, size_t& moduleCount) {
  engine::BundleWriter writer;
  std::set<std::string> modules;
  std::error_code ec;
  for (const auto& d : dirs) {
    const fs::path root = Inside(source, d, "script folder");
    if (!fs::is_directory(root, ec)) Fail("script folder " + root.string() + " does not exist");
    std::vector<fs::path> luaFiles;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".lua") luaFiles.push_back(it->path());
    if (ec) Fail("cannot list " + root.string() + ": " + ec.message());
    // Sorted within each folder only; the folders themselves follow the order of content.json.
    std::sort(luaFiles.begin(), luaFiles.end());
    for (const auto& p : luaFiles) {
      std::string rel = Relative(p, root);
      // Drops the four characters of ".lua" and turns the slashes into dots: "game/ui/main.lua"
      // gives the module "game.ui.main", added as "game.ui.main.lua.bytes".
      std::string module = rel.substr(0, rel.size() - 4);
      std::replace(module.begin(), module.end(), '/', '.');
      // Catches the same relative path in two script folders, and also "a/b.lua" beside "a.b.lua",
      // which both come out as "a.b".
      if (!modules.insert(module).second) Fail("script module \"" + module + "\" occurs twice in " + archive);
      engine::Bytes data = engine::ReadFileBytes(p);
      if (!data) Fail("cannot read " + p.string());
      std::string error;
      if (!writer.Add(module + ".lua.bytes", data, engine::BundleCompression::Deflated, &error))
        Fail("script " + p.string() + ": " + error);
    }
  }
  std::string error;
  engine::Bytes plain = writer.Finish(&error);
  if (!plain) Fail(archive + ": " + error);
  moduleCount = modules.size();
  // The encoded form is what goes into the set, so the manifest's size and MD5 are those of the
  // encoded bytes. Script archives are never on demand.
  return {archive, EncodeScriptArchive(plain->view()), false};
}

// version.json over the files, checked by the shell's own reader before anything is written.
std::string ManifestJson(const Source& src, const std::vector<OutFile>& files, int64_t seq) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("code");
  w.String(src.code);
  // An unsigned set is passed 0 and gets no "seq" at all.
  if (seq > 0) {
    w.Key("seq");
    w.Int64(seq);
  }
  if (src.hasEngine) {
    w.Key("engine");
    w.String(src.engine);
  }
  w.Key("apk1");
  w.String(src.apk1);
  w.Key("apk2");
  w.String(src.apk2);
  w.Key("scode");
  w.String(src.scode);
  w.Key("server");
  w.StartArray();
  for (const auto& a : src.server) w.String(a);
  w.EndArray();
  // Writes three parallel arrays for each group, first the ordinary files, then the on-demand
  // ones. Entry i of the names, sizes and sums must describe the same file, so the three loops
  // have to keep the same order and the same filter.
  for (bool onDemand : {false, true}) {
    const char* keys[3] = {"file", "size", "md5"};
    const char* serverKeys[3] = {"fileserver", "sizeserver", "md5server"};
    const char** k = onDemand ? serverKeys : keys;
    w.Key(k[0]);
    w.StartArray();
    for (const auto& f : files)
      if (f.onDemand == onDemand) w.String(f.name);
    w.EndArray();
    w.Key(k[1]);
    w.StartArray();
    for (const auto& f : files)
      if (f.onDemand == onDemand) w.Int64(static_cast<int64_t>(f.bytes->size()));
    w.EndArray();
    w.Key(k[2]);
    w.StartArray();
    for (const auto& f : files)
      if (f.onDemand == onDemand) w.String(MD5Hex(f.bytes));
    w.EndArray();
  }
  w.EndObject();
  // The text is final from here on, newline included: the signature is made over it, so whoever
  // writes it must not format it again.
  const std::string versionJson = std::string(buffer.GetString(), buffer.GetSize()) + "\n";
  std::string error;
  if (!VersionManifest::Parse(versionJson, &error)) Fail("the written manifest breaks a rule: " + error);
  return versionJson;
}

// version.json.sig for `versionJson` beside it in `out`, signed with the key in `keyFile`.
void WriteSignature(const fs::path& keyFile, const fs::path& out, const std::string& versionJson,
                    std::string* publicKeyHex) {
  std::string error;
  auto sig = SignManifest(ReadText(keyFile), versionJson, publicKeyHex, &error);
  if (!sig) Fail(keyFile.string() + ": " + error);
  Write(out / "version.json.sig", engine::MakeBytes(*sig + "\n"));
}

// A sequence number newer than `previous`: the time in milliseconds, so releases packed on other
// machines keep their order too.
int64_t NextSeq(int64_t previous) {
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // The clock normally wins. If it is behind the last release, the number still rises: with
  // previous 5000 and a clock at 4000 the result is 5001.
  return std::max(now, previous + 1);
}

// The "seq" of the manifest already at `file`, 0 when none.
int64_t SeqOf(const fs::path& file) {
  std::error_code ec;
  // A manifest that is missing, unreadable or does not parse counts as 0 rather than stopping the
  // pack, and NextSeq then goes by the clock.
  if (!fs::is_regular_file(file, ec)) return 0;
  engine::Bytes text = engine::ReadFileBytes(file);
  auto m = text ? VersionManifest::Parse(text->view(), nullptr) : std::nullopt;
  return m ? m->seq : 0;
}

// The content set: the files, version.json and, when signing, its signature.
PackResult WriteContentSet(const PackOptions& o, const std::vector<OutFile>& files,
                           const std::string& versionJson) {
  // The files go first and version.json after them, so a run that breaks off in an empty output
  // folder leaves no manifest naming files that are not there.
  PackResult result;
  for (const auto& f : files) {
    Write(Inside(o.out, f.name, "file"), f.bytes);
    (f.onDemand ? result.fileserver : result.file).push_back(f.name);
    result.totalBytes += f.bytes->size();
  }
  Write(o.out / "version.json", engine::MakeBytes(versionJson));
  if (o.sign) {
    // May create the key file in the source folder on the first signed pack. The public key stored
    // in the result is what WritePackage later puts into the package; it stays empty for an
    // unsigned set.
    result.keyFile = SigningKeyOf(o.source, o.signKey);
    WriteSignature(result.keyFile, o.out, versionJson, &result.publicKeyHex);
  } else {
    std::error_code ec;
    fs::remove(o.out / "version.json.sig", ec);  // an older signature would not match
  }
  return result;
}

// Copies a package file, or a folder of them, from the source to `to`.
void CopyPackageFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // A missing path is not a directory either, so it takes the single-file branch and is reported
  // there as unreadable.
  if (!fs::is_directory(from, ec)) {
    engine::Bytes data = engine::ReadFileBytes(from);
    if (!data) Fail("package file " + from.string() + " cannot be read");
    Write(to, data);
    return;
  }
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    engine::Bytes data = engine::ReadFileBytes(it->path());
    if (!data) Fail("cannot read " + it->path().string());
    // The path below `from` is kept below `to`, so the folder's structure survives the copy.
    Write(Inside(to, Relative(it->path(), from), "package file"), data);
  }
}

// The application package layout: copies of the files (unless left out), datas/version.json and
// the package files of the source.
void WritePackage(const PackOptions& o, const Source& src, const std::vector<OutFile>& files,
                  const std::string& versionJson, const std::string& publicKeyHex) {
  // Leaving out the copies affects only the content files; the manifest, the public key and the
  // source's package files are still written.
  if (o.packageCopies)
    for (const auto& f : files)
      Write(Inside(*o.packageDir / (f.onDemand ? "Serverdatas" : "datas"), f.name, "file"), f.bytes);
  Write(*o.packageDir / "datas" / "version.json", engine::MakeBytes(versionJson));
  // An empty key means the set was not signed, and then no key file is written.
  if (!publicKeyHex.empty())
    Write(*o.packageDir / CheckResource::kContentKeyFile, engine::MakeBytes(publicKeyHex + "\n"));
  for (const auto& [target, rel] : src.packageFiles)
    CopyPackageFile(Inside(o.source, rel, "package file"), Inside(*o.packageDir, target, "package path"));
}

}  // namespace

PackResult PackContent(const PackOptions& o) {
  Source src = ReadSource(o.source);
  // A list given by the caller replaces the one in content.json, which must nevertheless be
  // present and valid because ReadSource has already checked it.
  if (o.servers) {
    if (o.servers->size() < 2)
      throw PackError("the server list needs at least two addresses (debug, release)");
    src.server = *o.servers;
  }
  const BundleFolders folders = FindBundleFolders(Inside(o.source, src.assets, "\"assets\""), src);
  // One step for each bundle and each archive, two for "datas" and version.json, and one for a
  // package. Three bundles, one archive and a package make 3 + 1 + 2 + 1 = 7; a new progress call
  // needs its step counted here.
  size_t steps = folders.files.size() + src.scripts.size() + 2 + (o.packageDir ? 1 : 0);
  size_t step = 0;
  auto progress = [&](const std::string& what) {
    if (o.progress) o.progress(++step, steps, what);
  };

  std::vector<OutFile> files;
  engine::ManifestWriter manifest;
  for (const auto& [folder, paths] : folders.files) {
    files.push_back(PackBundle(folder, folders.spelling.at(folder), paths, src, manifest));
    progress(files.back().name);
  }
  std::string error;
  // Must follow the loop above, in which each PackBundle call adds its bundle and dependencies to
  // the manifest. The script archives are not part of it.
  engine::Bytes datas = manifest.ToBundle(&error);
  if (!datas) Fail("the bundle manifest: " + error);
  files.push_back({"datas", datas, false});
  progress("datas");
  for (const auto& [archive, dirs] : src.scripts) {
    size_t modules = 0;
    files.push_back(PackScriptArchive(o.source, archive, dirs, modules));
    progress(archive + " (" + std::to_string(modules) + " scripts)");
  }

  // The old number has to be read before WriteContentSet replaces the version.json it comes from.
  const int64_t seq = o.sign ? NextSeq(SeqOf(o.out / "version.json")) : 0;
  const std::string versionJson = ManifestJson(src, files, seq);
  PackResult result = WriteContentSet(o, files, versionJson);
  result.seq = seq;
  progress("version.json");
  if (o.packageDir) {
    WritePackage(o, src, files, versionJson, result.publicKeyHex);
    progress("package " + o.packageDir->string());
  }
  return result;
}

void CopyWithServers(const fs::path& from, const fs::path& to, const fs::path& manifest,
                     const std::vector<std::string>& servers, const std::optional<fs::path>& signKey) {
  if (servers.size() < 2) Fail("the server list needs at least two addresses (debug, release)");
  std::error_code ec;
  const bool signedSet = fs::exists(from / "version.json.sig", ec);
  // Changing the servers changes the signed text, so the old signature would no longer fit. The
  // check comes before anything is copied.
  if (signedSet && !signKey)
    Fail(from.string() + ": a signed content set cannot name other servers without its key; pack it anew");
  // The manifest is read and parsed before the copy, so a broken one leaves the target folder
  // untouched.
  const fs::path manifestFile = from / manifest;
  rapidjson::Document doc;
  if (!engine::ParseJson(doc, ReadText(manifestFile)) || !doc.IsObject())
    Fail(manifestFile.string() + ": not a JSON object");
  fs::create_directories(to, ec);
  if (ec) Fail(to.string() + ": " + ec.message());
  // Copies the old manifest along with the rest; it is replaced further down once the new text is
  // ready.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) Fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
  rapidjson::Value list(rapidjson::kArrayType);
  // The strings are copied into the document's allocator, so the JSON values do not point into
  // `servers`.
  for (const std::string& s : servers)
    list.PushBack(rapidjson::Value(s.c_str(), doc.GetAllocator()), doc.GetAllocator());
  // The old member has to go first, because AddMember does not look for an existing key and the
  // object would end up with two "server" entries. AddMember then takes over the contents of
  // `list`.
  doc.RemoveMember("server");
  doc.AddMember("server", list, doc.GetAllocator());
  if (signedSet) {
    // A changed release is a new release: a newer sequence number, then a new signature.
    int64_t old = doc.HasMember("seq") && doc["seq"].IsInt64() ? doc["seq"].GetInt64() : 0;
    // Reached only after the old number has been read, as NextSeq needs it to go higher.
    doc.RemoveMember("seq");
    doc.AddMember("seq", rapidjson::Value(static_cast<int64_t>(NextSeq(old))), doc.GetAllocator());
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  doc.Accept(w);
  const std::string text = std::string(buffer.GetString(), buffer.GetSize()) + "\n";
  std::string error;
  // The edited manifest is put through the same parser as a freshly packed one before it replaces
  // the copied file.
  if (!VersionManifest::Parse(text, &error)) Fail(manifestFile.string() + ": " + error);
  Write(to / manifest, engine::MakeBytes(text));
  // Signs exactly the text just written, and puts the signature beside the manifest.
  if (signedSet) WriteSignature(*signKey, (to / manifest).parent_path(), text, nullptr);
}

// A given path is returned without a look at the file; a missing one shows when WriteSignature
// reads it.
fs::path SigningKeyOf(const fs::path& source, const std::optional<fs::path>& given) {
  if (given) return *given;
  const fs::path key = source / kSignKeyFile;
  std::error_code ec;
  // An existing key is used again, so later releases are signed with the same key and its public
  // half stays the same.
  if (fs::exists(key, ec)) return key;
  uint8_t seed[32];
  net::RandomBytes(seed, sizeof seed);
  // The 32 random bytes become 64 lower-case hex digits and a newline, 65 bytes in the file.
  const std::string text = ToHex(seed, sizeof seed, HexCase::Lower) + "\n";
  // Made readable by the owner only from the start: it is the studio's private key.
  int fd = ::open(key.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open fail if another process has created the file since the check above,
  // instead of overwriting a key that may already be in use.
  if (fd < 0) Fail("cannot make the signing key " + key.string() + ": " + std::strerror(errno));
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The call stands before "&& ok" here and in the next line, so the file is closed even when the
  // write failed, and an earlier failure is still remembered.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    // A partly written file must not stay behind, since the next run would find it and take it for
    // the key.
    fs::remove(key, ec);
    Fail("cannot write the signing key " + key.string());
  }
  return key;
}

}  // namespace shoal::tools
