/*
 * Builds bundle archives in memory, and the manifest bundle that describes a set of them.
 * BundleWriter::Add checks an entry name and queues the data; Finish then writes the queue through
 * libzip into a memory buffer and reads the finished archive back. Finish leaves the queue as it
 * was, so more entries can be added and the archive built again. ManifestWriter collects names
 * with dependencies, turns them into JSON, has AssetBundleManifest::Parse check that text, and
 * packs it with a BundleWriter.
 */
#include "engine/bundle/BundleWriter.h"

#include <fmt/format.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zip.h>

#include <ctime>

#include "engine/bundle/AssetBundle.h"

namespace engine {

namespace {

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// 2020-01-01 00:00 local: a fixed entry time keeps the bytes of equal inputs equal.
time_t FixedTime() {
  std::tm t{};
  t.tm_year = 120;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

bool BundleWriter::Add(std::string entryName, std::string_view data, BundleCompression compression,
                       std::string* error) {
  return Add(std::move(entryName), CopyBytes(data.data(), data.size()), compression, error);
}

// The checks run before anything is stored, so a refused entry leaves the writer unchanged. The
// refusal text reads `entryName`, which is why it is moved only at the very end.
bool BundleWriter::Add(std::string entryName, Bytes data, BundleCompression compression, std::string* error) {
  auto refuse = [&](std::string_view why) {
    return Fail(error, fmt::format("bundle entry '{}': {}", entryName, why));
  };
  if (entryName.empty()) return refuse("empty name");
  if (entryName.front() == '/') return refuse("absolute name");
  if (entryName.find('\\') != std::string::npos) return refuse("contains a backslash");
  if (entryName.find('\0') != std::string::npos) return refuse("contains a NUL");
  if (entryName.back() == '/') return refuse("names a folder");
  // Compares whole path parts, so "a/../b.png" is refused while "a..b.png" passes. The last part
  // sets `start` one past the length, which ends the loop.
  for (size_t start = 0; start <= entryName.size();) {
    size_t end = entryName.find('/', start);
    if (end == std::string::npos) end = entryName.size();
    if (entryName.compare(start, end - start, "..") == 0) return refuse("contains '..'");
    start = end + 1;
  }
  // The extension starts at the last dot, which must come after the last slash: "main.lua.bytes"
  // has the type ".bytes", while "ui.v2/icon" has none, as its only dot belongs to the folder.
  size_t slash = entryName.rfind('/');
  size_t dot = entryName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return refuse("no type extension");
  if (dot == 0 || entryName[dot - 1] == '/') return refuse("no asset name before the extension");
  // Passing null for the type asks only whether the extension is known.
  if (!AssetBundle::TypeOfExtension(std::string_view(entryName).substr(dot), nullptr))
    return refuse(fmt::format("unknown type '{}'", entryName.substr(dot)));
  // An exact comparison: names that differ only in letter case are both accepted.
  for (auto& e : m_Entries)
    if (e.name == entryName) return refuse("added twice");
  // Finish dereferences the data of each entry, so null is stored as empty content instead.
  if (!data) data = MakeBytes(std::string());
  m_Entries.push_back({std::move(entryName), std::move(data), compression});
  return true;
}

Bytes BundleWriter::Finish(std::string* error) const {
  auto fail = [&](std::string why) -> Bytes {
    if (error) *error = "cannot build bundle: " + why;
    return nullptr;
  };
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!out) {
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(why);
  }
  // On success the archive owns `out`; on failure it still belongs to this function, which must
  // free it.
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
  if (!za) {
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    zip_source_free(out);
    return fail(why);
  }
  zip_error_fini(&ze);
  // The extra reference keeps the buffer alive when zip_close or zip_discard drops the archive's
  // own. Each path from here on has to release it with zip_source_free.
  zip_source_keep(out);  // read the archive back after closing

  time_t when = FixedTime();
  for (auto& e : m_Entries) {
    // The final 0 tells libzip not to free the data. It is not copied either: zip_close reads it,
    // so the entries must stay alive and unchanged until then.
    zip_source_t* s = zip_source_buffer(za, e.data->data(), e.data->size(), 0);
    zip_int64_t idx = s ? zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // The message is copied before zip_discard, which frees the archive that owns the text. A
      // source that zip_file_add did not accept still has to be freed here.
      std::string why = fmt::format("entry '{}': {}", e.name, zip_strerror(za));
      if (s) zip_source_free(s);
      zip_discard(za);
      zip_source_free(out);
      return fail(why);
    }
    auto ui = static_cast<zip_uint64_t>(idx);
    zip_set_file_compression(za, ui,
                             e.compression == BundleCompression::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(za, ui, when, 0);
  }
  // The compressing and writing happens here. A failed close leaves the archive open, so it must
  // be discarded.
  if (zip_close(za) != 0) {
    std::string why = zip_strerror(za);
    zip_discard(za);
    zip_source_free(out);
    return fail(why);
  }

  std::vector<uint8_t> bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(out, &st) != 0 || zip_source_open(out) != 0) {
    zip_source_free(out);
    return fail("cannot read the archive back");
  }
  bytes.resize(static_cast<size_t>(st.size));
  zip_int64_t n = bytes.empty() ? 0 : zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  // A short read counts as failure, so a truncated archive is not returned.
  if (n < 0 || static_cast<size_t>(n) != bytes.size()) return fail("cannot read the archive back");
  return MakeBytes(std::move(bytes));
}

// Names are compared in normalised form. Adding "UI/Main" and then "ui\main" leaves one bundle,
// with the first spelling and position and the second call's dependencies.
void ManifestWriter::AddBundle(std::string name, std::vector<std::string> dependencies) {
  std::string key = NormaliseBundleName(name);
  for (auto& b : m_Bundles)
    if (NormaliseBundleName(b.name) == key) {
      b.dependencies = std::move(dependencies);
      return;
    }
  m_Bundles.push_back({std::move(name), std::move(dependencies)});
}

// Writes the form Parse reads, such as
// {"version":1,"bundles":[{"name":"ui","dependencies":["core"]}]}. The version must stay the one
// Parse accepts, or ToBundle fails.
std::string ManifestWriter::ToJson() const {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartObject();
  w.Key("version");
  w.Int(1);
  w.Key("bundles");
  w.StartArray();
  for (auto& b : m_Bundles) {
    w.StartObject();
    w.Key("name");
    w.String(b.name.c_str(), static_cast<rapidjson::SizeType>(b.name.size()));
    w.Key("dependencies");
    w.StartArray();
    for (auto& d : b.dependencies) w.String(d.c_str(), static_cast<rapidjson::SizeType>(d.size()));
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(sb.GetString(), sb.GetSize());
}

Bytes ManifestWriter::ToBundle(std::string* error, std::string_view assetName) const {
  std::string json = ToJson();
  // The parsed manifest is thrown away; only the verdict matters, so a manifest that readers would
  // refuse is reported here, at build time.
  if (!AssetBundleManifest::Parse(std::string(assetName), json, error)) return nullptr;
  BundleWriter w;
  if (!w.Add(std::string(assetName) + ".manifest", json, BundleCompression::Deflated, error)) return nullptr;
  return w.Finish(error);
}

}  // namespace engine
