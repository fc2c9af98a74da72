#pragma once
// One fuzz input as a patch file: its patch keys read, the patch loaded with
// modules that keep their sections as they are, then saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchModel.h"

namespace tarvo {

// Every type is a module with inlet 0 and outlet 1 (type 1: audio, others data).
class TFuzzNode : public TPatchNode {
  public:
    explicit TFuzzNode(int32_t ANum) : Num(ANum), E(nullptr, 1) {}
    TEVT* NodeOutletEVT(int32_t) override { return &E; }
    void NodeDeliver(int32_t, const TEVT& v) override { v.copyto(E); }
    void NodeProcess() override {}
    int32_t NodeNum() const override { return Num; }
    int32_t NodeTerminalCount() const override { return 2; }
    TGraphTerminal NodeTerminal(int32_t t) const override {
        return {t == 0, t == 1, Num == 1 ? 0x400u : 0x1u, false};
    }
    std::string NodeTerminalCaption(int32_t t) const override { return t ? "out" : "in"; }
    int32_t NodeFindTerminal(const std::string& c) const override {
        return c == "in" ? 0 : c == "out" ? 1 : -1;
    }
    void NodeSave(TuMemIniFile& ini, const std::string& s) override { WriteRawSection(ini, s, Lines); }
    void NodeLoad(TuMemIniFile& ini, const std::string& s) override { Lines = ReadRawSection(ini, s); }
    int32_t Num;
    TEVT E;
    std::vector<std::string> Lines;
};

inline void FuzzPatchOnce(const uint8_t* data, size_t size) {
    TuMemIniFile ini("");
    ini.Items().SetText(std::string_view(reinterpret_cast<const char*>(data), size));
    TPatchModel patch([](const TNodeRequest& r) { return std::make_unique<TFuzzNode>(r.Num); });
    if (!patch.LoadPatchData(ini, PatchKeyPrefix)) return;
    patch.Process(false);
    TuMemIniFile out("");
    patch.SavePatchData(out, PatchKeyPrefix);
}

} // namespace tarvo
