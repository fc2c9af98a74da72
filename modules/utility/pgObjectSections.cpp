// The object section: an object's table in an ini file (presets and object
// files), written and read under the object's lock. A faded load queues one
// fade per changed number or colour; texts and lengths change at once.
#include <algorithm>
#include <cmath>

#include "controls/values/uPresetFades.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/utility/pgObject.h"

namespace tarvo {

namespace {

std::string Key(int32_t e, int32_t f) {
    return std::to_string(e) + "-" + std::to_string(f);
}

std::string Key(int32_t e, int32_t f, const char* k) {
    return Key(e, f) + "-" + k;
}

std::string Key(int32_t e, int32_t f, int32_t k) {
    return Key(e, f) + "-" + std::to_string(k);
}

// The stored length, or the current one when missing; a damaged or hostile
// file cannot make the element grow past the bound.
int32_t StoredLen(TuMemIniFile& Ini, const std::string& Sec, int32_t e, int32_t f, const TEVT& El) {
    const int64_t n = Ini.ReadInteger(Sec, Key(e, f, "LEN"), std::max(El.Flen, 0));
    return int32_t(std::clamp<int64_t>(n, 0, ObjectMaxValueLen));
}

// Length n; cells that appear hold 0.
void SetLenZeroed(TEVT& El, int32_t n) {
    const int32_t old = std::max(El.Flen, 0);
    El.setLen(n);
    for (int32_t k = old; k < n; ++k)
        El.SetRawCell(k, 0);
}

bool Isolated(const TEVT* AIsolated, int32_t e) {
    if (!AIsolated || AIsolated->Flen <= 0) return false;
    return AIsolated->Pvalue[e % AIsolated->Flen] != 0.0f;
}

} // namespace

void TpgModule_Object::SavePreset(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                  int32_t /*AScope*/) {
    Lock(locker, this);
    try {
        const std::string& sec = FName;
        AIniFile.WriteInteger(sec, "SIZE", Fsize);
        AIniFile.WriteInteger(sec, "NBFIELDS", FnbFields);
        for (int32_t f = 0; f < FnbFields; ++f)
            AIniFile.WriteInteger(sec, "FIELDTYPE-" + std::to_string(f), std::max(FieldType(f), 0));
        for (int32_t e = 0; e < Fsize; ++e)
            for (int32_t f = 0; f < FnbFields; ++f) {
                const TEVT& el = *values[size_t(e)][size_t(f)]->EVT;
                const int32_t type = FieldType(f);
                if (type == oftString) {
                    AIniFile.WriteString(sec, Key(e, f), el.GetText());
                    continue;
                }
                const int32_t len = std::max(el.Flen, 0);
                AIniFile.WriteInteger(sec, Key(e, f, "LEN"), len);
                for (int32_t k = 0; k < len; ++k)
                    if (type == oftColor)
                        AIniFile.WriteColor(sec, Key(e, f, k), el.RawCell(k));
                    else
                        AIniFile.WriteFloat(sec, Key(e, f, k), el.Pvalue[k]);
            }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SavePreset", E);
    }
    UnLock(locker);
}

void TpgModule_Object::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                  int32_t AScope, int32_t AShape) {
    LoadPresetIsolated(AIniFile, context, AFadeTime, AScope, AShape, nullptr);
}

void TpgModule_Object::LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                          float AFadeTime, int32_t /*AScope*/, int32_t AShape,
                                          const TEVT* AIsolated) {
    Lock(locker, this);
    const std::string sec = FName;
    const int32_t current = Fsize;
    UnLock(locker);
    if (!AIniFile.SectionExists(sec)) return;
    // Without a fade list nothing would ever move a faded value: load directly.
    const bool faded =
        FadePresets && AFadeTime != 0 && !std::isnan(AFadeTime) && TarvoSettings.PresetFadeList != nullptr;
    const int64_t size = AIniFile.ReadInteger(sec, "SIZE", current);
    SetObjectSize(int32_t(std::clamp<int64_t>(size, 0, ObjectMaxElements)));
    Lock(locker, this);
    if (faded) {
        const int64_t nb = AIniFile.ReadInteger(sec, "NBFIELDS", 0);
        for (int32_t e = 0; e < Fsize; ++e) {
            if (Isolated(AIsolated, e)) continue;
            for (int32_t f = 0; f < FnbFields && f < nb; ++f) {
                const int32_t type = FieldType(f);
                if (AIniFile.ReadInteger(sec, "FIELDTYPE-" + std::to_string(f), 0) != type) continue;
                try {
                    TuObjectElement* c = values[size_t(e)][size_t(f)];
                    TEVT& el = *c->EVT;
                    if (type == oftString) {
                        el.SetText(AIniFile.ReadString(sec, Key(e, f), el.GetText()));
                        continue;
                    }
                    SetLenZeroed(el, StoredLen(AIniFile, sec, e, f, el));
                    for (int32_t k = 0; k < el.Flen; ++k) {
                        if (type == oftColor) {
                            const uint32_t cur = el.RawCell(k);
                            const uint32_t to = AIniFile.ReadColor(sec, Key(e, f, k), cur);
                            SetFadeInactiveForArrayItem(c, nullptr, k);
                            if (to == cur) continue;
                            TFadeItem* it = NewFadeItem(ftColorFade, c, AFadeTime, AShape);
                            it->InitialColor = cur;
                            it->FinalColor = to;
                            it->ArrayIndex = k;
                            AddFadeItem(it);
                        } else {
                            const float cur = el.Pvalue[k];
                            const float to = float(AIniFile.ReadFloat(sec, Key(e, f, k), cur));
                            SetFadeInactiveForArrayItem(this, &el.DATA, k);
                            const float d = to - cur;
                            if (d == 0 || std::isnan(d)) continue;
                            TFadeItem* it = NewFadeItem(ftArrayFade, this, AFadeTime, AShape);
                            it->InitialValue = cur;
                            it->DeltaValue = d;
                            it->TargetValue = to;
                            it->TargetArray = &el.DATA;
                            it->ArrayIndex = k;
                            AddFadeItem(it);
                        }
                    }
                } catch (const std::exception& E) {
                    TraceExceptionObjProcIdent(this, "LoadPresetIsolated", sec, E);
                }
            }
        }
    } else {
        // A fade still running would overwrite what is loaded now.
        const bool stopFades = PresetFadesRunning();
        try {
            for (int32_t e = 0; e < Fsize; ++e)
                for (int32_t f = 0; f < FnbFields; ++f) {
                    TuObjectElement* c = values[size_t(e)][size_t(f)];
                    TEVT& el = *c->EVT;
                    if (stopFades) {
                        SetFadeInactiveForArray(this, &el.DATA);
                        SetFadeInactiveForTarget(c);
                    }
                    const int32_t type = FieldType(f);
                    if (type == oftString) {
                        el.SetText(AIniFile.ReadString(sec, Key(e, f), el.GetText()));
                        continue;
                    }
                    SetLenZeroed(el, StoredLen(AIniFile, sec, e, f, el));
                    for (int32_t k = 0; k < el.Flen; ++k)
                        if (type == oftColor)
                            el.SetRawCell(k, AIniFile.ReadColor(sec, Key(e, f, k), el.RawCell(k)));
                        else
                            el.Pvalue[k] = float(AIniFile.ReadFloat(sec, Key(e, f, k), el.Pvalue[k]));
                }
        } catch (const std::exception& E) {
            TraceExceptionObjProcIdent(this, "LoadPreset", sec, E);
        }
    }
    UnLock(locker);
}

} // namespace tarvo
