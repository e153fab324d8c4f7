// LCC: files and textures.
#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "engine/assets/Texture2D.h"
#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "engine/platform/Paths.h"
#include "scriptapi/LCC.h"

namespace fs = std::filesystem;

namespace shoal {

namespace {

// The local date and time in the platform's default text form, with "/", " " and ":" made "_".
std::string PictureName() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // The text is 10 characters of date, a space and 8 of time, well within the buffer. The loop
  // below then turns 14:05:09 into 14_05_09, as a slash would otherwise split the file name into
  // directories.
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
  std::string name = text;
  for (char& c : name)
    if (c == '/' || c == ' ' || c == ':') c = '_';
  return name;
}

void Write(const fs::path& path, const engine::Bytes& bytes, const std::string& encodeError) {
  // Null bytes mean that encoding failed; throwing first leaves a file already at `path`
  // untouched.
  if (!bytes) throw std::runtime_error(fmt::format("cannot encode the texture: {}", encodeError));
  std::string error;
  if (!engine::WriteFileAtomic(path, bytes, &error)) throw std::runtime_error(error);
}

}  // namespace

std::shared_ptr<engine::Texture2D> LCC::LoadTextureFromFile(const std::string& filePath) {
  engine::Bytes bytes = engine::ReadFileBytes(filePath);
  if (!bytes) throw std::runtime_error(fmt::format("cannot read {}", filePath));
  // The texture is named after the file without directory and extension: icons/star.png gives
  // "star".
  auto texture = std::make_shared<engine::Texture2D>(1, 1, fs::path(filePath).stem().string());
  std::string error;
  // Bytes that do not decode leave the 1 by 1 texture as it was made; the failure is logged.
  if (!texture->LoadImage(bytes, &error))
    engine::LogError(fmt::format("LoadTextureFromFile: {} does not decode as an image: {}", filePath, error));
  return texture;
}

void LCC::SaveTexture(const std::string& path, const engine::Texture2D& texture) {
  std::string error;
  engine::Bytes png = texture.EncodeToPNG(&error);
  Write(path, png, error);
}

std::string LCC::SaveTexture(const engine::Texture2D& texture) {
  const fs::path& dir = engine::Paths::Current().persistentDataPath();
  std::string stem = PictureName();
  // If a.jpg is taken, the loop below tries a_2.jpg, then a_3.jpg, until a name is free. A failing
  // existence check also ends it, and the write then reports the problem.
  fs::path path = dir / (stem + ".jpg");
  std::error_code ec;
  // Two pictures in one second must not overwrite each other.
  for (int n = 2; fs::exists(path, ec); ++n) path = dir / fmt::format("{}_{}.jpg", stem, n);
  std::string error;
  engine::Bytes jpg = texture.EncodeToJPG(75, &error);
  Write(path, jpg, error);
  return path.string();
}

void LCC::CreateDirectory(const std::string& path) {
  std::error_code ec;
  // An existing directory counts as success.
  if (fs::is_directory(path, ec)) return;
  // Creates missing parents too. The outcome is judged by the error code and a second directory
  // check, because the return value is also false when there was nothing to create.
  fs::create_directories(path, ec);
  if (ec || !fs::is_directory(path))
    throw std::runtime_error(
        fmt::format("{}: {}", path, ec ? ec.message() : std::string("a file of that name is in the way")));
}

}  // namespace shoal
