#pragma once
// Where a module's panel control shows, and the additional containers: a
// module may offer its own panel as container 1 to 16 of its workspace, and
// other modules choose "container n" in their "where" list.
//
// The two registries are the settings record's AdditionalContainersList
// (registered containers) and IsInAdditionalContainerList (modules placed in a
// numbered container). They are created by start-up; every access goes
// through this unit, under one guard, and a module removes itself from both
// when it is destroyed, so an entry never outlives its module.
//
// Threads: any thread may call these (they take the guard); placement itself
// runs on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/model/uSharedRecords.h"

namespace tarvo {

inline constexpr int32_t ControlLocationFixedCount = 14; // indices 0..13
inline constexpr int32_t AdditionalContainersCount = 16; // containers 1..16
inline constexpr int32_t FirstContainerLocation = 14;    // "where" index of container 1

// Text of "where" index 0..13 ("invisible" .. "main menu").
const std::string& ControlLocationText(int32_t AIndex);

// Registered containers.
void AddAdditionalContainer(const TAdditionalContainerRec& ARec);
// Removes the module's first entry; true when there was one.
bool RemoveAdditionalContainer(const void* AModule);
// The first entry of number ANum in the workspace.
std::optional<TAdditionalContainerRec> FindAdditionalContainer(const void* AWorkspace, int32_t ANum);
// The first entry of number ANum, whatever its workspace.
std::optional<TAdditionalContainerRec> FindAdditionalContainerByNum(int32_t ANum);

// Modules placed in a numbered container.
void AddToIsInAdditionalContainerList(void* AModule);
void RemoveFromIsInAdditionalContainerList(const void* AModule);
bool IsInAdditionalContainer(const void* AModule);

// Every trace of the module in both registries (its destructor).
void ForgetModuleLocations(const void* AModule);

// The caption of a registered container module: false when the module no
// longer belongs to the entry's workspace; ACaption empty when it has no
// "caption" inlet.
using TContainerCaptionProc = std::function<bool(void* AModule, void* AWorkspace, std::string& ACaption)>;
void SetContainerCaptionProc(TContainerCaptionProc AProc);

// "n/a", or the caption of the first entry of number n whose module still
// belongs to its workspace.
std::string GetAdditionalContainerName(int32_t ANum);
// Rebuilds ControlLocationCommaText and AdditionalContainersCommaText of the
// settings record.
void BuildControlLocationLists();
// The items of "where" indices 0..7 (the short list).
std::string ControlLocationShortCommaText();

} // namespace tarvo
