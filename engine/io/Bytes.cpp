/*
 * Wraps memory from different sources behind one read-only, reference-counted buffer type. The
 * MakeBytes overloads take over a vector or string by moving it, CopyBytes duplicates raw memory
 * first, and MapFile lets the kernel page the file in. ReadFileBytes reads through a descriptor
 * under a size limit and also serves MapFile when mapping fails. The last Bytes reference to go
 * frees the memory or unmaps the file.
 */
#include "engine/io/Bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

class VectorBuffer final : public ByteBuffer {
 public:
  explicit VectorBuffer(std::vector<uint8_t> v) : m_Bytes(std::move(v)) {}
  const uint8_t* data() const override { return m_Bytes.data(); }
  size_t size() const override { return m_Bytes.size(); }

 private:
  std::vector<uint8_t> m_Bytes;
};

class StringBuffer final : public ByteBuffer {
 public:
  explicit StringBuffer(std::string s) : m_Bytes(std::move(s)) {}
  const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(m_Bytes.data()); }
  size_t size() const override { return m_Bytes.size(); }

 private:
  std::string m_Bytes;
};

// Owns the mapping it is given: the destructor unmaps it, so pointers from data() are valid only
// while some Bytes still holds the buffer.
class MappedBuffer final : public ByteBuffer {
 public:
  MappedBuffer(void* addr, size_t size) : m_Addr(addr), m_Size(size) {}
  ~MappedBuffer() override {
    if (m_Addr) munmap(m_Addr, m_Size);
  }
  const uint8_t* data() const override { return static_cast<const uint8_t*>(m_Addr); }
  size_t size() const override { return m_Size; }

 private:
  void* m_Addr;
  size_t m_Size;
};

}  // namespace

Bytes MakeBytes(std::vector<uint8_t> bytes) {
  return std::make_shared<VectorBuffer>(std::move(bytes));
}
Bytes MakeBytes(std::string bytes) {
  return std::make_shared<StringBuffer>(std::move(bytes));
}

Bytes CopyBytes(const void* data, size_t size) {
  std::vector<uint8_t> v(size);
  // The size test keeps a null pointer with size 0 away from memcpy, which requires valid pointers
  // even for zero bytes.
  if (size) std::memcpy(v.data(), data, size);
  return MakeBytes(std::move(v));
}

Bytes MapFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  size_t size = static_cast<size_t>(st.st_size);
  // mmap rejects a length of zero, so an empty file gets an ordinary empty buffer instead; null
  // stays reserved for failure.
  if (size == 0) {
    ::close(fd);
    return MakeBytes(std::string());
  }
  void* addr = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  // A mapping outlives its descriptor, which is why the file is already closed here. The fallback
  // opens the path afresh and is bound by the default kMaxReadBytes, a limit that the mapping
  // itself does not have.
  if (addr == MAP_FAILED) return ReadFileBytes(path);
  return std::make_shared<MappedBuffer>(addr, size);
}

Bytes ReadFileBytes(const std::filesystem::path& path, std::string* error, size_t maxBytes) {
  auto fail = [&](std::string why) -> Bytes {
    if (error) *error = std::move(why);
    return nullptr;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    int e = errno;
    ::close(fd);
    return fail(std::strerror(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail("is a folder");
  }
  // The size on disk is checked before anything is read (a sparse file may claim gigabytes), and
  // again while reading, for files that grow or report no size (pipes, /proc).
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return fail("larger than " + std::to_string(maxBytes) + " bytes (" + std::to_string(st.st_size) +
                " bytes)");
  }
  std::string s;
  if (S_ISREG(st.st_mode)) s.reserve(static_cast<size_t>(st.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal that interrupts the read before any data arrives is no error; the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return fail(std::strerror(e));
    }
    if (n == 0) break;
    // Checked before appending, so the string never grows past the limit. With maxBytes 100000, a
    // first chunk of 65536 is kept, and a second of 40000 would make 105536 and is refused.
    if (s.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      return fail("larger than " + std::to_string(maxBytes) + " bytes");
    }
    s.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return MakeBytes(std::move(s));
}

}  // namespace engine
