/*
 * Turns interface keys into texts of the chosen language. A language load fills a private
 * dictionary from the main file and then the additional one, and publishes it whole through a
 * shared pointer. Lookups take their own reference under TranslatorLock and search without it, so
 * a dictionary replaced meanwhile lives until its last reader is done. Translate remembers its
 * last result, and TranslateText expands "#" references on top of it.
 */
#include "core/ini/uTranslate.h"

#include <mutex>
#include <stdexcept>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uFastIniFile.h"
#include "core/ini/uSetupFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

std::mutex TranslatorLock; // guards the pointer, the cache and the captions
std::shared_ptr<const TuTranslator> GlobalTranslator;
// Holds the last lookup only and belongs to GlobalTranslator: whoever replaces the translator must
// clear CacheValid.
std::string CachedKey, CachedResult;
bool CacheValid = false;
std::string Captions[3] = {"caption_number_of_channels", "no name", "empty"};

std::shared_ptr<const TuTranslator> CurrentTranslator() {
    std::lock_guard<std::mutex> g(TranslatorLock);
    return GlobalTranslator;
}

// The packaged file of that name, or the languages folder of the bundle until
// the package list exists.
std::string ResolveLanguageFile(const std::string& name) {
    std::string f = name;
    if (FindFileInPackage(f, false)) return f;
    return TarvoSettings.ApplicationPath + "/Contents/Resources/Languages/" + name;
}

// The file of the language, else the English one. An optional kind that has
// neither is no fault: one plain line says so.
void LoadOneKind(TuTranslator& t, const std::string& prefix, const std::string& code, bool optional) {
    std::string f = prefix + code + ".txt";
    std::string path = ResolveLanguageFile(f);
    // Goes on when either file exists: with code "fr" and only the English file of an optional
    // kind, the code below reports the French one missing and loads the English.
    if (optional && !uFileExists(path) && !uFileExists(ResolveLanguageFile(prefix + "en.txt"))) {
        TraceLog("  no " + f + " (optional)", false);
        return;
    }
    TraceLog("  Load Translator " + f, false);
    if (!uFileExists(path)) {
        TraceLog("Translater not found:" + path, false);
        f = prefix + "en.txt";
        TraceLog("  Load Translator " + f, false);
        path = ResolveLanguageFile(f);
    }
    t.LoadFile(path);
}

} // namespace

TuTranslator::TuTranslator() {
    FDics.reserve(4096);
}

void TuTranslator::AddKey(const std::string& AKey, const std::string& Value) {
    if (!FDics.emplace(AKey, Value).second)
        TraceExceptionObjProcIdent(this, "TuTranslator.addKey", AKey,
                                   std::runtime_error("Duplicates not allowed"));
}

void TuTranslator::LoadFile(const std::string& AFileName) {
    if (!uFileExists(AFileName)) {
        TraceLog("Translater not found:" + AFileName, false);
        return;
    }
    // Read straight into the table: the file's own index would serve no other read.
    try {
        ReadIniIdentValues(AFileName, ieUTF8, [this](std::string_view AIdent, std::string_view AValue) {
            if (AIdent.empty()) return;
            const std::string ident(AIdent);
            try {
                AddKey(ident, std::string(AValue));
            } catch (...) {
                TraceLog("Translator duplicated:" + ident, false);
            }
        });
    } catch (const std::exception& e) {
        TraceExceptionProc("InitLoadData", e);
    }
}

void TuTranslator::Clear() {
    FDics.clear();
}

std::string TuTranslator::GetTranslation(const std::string& StrID) const {
    std::string r = TrimControls(StrID);
    if (r.empty()) return r;
    auto it = FDics.find(r);
    if (it != FDics.end())
        r = it->second;
    else if (ExpertPolicy.GodMode.IsOn())
        TraceError("missing Translator ID (" + Lang + "): " + StrID, true);
    // Applies to both outcomes: a missing key stands for itself, so "template_Piano" without an
    // entry ends as "Piano", and a translation found loses the prefix too.
    return RemoveIndicators(r);
}

bool TuTranslator::TranslationExists(const std::string& StrID) const {
    return FDics.count(TrimControls(StrID)) > 0;
}

std::string TuTranslator::RemoveOneIndicator(const std::string& AIndicator, const std::string& S) {
    // compare clamps to the length of S, so a text shorter than the indicator just does not match.
    // One occurrence goes: "template_template_x" gives "template_x".
    if (S.compare(0, AIndicator.size(), AIndicator) == 0) return TrimControls(S.substr(AIndicator.size()));
    return TrimControls(S);
}

std::string TuTranslator::RemoveIndicators(const std::string& S) {
    return RemoveOneIndicator("template_", S);
}

void TuTranslator::VerifyDictionary(const std::string& Root) const {
    TStringList keys;
    for (const auto& kv : FDics)
        keys.push_back(kv.first);
    // Runs one search of the tree per key. A key that the code assembles at run time is reported
    // too, as it appears nowhere as a quoted literal.
    for (const std::string& key : keys)
        if (!uFileFindStringInAllFiles(Root, "\"" + key + "\"", "*.cpp,*.h"))
            TraceError("translator not used : " + key, true);
}

void SetGlobalTranslator(std::unique_ptr<TuTranslator> Translator) {
    std::lock_guard<std::mutex> g(TranslatorLock);
    GlobalTranslator = std::move(Translator);
    CacheValid = false;
}

std::string Translate(const std::string& key) {
    std::shared_ptr<const TuTranslator> t;
    {
        std::lock_guard<std::mutex> g(TranslatorLock);
        if (CacheValid && key == CachedKey) return CachedResult;
        t = GlobalTranslator;
    }
    // Searched without the lock. With no translator installed the key comes back untouched,
    // "template_" included.
    std::string r = t ? t->GetTranslation(key) : key;
    std::lock_guard<std::mutex> g(TranslatorLock);
    // Another thread may have installed a translator during the search; the old one's result must
    // not enter the cache then. As t still owns the old object, a new one cannot have the same
    // address.
    if (t == GlobalTranslator) {
        CachedKey = key;
        CachedResult = r;
        CacheValid = true;
    }
    return r;
}

bool TranslationKeyExists(const std::string& Key) {
    auto t = CurrentTranslator();
    return t && t->TranslationExists(Key);
}

std::string TranslateText(const std::string& Text) {
    if (Text.empty() || Text[0] != '#') return Text;
    const std::string k = ReplaceAllText(Text, "#", "");
    if (!TranslationKeyExists(k)) return Text;
    std::string r = Translate(k);
    // A translation may refer to itself through "#": stop after a bounded depth.
    for (int32_t n = 0; n < MaxTranslateExpansions; ++n) {
        const size_t hash = r.find('#');
        if (hash == std::string::npos) break;
        // With r = "Open #file now", before is "Open ", word is "file" and remainder is "now". The
        // key ends at a blank, so "#file," would ask for "file,". An unknown word comes back
        // without its "#", which ends that reference.
        const std::string before = r.substr(0, hash);
        const std::string rest = r.substr(hash + 1);
        const size_t space = rest.find(' ');
        const std::string word = space == std::string::npos ? rest : rest.substr(0, space);
        const std::string remainder = space == std::string::npos ? "" : rest.substr(space + 1);
        r = before + Translate(word) + " " + remainder;
    }
    return LineBreakMarkersToLF(r);
}

void LoadLanguage() {
    TraceLog("Start process language", false);
    LoadLanguageIndex(ReadSetupInteger("main language", 0));
}

void LoadLanguageIndex(int32_t n) {
    auto t = std::make_unique<TuTranslator>();
    // No language is defined outside the table: English then.
    if (n < 0 || n >= LanguageCount) n = 0;
    // Here n = 3 selects "de" and thus "language.de.txt", while 9 or -1 has already become 0,
    // English.
    TarvoSettings.LanguageIndex = n;
    TarvoSettings.LanguagePrefix = LanguageCodes[n];
    t->Lang = LanguageCodes[n];
    LoadOneKind(*t, "language.", LanguageCodes[n], false);
    // Must come second: AddKey keeps the first translation, so this file can add keys but not
    // change those of the main file.
    LoadOneKind(*t, "additional-language.", LanguageCodes[n], true);
    SetGlobalTranslator(std::move(t));
}

void TranslateGlobalCaptions() {
    std::string current[3];
    {
        // The captions are copied out and back because Translate takes TranslatorLock itself and
        // the mutex is not recursive: holding it across the calls would deadlock.
        std::lock_guard<std::mutex> g(TranslatorLock);
        for (int i = 0; i < 3; ++i)
            current[i] = Captions[i];
    }
    for (auto& c : current)
        c = Translate(c);
    std::lock_guard<std::mutex> g(TranslatorLock);
    for (int i = 0; i < 3; ++i)
        Captions[i] = current[i];
}

void VerifyTranslatorDictionary() {
    if (auto t = CurrentTranslator()) t->VerifyDictionary(TarvoSettings.ApplicationPath);
}

extern "C" const char* TranslateForModule(const char* Key) {
    // One buffer per thread, since the returned pointer must outlive the call. No exception may
    // cross the C boundary: a failure gives an empty text, as a null key does.
    thread_local std::string result;
    try {
        result = Translate(Key ? std::string(Key) : std::string());
    } catch (...) {
        result.clear();
    }
    return result.c_str();
}

std::string CaptionNumberOfChannels() {
    std::lock_guard<std::mutex> g(TranslatorLock);
    return Captions[0];
}

std::string CaptionNoName() {
    std::lock_guard<std::mutex> g(TranslatorLock);
    return Captions[1];
}

std::string CaptionEmpty() {
    std::lock_guard<std::mutex> g(TranslatorLock);
    return Captions[2];
}

void TraceFileNotFound(const std::string& FileName) {
    std::string file = FileName, dir;
    size_t p = FileName.find_last_of("/\\");
    // The folder keeps its separator: "/a/b/c.txt" splits into "c.txt" and "/a/b/". A bare name
    // leaves the folder empty.
    if (p != std::string::npos) {
        file = FileName.substr(p + 1);
        dir = FileName.substr(0, p + 1);
    }
    TraceError(Translate("error_file_not_found") + "/nFile : " + file + "/nOriginal Path : " + dir, true);
}

void CallSafe(const TObject* obj, const std::string& procName, bool translateName,
              const TCallSafeProc& proc) {
    try {
        proc();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(obj, translateName ? Translate(procName) : procName, e);
    } catch (...) {
        TraceExceptionObjProc(obj, translateName ? Translate(procName) : procName,
                              std::runtime_error("unknown exception"));
    }
}

} // namespace tarvo
