// The manifest's rules: version comparison, digests, number formats, invariants, names, signature.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/NumberFormat.h"
#include "hotupdate/CheckResource.h"
#include "hotupdate/ManifestSignature.h"
#include "hotupdate/ScriptArchive.h"
#include "hotupdate/VersionManifest.h"

namespace shoal {
namespace {

// Checks the pure functions under the resource check, with fixed inputs and no scene or server:
// comparing versions, hashing, formatting numbers, parsing the manifest, coding script archives,
// and signing and verifying the manifest text. Most tests stand alone; the parser ones share the
// sample manifest kGood, and the signature ones feed what SignManifest returns into
// VerifyManifestSignature.
TEST(CompareVersions, OrdersDottedNumbers) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"2.0", "1.99.99", 1}, {"1.0", "1", 0},    {"1.0.1", "1.0", 1}, {"1.10", "1.9", 1},
      {"1.2", "1.2.0", 0},   {"1.2", "1.3", -1}, {"0", "0.0.1", -1},  {"1.2.0-beta", "1.2.0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckResource::CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, which also holds for the equal pairs. Parts
    // compare as numbers: 1.10 is above 1.9 because 10 > 9, where a text comparison would say the
    // opposite.
    EXPECT_EQ(CheckResource::CompareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(MD5, UpperCaseHexWithoutSeparators) {
  EXPECT_EQ(CheckResource::MD5(engine::MakeBytes(std::string("abc"))), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(CheckResource::MD5(engine::MakeBytes(std::string())), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(NumberFormat, FixedDecimalsThenShortest) {
  EXPECT_EQ(FormatShortest(1.50, 2), "1.5");
  EXPECT_EQ(FormatShortest(2.00, 2), "2");
  EXPECT_EQ(FormatShortest(45.0, 1), "45");
  EXPECT_EQ(FormatShortest(12.345, 1), "12.3");
  // Rounding comes first and gives 0.00; the zeros and the bare point are then dropped.
  EXPECT_EQ(FormatShortest(0.004, 2), "0");
  // Just zeros after the point may go, so whole numbers such as 45 or 123456 keep their digits.
  EXPECT_EQ(FormatShortest(123456.0, 2), "123456");
  EXPECT_EQ(FormatMB(3 * 1024 * 1024), "3");
  EXPECT_EQ(FormatMB(1.5 * 1024 * 1024), "1.5");
  // 1234567 / 1048576 is 1.177, which rounds to 1.18 at two decimals.
  EXPECT_EQ(FormatMB(1234567), "1.18");
}

// File names, sizes and digests are parallel arrays joined by index: ui/main.ab goes with 20 and
// B. The unknown key "extra" must not make the parser refuse the text.
const char* kGood =
    R"({"code":"7","engine":"1.2.0","apk1":"http://a/x.apk","apk2":"http://b/x.apk","scode":"s1",
  "server":["d:1","r:2"],"file":["lua.ab","ui/main.ab"],"size":[10,20],"md5":["A","B"],
  "fileserver":["fish/big.ab"],"sizeserver":[30],"md5server":["C"],"extra":{"ignored":true}})";

TEST(VersionManifest, ReadsEveryKey) {
  std::string error;
  auto m = VersionManifest::Parse(kGood, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->code, "7");
  // The engine version is an optional value and is dereferenced here; the manifest in the next
  // test has none.
  EXPECT_EQ(*m->engine, "1.2.0");
  EXPECT_EQ(m->apk1, "http://a/x.apk");
  EXPECT_EQ(m->apk2, "http://b/x.apk");
  EXPECT_EQ(m->scode, "s1");
  EXPECT_EQ(m->server, (std::vector<std::string>{"d:1", "r:2"}));
  ASSERT_EQ(m->file.size(), 2u);
  EXPECT_EQ(m->file[1].name, "ui/main.ab");
  EXPECT_EQ(m->file[1].size, 20);
  EXPECT_EQ(m->file[1].md5, "B");
  ASSERT_EQ(m->fileserver.size(), 1u);
  EXPECT_EQ(m->fileserver[0].size, 30);
  EXPECT_EQ(VersionManifest::ReadCode(kGood), "7");
}

TEST(VersionManifest, WithoutEngineNeverAsksForAPackage) {
  // A caller that does not want the reason may pass null for it.
  auto m = VersionManifest::Parse(R"({"code":"1","server":["a:1","b:2"]})", nullptr);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->engine);
  EXPECT_TRUE(m->file.empty());
}

// Parse must return nothing for these texts and say why. Names count as equal regardless of case,
// within one list (x and X) and across both (UI/A.ab in file, ui/a.ab in fileserver). Some rows
// expect the key and index of the bad element, such as "size"[0].
TEST(VersionManifest, RefusesBrokenInvariantsNamingTheFault) {
  struct Case {
    const char* json;
    const char* fault;  // fragment of the reason
  } cases[] = {
      {R"({"server":["a:1","b:2"],"file":["x"],"size":[1,2],"md5":["A"]})", "differ in length"},
      {R"({"server":["a:1","b:2"],"fileserver":["x"],"sizeserver":[1],"md5server":[]})", "differ in length"},
      {R"({"server":["a:1","b:2"],"file":["UI/A.ab"],"size":[1],"md5":["A"],"fileserver":["ui/a.ab"],"sizeserver":[1],"md5server":["A"]})",
       "listed twice"},
      {R"({"server":["a:1","b:2"],"file":["x","X"],"size":[1,1],"md5":["A","A"]})", "listed twice"},
      {R"({"server":["a:1"]})", "at least 2"},
      {R"({"server":["a:1","b:2"],"engine":"1.x"})", "\"engine\""},
      {R"({"server":["a:1","b:2"],"engine":"1..2"})", "\"engine\""},
      {R"({"server":["a:1","b:2"],"engine":12})", "\"engine\" is not a text"},
      {R"({"server":"a:1"})", "\"server\" is not an array"},
      {R"({"server":["a:1",2]})", "\"server\"[1] is not a text"},
      {R"({"server":["a:1","b:2"],"file":["x"],"size":["1"],"md5":["A"]})",
       "\"size\"[0] is not a byte count"},
      {R"({"server":["a:1","b:2"],"file":["x"],"size":[-1],"md5":["A"]})", "\"size\"[0] is not a byte count"},
      {R"({"server":["a:1","b:2"],"code":7})", "\"code\" is not a text"},
      {R"(["not","an","object"])", "not a JSON object"},
      {R"({"server":)", "not valid JSON"},
      {R"({"server":["a:1","b:2"],"file":["../etc/passwd"],"size":[1],"md5":["A"]})", "\"..\""},
      {R"({"server":["a:1","b:2"],"file":["/etc/passwd"],"size":[1],"md5":["A"]})", "absolute"},
      {R"({"server":["a:1","b:2"],"fileserver":["a\\b"],"sizeserver":[1],"md5server":["A"]})", "backslash"},
      {R"({"server":["a:1","b:2"],"file":["C:/x"],"size":[1],"md5":["A"]})", "drive"},
      {"{\"server\":[\"a:1\",\"b:2\"],\"file\":[\"a\\u0000b\"],\"size\":[1],\"md5\":[\"A\"]}", "NUL"},
      {R"({"server":["a:1","b:2"],"file":["ui//a"],"size":[1],"md5":["A"]})", "empty part"},
      {R"({"server":["a:1","b:2"],"file":[""],"size":[1],"md5":["A"]})", "empty name"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(VersionManifest::Parse(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.fault), std::string::npos) << c.json << " -> " << error;
  }
}

TEST(ScriptArchive, DecodingAddsTheIndex) {
  // Each byte gets its position added: 10+0, 10+1, 10+2 give 10, 11, 12.
  auto decoded = DecodeScriptArchive(engine::MakeBytes(std::vector<uint8_t>{10, 10, 10}));
  EXPECT_EQ(decoded->str(), std::string("\x0a\x0b\x0c"));
  // The sum wraps at a byte: 255 + 1 is 256, which is stored as 0.
  decoded = DecodeScriptArchive(engine::MakeBytes(std::vector<uint8_t>{7, 255}));
  EXPECT_EQ(decoded->view()[1], '\0');
  std::string plain(1000, 'x');
  // 1000 bytes take the index past 255, so the round trip also covers positions that no longer fit
  // in a byte. Steps of 7 run through all 256 byte values, since 7 and 256 share no factor.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  EXPECT_EQ(DecodeScriptArchive(EncodeScriptArchive(plain))->str(), plain);
}

TEST(ManifestSignature, SignedManifestVerifiesAndAnyChangeFails) {
  const std::string seed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
  std::string pub, error;
  // Ed25519 derives the public key from the seed alone, so a fixed seed gives a public key that
  // can be compared with a known text.
  auto sig = SignManifest(seed, "{\"code\":\"1\"}", &pub, &error);
  ASSERT_TRUE(sig) << error;
  EXPECT_EQ(pub, "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");  // RFC 8032 test 1
  // A line end after the signature is accepted, as a signature kept in a text file may have one.
  EXPECT_TRUE(VerifyManifestSignature(pub, "{\"code\":\"1\"}", *sig + "\n", &error)) << error;
  EXPECT_FALSE(VerifyManifestSignature(pub, "{\"code\":\"2\"}", *sig, &error));
  EXPECT_NE(error.find("does not match"), std::string::npos);
  // An empty signature fails on its form, with a different reason from a well-formed one that does
  // not match. 128 hexadecimal digits are the 64 bytes of an Ed25519 signature.
  EXPECT_FALSE(VerifyManifestSignature(pub, "{\"code\":\"1\"}", "", &error));
  EXPECT_NE(error.find("128 hexadecimal"), std::string::npos);
  EXPECT_FALSE(VerifyManifestSignature("12", "{}", *sig, &error));
  // The public key output may be null. A key text that is neither a hexadecimal seed nor PEM
  // yields no signature.
  EXPECT_FALSE(SignManifest("not a key", "{}", nullptr, &error));
}

TEST(ManifestSignature, SignsWithAPemKey) {
  // The key is new on each run, so there is no fixed public key to expect; the one SignManifest
  // derives has to verify its own signature.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ASSERT_TRUE(key);
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher and no passphrase, so the PEM text is written unencrypted.
  ASSERT_EQ(PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory owned by the BIO, so the text must be copied before
  // BIO_free.
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  EVP_PKEY_free(key);
  std::string pub, error;
  auto sig = SignManifest(pem, "{}", &pub, &error);
  ASSERT_TRUE(sig) << error;
  EXPECT_TRUE(VerifyManifestSignature(pub, "{}", *sig, &error)) << error;
}

}  // namespace
}  // namespace shoal
