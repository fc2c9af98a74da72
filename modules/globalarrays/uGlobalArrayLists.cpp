/*
 * Turns lists of array names, with includes, comments and patterns, into flat lists of names.
 * Expand sorts each entry by kind and calls Include for a list file, which loads the lines and
 * calls Expand again. Both append to one result, so included names land where the include stood.
 * The stack they share holds the files being read at that moment and stops cycles and deep
 * nesting.
 */
#include "modules/globalarrays/uGlobalArrayLists.h"

#include <algorithm>
#include <filesystem>

#include "controls/base/uControlServices.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Brings different spellings of one file to a single path, so that the stack comparison in Include
// can recognise it. If resolving fails, the path is used as given.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

void Expand(TuComponent* AModule, const std::vector<std::string>& ASource, std::vector<std::string>& AResult,
            std::vector<std::string>& AStack);

void Include(TuComponent* AModule, const std::string& ATyped, std::vector<std::string>& AResult,
             std::vector<std::string>& AStack) {
    std::string path = CommandAbsolutePath(ATyped);
    if (!uFileExists(path)) LocateDocumentFile(path, AModule);
    if (!uFileExists(path)) {
        TraceError("the global-array list file doesn't exist : " + ATyped, true);
        return;
    }
    // Resolved before the consent test, so that the folder tested is the one the file is then read
    // from.
    const std::string real = Canonical(path);
    if (!ConsentToFileFolder(real, TFileFrom::Patch)) {
        TraceError("the global-array list file is outside the allowed folders : " + ATyped, true);
        return;
    }
    // Only files still open up the chain count: A including B including A is refused, while A
    // including B twice in a row is accepted, since B is popped in between.
    if (std::find(AStack.begin(), AStack.end(), real) != AStack.end()) {
        TraceError("the global-array list file includes itself : " + ATyped, true);
        return;
    }
    if (int32_t(AStack.size()) >= GlobalArrayListIncludeDepth) {
        TraceError("the global-array list files are nested too deep : " + ATyped, true);
        return;
    }
    TStringList lines;
    if (!uFileLoadLines(real, lines, GlobalArrayListMaxBytes)) {
        TraceError("the global-array list file cannot be read : " + ATyped, true);
        return;
    }
    AStack.push_back(real);
    Expand(AModule, lines, AResult, AStack);
    AStack.pop_back();
}

void Expand(TuComponent* AModule, const std::vector<std::string>& ASource, std::vector<std::string>& AResult,
            std::vector<std::string>& AStack) {
    for (const std::string& raw : ASource) {
        const std::string entry = TrimControls(raw);
        const std::string up = UpperCaseASCII(entry);
        // The keyword is matched in upper case, but the path is cut from entry to keep its case.
        // Includes and comments are tested before patterns, because a "." in a path or remark
        // would otherwise start a search.
        if (StartsWith(up, "INCLUDE:")) {
            Include(AModule, TrimControls(entry.substr(entry.find(':') + 1)), AResult, AStack);
        } else if (StartsWith(up, "//")) {
            continue;
        } else if (up.find_first_of("*.") != std::string::npos) {
            // The search clears the list it fills, so it gets its own, and the matches are then
            // appended.
            std::vector<std::string> found;
            globalArraySearch(up, found);
            AResult.insert(AResult.end(), found.begin(), found.end());
        } else if (!up.empty()) {
            AResult.push_back(up);
        }
    }
}

} // namespace

void globalArrayExpandList(TuComponent* AModule, const std::vector<std::string>& ASource,
                           std::vector<std::string>& AResult) {
    std::vector<std::string> stack;
    Expand(AModule, ASource, AResult, stack);
}

std::vector<std::string> globalArrayExpandListText(TuComponent* AModule, const std::string& AText) {
    std::vector<std::string> out;
    const std::string t = TrimControls(AText);
    if (t.empty()) return out;
    globalArrayExpandList(AModule, SplitCommaText(t, true), out);
    return out;
}

// The comparison is case-sensitive, and an empty AName is reported as not in the list.
bool globalArrayIsNotInList(const std::string& AName, const std::vector<std::string>& AList) {
    for (const std::string& e : AList)
        if (!e.empty() && e == AName) return false;
    return true;
}

} // namespace tarvo
