/*
 * Replaces files as a whole, cleans up after writes that were cut short, and checks relative names
 * against a root folder. WriteFileAtomic builds a hidden temporary file next to the target and
 * renames it into place once its data is on disk. TempName and IsInterruptedWriteName must agree
 * on the name pattern, since RemoveInterruptedWrites deletes whatever regular file matches it.
 * ResolveInside works apart from these: it vets the text of a name first and then compares
 * resolved paths.
 */
#include "engine/io/File.h"

#include <algorithm>
#include <cctype>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <random>

namespace fs = std::filesystem;

namespace engine {

namespace {

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::string TempName(const fs::path& target) {
  std::random_device rd;
  // The random value is padded to eight lowercase hex digits, the exact form that
  // IsInterruptedWriteName looks for. Change both together.
  return fmt::format(".{}.tmp{:08x}", target.filename().string(), rd());
}

// Makes the rename itself durable; failure here is not worth failing the write for.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

bool IsInterruptedWriteName(std::string_view name) {
  constexpr std::string_view kMark = ".tmp";
  // The shortest match has 14 characters: a dot, one character of the file name, ".tmp" and eight
  // digits. In ".a.tmp0012abcd" the digits are the last eight, and the mark starts at offset 14 -
  // 8 - 4 = 2.
  if (name.size() < 1 + 1 + kMark.size() + 8 || name.front() != '.') return false;
  std::string_view tail = name.substr(name.size() - 8);
  if (!std::all_of(tail.begin(), tail.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c));
      }))
    return false;
  return name.substr(name.size() - 8 - kMark.size(), kMark.size()) == kMark;
}

// Names of writes still in progress match too, so this must not run while WriteFileAtomic is at
// work below the same root. An error while walking ends the loop, and the count so far is
// returned.
size_t RemoveInterruptedWrites(const fs::path& root) {
  size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // is_regular_file looks through a link to its target, hence the separate link test.
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    if (!IsInterruptedWriteName(it->path().filename().string())) continue;
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

bool WriteFileAtomic(const fs::path& path, std::string_view bytes, std::string* error) {
  if (path.empty() || !path.has_filename())
    return Fail(error, fmt::format("cannot write '{}': not a file name", path.string()));
  fs::path folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return Fail(error, fmt::format("cannot create folder '{}': {}", folder.string(), ec.message()));
  }
  if (fs::is_directory(path, ec))
    return Fail(error, fmt::format("cannot write '{}': a folder is in the way", path.string()));

  // The temporary file shares the target's folder because rename cannot move a file between file
  // systems.
  fs::path temp = folder / TempName(path);
  // O_EXCL makes the open fail if the random name is already taken, so an existing file is not
  // overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, fmt::format("cannot write '{}': {}", path.string(), std::strerror(errno)));

  // Used while the descriptor is open. It reads errno before close and unlink can change it, then
  // removes the partial file.
  auto abandon = [&](const char* what) {
    int e = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(error,
                fmt::format("cannot write '{}': {} failed: {}", path.string(), what, std::strerror(e)));
  };
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write");
    }
    // write may accept fewer bytes than asked, so the pointer and the remainder advance by what
    // was taken. Empty input skips the loop and yields an empty file.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The flush has to come before the rename; otherwise a crash could leave the new name pointing
  // at data that never reached the disk.
  if (::fsync(fd) != 0) return abandon("flush");
  // A failed close does not go through abandon, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return Fail(error, fmt::format("cannot write '{}': close failed: {}", path.string(), std::strerror(e)));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return Fail(error, fmt::format("cannot write '{}': rename failed: {}", path.string(), std::strerror(e)));
  }
  SyncFolder(folder);
  return true;
}

bool WriteFileAtomic(const fs::path& path, const Bytes& bytes, std::string* error) {
  // A null buffer is written as an empty file.
  return WriteFileAtomic(path, bytes ? bytes->view() : std::string_view(), error);
}

std::optional<fs::path> ResolveInside(const fs::path& root, std::string_view name, std::string* error) {
  auto refuse = [&](std::string_view why) -> std::optional<fs::path> {
    if (error) {
      std::string shown(name);
      // The reason may quote a name that holds a NUL, so each one is shown as '?' to keep the text
      // readable.
      for (auto& c : shown)
        if (c == '\0') c = '?';
      *error = fmt::format("refused name '{}': {}", shown, why);
    }
    return std::nullopt;
  };
  if (name.empty()) return refuse("empty");
  if (name.find('\0') != std::string_view::npos) return refuse("contains a NUL");
  if (name.find('\\') != std::string_view::npos) return refuse("contains a backslash");
  if (name.front() == '/') return refuse("absolute");
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return refuse("starts with a drive letter");

  fs::path rel;
  size_t start = 0;
  // Walks the parts between slashes: "a//./b" yields "a", "", "." and "b", and rel becomes "a/b".
  // A trailing slash gives one last empty part, which is dropped.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return refuse("contains '..'");
    if (!part.empty() && part != ".") rel /= std::string(part);
    start = end + 1;
  }
  if (rel.empty()) return refuse("names no file");

  // A symbolic link below root may point elsewhere: compare what the name really reaches.
  fs::path joined = root / rel;
  std::error_code ec;
  // weakly_canonical resolves the links in the part of the path that exists and keeps the rest, so
  // names of files not yet created pass too.
  fs::path realRoot = fs::weakly_canonical(root.empty() ? fs::path(".") : root, ec);
  if (ec) return refuse("root folder cannot be resolved");
  fs::path real = fs::weakly_canonical(joined, ec);
  if (ec) return refuse("cannot be resolved");
  auto r = realRoot.begin(), p = real.begin();
  // Root must be a prefix of the real path, compared part by part: with root /data/app, the path
  // /data/app2/x fails at "app2", where a plain text prefix would match.
  for (; r != realRoot.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == realRoot.end()) break;  // trailing slash of root
    if (p == real.end() || *r != *p) return refuse("resolves outside its folder");
  }
  // Reached when a link below root leads back to root itself.
  if (p == real.end()) return refuse("names the folder itself");
  return joined;
}

}  // namespace engine
