#pragma once
// Writes a batch of export files quickly and safely: every file goes to a temporary file beside it,
// all of them reach the disk together, then each is renamed over its target and each folder is
// synced once. A crash leaves every target either as it was or as written. The folders must exist:
// a batch whose folders are missing writes nothing and names every missing folder.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace shoal {

// A batch that could not be written: the file system's reason, or the missing folders.
class ExportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExportFile {
  std::filesystem::path path;
  std::string bytes;
};

// The folders of `files` that are not there, each once, in the order first named.
std::vector<std::filesystem::path> MissingFolders(const std::vector<ExportFile>& files);
// "the folder A does not exist" / "the folders A, B do not exist"; empty when none is missing.
std::string MissingFoldersText(const std::vector<std::filesystem::path>& missing);

// Throws ExportWriteError. When it throws before any rename, nothing was changed and no temporary
// file is left; a rename that fails part-way leaves the files renamed before it written (named in
// the message) and the rest untouched.
void WriteExportBatch(const std::vector<ExportFile>& files);

}  // namespace shoal
