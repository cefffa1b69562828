// Copying an entry with everything below it. Nothing is merged into or written over: the
// top of the copy claims a free numbered name, folders are made with mkdir and files
// with O_EXCL, each with its source's permission bits (without set-id and sticky bits; a
// folder's only once its contents are in). Data moves inside the kernel where it can, holes stay
// holes, and a file is copied to its end, whatever size it reported. The descriptors a
// copy holds are bounded whatever the depth of the tree.
#pragma once

#include <sys/stat.h>

#include <string>

#include "orvel/base/result.h"

namespace orvel::files {

// Follow: links are copied as what they point to (a copy); a link back to a folder
// being copied ends the copy with the system's "too many levels" text.
// Keep: links are made again as links (a move between drives).
enum class Links { Follow, Keep };
// Fresh: the copy's times are its own (a copy). Kept: it takes its source's modification
// times (a move between drives).
enum class Times { Fresh, Kept };

inline constexpr std::string_view kNotAFileError =
    "the source path is neither a regular file nor a symlink to a regular file";

// Copies `source` to the first free name among `target` and its numbered names, making
// the folders above `target` when the source is a folder. Gives the path used.
ov::Result<std::string> copy_to_free_name(const std::string& source, const std::string& target, Links links,
                                          Times times);

// Copies the data of the open file `in` (described by `source`) into the empty file
// `out`, from the start, keeping holes. `clone` says whether to try sharing the blocks
// first, and is cleared when the destination's file system cannot.
ov::Status copy_file_data(int in, int out, const struct stat& source, bool& clone);

}  // namespace orvel::files
