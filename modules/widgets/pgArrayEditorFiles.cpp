// The array editors' comma-text files: one line of text per grid line,
// optionally a header line and a line header at the start of each line.
#include <exception>
#include <fstream>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "modules/widgets/pgArrayEditor.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// Strips spaces, tabs and line ends from both ends. A text made only of them gives an empty
// string; without the early return, substr would throw on npos.
std::string Trim(const std::string& S) {
    const size_t a = S.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return S.substr(a, S.find_last_not_of(" \t\r\n") - a + 1);
}

// Texts holding a comma or a quote are quoted, so that they read back as one cell.
std::string Quoted(const std::string& S) {
    // An empty text skips JoinCommaText, so an empty cell is written as nothing between its
    // commas.
    return S.empty() ? S : JoinCommaText({S}, true);
}

// Short header lists repeat: with three items, index 5 gives item 2. The test for an empty list
// also keeps the modulo from dividing by zero.
std::string ItemModulo(const std::vector<std::string>& AItems, int32_t i) {
    return AItems.empty() ? std::string() : AItems[size_t(i) % AItems.size()];
}

} // namespace

void TpgPanel_Array_Editor_Data::UpdateFileFilter() {
    // Rebuilt before each file panel, so a changed extension takes effect at the next save or
    // load. With no text the filter becomes "Array Editor (*.editor)| *.editor".
    Extension = FileExtension ? FileExtension->EVT->GetText() : "";
    if (Extension.empty()) Extension = "editor";
    Filter = "Array Editor (*." + Extension + ")| *." + Extension;
}

std::string TpgPanel_Array_Editor_Data::AskFileName(bool ASave) {
    UpdateFileFilter();
    if (ASave) {
        std::string name;
        return UiDialogs::SavePanel("", "", Filter, Extension, name) ? name : std::string();
    }
    std::vector<std::string> files;
    if (!UiDialogs::OpenPanel("", "", "", Filter, false, files) || files.empty()) return {};
    return files[0];
}

std::vector<std::string> TpgPanel_Array_Editor_Data::FileLines() {
    const int32_t l = L(), c = C();
    const bool headers = SaveWithHeaders && SaveWithHeaders->IsOn();
    const std::vector<std::string> lh = SplitCommaText(LineHeadersCaption->EVT->GetText(), true),
                                   ch = SplitCommaText(ColumnHeadersCaption->EVT->GetText(), true);
    std::vector<std::string> out;
    if (headers) {
        // "name" fills the place above the line headers, so the column captions stand over their
        // own columns.
        std::string s = "name";
        for (int32_t j = 0; j < c; ++j)
            s += "," + Quoted(ItemModulo(ch, j));
        out.push_back(s);
    }
    const std::vector<std::string> texts =
        IsString() ? SplitCommaText(ArrayValues->EVT->GetText(), true) : std::vector<std::string>();
    for (int32_t i = 0; i < l; ++i) {
        std::vector<std::string> items;
        if (headers) items.push_back(ItemModulo(lh, i));
        for (int32_t j = 0; j < c; ++j) {
            const int32_t k = i * c + j;
            if (IsString()) {
                items.push_back(size_t(k) < texts.size() ? texts[size_t(k)] : std::string());
            } else {
                // Without a precision list, format 2 is used; an index outside 0 to 5 falls back
                // to "%g".
                const int32_t prec = Precision ? Precision->getItemIndex() : 2;
                const TEVT& a = *ArrayValues->EVT;
                const float v = k < a.Flen ? a.Pvalue[k] : 0;
                items.push_back(
                    FormatOneNumber(prec >= 0 && prec <= 5 ? GetFloatFormat(prec) : "%g", v, "%g"));
            }
        }
        std::string s;
        for (size_t n = 0; n < items.size(); ++n)
            s += (n ? "," : "") + Quoted(items[n]);
        out.push_back(s);
    }
    return out;
}

void TpgPanel_Array_Editor_Data::WriteFile(const std::string& AFileName) {
    try {
        std::ofstream f(AFileName, std::ios::binary | std::ios::trunc);
        for (const std::string& s : FileLines())
            f << s << "\n";
        // One test after the loop is enough to see a failed open too, because a stream that has
        // failed stays failed and ignores later writes.
        if (!f) TraceWarningModule("cannot write", AFileName);
    } catch (const std::exception& e) {
        TraceExceptionProc(IsString() ? "TpgPanel_Array_Editor_String.doSaveToFile" : "doSaveToFile", e);
    }
}

void TpgPanel_Array_Editor_Data::doSaveToFile() {
    const std::string name = AskFileName(true);
    if (!name.empty()) WriteFile(name);
}

// Takes the column count from the first line alone and counts every other line, or every line when
// there are no headers. An exception is traced and what was read before it is kept. The inner
// block ends the patch lock before the "done" switch and ApplySize run.
void TpgPanel_Array_Editor_Data::ReadFileLines(const std::vector<std::string>& ALines) {
    const bool headers = SaveWithHeaders && SaveWithHeaders->IsOn();
    int32_t lines = 0, columns = 0;
    std::vector<std::string> texts;
    {
        TPatchLock lock(*this);
        TEVT& a = *ArrayValues->EVT;
        int32_t stored = 0;
        // The final size is unknown until all lines are read, so the array first takes its largest
        // size and is cut to lines * columns at the end.
        if (!IsString()) a.setLen(nbLinesMax * nbColumnsMax);
        try {
            bool first = true;
            for (const std::string& line : ALines) {
                const std::vector<std::string> items = SplitCommaText(line, true);
                const int32_t n = int32_t(items.size());
                if (first) columns = headers ? n - 1 : n;
                if (first && headers) {
                    first = false;
                    for (int32_t j = 1; j <= std::min(n - 1, nbColumnsMax); ++j)
                        ColumnHeadersCaption->EVT->SetTextLine(j - 1, items[size_t(j)]);
                    continue;
                }
                first = false;
                ++lines;
                // Range of items that are cells. With 5 items and a maximum of 3 columns, it is 0
                // to 2 without headers and 1 to 3 with them, since item 0 is then the line header.
                int32_t from = 0, to = std::min(n, nbColumnsMax) - 1;
                if (headers) {
                    if (n > 0) LineHeadersCaption->EVT->SetTextLine(lines - 1, items[0]);
                    from = 1;
                    to = std::min(n - 1, nbColumnsMax);
                }
                for (int32_t k = from; k <= to; ++k) {
                    if (IsString()) {
                        texts.push_back(items[size_t(k)]);
                        continue;
                    }
                    const std::string v = Trim(items[size_t(k)]);
                    // The test against Flen keeps a file with too many values from writing past
                    // the array.
                    if (v.empty() || !IsFloatText(v) || stored >= a.Flen) continue;
                    a.Pvalue[stored++] = float(StrToFloatSafe(v));
                }
            }
        } catch (const std::exception& e) {
            TraceExceptionProc("LoadFromFile", e);
        }
        lines = std::clamp(lines, 0, nbLinesMax);
        columns = std::clamp(columns, 0, nbColumnsMax);
        // Set without callbacks while the patch is locked; ApplySize below applies both sizes
        // together.
        nbLines->SetValueNoCallBack(float(lines));
        nbColumns->SetValueNoCallBack(float(columns));
        if (IsString())
            a.SetText(texts.empty() ? std::string() : JoinCommaText(texts, true));
        else
            a.setLen(lines * columns);
    }
    if (LoadFromFileDone) LoadFromFileDone->SetValue(1, true);
    ApplySize();
}

void TpgPanel_Array_Editor_Data::doLoadFromFile() {
    // Goes back to 0 before the panel opens, and stays there when the choice is cancelled or the
    // file cannot be opened.
    if (LoadFromFileDone) LoadFromFileDone->SetValue(0, true);
    const std::string name = AskFileName(false);
    if (name.empty()) return;
    try {
        std::ifstream f(name, std::ios::binary);
        if (!f) {
            TraceWarningModule("cannot read", name);
            return;
        }
        std::vector<std::string> lines;
        for (std::string s; std::getline(f, s);) {
            // Binary reading keeps the '\r' of files with "\r\n" line ends; left in place, it
            // would become part of the last cell.
            if (!s.empty() && s.back() == '\r') s.pop_back();
            lines.push_back(s);
        }
        ReadFileLines(lines);
    } catch (const std::exception& e) {
        TraceExceptionProc(IsString() ? "TpgPanel_Array_Editor_String.doLoadFromFile"
                                      : "TpgPanel_Array_Editor_Data.doLoadFromFile",
                           e);
    }
}

} // namespace tarvo
