/*
 * Checks atomic file replacement and the resolving of relative names under a root folder, using
 * real files in a temporary folder per test. The write tests provoke failures through POSIX means:
 * file-size limits, a killed child process and folder permissions. They then compare the old
 * contents and count directory entries to detect leftovers. Limits and signal handlers belong to
 * the whole process, so a test that changes them in the parent has to put them back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "engine/core/App.h"
#include "engine/io/File.h"
#include "engine/platform/Paths.h"
#include "tests/support/TempDir.h"

using namespace engine;
using shoal::test::ReadFile;
using shoal::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Counts one level only: a subfolder is one entry, and dot files count too, so a leftover
// temporary file shows up.
size_t CountEntries(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(WriteFileAtomic, CreatesFoldersAndReplaces) {
  TempDir tmp;
  fs::path target = tmp / "a/b/c.bin";
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("first"), &error)) << error;
  EXPECT_EQ(ReadFile(target), "first");
  ASSERT_TRUE(WriteFileAtomic(target, MakeBytes(std::string("second")), &error)) << error;
  EXPECT_EQ(ReadFile(target), "second");
  ASSERT_TRUE(WriteFileAtomic(target, Bytes(), &error)) << error;  // an empty file is a file
  EXPECT_EQ(fs::file_size(target), 0u);
  // Three writes leave just the target, so no temporary file survived.
  EXPECT_EQ(CountEntries(target.parent_path()), 1u);
}

// A write that fails halfway (the file-size limit cuts it off) leaves the old file whole and no
// temporary file behind.
TEST(WriteFileAtomic, FailedWriteKeepsOldFile) {
  TempDir tmp;
  fs::path target = tmp / "keep.bin";
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("old contents")));

  // By default, exceeding the limit kills the process with this signal. Ignored, it lets the write
  // fail with an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit drops; the hard limit stays, so an unprivileged process can raise it
  // again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool ok = WriteFileAtomic(target, std::string(64 * 1024, 'x'), &error);
  // Restored before the checks, so that output they write is not cut off by the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("keep.bin"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(CountEntries(tmp.path()), 1u);
}

// A writer killed between the write and the rename (here by the file-size limit's signal) leaves its
// temporary file; the next start of an app on that data folder removes it, and only it.
TEST(WriteFileAtomic, TemporaryFileOfAKilledWriteIsRemovedOnTheNextStart) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  ASSERT_TRUE(WriteFileAtomic(data / "sub/keep.bin", std::string_view("old contents")));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit none{0, 0}, small{4096, 4096};
    // Death by SIGXFSZ can dump core; a zero limit prevents the file.
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    (void)WriteFileAtomic(data / "sub/keep.bin", std::string(64 * 1024, 'x'));
    // Reached only if the write was not killed. It leaves without running destructors, so the
    // child does not delete the temporary folder the parent still uses.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(CountEntries(data / "sub"), 2u);  // the target and the orphan
  // Each name differs from a temporary file's in one respect: no hex suffix, no leading dot,
  // upper-case digits, or seven digits instead of eight.
  for (const char* lookAlike : {".notes.tmp", "x.tmp0badcafe", ".y.tmp0BADCAFE", ".z.tmp0badcaf"})
    shoal::test::WriteFile(data / lookAlike, "mine");

  AppOptions o;
  o.manualClock = true;
  o.dataDir = data;
  App app(o);
  (void)app.Get<Paths>().persistentDataPath();
  EXPECT_EQ(CountEntries(data / "sub"), 1u);
  EXPECT_EQ(ReadFile(data / "sub/keep.bin"), "old contents");
  EXPECT_EQ(CountEntries(data), 5u);  // sub/ and the four look-alikes
}

TEST(WriteFileAtomic, RefusesWhatCannotBeWritten) {
  TempDir tmp;
  fs::create_directories(tmp / "folder");
  shoal::test::WriteFile(tmp / "plain", "x");
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(tmp / "folder", std::string_view("x"), &error));
  EXPECT_NE(error.find("folder"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileAtomic(tmp / "plain/child", std::string_view("x"), &error));  // parent is a file
  EXPECT_EQ(ReadFile(tmp / "plain"), "x");

  if (geteuid() != 0) {  // permissions do not bind root
    fs::path ro = tmp / "ro";
    fs::create_directories(ro);
    shoal::test::WriteFile(ro / "f", "old");
    // The file itself stays writable, but nothing can be created or renamed in its folder, so the
    // replacement has to fail.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteFileAtomic(ro / "f", std::string_view("new"), &error));
    // Write permission is needed again before the folder's contents can be deleted.
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_EQ(ReadFile(ro / "f"), "old");
    EXPECT_EQ(CountEntries(ro), 1u);
  }
}

TEST(ResolveInside, TableOfNames) {
  TempDir tmp;
  fs::path root = tmp / "data";
  fs::create_directories(root / "sub");
  fs::create_directories(tmp / "elsewhere");
  // A link inside the root that leads out of it: "link/escape.txt" looks harmless as text and is
  // refused only if links are followed.
  fs::create_directory_symlink(tmp / "elsewhere", root / "link");

  struct Case {
    std::string name;
    const char* expect;  // the joined relative path, or nullptr when refused
  };
  // Accepted names need not exist, and come back with doubled slashes and "." parts removed. Dots
  // within a longer name are ordinary, but a ".." part is refused even when, as in "a/..", it
  // would stay at the root. Backslashes and drive prefixes are refused on this platform too. The
  // explicit length of 3 keeps the embedded null character in the string.
  const std::vector<Case> cases = {
      {"lua.ab", "lua.ab"},
      {"ui/main.ab", "ui/main.ab"},
      {"sub//x/./y.txt", "sub/x/y.txt"},
      {"./a", "a"},
      {"a..b", "a..b"},
      {"...", "..."},
      {"", nullptr},
      {".", nullptr},
      {"/etc/passwd", nullptr},
      {"..", nullptr},
      {"../x", nullptr},
      {"a/../../x", nullptr},
      {"a/..", nullptr},
      {"a\\b", nullptr},
      {"..\\x", nullptr},
      {"C:/x", nullptr},
      {"c:x", nullptr},
      {std::string("a\0b", 3), nullptr},
      {"link/escape.txt", nullptr},
  };
  for (auto& c : cases) {
    std::string error;
    auto got = ResolveInside(root, c.name, &error);
    if (c.expect) {
      // Stops the test on a refusal, since the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << "'" << c.name << "': " << error;
      EXPECT_EQ(*got, root / c.expect) << c.name;
    } else {
      // The streamed message is evaluated only when the check fails, which is when got holds a
      // value.
      EXPECT_FALSE(got.has_value()) << "'" << c.name << "' was accepted as " << got->string();
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

}  // namespace
