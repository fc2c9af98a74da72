// TuGridPanel: where sections, lines and elements lie in pixels, the
// conversions between positions, samples and x, and zoom, fit and scroll.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/synchro/uBarList.h"
#include "engine/synchro/uDurationUnits.h"

namespace tarvo {

namespace {
// Begin/end update of the grid around a layout change.
template <class F> void InUpdate(TuGridPanel& G, F AStep) {
    // AStep has run by the time this returns, so callers' lambdas can capture their locals by
    // reference.
    G.BeginUpdate();
    AStep();
    G.EndUpdate();
}
} // namespace

// Number of ticks that divide the section's width. It starts from the duration in its own unit and
// halves or doubles that count until the spacing is readable; the result is at least 1.
int32_t TuGridSection::GetTickDivision() const {
    double b = FDuration;
    switch (DurationFormat) {
    case duMs:
        // Milliseconds are counted in tens, so 500 ms starts from 50 ticks.
        b = FDuration / 10;
        break;
    case duCycle:
        b = FDuration * GetNbTicksCycle(StrBarList);
        break;
    case duBar:
        b = FDuration * GetNbBarsCycle(StrBarList);
        break;
    default:
        break;
    }
    // A duration that gives no usable count falls back to 4, which also keeps the division below
    // defined.
    if (!std::isfinite(b) || b <= 0) b = 4;
    const double w = GetWidth();
    if (!(w > 0)) return 1;
    // A section 400 pixels wide with 50 ticks has them 8 apart; one halving gives 25 ticks, 16
    // apart, and the loop stops. The accepted range spans more than a factor of two, so the loop
    // can't swing between too dense and too sparse; the guard only bounds extreme values.
    double s = std::nearbyint(w / b);
    // Ticks 15 to 35 pixels apart; an odd count may stay a little denser.
    for (int guard = 0; guard < 64 && (s < 15 || s > 35); ++guard) {
        if (s < 15) {
            // Halving an odd count would put ticks off whole units: 25 ticks in 300 pixels are 12
            // apart and stay 25 rather than become 12.5.
            if (s > 10 && int64_t(std::nearbyint(b)) % 2 != 0) break;
            b /= 2;
        } else {
            b *= 2;
        }
        s = w / b;
    }
    return std::max<int32_t>(1, int32_t(std::nearbyint(b)));
}

// Lays everything out again from the sections' widths, the lines' tops and heights, and the first
// section's left. The methods below change only those values and then call this, so a change
// without this call leaves the panels where they were.
void TuGridPanel::RealignAll() {
    if (IsDestroyed() || Sections.empty()) return;
    const bool shown = GetVisible();
    // The first section's left is the scroll position: equal to LineHeaderWidth when unscrolled,
    // smaller when scrolled. The cap keeps a gap from opening after the headers.
    float x = std::min(Sections.front()->GetLeft(), LineHeaderWidth);
    // Sections and lines added while the grid is shown show with it.
    for (TuGridSection* s : Sections) {
        if (shown && !s->ControlVisual()) s->SetVisible(true);
        s->SetBoundsFast(x, SectionsTop, s->GetWidth(), SectionHeight);
        x += s->GetWidth();
    }
    for (TuLineHeader* h : LineHeaders) {
        if (shown && !h->ControlVisual()) h->SetVisible(true);
        h->SetBoundsFast(0, h->GetTop(), LineHeaderWidth - 2, h->GetHeight());
    }
    // A tempo change in the block moves the ends of file elements: the
    // places are read under the grid's lock, the panels placed after.
    std::vector<std::pair<double, double>> places;
    places.reserve(ElementsList.size());
    CallLocked(GridLocker, this, [&] {
        for (const TuGridElement* e : ElementsList)
            places.emplace_back(e->FStartSection, e->FEndSection);
    });
    // Bounded by both sizes, as the places were copied under a lock that is now released.
    for (size_t i = 0; i < ElementsList.size() && i < places.size(); ++i) {
        TuGridElement* e = ElementsList[i];
        // Elements made while the grid is shown (pasted, duplicated, loaded by an undo) show with it.
        if (shown && !e->ControlVisual()) e->SetVisible(true);
        const float l = SectionToX(places[i].first), r = SectionToX(places[i].second);
        const float top = GetLineTop(e->FLine), h = GetLineHeight(e->FLine);
        // The element's top and height are fractions of its line: 0.5 and 0.5 in a line at 40 that
        // is 60 high give 70 and 30. Both sizes stay at 1 pixel or more.
        e->SetBoundsFast(l, top + e->FLocalToppc * h, std::max(r - l, 1.0f),
                         std::max(e->FLocalHeightpc * h, 1.0f));
        // These follow the new bounds, so that what they place and compute matches the element's
        // present size.
        e->PlaceSubObject();
        e->doRecreateWaveForm();
        e->CalcFadesSplines();
    }
    uFullPaint();
}

// Without sections, this and SectionMostRight both give the headers' edge, that is, an empty
// range.
float TuGridPanel::SectionMostLeft() const {
    return Sections.empty() ? LineHeaderWidth : Sections.front()->GetLeft();
}

float TuGridPanel::SectionMostRight() const {
    return Sections.empty() ? LineHeaderWidth : Sections.back()->GetLeft() + Sections.back()->GetWidth();
}

float TuGridPanel::TotalSectionsWidth() const {
    float w = 0;
    for (const TuGridSection* s : Sections)
        w += s->GetWidth();
    return w;
}

// Both edges count, so a shared border belongs to the earlier section: with sections at 40 to 140
// and 140 to 240, 140 gives 0. An x outside them all gives the nearest end of the grid, and an
// empty grid gives 0, so the result alone does not prove that a section is there.
int32_t TuGridPanel::GetSection(float X) const {
    if (Sections.empty()) return 0;
    for (size_t i = 0; i < Sections.size(); ++i) {
        const TuGridSection* s = Sections[i];
        if (s->GetLeft() <= X && X <= s->GetLeft() + s->GetWidth()) return int32_t(i);
    }
    return X < Sections.front()->GetLeft() ? 0 : int32_t(Sections.size()) - 1;
}

// Adds up heights from LinesTop rather than reading the lines' tops. A border belongs to the line
// below it; a Y above the lines gives the first, one below them the last, and -1 means that there
// are no lines.
int32_t TuGridPanel::GetLine(float Y) const {
    if (LineHeaders.empty()) return -1;
    float bottom = LinesTop;
    for (size_t i = 0; i < LineHeaders.size(); ++i) {
        bottom += LineHeaders[i]->GetHeight();
        if (bottom > Y) return int32_t(i);
    }
    return int32_t(LineHeaders.size()) - 1;
}

float TuGridPanel::GetLineTop(int32_t ALine) const {
    const TuLineHeader* h = LineHeader(ALine);
    return h ? h->GetTop() : 0;
}

float TuGridPanel::GetLineHeight(int32_t ALine) const {
    const TuLineHeader* h = LineHeader(ALine);
    return h ? h->GetHeight() : 0;
}

// Starts from LinesTop, so this is the y of the last line's bottom and not just the sum of the
// heights.
float TuGridPanel::GetTotalLineHeight() const {
    float t = LinesTop;
    for (const TuLineHeader* h : LineHeaders)
        t += h->GetHeight();
    return t;
}

float TuGridPanel::GetSectionLeft(int32_t ASection) const {
    const TuGridSection* s = Section(ASection);
    return s ? s->GetLeft() : 0;
}

// Only the width comes from the section; the left is the X given, so the rectangle can lie away
// from the section's own place.
TRectF TuGridPanel::GetSectionRect(int32_t ASection, int32_t ALine, float X) const {
    const TuGridSection* s = Section(ASection);
    const float w = s ? s->GetWidth() : 0, top = GetLineTop(ALine);
    return TRectF(X, top, X + w, top + GetLineHeight(ALine));
}

// Proposes a top and height, as fractions of the line, under the elements already lying there. An
// element filling the upper half gives 0.5 and 0.5. Only the lowest bottom counts, so a free gap
// above it is not found.
std::pair<float, float> TuGridPanel::GetBestBoundsPC(int32_t ALine, int32_t ASection) const {
    double top = 0;
    for (const TuGridElement* e : ElementsList)
        if (e->FLine == ALine && e->FStartSectionInt <= ASection && e->FEndSectionInt >= ASection)
            top = std::max(top, double(e->FLocalToppc) + double(e->FLocalHeightpc));
    // A full line starts over at the top with the whole height, over the others. A bottom of 0.97
    // is not yet full: it rounds to 1, is held at 0.9 and leaves a height of 0.1.
    if (top >= 0.99) top = 0;
    top = std::min(std::nearbyint(top * 10) / 10, 0.9);
    return {float(top), float(std::max(std::nearbyint((1 - top) * 10) / 10, 0.1))};
}

// The whole part of a position picks the section and the fraction goes along its width: 1.25, with
// section 1 at 140 and 100 wide, gives 165. Positions past the end stop at the right edge, while a
// negative one falls left of the first section.
float TuGridPanel::SectionToX(double APos) const {
    if (Sections.empty()) return LineHeaderWidth;
    const int32_t n = int32_t(Sections.size());
    if (APos >= n) return SectionMostRight();
    const int32_t k = std::clamp(int32_t(std::trunc(APos)), 0, n - 1);
    const TuGridSection* s = Sections[size_t(k)];
    return float((APos - std::trunc(APos)) * s->GetWidth() + s->GetLeft());
}

// Inverse of SectionToX, up to rounding. An x left of the first section gives a negative position.
double TuGridPanel::XToSection(float X) const {
    if (Sections.empty()) return 0;
    const int32_t i = GetSection(X);
    const TuGridSection* s = Sections[size_t(i)];
    double p = i + (s->GetWidth() > 0 ? (X - s->GetLeft()) / s->GetWidth() : 0.0);
    // Rounded before the cap below, since rounding afterwards would lift the result back to the
    // number of sections, which is no valid section once truncated.
    p = std::nearbyint(p * 100000) / 100000;
    return std::min(p, double(Sections.size()) - 0.0000001);
}

// Searches the sections' sample ranges, so it belongs under GridLocker, like the positions it
// reads. Past the last section it goes on at that section's scale, which gives fade-outs running
// beyond the grid an end: with 100 pixels for 48000 samples, 24000 samples too far lie 50 pixels
// past the edge. Samples before the first section give 0.
float TuGridPanel::SampleToX(int64_t ASample) const {
    for (const TuGridSection* s : Sections)
        if (ASample >= s->PosStartSample && ASample <= s->PosEndSample)
            return s->PosDurationSample > 0
                       ? float(s->GetLeft() + s->GetWidth() * double(ASample - s->PosStartSample) /
                                                  double(s->PosDurationSample))
                       : 0.0f;
    if (!Sections.empty()) {
        const TuGridSection* s = Sections.back();
        if (ASample > s->PosEndSample && s->PosDurationSample > 0)
            return float(SectionMostRight() +
                         s->GetWidth() * double(ASample - s->PosEndSample) / double(s->PosDurationSample));
    }
    return 0;
}

// Here the right edge is excluded, unlike in GetSection, so a shared border counts as the start of
// the later section. In one starting at sample 48000, with 48000 samples over 100 pixels, 25
// pixels in gives 60000. An x in no section gives 0.
int64_t TuGridPanel::XToSample(float X) const {
    for (const TuGridSection* s : Sections)
        if (s->GetWidth() > 0 && s->GetLeft() <= X && X < s->GetLeft() + s->GetWidth())
            return s->PosStartSample +
                   int64_t(std::nearbyint(double(s->PosDurationSample) * (X - s->GetLeft()) / s->GetWidth()));
    return 0;
}

// The tops are derived from the heights, so this has to follow each change of a line's height and
// come before RealignAll, which reads the tops.
void TuGridPanel::RecalcLinesTop() {
    float t = LinesTop;
    for (TuLineHeader* h : LineHeaders) {
        h->SetTop(t);
        t += h->GetHeight();
    }
}

// The other lines keep their heights, so the grid itself grows or shrinks by the difference.
void TuGridPanel::SetLineHeight(int32_t ALine, float H) {
    TuLineHeader* h = LineHeader(ALine);
    if (!h) return;
    InUpdate(*this, [&] {
        h->SetHeight(std::max(H, MinLineHeight));
        RecalcLinesTop();
        SetHeight(GetTotalLineHeight() + CurrentDescriptionHeight);
    });
    RealignAll();
}

// Scales the lines in proportion to fit H: with a present total of 200 and 400 available, a line
// of 50 becomes 100. Lines held at MinLineHeight can make the total exceed H. The grid's own
// height is left to the caller.
void TuGridPanel::AdaptTotalHeight(float H) {
    InUpdate(*this, [&] {
        const float t = GetTotalLineHeight();
        if (t > 0 && !LineHeaders.empty()) {
            const float avail = std::max(H - CurrentDescriptionHeight - 2, 0.0f);
            for (TuLineHeader* h : LineHeaders)
                h->SetHeight(std::max(h->GetHeight() * avail / t, MinLineHeight));
        }
        RecalcLinesTop();
    });
    RealignAll();
}

void TuGridPanel::SetLineHeaderWidth(float W) {
    InUpdate(*this, [&] {
        for (TuLineHeader* h : LineHeaders)
            h->SetWidth(W - 2);
        LineHeaderWidth = W;
        // Narrowing the headers pulls unscrolled sections along. Widening them leaves the sections
        // in place, partly covered, as if scrolled.
        if (!Sections.empty()) Sections.front()->SetLeft(std::min(Sections.front()->GetLeft(), W));
    });
    RealignAll();
}

// Scales all sections by one factor, keeping their proportions, to the panel's width or back to
// the total that fitSectionRange remembered. It also gives all lines an equal height.
void TuGridPanel::FitAllSize(bool AUsePanelWidth) {
    InUpdate(*this, [&] {
        if (AUsePanelWidth || LastZoomWidth > 30) {
            const float room = AUsePanelWidth ? GetWidth() : LastZoomWidth - 4;
            // Ratio of present to wanted width: 2000 pixels of sections in a room of 1000 give 2,
            // and each width is halved. An empty room gives 0, which leaves the widths alone.
            const float f = room > 0 ? TotalSectionsWidth() / room : 0;
            if (f > 0 && std::isfinite(f)) {
                for (TuGridSection* s : Sections)
                    s->SetWidth(s->GetWidth() / f);
                if (!Sections.empty()) Sections.front()->SetLeft(LineHeaderWidth);
            }
        }
        if (!LineHeaders.empty()) {
            const float h =
                (GetHeight() - GetLineTop(0) - CurrentDescriptionHeight) / float(LineHeaders.size());
            for (TuLineHeader* l : LineHeaders)
                l->SetHeight(std::max(h, MinLineHeight));
        }
        RecalcLinesTop();
        // MinLineHeight can make the lines need more than the room they shared, so the grid's
        // height is set from what they took.
        SetHeight(GetTotalLineHeight() + CurrentDescriptionHeight);
    });
    RealignAll();
}

void TuGridPanel::fitSectionRange(int32_t AFirst, int32_t ALast) {
    const int32_t n = int32_t(Sections.size());
    AFirst = std::clamp(AFirst, 0, n - 1);
    ALast = std::clamp(ALast, 0, n - 1);
    if (n == 0 || !(GetWidth() > 30 || ALast >= AFirst)) return;
    const float room = GetWidth() - 4;
    InUpdate(*this, [&] {
        // Remembered before the widths change, as FitAllSize(false) uses it to undo this zoom.
        LastZoomWidth = TotalSectionsWidth();
        float s = 0;
        for (int32_t i = AFirst; i <= ALast; ++i)
            s += Sections[size_t(i)]->GetWidth();
        // The range is to fill 80% of the room: 200 pixels in 800 give 0.3125, and dividing by
        // that makes them 640.
        const float c = room > 0 ? s / room / 0.8f : 0;
        if (c > 0 && std::isfinite(c))
            for (TuGridSection* x : Sections)
                x->SetWidth(x->GetWidth() / c);
        // A range that doesn't start at section 0 is set a tenth of the room in, so the end of the
        // section before it stays in view.
        float left = AFirst == 0 ? LineHeaderWidth : LineHeaderWidth + 0.1f * room;
        // Walks back to section 0, because RealignAll places every section from the first one's
        // left.
        for (int32_t i = AFirst; i >= 0; --i) {
            if (i < AFirst) left -= Sections[size_t(i)]->GetWidth();
            Sections[size_t(i)]->SetLeft(left);
        }
    });
    RealignAll();
}

// Shifts the whole grid to bring the section's middle to X. Sections near the start may stay left
// of X, since the first one can't move right of the headers.
void TuGridPanel::centerSection(int32_t ASection, float X) {
    const TuGridSection* s = Section(ASection);
    if (!s || Sections.empty()) return;
    InUpdate(*this, [&] {
        const float d = X - (s->GetLeft() + s->GetWidth() / 2);
        Sections.front()->SetLeft(std::min(Sections.front()->GetLeft() + d, LineHeaderWidth));
    });
    RealignAll();
}

// Scales the sections while keeping the position under the pointer in place, as far as the scroll
// limits allow.
void TuGridPanel::doZoom(float AFactor, float APointerX) {
    if (Sections.empty() || !(AFactor > 0) || !std::isfinite(AFactor)) return;
    TuGridSection* first = Sections.front();
    InUpdate(*this, [&] {
        // Taken before the widths change, as it is the position to bring back under the pointer.
        const double p = XToSection(APointerX);
        for (TuGridSection* s : Sections)
            s->SetWidth(s->GetWidth() * AFactor);
        // SectionToX reads the sections' lefts, which are stale until this call. With the headers
        // at 40, zooming by 2 moves a point from 300 to 560, and the next line shifts it back by
        // 260.
        RealignAll();
        first->SetLeft(std::min(first->GetLeft() + (APointerX - SectionToX(p)), LineHeaderWidth));
        RealignAll();
        // After zooming out, the last section may end short of the view's right edge; the grid is
        // then pulled right, at most until it is unscrolled.
        const float edge = GetWidth() - 2;
        if (SectionMostRight() < edge)
            first->SetLeft(std::min(first->GetLeft() + edge - SectionMostRight(), LineHeaderWidth));
        if (first->GetLeft() > LineHeaderWidth) first->SetLeft(LineHeaderWidth);
    });
    RealignAll();
}

// AFactor is the reduction, so 2 halves the widths. Once all sections fit in the view it zooms no
// further and only scrolls back to the start.
void TuGridPanel::ZoomOut(float AFactor, float APointerX) {
    if (Sections.empty()) return;
    if (GetWidth() - 2 - LineHeaderWidth >= TotalSectionsWidth()) {
        Sections.front()->SetLeft(LineHeaderWidth);
        RealignAll();
        return;
    }
    if (AFactor > 0) doZoom(1 / AFactor, APointerX);
}

// Posts a message to the main queue instead of scrolling here. The refresh check comes last, so it
// is asked only when a scroll is wanted at all.
void TuGridPanel::ScrollAtCursorPosAtRuntime() {
    if (GetVisible() && AutoScrollSwitch && AutoScrollSwitch->IsOn() && needSlowCptRefresh())
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuGridPanel::CallBack>(this), MsgControl,
                            idGridScrollAtCursor, 0, 0);
}

// Posted without the refresh check, as a change of section must not be dropped.
void TuGridPanel::ScrollAtCursorPosOnSectionChange() {
    if (GetVisible() && AutoScrollSwitch && AutoScrollSwitch->IsOn())
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuGridPanel::CallBack>(this), MsgControl,
                            idGridScrollSection, 0, 0);
}

// Gives -1 when there is no current section. The cursor and the sections' samples are read under
// one lock, so they match.
float TuGridPanel::PlayCursorX() {
    float x = -1;
    CallLocked(GridLocker, this, [&] {
        if (cursor.CurrentSectionNum >= 0) x = SampleToX(cursor.GlobalSamplePos);
    });
    return x;
}

void TuGridPanel::doScrollAtCursorPos() {
    double pos = -1;
    int32_t cur = -1;
    // The cursor is copied under the lock and the scrolling done after it, as RealignAll takes the
    // same lock itself.
    CallLocked(GridLocker, this, [&] {
        cur = cursor.CurrentSectionNum;
        if (const TuGridSection* s = Section(cur)) pos = s->CursorPos;
    });
    const TuGridSection* s = Section(cur);
    // Only a section wider than the view needs following inside it.
    if (!s || pos < 0 || TarvoSettings.MouseDownLeft || s->GetWidth() <= 0.9f * GetWidth()) return;
    // The position inside the section is held to 1, so the target lies no further than the
    // section's end.
    doScrollAtPosition(cur + std::min(pos, 1.0));
}

void TuGridPanel::doScrollSection() {
    if (Section(cursor.CurrentSectionNum)) doScrollAtSection();
}

// Leaves the view alone while the position is visible. One hidden by the headers is brought 20
// pixels right of them; one within 50 pixels of the right edge or beyond goes to x 100, so that
// much can play before the next jump. Nothing moves while the mouse button is down.
void TuGridPanel::doScrollAtPosition(double AX) {
    if (Sections.empty() || TarvoSettings.MouseDownLeft) return;
    const float p = SectionToX(AX), w = GetWidth(), left = Sections.front()->GetLeft();
    // Never past the first section's unscrolled place, nor past the last section's end.
    if (p < LineHeaderWidth)
        Sections.front()->SetLeft(std::min(LineHeaderWidth, left - p + LineHeaderWidth + 20));
    else if (p > w - 50 && w > 50)
        Sections.front()->SetLeft(
            std::min(LineHeaderWidth, std::max(-(TotalSectionsWidth() - w + 4), left - p + 100)));
    else
        return;
    RealignAll();
}

// Brings the current section into view: one ending past the right edge is moved to end 20 pixels
// inside it, so at 700, 200 wide, in a view of 800, the grid shifts by 120. One starting under the
// headers is moved to 40 pixels after them.
void TuGridPanel::doScrollAtSection() {
    const TuGridSection* s = Section(cursor.CurrentSectionNum);
    if (!s) return;
    const float p = s->GetLeft(), sw = s->GetWidth(), w = GetWidth(), left = Sections.front()->GetLeft();
    if (p + sw > w)
        Sections.front()->SetLeft(std::min(LineHeaderWidth, left + (w - p - sw) - 20));
    else if (p < LineHeaderWidth)
        Sections.front()->SetLeft(std::min(LineHeaderWidth, left - p + LineHeaderWidth + 40));
    else
        return;
    RealignAll();
}

// A positive D moves the content left. It is refused once the last section's end is in view, and a
// step that would reach that point is cut to 1 pixel.
void TuGridPanel::ScrollBy(float D) {
    if (Sections.empty()) return;
    const float edge = GetWidth() - 2;
    if (D > 0 && SectionMostRight() <= edge) return;
    if (D > 0 && SectionMostRight() - D <= edge) D = 1;
    InUpdate(*this,
             [&] { Sections.front()->SetLeft(std::min(LineHeaderWidth, Sections.front()->GetLeft() - D)); });
    RealignAll();
}

// The first match within 5 pixels wins, not the nearest, and GridSnap goes before the elements'
// edges. AExcept keeps an element from snapping to itself.
float TuGridPanel::doSnapToGrid(bool ASnap, const TuGridElement* AExcept, float X) const {
    if (!ASnap) return X;
    for (float s : GridSnap)
        if (std::abs(s - X) <= 5) return s;
    for (const TuGridElement* e : ElementsList) {
        if (e == AExcept) continue;
        const float l = SectionToX(e->FStartSection), r = SectionToX(e->FEndSection);
        if (std::abs(l - X) <= 5) return l;
        if (std::abs(r - X) <= 5) return r;
    }
    return X;
}

// Works as a switch: one call zooms on the section under X, the next restores the remembered width
// and centers the section then under X.
void TuGridPanel::ZoomOnSectionAt(float X, bool AFromHeader) {
    // Found before the layout changes, since X refers to the sections as they lie now.
    const int32_t s = GetSection(X);
    if (!SectionZoomed) {
        SectionZoomed = true;
        fitSectionRange(s, s);
        return;
    }
    SectionZoomed = false;
    FitAllSize(false);
    centerSection(s, AFromHeader ? GetWidth() / 2 : X);
}

} // namespace tarvo
