#pragma once
// Translation of user-interface texts by key. A key without a translation
// shows as itself, less a leading "template_"; a caption or message that
// begins with "#" names a key (TranslateText).
//
// Threads: lookups may run on any thread. The dictionary is filled by
// LoadLanguage (start-up, main thread) and only read afterwards; a new
// dictionary is published whole, so readers never see it half-filled.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/base/uObject.h"
#include "core/model/uLockers.h"

namespace tarvo {

class TuTranslator : public TObject {
  public:
    TuTranslator(); // room for 4096 entries
    // A key already present keeps its first translation; the attempt is traced.
    void AddKey(const std::string& AKey, const std::string& Value);
    // Every ident line of a language file, whatever its section.
    void LoadFile(const std::string& AFileName);
    void Clear();
    std::string GetTranslation(const std::string& StrID) const;
    bool TranslationExists(const std::string& StrID) const;
    static std::string RemoveOneIndicator(const std::string& AIndicator, const std::string& S);
    static std::string RemoveIndicators(const std::string& S);
    // Traces "translator not used : " for every key that no ".cpp" or ".h" file
    // below Root holds as a quoted literal.
    void VerifyDictionary(const std::string& Root) const;
    size_t Count() const { return FDics.size(); }

    std::string Lang; // shown in the missing-key trace

  private:
    std::unordered_map<std::string, std::string> FDics;
};

// The text of a translation key in the chosen language.
std::string Translate(const std::string& key);
// Text itself, or, when it begins with "#" and names a key, its expanded translation.
std::string TranslateText(const std::string& Text);
bool TranslationKeyExists(const std::string& Key);
// Creates the global translator and loads the language files of "main language".
void LoadLanguage();
// The language of the table's entry n (English outside the table), as the
// setup's "main language" line chooses it.
void LoadLanguageIndex(int32_t n);
// Installs a translator (tests, reload); null removes it.
void SetGlobalTranslator(std::unique_ptr<TuTranslator> Translator);
void TranslateGlobalCaptions();
void VerifyTranslatorDictionary();
// The host-callback entry: the result stays valid until the calling thread's next call.
extern "C" const char* TranslateForModule(const char* Key);

// The three shared captions (their keys until TranslateGlobalCaptions runs).
std::string CaptionNumberOfChannels();
std::string CaptionNoName();
std::string CaptionEmpty();

// Language codes by "main language" position.
inline constexpr const char* LanguageCodes[] = {"en", "fr", "es", "de", "br", "it"};
inline constexpr int32_t LanguageCount = 6;
// How many "#" references TranslateText expands before it stops.
inline constexpr int32_t MaxTranslateExpansions = 32;

// Traces the translated "error_file_not_found" with the file's name and folder.
void TraceFileNotFound(const std::string& FileName);

// Runs proc and traces what it throws under procName, translated when
// translateName; nothing escapes.
void CallSafe(const TObject* obj, const std::string& procName, bool translateName, const TCallSafeProc& proc);

} // namespace tarvo
