#include "engine/io/Bytes.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

Bytes MakeBytes(std::vector<uint8_t> bytes) { return std::make_shared<VectorBuffer>(std::move(bytes)); }
Bytes MakeBytes(std::string bytes) { return std::make_shared<StringBuffer>(std::move(bytes)); }

Bytes CopyBytes(const void* data, size_t size) {
  std::vector<uint8_t> v(size);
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
  if (size == 0) {
    ::close(fd);
    return MakeBytes(std::string());
  }
  void* addr = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (addr == MAP_FAILED) return ReadFileBytes(path);
  return std::make_shared<MappedBuffer>(addr, size);
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return MakeBytes(std::move(s));
}

}  // namespace engine
