// BenchBloc: each block routine's built-in loop against the routine as bound
// after loading the vector library, timed side by side and compared bit for bit.
#include "app/mainform/uBenchmark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

namespace {

// Values handled per routine call. The arrays, the call arguments and the default comparison count
// all derive from it, except the byte move, which passes a literal 1024 that equals 256 floats of
// 4 bytes.
constexpr int32_t Len = 256;
const std::string Dashes(45, '-');

// The arrays of one run.
struct TBlocArrays {
    // One instance serves all rows in turn, so an array still holds what earlier rows left in it.
    // A row may rely only on what its own Prepare fills or its own Call writes. X and Y are twice
    // as long because the complex rows store two floats per value, 512 in all.
    std::vector<float> S = std::vector<float>(Len), A = std::vector<float>(Len), B = std::vector<float>(Len),
                       C = std::vector<float>(Len), E = std::vector<float>(Len),
                       X = std::vector<float>(2 * Len), Y = std::vector<float>(2 * Len);
    std::vector<int32_t> I = std::vector<int32_t>(Len), J = std::vector<int32_t>(Len);
    // The fixed seed makes the inputs repeat from run to run. The generator is shared and never
    // reseeded, so adding, removing or moving a row changes the inputs of the rows after it.
    std::minstd_rand R{12345};

    // Fills V with values from 0 up to AScale; a scale of 0.0001 turns a draw of 0.5 into 0.00005.
    void Random(std::vector<float>& V, float AScale = 1) {
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (float& v : V)
            v = u(R) * AScale;
    }
    // Both ends are included, so AMax itself can occur.
    void RandomInts(std::vector<int32_t>& V, int32_t AMax) {
        std::uniform_int_distribution<int32_t> u(0, AMax);
        for (int32_t& v : V)
            v = u(R);
    }
};

// Chooses only how the size of a difference is traced. Equality is decided on raw bits whatever
// the value, so a None row can still fail; it just prints no "error max" line.
enum class TCompare { Float, Int, None };

// One routine: how each side's inputs are made, what each side runs once,
// and which arrays are compared.
struct TBlocRow {
    const char* Header;
    // Taken when Rows() builds the row, so it reflects the bindings at that moment, while Call
    // looks the routine up again on each pass.
    bool Bound; // the routine's entry holds a routine
    // Runs for the native side first, then for the library side. The native pass draws the random
    // inputs and the library pass must reuse them, since drawing again would give the two sides
    // different data. It may be null when the routine needs no input.
    std::function<void(TBlocArrays&, bool ALibrary)> Prepare;
    // Repeated many times without a new Prepare. A routine that works in place therefore gets its
    // own last result as input, and both sides must make the same number of calls for their
    // outputs to match.
    std::function<void(TBlocArrays&, bool ALibrary)> Call;
    TCompare Compare;
    // Returns the native array first and the library array second. It may be null only in Scalar
    // rows, where CompareRow returns before calling it.
    std::function<std::pair<const void*, const void*>(TBlocArrays&)> Outputs;
    int32_t Count = Len; // values compared
    // Reductions: the last result of each side, compared as Singles.
    bool Scalar = false;
};

// Goes through the bound uVectorSUB3 and uVectorMAXABS, not their Native loops. The order of
// subtraction doesn't matter because only the largest absolute difference is traced.
void TraceFloatErrorMax(const float* a, const float* b, int32_t n) {
    std::vector<float> d(static_cast<size_t>(n));
    uVectorSUB3(b, a, d.data(), n);
    TraceAndLog("error max: " + FloatToStrGeneral(uVectorMAXABS(d.data(), n)));
}

// Widening to 64 bits before subtracting avoids overflow: the lowest and highest int32 values
// differ by 4294967295, which doesn't fit in 32 bits.
void TraceIntErrorMax(const int32_t* a, const int32_t* b, int64_t n) {
    int64_t m = 0;
    for (int64_t i = 0; i < n; ++i)
        m = std::max<int64_t>(m, std::llabs(int64_t(a[i]) - int64_t(b[i])));
    TraceAndLog("error max: " + std::to_string(m));
}

void KO() {
    TraceAndLog("------------------------------ KO ------------------------");
}
void KOEnd() {
    TraceAndLog("----------------------------------------------------------");
}

// Rows whose native side runs in place on C and the library side on B, both from S.
TBlocRow InPlace(const char* AHeader, bool ABound, std::function<void(float*, bool)> ACall) {
    return {AHeader,
            ABound,
            [](TBlocArrays& Ar, bool L) {
                if (!L) Ar.Random(Ar.S);
                (L ? Ar.B : Ar.C) = Ar.S;
            },
            [ACall](TBlocArrays& Ar, bool L) { ACall(L ? Ar.B.data() : Ar.C.data(), L); },
            TCompare::Float,
            [](TBlocArrays& Ar) {
                return std::pair<const void*, const void*>{Ar.C.data(), Ar.B.data()};
            }};
}

// Rows that read C and write B (native) or A (library).
TBlocRow FromC(const char* AHeader, bool ABound, std::function<void(const float*, float*, bool)> ACall,
               TCompare ACompare = TCompare::Float) {
    return {AHeader,
            ABound,
            [](TBlocArrays& Ar, bool L) {
                if (!L) Ar.Random(Ar.C);
            },
            [ACall](TBlocArrays& Ar, bool L) { ACall(Ar.C.data(), L ? Ar.A.data() : Ar.B.data(), L); },
            ACompare,
            [](TBlocArrays& Ar) {
                return std::pair<const void*, const void*>{Ar.B.data(), Ar.A.data()};
            }};
}

std::vector<TBlocRow> Rows() {
// Needs a bool named L in scope and yields a function pointer: the bound routine when L is true,
// the built-in loop when it is false. Both branches must have the same signature, or the
// conditional doesn't compile.
#define SIDE(name) (L ? uVector##name.get() : &uVector##name##Native)
#define BOUND(name) (uVector##name.get() != nullptr)
    std::vector<TBlocRow> rows;
    rows.push_back(InPlace("---SOFTCLIPPING---", BOUND(SoftClipping), [](float* p, bool L) {
        SIDE(SoftClipping)(p, Len);
    }));
    // Each side gets different random values on purpose, since nothing of the input should
    // survive. The outputs match only if both routines overwrite every value with the same bits.
    rows.push_back(
        {"---ZEROFLOAT---", BOUND(ZEROFloat), [](TBlocArrays& Ar, bool L) { Ar.Random(L ? Ar.B : Ar.C); },
         [](TBlocArrays& Ar, bool L) { SIDE(ZEROFloat)
                                       ((L ? Ar.B : Ar.C).data(), Len); }, TCompare::Float,
         [](TBlocArrays& Ar) {
             return std::pair<const void*, const void*>{Ar.C.data(), Ar.B.data()};
         }});
    using TReduce = float (*)(const float*, int32_t);
    struct TReduction {
        const char* Header;
        TReduce Native;
        const TuBlockRoutine<TReduce>* Bound;
    };
    // The lambda copies r because the list it comes from is gone once the loop ends, long before
    // the row is called. The Bound pointer inside the copy stays valid, as it refers to a global
    // entry.
    for (const TReduction& r : {TReduction{"---STDDEV---", &uVectorSTDDEVNative, &uVectorSTDDEV},
                                TReduction{"---MEAN---", &uVectorMEANNative, &uVectorMEAN},
                                TReduction{"---SUM---", &uVectorSUMNative, &uVectorSUM},
                                TReduction{"---SUMSQR---", &uVectorSUMSQRNative, &uVectorSUMSQR},
                                TReduction{"---MAXRMS---", &uVectorMAXRMSNative, &uVectorMAXRMS},
                                TReduction{"---MIN---", &uVectorMINNative, &uVectorMIN},
                                TReduction{"---MAX---", &uVectorMAXNative, &uVectorMAX},
                                TReduction{"---MAXABS---", &uVectorMAXABSNative, &uVectorMAXABS}}) {
        TBlocRow row{r.Header,
                     r.Bound->get() != nullptr,
                     [](TBlocArrays& Ar, bool L) {
                         if (!L) Ar.Random(Ar.C);
                     },
                     [r](TBlocArrays& Ar, bool L) {
                         // The result lands in E[0] (native) or E[1] (library).
                         Ar.E[L ? 1 : 0] = L ? r.Bound->get()(Ar.C.data(), Len) : r.Native(Ar.C.data(), Len);
                     },
                     TCompare::Float,
                     nullptr};
        // Sends CompareRow to E[0] and E[1] instead of Outputs, which is null in these rows. C
        // isn't changed by the row, so each pass stores its result over the previous one and the
        // last is the one compared.
        row.Scalar = true;
        rows.push_back(row);
    }
    rows.push_back(InPlace("---ABS---", BOUND(ABS1), [](float* p, bool L) { SIDE(ABS1)(p, Len); }));
    rows.push_back(InPlace("---SQRT---", BOUND(SQRT1), [](float* p, bool L) { SIDE(SQRT1)(p, Len); }));
    // No Prepare: both sides write one constant over their whole array, so earlier contents don't
    // matter.
    rows.push_back({"---SETINTEGER---", BOUND(SETInt32), nullptr,
                    [](TBlocArrays& Ar, bool L) { SIDE(SETInt32)
                                                  (1234, (L ? Ar.J : Ar.I).data(), Len); },
                    TCompare::Int,
                    [](TBlocArrays& Ar) {
                        return std::pair<const void*, const void*>{Ar.I.data(), Ar.J.data()};
                    }});
    rows.push_back({"---SETFLOAT---", BOUND(SETFloat), nullptr,
                    [](TBlocArrays& Ar, bool L) { SIDE(SETFloat)
                                                  (1.1234f, (L ? Ar.B : Ar.C).data(), Len); },
                    TCompare::Float,
                    [](TBlocArrays& Ar) {
                        return std::pair<const void*, const void*>{Ar.C.data(), Ar.B.data()};
                    }});
    rows.push_back(InPlace("---DIV1---", BOUND(DIV1), [](float* p, bool L) { SIDE(DIV1)(0.9999f, p, Len); }));
    rows.push_back(InPlace("---SUB1---", BOUND(SUB1), [](float* p, bool L) { SIDE(SUB1)(1.0001f, p, Len); }));
    rows.push_back(InPlace("---MPY1---", BOUND(MPY1), [](float* p, bool L) { SIDE(MPY1)(1.0001f, p, Len); }));
    rows.push_back(InPlace("---ADD1---", BOUND(ADD1), [](float* p, bool L) { SIDE(ADD1)(2.0f, p, Len); }));
    rows.push_back(FromC("---MPY1nip--", BOUND(MPY1nip), [](const float* s, float* d, bool L) {
        SIDE(MPY1nip)(1.00001f, s, d, Len);
    }));
    rows.push_back(FromC("---ADD1nip--", BOUND(ADD1nip), [](const float* s, float* d, bool L) {
        SIDE(ADD1nip)(0.0001f, s, d, Len);
    }));
    // The 1024 bytes are the whole of the 256 floats. Comparing as Int makes a mismatch show up as
    // a difference between 32-bit patterns rather than between float values.
    rows.push_back(FromC(
        "---MOVEBYTE--", BOUND(MOVEByte),
        [](const float* s, float* d, bool L) {
            SIDE(MOVEByte)(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<uint8_t*>(d), 1024);
        },
        TCompare::Int));
    rows.push_back(FromC("---MOVEFLOAT--", BOUND(MOVEFloat), [](const float* s, float* d, bool L) {
        SIDE(MOVEFloat)(s, d, Len);
    }));
    using TTwo = void (*)(const float*, float*, int32_t);
    // C is the first operand and is shared; S is the starting content of the array that each call
    // updates. Each side gets its own copy of S, native in B and library in A. ScaleC and ScaleS
    // set the upper limit of the random values in the two.
    struct TTwoRow {
        const char* Header;
        TTwo Native;
        const TuBlockRoutine<TTwo>* Bound;
        float ScaleC, ScaleS;
    };
    for (const TTwoRow& t : {TTwoRow{"---SUB2--", &uVectorSUB2Native, &uVectorSUB2, 1, 0.0001f},
                             TTwoRow{"---DIV2--", &uVectorDIV2Native, &uVectorDIV2, 1, 1},
                             TTwoRow{"---MPY2--", &uVectorMPY2Native, &uVectorMPY2, 0.0001f, 0.0001f},
                             TTwoRow{"---ADD2--", &uVectorADD2Native, &uVectorADD2, 0.0001f, 0.0001f}})
        rows.push_back({t.Header, t.Bound->get() != nullptr,
                        [t](TBlocArrays& Ar, bool L) {
                            if (!L) {
                                Ar.Random(Ar.C, t.ScaleC);
                                Ar.Random(Ar.S, t.ScaleS);
                            }
                            (L ? Ar.A : Ar.B) = Ar.S;
                        },
                        [t](TBlocArrays& Ar, bool L) {
                            (L ? t.Bound->get() : t.Native)(Ar.C.data(), (L ? Ar.A : Ar.B).data(), Len);
                        },
                        TCompare::Float,
                        [](TBlocArrays& Ar) {
                            return std::pair<const void*, const void*>{Ar.B.data(), Ar.A.data()};
                        }});
    using TThree = void (*)(const float*, const float*, float*, int32_t);
    struct TThreeRow {
        const char* Header;
        TThree Native;
        const TuBlockRoutine<TThree>* Bound;
    };
    // C and B are both inputs here, so the native output goes to A and the library output to X.
    // Only the first Len values of X are written and compared.
    for (const TThreeRow& t : {TThreeRow{"---MPY3--", &uVectorMPY3Native, &uVectorMPY3},
                               TThreeRow{"---ADD3--", &uVectorADD3Native, &uVectorADD3},
                               TThreeRow{"---SUB3--", &uVectorSUB3Native, &uVectorSUB3},
                               TThreeRow{"---DIV3--", &uVectorDIV3Native, &uVectorDIV3}})
        rows.push_back({t.Header, t.Bound->get() != nullptr,
                        [](TBlocArrays& Ar, bool L) {
                            if (!L) {
                                Ar.Random(Ar.C);
                                Ar.Random(Ar.B);
                            }
                        },
                        [t](TBlocArrays& Ar, bool L) {
                            (L ? t.Bound->get() : t.Native)(Ar.C.data(), Ar.B.data(),
                                                            (L ? Ar.X : Ar.A).data(), Len);
                        },
                        TCompare::Float,
                        [](TBlocArrays& Ar) {
                            return std::pair<const void*, const void*>{Ar.A.data(), Ar.X.data()};
                        }});
    // The second array is both read and written, so each side starts from its own copy of S. C and
    // E are filled once, in the native pass, and serve both sides.
    rows.push_back({"---MPYADD--", BOUND(MPYADDENV),
                    [](TBlocArrays& Ar, bool L) {
                        if (!L) {
                            Ar.Random(Ar.C);
                            Ar.Random(Ar.S, 0.001f);
                            Ar.Random(Ar.E, 0.0001f);
                        }
                        (L ? Ar.A : Ar.B) = Ar.S;
                    },
                    [](TBlocArrays& Ar, bool L) {
                        SIDE(MPYADDENV)(Ar.C.data(), (L ? Ar.A : Ar.B).data(), Ar.E.data(), Len, Len);
                    },
                    TCompare::Float,
                    [](TBlocArrays& Ar) {
                        return std::pair<const void*, const void*>{Ar.B.data(), Ar.A.data()};
                    }});
    auto intsToFloats = [](const char* AHeader, bool ABound, int32_t AMax, TCompare ACompare,
                           std::function<void(const int32_t*, float*, bool)> ACall) {
        return TBlocRow{AHeader,
                        ABound,
                        [AMax](TBlocArrays& Ar, bool L) {
                            if (!L) Ar.RandomInts(Ar.I, AMax);
                        },
                        [ACall](TBlocArrays& Ar, bool L) { ACall(Ar.I.data(), (L ? Ar.B : Ar.C).data(), L); },
                        ACompare,
                        [](TBlocArrays& Ar) {
                            return std::pair<const void*, const void*>{Ar.C.data(), Ar.B.data()};
                        }};
    };
    // None still leaves the bitwise test in force; a mismatch is reported without its size.
    rows.push_back(intsToFloats("---uInt32ToFloat32--", BOUND(Int32ToFloat32), 99999, TCompare::None,
                                [](const int32_t* s, float* d, bool L) { SIDE(Int32ToFloat32)
                                                                         (s, d, Len); }));
    // The same int32 array is read as 16-bit halves, so 256 values use only its first 128 ints. On
    // a little-endian machine 99999 (hex 1869F) is read as -31073 and then 1, which brings
    // negative inputs into the test.
    rows.push_back(intsToFloats("---uInt16ToFloat32--", BOUND(Int16ToFloat32), 99999, TCompare::Float,
                                [](const int32_t* s, float* d, bool L) {
                                    SIDE(Int16ToFloat32)(reinterpret_cast<const int16_t*>(s), d, Len);
                                }));
    auto floatsToInts = [](const char* AHeader, bool ABound, bool AWhole,
                           std::function<void(const float*, int32_t*, bool)> ACall) {
        return TBlocRow{AHeader,
                        ABound,
                        [AWhole](TBlocArrays& Ar, bool L) {
                            if (L) return;
                            Ar.Random(Ar.C);
                            // Whole numbers keep the conversion rows free of rounding cases:
                            // 0.73456 becomes 7345, which truncation and rounding both leave at
                            // 7345. Without AWhole the values stay between 0 and 1.
                            if (AWhole)
                                for (float& v : Ar.C)
                                    v = std::floor(v * 10000);
                        },
                        [ACall](TBlocArrays& Ar, bool L) { ACall(Ar.C.data(), (L ? Ar.J : Ar.I).data(), L); },
                        TCompare::Int,
                        [](TBlocArrays& Ar) {
                            return std::pair<const void*, const void*>{Ar.I.data(), Ar.J.data()};
                        }};
    };
    rows.push_back(floatsToInts("---uFloat32ToInt32Trunc--", BOUND(Float32ToInt32Trunc), true,
                                [](const float* s, int32_t* d, bool L) {
                                    SIDE(Float32ToInt32Trunc)(s, d, Len);
                                }));
    rows.push_back(floatsToInts("---uFloat32ToInt32Round--", BOUND(Float32ToInt32Round), true,
                                [](const float* s, int32_t* d, bool L) {
                                    SIDE(Float32ToInt32Round)(s, d, Len);
                                }));
    // At three packed bytes per value, 256 values take the first 768 of the 1024 bytes in I, so a
    // value can straddle two of the ints.
    rows.push_back(intsToFloats("---uInt24ToNormalizedFloat32--", BOUND(Int24ToNormalizedFloat32), 9999,
                                TCompare::Float, [](const int32_t* s, float* d, bool L) {
                                    SIDE(Int24ToNormalizedFloat32)
                                    (reinterpret_cast<const uint8_t*>(s), d, Len);
                                }));
    rows.push_back(floatsToInts("---uNormalizedFloat32ToInt32--", BOUND(NormalizedFloat32ToInt32), false,
                                [](const float* s, int32_t* d, bool L) {
                                    SIDE(NormalizedFloat32ToInt32)(s, d, Len);
                                }));
    rows.push_back(intsToFloats("---uInt32ToNormalizedFloat32--", BOUND(Int32ToNormalizedFloat32), 999999,
                                TCompare::Float, [](const int32_t* s, float* d, bool L) {
                                    SIDE(Int32ToNormalizedFloat32)(s, d, Len);
                                }));
    rows.push_back(FromC("---uWaveShaper--", BOUND(WaveShaper), [](const float* s, float* d, bool L) {
        SIDE(WaveShaper)(s, d, 0.3f, Len);
    }));
    // The smoothing state starts at 0 for each side's calls and runs on between them.
    rows.push_back({"---smooth--", BOUND(Smooth),
                    [](TBlocArrays& Ar, bool L) {
                        if (!L) Ar.Random(Ar.S);
                        (L ? Ar.B : Ar.C) = Ar.S;
                        // Each side has its own state slot, so what the native calls leave behind
                        // can't leak into the library calls.
                        Ar.E[L ? 1 : 0] = 0;
                    },
                    [](TBlocArrays& Ar, bool L) {
                        SIDE(Smooth)(Ar.E[L ? 1 : 0], (L ? Ar.B : Ar.C).data(), 2.0f, 0.01f, Len);
                    },
                    TCompare::Float,
                    [](TBlocArrays& Ar) {
                        return std::pair<const void*, const void*>{Ar.C.data(), Ar.B.data()};
                    }});
    // Three shared inputs, C, B and E, are drawn once; the outputs go to A and X so that no input
    // is overwritten between calls.
    rows.push_back({"---CrossFadeBLOC--", BOUND(CrossFade),
                    [](TBlocArrays& Ar, bool L) {
                        if (L) return;
                        Ar.Random(Ar.C);
                        Ar.Random(Ar.B);
                        Ar.Random(Ar.E);
                    },
                    [](TBlocArrays& Ar, bool L) {
                        SIDE(CrossFade)
                        (Ar.C.data(), Ar.B.data(), (L ? Ar.X : Ar.A).data(), Ar.E.data(), Len, Len);
                    },
                    TCompare::Float,
                    [](TBlocArrays& Ar) {
                        return std::pair<const void*, const void*>{Ar.A.data(), Ar.X.data()};
                    }});
    // Inputs run from 0 to 1, so limits of 0.2 and 0.8 put values below, between and above them,
    // such as 0.1, 0.5 and 0.9.
    rows.push_back(InPlace("---CLIP1--", BOUND(CLIP1), [](float* p, bool L) {
        SIDE(CLIP1)(p, 0.2f, 0.8f, Len);
    }));
    rows.push_back(FromC("---CLIP1nip--", BOUND(CLIP1nip), [](const float* s, float* d, bool L) {
        SIDE(CLIP1nip)(s, d, 0.2f, 0.8f, Len);
    }));
    TBlocRow cplx{"---2FloattoCplx--",
                  BOUND(TwoFloatToCplx),
                  [](TBlocArrays& Ar, bool L) {
                      if (L) return;
                      Ar.Random(Ar.C);
                      Ar.Random(Ar.B);
                  },
                  [](TBlocArrays& Ar, bool L) {
                      SIDE(TwoFloatToCplx)(Ar.C.data(), Ar.B.data(), (L ? Ar.Y : Ar.X).data(), Len);
                  },
                  TCompare::Float,
                  [](TBlocArrays& Ar) {
                      return std::pair<const void*, const void*>{Ar.X.data(), Ar.Y.data()};
                  }};
    // Len pairs make 512 floats, so the default count would leave the second half of the output
    // unchecked.
    cplx.Count = 2 * Len;
    rows.push_back(cplx);
#undef SIDE
#undef BOUND
    return rows;
}

// Equal outputs trace "OK"; different ones the "KO" block with the row's detail.
bool CompareRow(const TBlocRow& ARow, TBlocArrays& Ar) {
    if (ARow.Scalar) {
        // A value test, unlike the array rows: +0 equals -0, and a NaN on either side counts as a
        // difference.
        if (Ar.E[0] == Ar.E[1]) {
            TraceAndLog("OK");
            return true;
        }
        KO();
        TraceAndLog("error : " + FloatToStrGeneral(Ar.E[0] - Ar.E[1]));
        KOEnd();
        return false;
    }
    const auto [a, b] = ARow.Outputs(Ar);
    // Floats and int32 values both take 4 bytes. Being bitwise, the test is stricter than ==: +0
    // against -0 fails, and the trace then shows a largest error of 0.
    if (std::memcmp(a, b, size_t(ARow.Count) * 4) == 0) {
        TraceAndLog("OK");
        return true;
    }
    KO();
    if (ARow.Compare == TCompare::Float)
        TraceFloatErrorMax(static_cast<const float*>(a), static_cast<const float*>(b), ARow.Count);
    else if (ARow.Compare == TCompare::Int)
        TraceIntErrorMax(static_cast<const int32_t*>(a), static_cast<const int32_t*>(b), ARow.Count);
    KOEnd();
    return false;
}

} // namespace

TBenchBlocTotals BenchBloc(int32_t AWorkDivisor) {
    // A divisor of 1 or less gives the full 1000001 passes; 1000 gives 1000, and a very large one
    // still gives one pass.
    const int64_t n = std::max<int64_t>(1, 1000001 / std::max(1, AWorkDivisor));
    // Rounded down to a multiple of 4 because a mismatch is traced as int32 values. A divisor of
    // 1000 gives 134217, cut to 134216; the floor is 4096.
    const int64_t bytes = std::max<int64_t>(4096, 134217728 / std::max(1, AWorkDivisor)) & ~int64_t(3);
    std::vector<uint8_t> P(static_cast<size_t>(bytes)), Q(static_cast<size_t>(bytes)), R;
    // Has to come before Rows(), which records for each row whether its entry holds a routine.
    InitVector(true);
    RefreshTracePanel();
    TraceAndLog(Dashes);
    TraceAndLog("Benchmark Bloc");
    TraceAndLog(Dashes);
    BenchmarkPause();
    // Declared outside the try so that an exception still returns the times and counts gathered up
    // to that point.
    TBenchBlocTotals totals;
    try {
        // The byte add first, once per side, on the three large arrays.
        TraceAndLog("---ADD2Byte--");
        std::minstd_rand rnd(7);
        for (uint8_t& b : P)
            b = uint8_t(rnd());
        for (uint8_t& b : Q)
            b = uint8_t(rnd());
        // Must be copied before the native call, which adds P into Q in place; the library then
        // adds P into the untouched copy.
        R = Q;
        TraceTimerStart();
        uVectorADD2ByteNative(P.data(), Q.data(), int32_t(bytes));
        TraceElapsedAccumulate(totals.Native, "NATIVE");
        BenchmarkPause();
        if (!uVectorADD2Byte.get()) {
            TraceAndLog("uVector version not found");
        } else {
            TraceTimerStart();
            uVectorADD2Byte(P.data(), R.data(), int32_t(bytes));
            TraceElapsedAccumulate(totals.Library, "uVector");
            ++totals.Compared;
            if (Q == R) {
                TraceAndLog("OK");
            } else {
                ++totals.Differed;
                KO();
                // Errors are measured on groups of four bytes, so on a little-endian machine a
                // difference of 1 in the second byte of a group shows as 256.
                TraceIntErrorMax(reinterpret_cast<const int32_t*>(Q.data()),
                                 reinterpret_cast<const int32_t*>(R.data()), bytes / 4);
                KOEnd();
            }
        }
        BenchmarkPause();
        // Swapping with an empty vector releases the memory, which clear() would keep. At full
        // size the three arrays hold 384 MiB.
        std::vector<uint8_t>().swap(P);
        std::vector<uint8_t>().swap(Q);
        std::vector<uint8_t>().swap(R);

        TBlocArrays ar;
        for (const TBlocRow& row : Rows()) {
            TraceAndLog(row.Header);
            if (row.Prepare) row.Prepare(ar, false);
            TraceTimerStart();
            // The std::function call and the choice of side are inside the timed loop for both
            // sides, so both times carry that cost.
            for (int64_t k = 0; k < n; ++k)
                row.Call(ar, false);
            TraceElapsedAccumulate(totals.Native, "NATIVE");
            BenchmarkPause();
            if (!row.Bound) {
                TraceAndLog("uVector version not found");
            } else {
                if (row.Prepare) row.Prepare(ar, true);
                TraceTimerStart();
                for (int64_t k = 0; k < n; ++k)
                    row.Call(ar, true);
                TraceElapsedAccumulate(totals.Library, "uVector");
                totals.Differed += CompareRow(row, ar) ? 0 : 1;
                ++totals.Compared;
            }
            BenchmarkPause();
        }
        // The split of pairs: C against A, then B against E.
        TraceAndLog("---CplxTo2Float--");
        // This test stands outside Rows() because it has two output arrays per side, while a row's
        // Outputs can name only one pair.
        ar.Random(ar.X);
        TraceTimerStart();
        for (int64_t k = 0; k < n; ++k)
            uVectorCplxToTwoFloatNative(ar.X.data(), ar.C.data(), ar.B.data(), Len);
        TraceElapsedAccumulate(totals.Native, "NATIVE");
        BenchmarkPause();
        if (!uVectorCplxToTwoFloat.get()) {
            TraceAndLog("uVector version not found");
        } else {
            TraceTimerStart();
            for (int64_t k = 0; k < n; ++k)
                uVectorCplxToTwoFloat(ar.X.data(), ar.A.data(), ar.E.data(), Len);
            TraceElapsedAccumulate(totals.Library, "uVector");
            // Success needs both parts equal. If the first differs, only its error is traced; if
            // only the second differs, the first traces 0 and the second its own error.
            const bool first = ar.C == ar.A, second = first && ar.B == ar.E;
            if (second) {
                TraceAndLog("OK");
            } else {
                ++totals.Differed;
                KO();
                TraceFloatErrorMax(ar.C.data(), ar.A.data(), Len);
                if (first) TraceFloatErrorMax(ar.B.data(), ar.E.data(), Len);
                KOEnd();
            }
            ++totals.Compared;
        }
        BenchmarkPause();

        auto round = [](double v) { return std::to_string(int64_t(std::nearbyint(v))); };
        TraceAndLog(Dashes);
        TraceAndLog("Done");
        TraceAndLog("sum native = " + round(totals.Native) + " ms");
        TraceAndLog("sum uVector= " + round(totals.Library) + " ms");
        // Native time over library time: 300 ms against 150 ms gives 200 %. A zero library total,
        // as when no routine is bound, prints 0 instead of dividing by zero.
        TraceAndLog("gain       = " + round(totals.Library > 0 ? totals.Native * 100 / totals.Library : 0) +
                    " %");
        TraceAndLog(Dashes);
        TraceAndLog("Performances");
        TraceAndLog("Compared to 4 GHz AMD Ryzen 9 7940HS on PC");
        TraceAndLog("200% means 2x faster, 50% 2x slower");
        // A native total of 1650 ms reads as 100 % and 3300 ms as 50 %; for the library the 100 %
        // mark is 830 ms. These marks aren't scaled by AWorkDivisor, so a shortened run shows much
        // higher figures.
        TraceAndLog("native  : " + round(totals.Native > 0 ? 165000 / totals.Native : 0) + " %");
        TraceAndLog("uVector : " + round(totals.Library > 0 ? 83000 / totals.Library : 0) + " %");
        TraceAndLog(Dashes);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(nullptr, "BenchBloc", E);
    }
    return totals;
}

} // namespace tarvo
