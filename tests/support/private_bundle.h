#pragma once
// A private copy of a built bundle for a program started by a test or a
// benchmark: the executables hard-linked (the program finds its bundle from
// the path it was started by), everything else copied, Config and Log empty
// folders of the copy's own, so that nothing the program writes reaches the
// build's bundle.
#include <filesystem>

namespace tarvo::test {

// AFrom and ATo are bundles' "Contents" folders; ATo is made.
void CopyBundleContents(const std::filesystem::path& AFrom, const std::filesystem::path& ATo);

// Takes the copy's resources and executables away again, keeping what the
// program wrote (Config and Log) for a person to read.
void RemoveBundleCopy(const std::filesystem::path& ATo);

} // namespace tarvo::test
