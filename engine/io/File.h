#pragma once
// File writes that never leave half a file behind, and the path join that keeps names from outside
// (manifests, bundles, servers) inside their folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/Bytes.h"

namespace engine {

// Writes `bytes` to `path`: to a temporary file in the same folder, flushed to disk, then renamed
// over the target, so a crash leaves the old file or the new one. Creates missing parent folders.
// On failure returns false with a clear text in `error`; the old file, if any, is untouched and no
// temporary file is left.
[[nodiscard]] bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                                   std::string* error = nullptr);
[[nodiscard]] bool WriteFileAtomic(const std::filesystem::path& path, const Bytes& bytes,
                                   std::string* error = nullptr);

// Removes, below `root`, the temporary files that WriteFileAtomic leaves when the process dies
// between the write and the rename (".<name>.tmp<8 hex digits>"). Symbolic links are not followed.
// Returns how many were removed; folders that cannot be read are skipped.
size_t RemoveInterruptedWrites(const std::filesystem::path& root);
// True for a name WriteFileAtomic gives its temporary files.
bool IsInterruptedWriteName(std::string_view fileName);

// Joins `root` and a relative name that came from outside. Refuses (empty result, reason in
// `error`) a name that is empty, absolute, has a ".." part, a backslash, a drive letter or a NUL,
// or that resolves outside `root` through a symbolic link. "." parts
// and repeated slashes are dropped. The result is `root` / the cleaned name.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& root,
                                                   std::string_view relativeName,
                                                   std::string* error = nullptr);

}  // namespace engine
