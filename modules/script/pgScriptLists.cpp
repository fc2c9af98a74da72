// String lists and file search of scripts, and the folders their file
// routines may touch.
//
// A list is a host object held by the handle's `SL` slot: it goes when the
// last script value that refers to it goes (SLFree, a recompilation, the
// module's end), so a script that forgets SLFree leaks nothing, and its bytes
// count against the script's memory quota.
//
// Scripts come with documents: their file routines stay inside the user's
// document folders, the patch's folder and the program's temporary folder
// (and read the bundle), compared after "..", "." and links are resolved,
// unless the expert setting "scripts may use any file" is on (never in kiosk
// mode). No file routine runs on the block path.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/patch/uPatch.h"
#include "modules/script/pgScript.h"

namespace tarvo {

namespace {

namespace fs = std::filesystem;
using R = TScriptHostRoutine;

// Load limit in MiB, used when the expert setting holds zero or a negative number.
constexpr int64_t DefaultLoadLimitMB = 16;
constexpr int64_t DefaultSearchLimit = 100000;
// The flat charge makes empty items count too. The items "ab" and "" cost 2 + 32 and 0 + 32,
// together 66 bytes, so a script cannot grow a list of empty strings without meeting its quota.
constexpr int64_t ItemOverhead = 32; // bytes counted per item besides its text

// The list object that a script handle shares through its `o` slot. Counted holds what this list
// has added to Mem->Used. Replace keeps the two in step and the destructor gives the amount back,
// so code that changes the size of Items has to go through Replace.
struct TScriptStringList : TScriptHostObject {
    explicit TScriptStringList(TScriptMemory* AMem) : Mem(AMem) {}
    ~TScriptStringList() override {
        // Runs when the last handle lets go of the list. Mem is a plain pointer that this object
        // does not own, so the memory record has to outlive the lists charged to it.
        if (Mem) Mem->Used -= Counted;
    }
    std::vector<std::string> Items;
    TScriptMemory* Mem;
    int64_t Counted = 0;
};

// The quota charge for a set of items, worked out afresh each time. It counts text sizes and not
// string capacities, so the same items give the same charge however they were built.
int64_t Bytes(const std::vector<std::string>& AItems) {
    int64_t n = 0;
    for (const std::string& s : AItems)
        n += int64_t(s.size()) + ItemOverhead;
    return n;
}

// The list behind a handle; null when it has none.
TScriptStringList* ListOf(TScriptSlot& AHandle) {
    // The kind is tested before the cast, and the dynamic_cast then gives null for a host object
    // of another type. Callers therefore need just one null test for an empty handle and for a
    // wrong one.
    return AHandle.o && AHandle.o->Kind == TScriptObj::okHost
               ? dynamic_cast<TScriptStringList*>(AHandle.o.get())
               : nullptr;
}

// Makes ANew the list's items when the quota allows; otherwise the list stays and the procedure fails.
void Replace(TScriptHostCall& C, TScriptStringList& L, std::vector<std::string> ANew) {
    // The new total is the present use minus this list's old share plus the new share. With 900
    // used, 100 of it by this list, and 250 needed, the check is made on 1050. The code after the
    // check relies on Fail leaving the routine, so that nothing is stored past the quota.
    const int64_t bytes = Bytes(ANew);
    if (L.Mem) {
        if (L.Mem->Used - L.Counted + bytes > L.Mem->Quota) C.Fail("script memory quota exceeded");
        L.Mem->Used += bytes - L.Counted;
    }
    L.Counted = bytes;
    L.Items = std::move(ANew);
}

// Case folded the same way on every machine: ASCII letters only, then bytes.
int FoldCompare(const std::string& A, const std::string& B) {
    // Works on unsigned values, so the bytes of UTF-8 characters above 127 sort after ASCII and
    // are compared unfolded. 'Z' (90) becomes 122, the value of 'z', while '_' (95) stays below
    // the folded letters.
    auto fold = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + 32 : u;
    };
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        const int a = fold(A[i]), b = fold(B[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // When one text is the start of the other, the shorter comes first: "ab" against "ABC" gives
    // -1, and "ab" against "AB" gives 0.
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// Each item is ended by a line feed, the last one included. An empty list therefore gives an empty
// text, and a list with one empty item gives a single line feed. Since every item is ended,
// SLAppendToFile can add a further block without joining two lines.
std::string TextForm(const std::vector<std::string>& AItems) {
    std::string s;
    for (const std::string& i : AItems)
        s += i + "\n";
    return s;
}

// Takes the text by value because a leading UTF-8 byte-order mark is cut off in place. Left there,
// the mark would become part of the first item and spoil comparisons with it.
std::vector<std::string> TextLines(std::string AText) {
    if (AText.rfind("\xEF\xBB\xBF", 0) == 0) AText.erase(0, 3);
    return SplitLines(AText);
}

// Makes a relative path absolute against the current folder. On an error the path comes back
// unchanged, so the caller still has something to compare or to report.
std::string Absolute(const std::string& APath) {
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(APath), ec);
    return ec ? APath : p.string();
}

// A setting of zero or below does not mean "unlimited": it falls back to the default of 100000
// entries.
int64_t SearchLimit() {
    const int32_t n = ExpertPolicy.ScriptFileSearchLimit;
    return n > 0 ? n : DefaultSearchLimit;
}

} // namespace

bool TpgScript::ScriptFileAllowed(const std::string& APath, bool AWrite) {
    // Comes before the expert setting, so even a script that may use any file gets no file access
    // while it runs on the block path.
    if (FOnBlockPath) {
        ScriptError(APath, "file routines are refused in Process");
        return false;
    }
    // Kiosk mode outranks the expert setting: with both on, the folder check below still applies.
    if (ExpertPolicy.ScriptsMayUseAnyFile.IsOn() && !KioskPolicy.State.IsOn()) return true;
    std::vector<std::string> folders = {DocumentsFolder(), uFileGetMusicFolder(), uFileGetMoviesFolder(),
                                        TarvoSettings.TempPath};
    // A patch without a file name adds no folder. Its name is made absolute first, so that the
    // extracted folder can be compared with the absolute path below.
    if (TuPatch* p = OwnerPatch(); p && !p->GetFileName().empty())
        folders.push_back(uFileExtractDir(Absolute(p->GetFileName())));
    // The program's own folder joins the list for reading only. A write there is refused unless
    // another listed folder contains it.
    if (!AWrite) folders.push_back(TarvoSettings.ApplicationPath);
    // A path a folder itself or below one; a child name that cannot exist lets the folder itself pass.
    const std::string abs = Absolute(APath);
    if (PathInsideFolders(abs, folders) || PathInsideFolders(abs + "/\x01", folders)) return true;
    ScriptError(APath, "file access refused");
    return false;
}

void TpgScript::StringListRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    // The two searches and CreateDir have a path as argument 0, so they must branch off before
    // that argument is read as a list handle.
    if (ARoutine == R::FindFiles || ARoutine == R::FindDirectories) {
        FindRoutine(ARoutine, C);
        return;
    }
    if (ARoutine == R::CreateDir) {
        const std::string dir = C.Str(0);
        // An empty name is ignored without a trace, while a folder outside the allowed ones is
        // reported by ScriptFileAllowed.
        if (!dir.empty() && ScriptFileAllowed(dir, true)) uFileForceDir(dir);
        return;
    }
    TScriptSlot& handle = C.StringListHandle(0);
    if (ARoutine == R::SLCreate) {
        // Assigning the new list drops this handle's hold on an earlier one, so calling SLCreate
        // twice on one variable keeps just the second list. The list starts with nothing charged,
        // as it has no items.
        handle.o = std::make_shared<TScriptStringList>(C.Mem());
        handle.i = 0;
        return;
    }
    TScriptStringList* L = ListOf(handle);
    if (!L) {
        if (ARoutine == R::SLGetStrings) C.ResultStr("");
        if (ARoutine == R::SLIndexOf) C.ResultInt(0);
        return;
    }
    // This refers to the live items, and count is taken before any change. Replace moves a new
    // vector into the same place, so count is stale afterwards; the cases below return right after
    // Replace.
    std::vector<std::string>& items = L->Items;
    const int32_t count = int32_t(items.size());
    switch (ARoutine) {
    case R::SLFree:
        // Only this handle is emptied. A copy of the handle in another script variable keeps the
        // list and its quota charge alive until that copy goes too.
        handle.o.reset();
        handle.i = 0;
        return;
    case R::SLSort:
    case R::SLSortDesc: {
        const bool desc = ARoutine == R::SLSortDesc;
        // Sorts in place without Replace, because reordering leaves the byte count as it was.
        // Items that differ only in ASCII case compare as equal and keep their order, in
        // descending order as well, since that test is a strict "greater" and not a reversed
        // result.
        std::stable_sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
            return desc ? FoldCompare(a, b) > 0 : FoldCompare(a, b) < 0;
        });
        return;
    }
    case R::SLClear:
        Replace(C, *L, {});
        return;
    case R::SLAdd: {
        // The change is made on a copy so that Replace can check the quota before the list is
        // touched. An add therefore costs time in proportion to the whole list.
        std::vector<std::string> n = items;
        n.push_back(C.Str(1));
        Replace(C, *L, std::move(n));
        return;
    }
    case R::SLDelete: {
        const int32_t i = C.Int(1);
        // A bad index ends the procedure with an error here, unlike SLSetStrings, which ignores a
        // negative index and only traces one past the end. The erase below depends on the index
        // being valid.
        if (i < 0 || i >= count) C.Fail("List index out of bounds (" + std::to_string(i) + ")");
        std::vector<std::string> n = items;
        n.erase(n.begin() + i);
        Replace(C, *L, std::move(n));
        return;
    }
    case R::SLSetCommaText:
        Replace(C, *L, SplitCommaText(C.Str(1), true));
        return;
    case R::SLSetText:
        Replace(C, *L, TextLines(C.Str(1)));
        return;
    case R::SLSetStrings: {
        const int32_t i = C.Int(1);
        if (i < 0) return;
        if (i >= count) {
            TraceWarning("[script] invalid index in TStringList");
            return;
        }
        std::vector<std::string> n = items;
        n[size_t(i)] = C.Str(2);
        Replace(C, *L, std::move(n));
        return;
    }
    case R::SLGetStrings: {
        const int32_t i = C.Int(1);
        // An index outside the list reads as an empty text and raises no error.
        C.ResultStr(i >= 0 && i < count ? items[size_t(i)] : std::string());
        return;
    }
    case R::SLGetCommaText:
        C.ResultStr(JoinCommaText(items, true));
        return;
    case R::SLGetText:
        C.ResultStr(TextForm(items));
        return;
    case R::SLIndexOf: {
        const std::string v = C.Str(1);
        // Stays at -1 when nothing matches. The loop stops at the first hit, and the comparison
        // folds ASCII case, so "Kick" finds "KICK".
        int32_t at = -1;
        for (int32_t i = 0; i < count && at < 0; ++i)
            if (FoldCompare(items[size_t(i)], v) == 0) at = i;
        C.ResultInt(at);
        return;
    }
    case R::SLCount:
        C.ResultInt(count);
        return;
    case R::SLSaveToFile:
    case R::SLAppendToFile: {
        const std::string f = C.Str(1);
        // A refused path has already been reported, so the routine just returns and the script's
        // procedure goes on.
        if (!ScriptFileAllowed(f, true)) return;
        // Binary mode keeps the line feeds as single bytes on every platform. Without the append
        // flag the stream empties an existing file first.
        std::ofstream out(f, ARoutine == R::SLAppendToFile ? std::ios::binary | std::ios::app
                                                           : std::ios::binary);
        out << TextForm(items);
        // Closed before the test because buffered text may reach the disk only now; a write error
        // that shows at this point would otherwise be missed.
        out.close();
        if (!out) C.Fail("Cannot create file \"" + f + "\"");
        return;
    }
    case R::SLLoadFromFile: {
        const std::string f = C.Str(1);
        if (!ScriptFileAllowed(f, false)) return;
        std::error_code ec;
        // The error-code form does not throw. A missing file, a folder or a device fails here,
        // before its size is asked for or it is opened.
        if (!fs::is_regular_file(f, ec)) C.Fail("Cannot open file \"" + f + "\"");
        const int64_t limitMB = ExpertPolicy.ScriptFileLoadLimitMB > 0
                                    ? int64_t(ExpertPolicy.ScriptFileLoadLimitMB)
                                    : DefaultLoadLimitMB;
        const auto size = fs::file_size(f, ec);
        // The size is checked before reading, so a huge file does not get into memory. With the
        // default of 16 the largest accepted file has 16 * 1024 * 1024 = 16777216 bytes.
        if (ec || int64_t(size) > limitMB * 1024 * 1024)
            C.Fail("File \"" + f + "\" is larger than the " + std::to_string(limitMB) +
                   " MiB a script may load");
        std::ifstream in(f, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) C.Fail("Cannot open file \"" + f + "\"");
        // The lines still have to fit the memory quota; when they do not, the list keeps its
        // former items.
        Replace(C, *L, TextLines(std::move(text)));
        return;
    }
    default:
        return;
    }
}

void TpgScript::FindRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    const bool files = ARoutine == R::FindFiles;
    // FindFiles takes folder, extensions, recursive and list; FindDirectories has no extensions,
    // so its later arguments sit one place earlier.
    const int resultArg = files ? 3 : 2;
    TScriptStringList* L = ListOf(C.StringListHandle(resultArg));
    if (!L) {
        ScriptError(files ? "FindFile" : "FindDirectories", "StringList invalid (nil)");
        return;
    }
    // Emptied before the access check, so a refused search leaves an empty list and not the
    // results of an earlier one.
    Replace(C, *L, {});
    std::string dir = C.Str(0);
    if (!ScriptFileAllowed(dir, false)) return;
    dir = Absolute(dir);
    // Paths are built below by plain joining, so the folder has to end in a slash.
    if (dir.empty() || dir.back() != '/') dir += '/';
    const bool recursive = C.Bool(files ? 2 : 1);
    std::vector<std::string> exts;
    if (files) {
        // Extensions may be given with or without the dot: "wav,.mp3" matches both ".wav" and
        // ".mp3". The comparison is case-sensitive, and an empty list of extensions means every
        // file.
        exts = SplitCommaText(C.Str(1), true);
        if (exts.empty()) exts.push_back("*");
    }
    const int64_t limit = SearchLimit();
    // Shared by all levels of the recursion and counting each entry met, matching or not, so the
    // limit bounds the work done and not just the number of results.
    int64_t seen = 0;
    bool stopped = false;
    std::vector<std::string> found;
    // Depth first, a folder's inside at the moment it is met; links to folders are never followed.
    std::function<void(const std::string&)> scan = [&](const std::string& folder) {
        // Each folder has its own error code: one that cannot be read ends its own loop, and the
        // search goes on with its siblings.
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !stopped; it.increment(ec)) {
            if (++seen > limit) {
                stopped = true;
                return;
            }
            const std::string path = folder + it->path().filename().string();
            std::error_code sec;
            // Describes the entry itself and not what it points to, so a link to a folder does not
            // count as a directory here and the recursion cannot run in circles through links.
            const fs::file_status st = it->symlink_status(sec);
            if (fs::is_directory(st)) {
                if (!files) found.push_back(path);
                if (recursive) scan(path + "/");
                continue;
            }
            // In a file search a link to a folder is dropped, while a link to a file is kept under
            // the link's own name.
            if (!files || (fs::is_symlink(st) && fs::is_directory(it->status(sec)))) continue;
            const std::string name = it->path().filename().string();
            const size_t dot = name.rfind('.');
            // The extension runs from the last dot and includes it: "a.tar.gz" gives ".gz". A name
            // without a dot has an empty extension and is matched by "*".
            const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
            for (const std::string& x : exts)
                if (x == "*" || x == ext || "." + x == ext) {
                    found.push_back(path);
                    break;
                }
        }
    };
    scan(dir);
    if (stopped)
        ScriptWarning(files ? "FindFile" : "FindDirectories",
                      "search stopped after " + std::to_string(limit) + " entries in " + dir);
    // Results found before a stop are kept. The quota is checked once for all of them, so when
    // they do not fit, the list stays empty as cleared above.
    Replace(C, *L, std::move(found));
}

} // namespace tarvo
