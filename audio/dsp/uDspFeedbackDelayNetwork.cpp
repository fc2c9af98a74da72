/*
 * Sets up and edits the four circular delay lines and the gains that the processing templates in
 * the header run on. Those templates index the buffers unchecked, so each line must hold exactly
 * FDelaySamples values, at least one, with its position below that length.
 */
#include "audio/dsp/uDspFeedbackDelayNetwork.h"

#include <cmath>
#include <string>

namespace tarvo::dsp {

TFeedbackZDelayNetworkCore::TFeedbackZDelayNetworkCore() {
    // Lengths start at 0, so setting 1 passes the equality test in SetDelayLength and allocates
    // the first sample.
    for (int i = 0; i < 4; ++i)
        SetDelayLength(i, 1);
}

void TFeedbackZDelayNetworkCore::CheckIndex(int32_t Index, const char* What) {
    if (Index < 0 || Index > 3)
        throw EDspError(std::string(What) + "Index out of bounds (" + std::to_string(Index) + ")");
}

int32_t TFeedbackZDelayNetworkCore::DelaySamples(int32_t Index) const {
    return Index >= 0 && Index < 4 ? FDelaySamples[Index] : 0;
}

double TFeedbackZDelayNetworkCore::FeedbackMatrix(int32_t InputIndex, int32_t OutputIndex) const {
    return InputIndex >= 0 && InputIndex < 4 && OutputIndex >= 0 && OutputIndex < 4
               ? FFeedbackMatrix[InputIndex][OutputIndex]
               : 0;
}

double TFeedbackZDelayNetworkCore::InputVector(int32_t Index) const {
    return Index >= 0 && Index < 4 ? FInputVector[Index] : 0;
}

double TFeedbackZDelayNetworkCore::OutputVector(int32_t Index) const {
    return Index >= 0 && Index < 4 ? FOutputVector[Index] : 0;
}

void TFeedbackZDelayNetworkCore::SetDelayLength(int32_t Index, int32_t Value) {
    CheckIndex(Index, "");
    if (Value < 1) Value = 1;
    if (Value == FDelaySamples[Index]) return;
    // Resizing comes first: if the allocation throws, the old length and position still match the
    // buffer.
    FDelayBuffers[Index].resize(static_cast<size_t>(Value), 0.0f);
    FDelaySamples[Index] = Value;
    // A position of 100 in a line cut to 80 would read past its end.
    if (FDelayPos[Index] >= Value) FDelayPos[Index] = 0;
}

void TFeedbackZDelayNetworkCore::ReserveDelayLength(int32_t Index, int32_t Value) {
    CheckIndex(Index, "");
    // A negative Value cast to size_t would become a huge request.
    if (Value > 0) FDelayBuffers[Index].reserve(static_cast<size_t>(Value));
}

void TFeedbackZDelayNetworkCore::AssignStateTo(TFeedbackZDelayNetworkCore& Dest) const {
    // The assignment below overwrites the event as well, so it is set aside and put back.
    TFeedbackPathProcessEvent32 hook = std::move(Dest.FOnProcessFeedbackPath);
    Dest = *this;
    Dest.FOnProcessFeedbackPath = std::move(hook);
}

void TFeedbackZDelayNetworkCore::SetMatrixEntry(int32_t InputIndex, int32_t OutputIndex, double Value) {
    CheckIndex(InputIndex, "Input ");
    CheckIndex(OutputIndex, "Output ");
    // The first index is the line read, the second the line fed.
    FFeedbackMatrix[InputIndex][OutputIndex] = static_cast<float>(Value);
}

void TFeedbackZDelayNetworkCore::SetInputGain(int32_t Index, double Value) {
    CheckIndex(Index, "");
    // In stereo, entry i also carries the right input into line (i - 1) & 3.
    FInputVector[Index] = static_cast<float>(Value);
}

void TFeedbackZDelayNetworkCore::SetOutputGain(int32_t Index, double Value) {
    CheckIndex(Index, "");
    FOutputVector[Index] = static_cast<float>(Value);
}

void TFeedbackDelayNetwork32::SetDelayTimes(int32_t Index, float Value) {
    CheckIndex(Index, "");
    if (Value == FDelayTimes[Index] || std::isnan(Value)) return;
    const double exact = static_cast<double>(Value) * FSampleRate;
    const double length = std::nearbyint(exact + 0.5);
    // The negated test also catches NaN, and nothing is stored before it passes.
    if (!(length < 2147483648.0 && length > -2147483649.0)) return;
    FDelayTimes[Index] = Value;
    SetDelayLength(Index, static_cast<int32_t>(length));
    // This uses the length after SetDelayLength has raised it to at least 1. At 11025 and 0.25 s,
    // exact is 2756.25, the length 2757 and the fraction 0.75.
    FDelayFracs[Index] = static_cast<float>(FDelaySamples[Index] - exact);
}

} // namespace tarvo::dsp
