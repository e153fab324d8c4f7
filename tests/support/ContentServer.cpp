/*
 * Builds a hot-update content set on disk and serves it through the real server. Entries gather in
 * memory while files are added or listed; version.json changes only when a manifest is written, so
 * later additions or digest overrides need another write. The manifest and its detached signature
 * are made from one string, which keeps the signature matched to the written bytes. Failures are
 * reported as gtest failures from inside the helpers.
 */
#include "tests/support/ContentServer.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/bundle/BundleWriter.h"
#include "hotupdate/CheckResource.h"
#include "hotupdate/ManifestSignature.h"
#include "hotupdate/ScriptArchive.h"
#include "tests/support/TempDir.h"

namespace shoal::test {

ContentSet::ContentSet(std::filesystem::path dir) : m_Dir(std::move(dir)) {
  std::filesystem::create_directories(m_Dir);
}

void ContentSet::Add(const std::string& name, const std::string& bytes, bool onDemand) {
  WriteRaw(name, bytes);
  List(name, static_cast<int64_t>(bytes.size()),
       CheckResource::MD5(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), onDemand);
}

// Appends without looking for duplicates: a name given twice is listed twice, and SetMd5 then
// changes both entries.
void ContentSet::List(const std::string& name, int64_t size, const std::string& md5, bool onDemand) {
  m_Entries.push_back({name, size, md5, onDemand});
}

void ContentSet::SetMd5(const std::string& name, const std::string& md5) {
  for (auto& e : m_Entries)
    if (e.name == name) e.md5 = md5;
}

std::string ContentSet::ManifestJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("code");
  w.String(code);
  // While seq is 0 the key is left out. Turning `sign` off after a signed write keeps the last
  // number in the manifest.
  if (seq > 0) {
    w.Key("seq");
    w.Int64(seq);
  }
  if (engine) {
    w.Key("engine");
    w.String(*engine);
  }
  w.Key("apk1");
  w.String(apk1);
  w.Key("apk2");
  w.String(apk2);
  w.Key("scode");
  w.String(scode);
  w.Key("server");
  w.StartArray();
  for (const auto& s : server) w.String(s);
  w.EndArray();
  // Name, size and digest arrays are matched by index, so each pass filters the entries in the
  // same order. With a.ab (10 bytes), b.ab (20, on demand) and c.ab (30), "file" is a, c with
  // "size" 10, 30, and "fileserver" is b with "sizeserver" 20.
  for (bool onDemand : {false, true}) {
    w.Key(onDemand ? "fileserver" : "file");
    w.StartArray();
    for (const auto& e : m_Entries)
      if (e.onDemand == onDemand) w.String(e.name);
    w.EndArray();
    w.Key(onDemand ? "sizeserver" : "size");
    w.StartArray();
    for (const auto& e : m_Entries)
      if (e.onDemand == onDemand) w.Int64(e.size);
    w.EndArray();
    w.Key(onDemand ? "md5server" : "md5");
    w.StartArray();
    for (const auto& e : m_Entries)
      if (e.onDemand == onDemand) w.String(e.md5);
    w.EndArray();
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string ContentSet::PublicKey() {
  std::string pub, error;
  SignManifest(kTestSeed, "", &pub, &error);
  return pub;
}

void ContentSet::InstallKey(const std::filesystem::path& packageDir) const {
  std::filesystem::create_directories(packageDir);
  WriteFile(packageDir / CheckResource::kContentKeyFile, PublicKey() + "\n");
}

void ContentSet::WriteManifest() {
  // Counted up before rendering, so the first signed manifest carries 1. The overload taking a
  // text leaves seq alone.
  if (sign) ++seq;
  WriteManifest(ManifestJson());
}
void ContentSet::WriteManifest(const std::string& text) {
  WriteRaw("version.json", text);
  std::error_code ec;
  if (!sign) {
    // A signature from an earlier signed write would not belong to this text. The error_code form
    // keeps the removal from throwing.
    std::filesystem::remove(m_Dir / "version.json.sig", ec);
    return;
  }
  std::string error;
  auto sig = SignManifest(kTestSeed, text, nullptr, &error);
  ASSERT_TRUE(sig) << error;
  WriteRaw("version.json.sig", *sig + "\n");
}

void ContentSet::WriteRaw(const std::string& name, const std::string& bytes) {
  std::filesystem::path p = m_Dir / name;
  std::filesystem::create_directories(p.parent_path());
  WriteFile(p, bytes);
}

std::string MakeScriptArchive(const std::vector<std::pair<std::string, std::string>>& scripts) {
  engine::BundleWriter writer;
  for (const auto& [name, source] : scripts) {
    std::string error;
    EXPECT_TRUE(writer.Add(name + ".bytes", source, engine::BundleCompression::Deflated, &error)) << error;
  }
  std::string error;
  engine::Bytes plain = writer.Finish(&error);
  EXPECT_TRUE(plain) << error;
  // A failed Finish has already failed the test above; the empty string avoids dereferencing null.
  return plain ? EncodeScriptArchive(plain->view())->str() : std::string();
}

// Port 0 lets the system pick a free port, so servers running at once do not collide.
TestContentServer::TestContentServer(const std::filesystem::path& dir)
    : m_Server(std::make_unique<tools::ContentServer>(dir)) {
  std::string error;
  EXPECT_TRUE(m_Server->Start("127.0.0.1", 0, &error)) << error;
}

}  // namespace shoal::test
