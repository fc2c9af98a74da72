#include "core/model/uGlobalArrays.h"

#include <stdexcept>

#include "core/log/uTrace.h"

namespace tarvo {

TuSmallList<TGlobalArray>* GlobalArrayList = nullptr;
TuSmallList<PTGlobalArray>* GlobalArrayHTPList = nullptr;
std::unordered_map<uint64_t, int32_t>* GlobalArrayHashIndex = nullptr;

void globalArrayCreateList() {
    if (!GlobalArrayList) {
        GlobalArrayList = new TuSmallList<TGlobalArray>();
        GlobalArrayList->GrowFactor = 20;
    }
    if (!GlobalArrayHTPList) GlobalArrayHTPList = new TuSmallList<PTGlobalArray>();
    if (!GlobalArrayHashIndex) GlobalArrayHashIndex = new std::unordered_map<uint64_t, int32_t>();
}

void globalArrayDestroyList() {
    if (GlobalArrayList) {
        for (int32_t i = 0; i < GlobalArrayList->Count(); ++i) {
            try {
                TGlobalArray& a = (*GlobalArrayList)[i];
                FreeLocker(a.locker);
                delete a.SL;
                a.SL = nullptr;
                delete a.HTPvalues;
                a.HTPvalues = nullptr;
                a.CommaText.clear();
                a.name.clear();
            } catch (const std::exception& e) {
                TraceExceptionProc("globalArrayDestroyList", e);
            }
        }
    }
    delete GlobalArrayList;
    GlobalArrayList = nullptr;
    delete GlobalArrayHashIndex;
    GlobalArrayHashIndex = nullptr;
    delete GlobalArrayHTPList;
    GlobalArrayHTPList = nullptr;
}

} // namespace tarvo
