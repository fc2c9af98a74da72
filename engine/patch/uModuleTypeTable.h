#pragma once
// The table from module type numbers to module classes. Every module family
// adds its numbers through one registration function, so a new family needs
// no change here. A patch, a patch file and a user create modules only through
// this table; a number without entry becomes a placeholder that keeps what was
// stored under it.
//
// Besides the registered numbers the table knows the patch's own rules:
// numbers that are other numbers under an older name (created as and saved
// under the new one) and numbers whose class takes a fixed creation answer.
//
// Threads: families register at start-up, on the main thread or on a worker
// that every use of the process's table waits for; look-ups may come from any
// thread (the table has its own lock).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/modules/uModuleIdentity.h"

namespace tarvo {

class TuModule;
class TuPatch;
class TuMemIniFile;

// No answer chosen yet (the module asks when created from the user interface).
inline constexpr int32_t NoQueryAnswer = -1;
// Marks an answer the table leaves to the caller.
inline constexpr int32_t KeepQueryAnswer = -2;

struct TModuleCreateArgs {
    TuPatch* Owner = nullptr;
    float L = 0;
    float T = 0;
    int32_t Num = 0; // the number created (after aliases)
    int32_t QIdx1 = NoQueryAnswer;
    int32_t QIdx2 = NoQueryAnswer;
    std::string FileName; // library, plug-in, script or fixture named by the number's rule
    std::string Content;
    bool FromUI = false;
};

using TModuleCreateProc = std::function<TuModule*(const TModuleCreateArgs&)>;

// An inner patch that a module of a file holds: the section prefix of its keys
// and how many copies of it the module makes (voices).
struct TInnerPatchSection {
    std::string Prefix;
    int32_t Copies = 1;
};
// The inner patches of the module saved in section Section with creation answer QIdx1.
using TInnerPatchesProc = std::function<void(TuMemIniFile& Ini, const std::string& Section, int32_t QIdx1,
                                             std::vector<TInnerPatchSection>& Out)>;

// A registered type: its identity (declared in the row that registers it),
// then how it is made.
struct TModuleTypeEntry : TModuleIdentity {
    TModuleTypeEntry() = default;
    TModuleTypeEntry(TModuleIdentity AId, TModuleCreateProc ACreate, int32_t AVariant = KeepQueryAnswer)
        : TModuleIdentity(std::move(AId)), Create(std::move(ACreate)), Variant(AVariant) {}
    TModuleTypeEntry(int32_t ANum, std::string AClassName, std::string ACaption, std::string AFamily,
                     TModuleCreateProc ACreate)
        : TModuleTypeEntry({ANum, std::move(AClassName), std::move(ACaption), std::move(AFamily)},
                           std::move(ACreate)) {}
    // A type the module browser does not offer, made under its own caption.
    TModuleTypeEntry(int32_t ANum, std::string AClassName, TModuleCreateProc ACreate,
                     int32_t AVariant = KeepQueryAnswer)
        : TModuleTypeEntry({ANum, std::move(AClassName), "", ""}, std::move(ACreate), AVariant) {}
    TModuleCreateProc Create;
    // The type's variant, handed as the first answer when one class serves
    // several numbers; KeepQueryAnswer leaves the stored answer.
    int32_t Variant = KeepQueryAnswer;
    // For a type that holds inner patches: what a file asks of them, weighed
    // before a load makes anything.
    TInnerPatchesProc InnerPatches{};
};

// Makes a module of type E: the module takes E's identity as it is constructed.
TuModule* MakeModuleOfType(const TModuleTypeEntry& E, const TModuleCreateArgs& A);

// What creating a number comes to.
struct TModuleTypeResolved {
    TModuleTypeEntry Entry;
    int32_t Num = 0; // the number the module carries and is saved under
    int32_t QIdx1 = NoQueryAnswer;
    int32_t QIdx2 = NoQueryAnswer;
};

class TModuleTypeTable {
  public:
    using TFamily = void (*)(TModuleTypeTable&);
    // The process's table.
    static TModuleTypeTable& Global();
    // Runs a family's registration function on the process's table.
    static void AddFamily(TFamily F);
    // Runs Families (which adds families) on a worker thread while the caller
    // goes on; until it has finished, Global() and WaitForFamilies() wait for
    // it everywhere but on that worker (the first to wait joins it; a process
    // that never waits joins it at exit). Without a thread it runs at once.
    static void AddFamiliesMeanwhile(void (*Families)());
    static void WaitForFamilies();

    // A later registration of the same number replaces the earlier (traced).
    void Register(TModuleTypeEntry Entry);
    void Unregister(int32_t Num);
    bool Known(int32_t Num) const;
    // The entry for Num after the alias rules, with the answers the module gets
    // from the stored ones; nothing for an unknown number.
    std::optional<TModuleTypeResolved> Resolve(int32_t Num, int32_t QIdx1, int32_t QIdx2) const;
    std::vector<int32_t> Numbers() const;
    // The class name the number is registered under (after aliases): one
    // class may serve several numbers, each registered under its own name.
    // Empty for a number without entry.
    std::string RegisteredClassName(int32_t Num) const;
    // The number a module of type Num is saved under (Num itself unless an alias).
    static int32_t SavedNumber(int32_t Num);
    // The identity registered under Num itself (no alias followed).
    std::optional<TModuleIdentity> Identity(int32_t Num) const;
    // Each registration that replaced an earlier one of its number: the
    // earlier identity, then the later.
    std::vector<std::pair<TModuleIdentity, TModuleIdentity>> Replaced() const;

  private:
    mutable std::mutex FLock;
    std::unordered_map<int32_t, TModuleTypeEntry> FEntries;
    std::vector<std::pair<TModuleIdentity, TModuleIdentity>> FReplaced;
};

} // namespace tarvo
